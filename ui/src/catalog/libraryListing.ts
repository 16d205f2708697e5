import { invokeWith } from '../bridge/bridge';
import type { ReplyReader } from '../bridge/transport';
import { cardCatalog, readListedCatalog, type ListedCatalog } from './cardRecords';
import type { LibraryAnswer, LibraryRequest } from './libraryListing.worker';
import type { LocalCatalog } from './types';

// A worker of its own for each large reply: it ends with its answer and takes its heap along.
function startWorker(): Worker | null {
  return typeof Worker === 'undefined' ? null : new Worker(new URL('./libraryListing.worker.ts', import.meta.url), { type: 'module' });
}

function readInWorker(worker: Worker | null, request: LibraryRequest): Promise<ListedCatalog> {
  if (!worker) return readListedCatalog(request.location, request.keep);
  return new Promise<ListedCatalog>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<LibraryAnswer>) => (data.ok ? resolve(data.catalog) : reject(data.error));
    worker.onerror = (event) => reject(event.message);
    worker.postMessage(request);
  });
}

/**
 * Runs a command that answers the whole catalog (`list_cursor_packs`, `import_cursor_folder`,
 * `remove_cursor_pack`) and keeps of it what the views show: every pack cut down to its card
 * (see cardRecord), except the packs of `keep`, whose details page is open or about to open.
 */
export async function invokeForCatalog(name: string, args: Record<string, unknown> = {}, keep: string[] = []): Promise<ListedCatalog> {
  // The worker starts with the call, while the back end reads the catalog.
  const worker = startWorker();
  const reader: ReplyReader = {
    small: (value) => cardCatalog(value as LocalCatalog, keep),
    large: (location) => readInWorker(worker, { location, keep }),
  };
  try {
    return await invokeWith<ListedCatalog>(name, args, reader);
  } finally {
    worker?.terminate();
  }
}
