import { invokeWith } from '../bridge/bridge';
import { readReply, type ReplyReader } from '../bridge/transport';
import { cardCatalog, type ListedCatalog } from './cardRecords';
import type { LibraryAnswer, LibraryRequest } from './libraryListing.worker';
import type { LocalCatalog } from './types';

/** Reads a large reply in a worker of its own, which ends with the answer and takes its heap along. */
function readInWorker(request: LibraryRequest): Promise<ListedCatalog> {
  if (typeof Worker === 'undefined') return readReply(request.path).then((value) => cardCatalog(value as LocalCatalog, request.keep));
  const worker = new Worker(new URL('./libraryListing.worker.ts', import.meta.url), { type: 'module' });
  return new Promise<ListedCatalog>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<LibraryAnswer>) => (data.ok ? resolve(data.catalog) : reject(data.error));
    worker.onerror = (event) => reject(event.message);
    worker.postMessage(request);
  }).finally(() => worker.terminate());
}

const cardReader = (keep: string[]): ReplyReader => ({
  small: (value) => cardCatalog(value as LocalCatalog, keep),
  large: (path) => readInWorker({ path, keep }),
});

/**
 * Runs a command that answers the whole catalog (`list_cursor_packs`, `import_cursor_folder`,
 * `remove_cursor_pack`) and keeps of it what the views show: every pack cut down to its card
 * (see cardRecord), except the packs of `keep`, whose details page is open or about to open.
 */
export function invokeForCatalog(name: string, args: Record<string, unknown> = {}, keep: string[] = []): Promise<ListedCatalog> {
  return invokeWith<ListedCatalog>(name, args, cardReader(keep));
}
