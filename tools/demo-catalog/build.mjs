#!/usr/bin/env node
// Builds the demo catalog: renders the cursor art in art/ (SVG with {{placeholders}} for the
// palette) with rsvg-convert, every frame of every pack on one sheet per size, writes the .cur and
// .ani files, and packs each demo pack with the program's own package builder
// (tamsi-cursors-cli pack build) into a folder that tools/catalog-server/serve.mjs serves.
//
//   node tools/demo-catalog/build.mjs --cli build/src/cli/tamsi-cursors-cli --out build/demo-catalog
//
// writes OUT/sources/{id}/{role}.cur|ani and the catalog folder OUT/site. A second run with the same
// art, scripts and CLI does nothing; with only another CLI it packs the drawn files again.

import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { aniFile, curFile } from './cursor-files.mjs';
import { cropSquare, decodeRgba } from './png.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const ART = join(HERE, 'art');

// Every size a cursor file carries: 32 px for the usual display, 64 px for dense ones (and the previews).
const SIZES = [32, 64];
// Animated cursors show each frame for 6/60 s.
const FRAME_JIFFIES = 6;

/**
 * Role key, art file, and the art's own placeholders, in the program's role order. The art is drawn
 * on a 32-unit grid. The keys, their order and the optional ones are checked against the program's
 * role table by a test (tests/catalog/role_lists_test.cpp).
 */
const ROLES = [
  ['arrow', 'arrow.svg'],
  ['help', 'help.svg'],
  ['workingInBackground', 'working.svg'],
  ['busy', 'busy.svg'],
  ['precisionSelect', 'precision.svg'],
  ['textSelect', 'text.svg'],
  ['handwriting', 'handwriting.svg'],
  ['unavailable', 'unavailable.svg'],
  ['verticalResize', 'resize.svg', { turn: 0 }],
  ['horizontalResize', 'resize.svg', { turn: 90 }],
  ['diagonalResize1', 'resize.svg', { turn: -45 }],
  ['diagonalResize2', 'resize.svg', { turn: 45 }],
  ['move', 'move.svg'],
  ['alternateSelect', 'alternate.svg'],
  ['linkSelect', 'link.svg'],
  ['personSelect', 'person.svg'],
  ['locationSelect', 'location.svg'],
];
/** The roles a pack may leave out; a pack needs every other one. */
const OPTIONAL_ROLES = ['personSelect', 'locationSelect'];
const ALL_ROLES = ROLES.map(([role]) => role);
const REQUIRED_ROLES = ALL_ROLES.filter((role) => !OPTIONAL_ROLES.includes(role));

// Palettes: fill and edge of the shapes, shade of their shadow, ink drawn on the fill, and the
// badges (help, working, person, location) in accent with marks on them.
const CLASSIC = { edge: '#ffffff', ink: '#ffffff', mark: '#ffffff' };
const TAMSI = 'Tamsi Cursors';

export const DEMO_PACKS = [
  ...[
    ['Blue', '#2f6fed', '#1d4fc4', '#0a1a3f'],
    ['Red', '#e5484d', '#b8262b', '#3f0a0c'],
    ['Green', '#2fa35b', '#1c7a40', '#0a2f18'],
    ['Purple', '#8e4ec6', '#6a2fa0', '#260a3f'],
  ].map(([colour, fill, accent, shade]) => ({
    id: `tamsi-classic-${colour.toLowerCase()}`,
    name: `Tamsi Classic (${colour})`,
    family: 'Tamsi Classic',
    variant: colour,
    author: TAMSI,
    roles: ALL_ROLES,
    palette: { ...CLASSIC, fill, accent, shade },
  })),
  {
    id: 'tamsi-midnight',
    name: 'Tamsi Midnight',
    family: 'Tamsi Midnight',
    variant: '',
    author: TAMSI,
    roles: ALL_ROLES,
    palette: { fill: '#161a27', edge: '#5ee7ff', shade: '#000000', ink: '#5ee7ff', accent: '#5ee7ff', mark: '#161a27' },
  },
  // Another author's family with only the required roles, named so that the colour-word rule
  // groups it too: "Paper" in the variants "Light" and "Dark".
  ...[
    ['Light', { fill: '#ffffff', edge: '#1d2029', ink: '#1d2029', accent: '#1d2029', mark: '#ffffff' }],
    ['Dark', { fill: '#1d2029', edge: '#ffffff', ink: '#ffffff', accent: '#ffffff', mark: '#1d2029' }],
  ].map(([shade, palette]) => ({
    id: `paper-${shade.toLowerCase()}`,
    name: `Paper ${shade}`,
    family: 'Paper',
    variant: shade,
    author: 'Open Pointer Studio',
    authorUrl: 'https://example.org/open-pointer-studio',
    roles: REQUIRED_ROLES,
    palette: { ...palette, shade: '#000000' },
  })),
];

