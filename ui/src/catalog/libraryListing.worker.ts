// Reads a large catalog reply off the page's thread and answers only what the views keep of it:
// the page goes on drawing while the reply is parsed, and the whole catalog never enters its heap.
import { readReply, type ReplyLocation } from '../bridge/transport';
import { cardCatalog } from './cardRecords';
import type { LocalCatalog } from './types';

export interface LibraryRequest {
  location: ReplyLocation;
  keep: string[];
}

export type LibraryAnswer = { ok: true; catalog: ReturnType<typeof cardCatalog> } | { ok: false; error: string };

self.onmessage = async (event: MessageEvent<LibraryRequest>) => {
  const { location, keep } = event.data;
  let answer: LibraryAnswer;
  try {
    answer = { ok: true, catalog: cardCatalog((await readReply(location)) as LocalCatalog, keep) };
  } catch (error) {
    answer = { ok: false, error: String(error) };
  }
  self.postMessage(answer);
};
