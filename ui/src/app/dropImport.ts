import type { DroppedItem, FileFilter } from '../bridge/bridge';

/** The archives an import takes, as the back end tells them by name. */
export const ARCHIVE_FILTER: FileFilter = {
  name: 'Cursor pack archives',
  extensions: ['zip', 'tar.gz', 'tgz', 'tar.xz', 'txz', 'tar.bz2', 'tbz2', 'tbz', 'tar'],
};

/** What a drop that cannot be imported is told. */
export const DROP_ACCEPTED_TEXT = 'Drop one cursor folder or a .zip, .tar.gz, .tar.xz or .tar.bz2 archive to import it';

function isArchive(path: string): boolean {
  const name = path.toLowerCase();
  return ARCHIVE_FILTER.extensions.some((extension) => name.endsWith(`.${extension}`));
}

/** The path a drop imports: its one folder or archive. Null for anything else. */
export function importableDrop(items: DroppedItem[]): string | null {
  if (items.length !== 1) return null;
  const [item] = items;
  return item.folder || isArchive(item.path) ? item.path : null;
}