/** Fills the {{placeholders}} of an art file; one left unfilled is a mistake in the art or the table. */
export function fillTemplate(svg, values) {
  return svg.replace(/\{\{(\w+)\}\}/g, (_, name) => {
    if (!(name in values)) throw new Error(`no value for {{${name}}}`);
    return String(values[name]);
  });
}

/** The hotspot (in the 32-unit grid) and frame count that an art file declares on its root. */
export function artSettings(svg) {
  const hotspot = /data-hotspot="(\d+) (\d+)"/.exec(svg);
  if (!hotspot) throw new Error('the art has no data-hotspot');
  const frames = /data-frames="(\d+)"/.exec(svg);
  return { hotspot: [Number(hotspot[1]), Number(hotspot[2])], frames: frames ? Number(frames[1]) : 0 };
}

function runProgram(program, args, input) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (data) => out.push(data));
    child.stderr.on('data', (data) => err.push(data));
    child.on('error', (error) =>
      reject(error.code === 'ENOENT' ? new Error(`${program} was not found: run scripts/setup.sh, which installs it`) : error),
    );
    child.on('close', (code) => {
      if (code === 0) resolvePromise(Buffer.concat(out));
      else reject(new Error(`${program} ${args.join(' ')} failed (${code}): ${Buffer.concat(err).toString().trim()}`));
    });
    child.stdin.on('error', () => {}); // a program that fails early closes its input; its exit code tells
    child.stdin.end(input);
  });
}

/** Runs the jobs with at most `limit` of them at once; the results keep the jobs' order. */
async function inPool(jobs, limit) {
  const results = new Array(jobs.length);
  let next = 0;
  async function worker() {
    while (next < jobs.length) {
      const index = next++;
      results[index] = await jobs[index]();
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, worker));
  return results;
}

/** Every image of the catalog: one frame of one role of one pack, as SVG, with its hotspot. */
function catalogFrames() {
  const frames = [];
  for (const pack of DEMO_PACKS) {
    for (const [role, art, extra = {}] of ROLES) {
      if (!pack.roles.includes(role)) continue;
      const template = readFileSync(join(ART, art), 'utf8');
      const { hotspot, frames: count } = artSettings(template);
      for (let frame = 0; frame < Math.max(count, 1); frame++) {
        const svg = fillTemplate(template, { ...pack.palette, ...extra, spin: (frame * 360) / Math.max(count, 1) });
        frames.push({ pack, role, frame, animated: count > 0, hotspot, svg });
      }
    }
  }
  return frames;
}

const TILE = 32;
const COLUMNS = 16;

/**
 * One SVG that holds every frame on a grid of 32-unit tiles, each in a viewport of its own (which
 * clips it, as its own document would) and with its ids made its own, so that one run of
 * rsvg-convert draws them all at one size.
 */
