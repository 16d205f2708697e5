// Reads a large catalog reply off the page's thread and answers only what the views keep of it:
// the page goes on drawing while the reply is parsed, and the whole catalog never enters its heap.
import { readReply } from '../bridge/transport';
import { cardCatalog } from './cardRecords';
import type { LocalCatalog } from './types';

export interface LibraryRequest {
  path: string;
  keep: string[];
}

export type LibraryAnswer = { ok: true; catalog: ReturnType<typeof cardCatalog> } | { ok: false; error: string };

self.onmessage = async (event: MessageEvent<LibraryRequest>) => {
  const { path, keep } = event.data;
  let answer: LibraryAnswer;
  try {
    answer = { ok: true, catalog: cardCatalog((await readReply(path)) as LocalCatalog, keep) };
  } catch (error) {
    answer = { ok: false, error: String(error) };
  }
  self.postMessage(answer);
};
