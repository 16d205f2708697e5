import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { serveCatalogFolder, type RunningCatalogServer } from '../../tools/catalog-server/serve.mjs';
import { artSettings, buildDemoCatalog, DEMO_PACKS } from '../../tools/demo-catalog/build.mjs';
import { ROLE_ORDER } from '../src/catalog/roles';
import { run } from './harness/processes';

// The demo catalog that scripts/run.sh serves, built by the program's own package builder, served
// by the catalog server, and installed through the back end as the window would install it.

const DIGEST = /^[0-9a-f]{64}$/;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

type Entry = Record<string, unknown>;

const cli = process.env.TAMSI_CLI_EXECUTABLE;
let work: string;
let server: RunningCatalogServer;

beforeAll(async () => {
  if (!cli) throw new Error('TAMSI_CLI_EXECUTABLE must be set (ctest sets it; see tests/shell/CMakeLists.txt)');
  work = mkdtempSync(join(tmpdir(), 'tamsi-demo-catalog-'));
  const site = await buildDemoCatalog({ cli, out: join(work, 'demo') });
  server = await serveCatalogFolder(site, { port: 0 });
}, 600_000);

afterAll(async () => {
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function getJson(path: string): Promise<{ status: number; headers: Headers; body: Entry }> {
  const response = await fetch(new URL(path, server.catalogUrl));
  return { status: response.status, headers: response.headers, body: (await response.json()) as Entry };
}

/** A URL from catalog data, resolved against the endpoint; it must stay on the catalog's origin. */
function onOrigin(value: unknown): string {
  expect(typeof value).toBe('string');
  const url = new URL(value as string, server.catalogUrl);
  expect(url.origin).toBe(server.origin);
  return url.href;
}

async function fetchBytes(url: string): Promise<{ response: Response; bytes: Buffer }> {
  const response = await fetch(url, { cache: 'no-store' });
  return { response, bytes: Buffer.from(await response.arrayBuffer()) };
}

/** A request with any method, its path sent exactly as written. */
function rawRequest(method: string, path: string): Promise<{ status: number; headers: Record<string, unknown> }> {
  return new Promise((resolve, reject) => {
    const sent = request(`${server.origin}${path}`, { method }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode ?? 0, headers: response.headers }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

function expectEntry(entry: Entry) {
  expect(entry.id).toMatch(/^[a-z0-9][a-z0-9-]{0,127}$/);
  for (const member of ['name', 'author', 'family', 'variant', 'authorUrl']) expect(typeof entry[member]).toBe('string');
  for (const member of ['fingerprint', 'manifestHash', 'packageSha256']) expect(entry[member]).toMatch(DIGEST);
  expect(entry.downloadable).toBe(true);
  expect(Number.isSafeInteger(entry.packageBytes)).toBe(true);
  expect(entry.packageBytes).toBeGreaterThan(0);
  expect(entry.packageBytes).toBeLessThanOrEqual(8_388_608);
  for (const member of ['preview', 'linkPreview', 'packageUrl']) onOrigin(entry[member]);
}

describe('the catalog server on the demo catalog', () => {
  test('the catalog lists every demo pack as an entry without roles, with CORS headers', async () => {
    const { status, headers, body } = await getJson('/distribution.php');
    expect(status).toBe(200);
    expect(headers.get('content-type')).toBe('application/json');
    expect(headers.get('access-control-allow-origin')).toBe('*');
    const packs = body.packs as Entry[];
    expect(packs.map((entry) => entry.id)).toEqual(DEMO_PACKS.map((pack) => pack.id).sort());
    for (const entry of packs) {
      expectEntry(entry);
      expect(entry).not.toHaveProperty('roles');
      const pack = DEMO_PACKS.find((demo) => demo.id === entry.id)!;
      expect([entry.name, entry.author, entry.family, entry.variant]).toEqual([pack.name, pack.author, pack.family, pack.variant]);
    }
    // The main view's Featured list and its families need this much.
    expect(packs.filter((entry) => entry.author === 'Tamsi Cursors').length).toBeGreaterThanOrEqual(3);
    expect(packs.filter((entry) => entry.family === 'Tamsi Classic').map((entry) => entry.variant)).toEqual(['Blue', 'Green', 'Purple', 'Red']);
  });

  test('each pack has details whose role previews, hover images and package are served', async () => {
    const { body: catalog } = await getJson('/distribution.php');
    for (const entry of catalog.packs as Entry[]) {
      const { status, body: details } = await getJson(`/distribution.php?pack=${encodeURIComponent(entry.id as string)}`);
      expect(status).toBe(200);
      const { roles, ...rest } = details;
      expect(rest).toEqual(entry);
      const pack = DEMO_PACKS.find((demo) => demo.id === entry.id)!;
      expect(Object.keys(roles as object).sort()).toEqual([...pack.roles].sort());
      for (const key of Object.keys(roles as object)) expect(ROLE_ORDER).toContain(key);
      // The hotspots that the art declares come through the cursor files unchanged (the art's grid is the hover's).
      for (const [role, art] of [['arrow', 'arrow.svg'], ['linkSelect', 'link.svg'], ['handwriting', 'handwriting.svg']]) {
        const declared = artSettings(readFileSync(new URL(`../../tools/demo-catalog/art/${art}`, import.meta.url), 'utf8')).hotspot;
        expect((roles as Record<string, Entry>)[role].hotspot).toEqual(declared);
      }
      for (const role of Object.values(roles as Record<string, Entry>)) {
        expect(role.hotspot).toHaveLength(2);
        for (const value of role.hotspot as number[]) expect(Number.isInteger(value) && value >= 0 && value <= 31).toBe(true);
        for (const image of [role.preview, role.hover]) {
          const { response, bytes } = await fetchBytes(onOrigin(image));
          expect(response.status).toBe(200);
          expect(response.headers.get('content-type')).toBe('image/png');
          expect(bytes.subarray(0, 8).equals(PNG_SIGNATURE)).toBe(true);
        }
      }
      const { response, bytes } = await fetchBytes(onOrigin(entry.packageUrl));
      expect(response.status).toBe(200);
      expect(response.headers.get('access-control-allow-origin')).toBe('*');
      expect(bytes.length).toBe(entry.packageBytes);
      expect(createHash('sha256').update(bytes).digest('hex')).toBe(entry.packageSha256);
    }
  });

  test('every demo package installs through the back end, with animated busy cursors', async () => {
    const { body: catalog } = await getJson('/distribution.php');
    const home = join(work, 'data');
    for (const entry of catalog.packs as Entry[]) {
      const { bytes } = await fetchBytes(onOrigin(entry.packageUrl));
      writeFileSync(join(work, 'package.zip'), bytes);
      writeFileSync(join(work, 'entry.json'), JSON.stringify(entry));
      await run(cli!, ['install', join(work, 'package.zip'), join(work, 'entry.json')], { env: { ...process.env, XDG_DATA_HOME: home } });
    }
    const installed = JSON.parse(readFileSync(join(home, 'com.qorv.tamsi-cursors', 'user-cursors.json'), 'utf8')) as {
      packs: { id: string; fingerprint: string; roles: Record<string, { file: string; hover: string }> }[];
    };
    expect(installed.packs.map((pack) => pack.id).sort()).toEqual(DEMO_PACKS.map((pack) => pack.id).sort());
    for (const pack of installed.packs) {
      expect(pack.fingerprint).toBe((catalog.packs as Entry[]).find((entry) => entry.id === pack.id)!.fingerprint);
      for (const role of ['busy', 'workingInBackground']) {
        expect(pack.roles[role].file).toMatch(/\.ani$/);
        // An animated hover image is an APNG: its animation control chunk comes before the image data.
        const hover = Buffer.from(pack.roles[role].hover.replace('data:image/png;base64,', ''), 'base64');
        expect(hover.includes(Buffer.from('acTL'))).toBe(true);
      }
    }
  }, 120_000);

  test.each([
    ['GET', '/distribution.php?pack=no-such-pack', 404],
    ['GET', '/distribution.php?pack=..%2Fpaper-dark', 404],
    ['GET', '/distribution.php?pack=Paper-Dark', 404],
    ['GET', '/%2e%2e/%2e%2e/etc/passwd', 404],
    ['GET', '/..%2F..%2Fetc%2Fpasswd', 404],
    ['GET', '/paper-dark%2F..%2F..%2Fpaper-dark.zip', 404],
    ['GET', '/paper-dark%5C..%5C..%5Cpaper-dark.zip', 404],
    ['GET', '/paper-dark', 404],
    ['POST', '/distribution.php', 405],
  ])('%s %s answers %i', async (method, path, status) => {
    expect((await rawRequest(method, path)).status).toBe(status);
  });

  test('the catalog leaves out files that are not pack details and sees packs built while it runs', async () => {
    const folder = mkdtempSync(join(work, 'folder-'));
    const details = readFileSync(join(work, 'demo', 'site', 'paper-dark.json'), 'utf8');
    writeFileSync(join(folder, 'paper-dark.json'), details);
    writeFileSync(join(folder, 'broken.json'), '{"id": "broken", ');
    writeFileSync(join(folder, 'other-id.json'), details);
    writeFileSync(join(folder, 'Upper.json'), details);
    const warnings: string[] = [];
    const own = await serveCatalogFolder(folder, { port: 0, warn: (line) => warnings.push(line) });
    try {
      const ids = async () => ((await (await fetch(own.catalogUrl)).json()) as { packs: Entry[] }).packs.map((entry) => entry.id);
      expect(await ids()).toEqual(['paper-dark']);
      expect(warnings.join('\n')).toMatch(/broken\.json[\s\S]*other-id\.json/);
      expect((await fetch(`${own.catalogUrl}?pack=other-id`)).status).toBe(500);
      writeFileSync(join(folder, 'paper-light.json'), readFileSync(join(work, 'demo', 'site', 'paper-light.json')));
      expect(await ids()).toEqual(['paper-dark', 'paper-light']);
    } finally {
      await own.close();
    }
  });

  test('a preflight is allowed from the page origin, loopback included', async () => {
    const { status, headers } = await rawRequest('OPTIONS', '/paper-dark.zip');
    expect(status).toBe(204);
    expect(headers['access-control-allow-origin']).toBe('*');
    expect(headers['access-control-allow-private-network']).toBe('true');
  });
});