export function sheetSvg(svgs) {
  const rows = Math.ceil(svgs.length / COLUMNS);
  const tiles = svgs.map((svg, index) => {
    const prefix = `t${index}-`;
    const own = svg
      .replace(/\bid="([^"]+)"/g, `id="${prefix}$1"`)
      .replace(/href="#([^"]+)"/g, `href="#${prefix}$1"`)
      .replace(/url\(#([^)]+)\)/g, `url(#${prefix}$1)`);
    const viewBox = /^<svg\b[^>]*\bviewBox="([^"]+)"/.exec(own)?.[1] ?? `0 0 ${TILE} ${TILE}`;
    const x = (index % COLUMNS) * TILE;
    const y = Math.floor(index / COLUMNS) * TILE;
    return own.replace(/^<svg\b[^>]*>/, `<svg x="${x}" y="${y}" width="${TILE}" height="${TILE}" viewBox="${viewBox}" overflow="hidden">`);
  });
  const width = COLUMNS * TILE;
  const height = rows * TILE;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n${tiles.join('\n')}\n</svg>\n`;
}

/** Draws every frame at `size` px in one run of rsvg-convert and cuts the sheet into PNGs. */
async function drawAtSize(frames, size) {
  const rows = Math.ceil(frames.length / COLUMNS);
  const sheet = decodeRgba(
    await runProgram('rsvg-convert', ['--width', String(COLUMNS * size), '--height', String(rows * size), '--format', 'png'], sheetSvg(frames.map((frame) => frame.svg))),
  );
  const scale = (value) => Math.min(size - 1, Math.round((value * size) / TILE));
  return frames.map((frame, index) => ({
    png: cropSquare(sheet, (index % COLUMNS) * size, Math.floor(index / COLUMNS) * size, size),
    size,
    hotspot: [scale(frame.hotspot[0]), scale(frame.hotspot[1])],
  }));
}

/** Draws the cursor files of every pack into `sources`/{pack id}/{role}.cur|ani. */
async function drawSources(sources, log) {
  const frames = catalogFrames();
  log(`demo catalog: drawing ${frames.length} cursor frames of ${DEMO_PACKS.length} packs at ${SIZES.join(' and ')} px, one run of rsvg-convert per size`);
  const bySize = await Promise.all(SIZES.map((size) => drawAtSize(frames, size)));
  const cursors = new Map();
  frames.forEach((frame, index) => {
    const key = `${frame.pack.id}/${frame.role}`;
    if (!cursors.has(key)) cursors.set(key, { pack: frame.pack, role: frame.role, animated: frame.animated, files: [] });
    cursors.get(key).files.push(curFile(bySize.map((images) => images[index])));
  });
  for (const { pack, role, animated, files } of cursors.values()) {
    const folder = join(sources, pack.id);
    mkdirSync(folder, { recursive: true });
    if (animated) writeFileSync(join(folder, `${role}.ani`), aniFile(files, { jiffies: FRAME_JIFFIES, title: pack.name, artist: pack.author }));
    else writeFileSync(join(folder, `${role}.cur`), files[0]);
  }
}

/** A digest of this folder's files: the art and the scripts that draw it. */
function artDigest() {
  const hash = createHash('sha256');
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else hash.update(`${relative(HERE, path)}\0`).update(readFileSync(path)).update('\0');
    }
  };
  walk(HERE);
  return hash.digest('hex');
}

const readStamp = (path) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
};

/**
 * Builds the demo catalog into `out` (sources/ and site/) unless it is up to date, and returns the
 * catalog folder. The drawn cursor files are kept while the art and these scripts stay the same;
 * a new package builder only packs them again.
 * @param {{ cli: string, out: string, log?: (line: string) => void }} options
 */
export async function buildDemoCatalog({ cli, out, log = () => {} }) {
  const started = Date.now();
  const site = join(out, 'site');
  const sources = join(out, 'sources');
  const sourcesStampPath = join(out, 'sources.sha256');
  const siteStampPath = join(out, 'inputs.sha256');
  const art = artDigest();
  const inputs = createHash('sha256').update(art).update(readFileSync(cli)).digest('hex');
  if (readStamp(siteStampPath) === inputs) {
    log(`demo catalog: up to date in ${site}`);
    return site;
  }
  rmSync(siteStampPath, { force: true });
  if (readStamp(sourcesStampPath) !== art) {
    rmSync(sourcesStampPath, { force: true });
    rmSync(sources, { recursive: true, force: true });
    await drawSources(sources, log);
    writeFileSync(sourcesStampPath, art);
  } else {
    log('demo catalog: the drawn cursors are up to date; packing them again for the new package builder');
  }
  rmSync(site, { recursive: true, force: true });
  let packed = 0;
  await inPool(
    DEMO_PACKS.map((pack) => async () => {
      const options = ['--id', pack.id, '--name', pack.name, '--author', pack.author, '--family', pack.family, '--variant', pack.variant];
      if (pack.authorUrl) options.push('--author-url', pack.authorUrl);
      await runProgram(cli, ['pack', 'build', join(sources, pack.id), ...options, '--out', site], '');
      log(`demo catalog: packed ${pack.name} (${++packed}/${DEMO_PACKS.length})`);
    }),
    availableParallelism(),
  );
  writeFileSync(siteStampPath, inputs);
  log(`demo catalog: ${DEMO_PACKS.length} packs in ${site} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  return site;
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const { values } = parseArgs({ options: { cli: { type: 'string' }, out: { type: 'string' } } });
  if (!values.cli || !values.out) {
    console.error('usage: build.mjs --cli PATH-TO-tamsi-cursors-cli --out FOLDER');
    process.exit(2);
  }
  buildDemoCatalog({ cli: values.cli, out: values.out, log: (line) => console.log(line) }).catch((error) => {
    console.error(`demo catalog: ${error.message}`);
    process.exit(1);
  });
}
