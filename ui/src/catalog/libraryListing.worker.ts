// Reads a large catalog reply off the page's thread and answers only what the views keep of it:
// the page goes on drawing while the reply is parsed, and the whole catalog never enters its heap.
// Nor the worker's: each pack is cut to its card as soon as its text has arrived.
import { readReplyPieces, type ReplyLocation } from '../bridge/transport';
import { listedPack, type ListedCatalog, type ListedPack } from './cardRecords';
import { CatalogStream } from './catalogStream';

export interface LibraryRequest {
  location: ReplyLocation;
  keep: string[];
}

export type LibraryAnswer = { ok: true; catalog: ListedCatalog } | { ok: false; error: string };

self.onmessage = async (event: MessageEvent<LibraryRequest>) => {
  const { location, keep } = event.data;
  let answer: LibraryAnswer;
  try {
    const packs: ListedPack[] = [];
    const stream = new CatalogStream((pack) => packs.push(listedPack(pack, keep)));
    await readReplyPieces(location, (piece) => stream.push(piece));
    stream.end();
    answer = { ok: true, catalog: { packs } };
  } catch (error) {
    answer = { ok: false, error: String(error) };
  }
  self.postMessage(answer);
};
