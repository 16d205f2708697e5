// Reads a large catalog reply off the page's thread and answers only what the views keep of it:
// the page goes on drawing while the reply is read, and the whole catalog never enters its heap.
// Nor the worker's: the reply is read in outline, and of the long strings (the images) only those
// that the cards keep are read at all.
import type { ReplyLocation } from '../bridge/transport';
import { readListedCatalog, type ListedCatalog } from './cardRecords';

export interface LibraryRequest {
  location: ReplyLocation;
  keep: string[];
}

export type LibraryAnswer = { ok: true; catalog: ListedCatalog } | { ok: false; error: string };

self.onmessage = async (event: MessageEvent<LibraryRequest>) => {
  const { location, keep } = event.data;
  let answer: LibraryAnswer;
  try {
    answer = { ok: true, catalog: await readListedCatalog(location, keep) };
  } catch (error) {
    answer = { ok: false, error: String(error) };
  }
  self.postMessage(answer);
};
