// A large library for the window's figures: the real packs imported once by the command-line tool,
// then repeated under new ids and names until the catalog holds `count` packs, each its own family.
// The images are the previews and hover images the program made from real cursor files.
import { createHash } from 'node:crypto';
import { closeSync, fsyncSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { LocalCatalog, LocalPack } from '../src/catalog/types';
import { run } from '../e2e/harness/processes';

const APP_ID = 'com.qorv.tamsi-cursors';

/** The packs that importing every real pack folder gives, as the program records them. */
export async function importedRealPacks(cli: string, realPacks: string): Promise<LocalPack[]> {
  const dataHome = mkdtempSync(join(tmpdir(), 'tamsi-large-library-'));
  try {
    for (const entry of readdirSync(realPacks, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      // A folder without a scheme is refused; the others make the sample.
      await run(cli, ['import', join(realPacks, entry.name), '--json'], { env: { ...process.env, XDG_DATA_HOME: dataHome } }).catch(() => undefined);
    }
    const catalog = JSON.parse(readFileSync(join(dataHome, APP_ID, 'user-cursors.json'), 'utf8')) as LocalCatalog;
    return catalog.packs;
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
}

/**
 * Writes a catalog of `count` packs into the app data folder `appData`, pretty-printed as the
 * program writes it, and answers the file's size in bytes. Pack i copies the images of sample
 * i mod n (see importedRealPacks); its id, name, folder and fingerprint are its own, and its arrow
 * file lies in a folder named after its id, so that every pack is a family of one.
 */
export function writeLibrary(samples: readonly LocalPack[], appData: string, count: number): number {
  if (samples.length === 0) throw new Error('no sample pack to repeat');
  const packs: LocalPack[] = [];
  for (let index = 0; index < count; index++) {
    const sample = samples[index % samples.length];
    const number = String(index + 1).padStart(4, '0');
    const id = `library-pack-${number}`;
    const roles = Object.fromEntries(
      Object.entries(sample.roles).map(([key, role]) => [key, { ...role, file: `${id}/${role.file.split('/').pop()}` }]),
    );
    packs.push({
      ...sample,
      id,
      name: `Library Pack ${number}`,
      folder: id,
      fingerprint: createHash('sha256').update(id).digest('hex'),
      roles,
    });
  }
  const text = JSON.stringify({ packs }, null, 2);
  mkdirSync(appData, { recursive: true });
  // On disk before the program starts, as a user's library is: otherwise the system writes the
  // file out while the window starts.
  const file = openSync(join(appData, 'user-cursors.json'), 'w');
  try {
    writeSync(file, text);
    fsyncSync(file);
  } finally {
    closeSync(file);
  }
  return Buffer.byteLength(text);
}
