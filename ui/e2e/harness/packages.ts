import { mkdirSync, readdirSync, readFileSync, statSync, symlinkSync } from 'node:fs';
import { extname, join, relative } from 'node:path';
import type { CatalogFixture, FixtureFile } from './catalogServer';
import { run } from './processes';

/** One pack of a fixture catalog: its catalog fields and its cursor file for each role key. */
export interface FixturePack {
  id: string;
  name: string;
  author: string;
  family: string;
  variant: string;
  authorUrl?: string;
  roleFiles: Record<string, string>;
}

const CONTENT_TYPES: Record<string, string> = {
  '.zip': 'application/zip',
  '.png': 'image/png',
  '.json': 'application/json',
};

function filesUnder(root: string, folder = root): Record<string, FixtureFile> {
  const files: Record<string, FixtureFile> = {};
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) Object.assign(files, filesUnder(root, path));
    else files[`/${relative(root, path)}`] = { body: readFileSync(path), contentType: CONTENT_TYPES[extname(name)] ?? 'application/octet-stream' };
  }
  return files;
}

/**
 * A catalog whose packages, previews and entries the program's own package builder made
 * (tamsi-cursors-cli pack build), in `workFolder`. Entry addresses are relative to the catalog
 * endpoint, so the server serves the built files from its root.
 */
export async function buildCatalogFixture(cli: string, packs: FixturePack[], workFolder: string): Promise<CatalogFixture> {
  const out = join(workFolder, 'catalog');
  const fixture: CatalogFixture = { catalog: { packs: [] as unknown[] }, details: {}, files: {} };
  for (const pack of packs) {
    // The builder takes a folder whose files are named by role key.
    const source = join(workFolder, 'sources', pack.id);
    mkdirSync(source, { recursive: true });
    for (const [role, file] of Object.entries(pack.roleFiles)) symlinkSync(file, join(source, `${role}${extname(file).toLowerCase()}`));
    const options = ['--id', pack.id, '--name', pack.name, '--author', pack.author, '--family', pack.family, '--variant', pack.variant];
    if (pack.authorUrl) options.push('--author-url', pack.authorUrl);
    const entry = JSON.parse(await run(cli, ['pack', 'build', source, ...options, '--out', out])) as Record<string, unknown>;
    fixture.details[pack.id] = entry;
    const { roles: _roles, ...catalogEntry } = entry;
    (fixture.catalog as { packs: unknown[] }).packs.push(catalogEntry);
  }
  fixture.files = filesUnder(out);
  return fixture;
}

/** The fifteen required roles of the real Breeze pack, as its Install.inf names them. */
export function breezeRoleFiles(realPacks: string): Record<string, string> {
  const files: Record<string, string> = {
    arrow: 'default.cur',
    help: 'help.cur',
    workingInBackground: 'progress.ani',
    busy: 'wait.ani',
    precisionSelect: 'crosshair.cur',
    textSelect: 'text.cur',
    handwriting: 'pencil.cur',
    unavailable: 'not-allowed.cur',
    verticalResize: 'size_ver.cur',
    horizontalResize: 'size_hor.cur',
    diagonalResize1: 'size_fdiag.cur',
    diagonalResize2: 'size_bdiag.cur',
    move: 'all-scroll.cur',
    alternateSelect: 'center_ptr.cur',
    linkSelect: 'pointer.cur',
  };
  return Object.fromEntries(Object.entries(files).map(([role, file]) => [role, join(realPacks, 'breeze', file)]));
}
