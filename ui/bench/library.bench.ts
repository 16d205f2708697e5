// The window with a large library, measured through the DevTools protocol on the real program:
// - `list_cursor_packs` through the bridge, timed in the page from the call to the parsed value,
//   beside the page's own JSON.parse of the same reply text (100 and 1,000 packs), with no DevTools
//   client recording the page's network traffic;
// - from process start: the start-up card's first frame, the end of the start-up's listing, and the
//   pack cards painted (1,000 packs);
// - the longest gap between the page's animation frames while the listing runs and arrives;
// - the peak memory of all the window's processes (sum of RSS, and of PSS, which counts shared
//   pages once).
// Figures are printed, never asserted. Run with `npm run bench:window` (bench/run.sh does) after
// building tamsi-cursors-e2e; the machine's load is printed beside them.
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { it } from 'vitest';
import type { Page } from 'playwright-core';
import type { LocalPack } from '../src/catalog/types';
import { valueInPage, valueInUninspectedPage } from '../e2e/harness/page';
import { poll } from '../e2e/harness/processes';
import { useEndToEnd } from '../e2e/harness/suite';
import { importedRealPacks, writeLibrary } from './largeLibrary';

const e2e = useEndToEnd();
const ms = (value: number) => `${value.toFixed(0)} ms`;
const mb = (bytes: number) => `${(bytes / 1e6).toFixed(0)} MB`;
const load = () => `load average ${loadavg().map((value) => value.toFixed(2)).join(' ')}`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let samples: LocalPack[] | undefined;
async function library(count: number): Promise<number> {
  samples ??= await importedRealPacks(e2e.cli, e2e.realPacks);
  return writeLibrary(samples, e2e.folders.appData, count);
}

// The process and every process it started, by /proc.
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // The process has ended meanwhile.
    }
  }
  const tree = [root];
  for (let index = 0; index < tree.length; index++) tree.push(...(children.get(tree[index]) ?? []));
  return tree;
}

function memoryOf(pids: number[]): { rss: number; pss: number } {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) * 1024;
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) * 1024;
    } catch {
      // The process has ended meanwhile.
    }
  }
  return { rss, pss };
}

// A process's part in the window: the program itself, or the engine's --type (renderer, gpu-process...).
// Renderers forked by the zygote keep its command line, so they count under zygote.
function kindOf(pid: number, root: number): string {
  if (pid === root) return 'main';
  try {
    const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    return /--type=([a-z-]+)/.exec(command)?.[1] ?? 'other';
  } catch {
    return 'gone';
  }
}

/** Samples the memory of a process tree every 50 ms until stopped; answers the peaks, of the sum and of each kind. */
function watchMemory(root: number) {
  const peak = { rss: 0, pss: 0, processes: 0, byKind: new Map<string, number>() };
  const timer = setInterval(() => {
    const pids = processTree(root);
    const now = memoryOf(pids);
    peak.rss = Math.max(peak.rss, now.rss);
    peak.pss = Math.max(peak.pss, now.pss);
    peak.processes = Math.max(peak.processes, pids.length);
    for (const pid of pids) {
      const kind = kindOf(pid, root);
      peak.byKind.set(kind, Math.max(peak.byKind.get(kind) ?? 0, memoryOf([pid]).rss));
    }
  }, 50);
  return { stop: () => (clearInterval(timer), peak), now: () => memoryOf(processTree(root)) };
}

// In the page: the time of every animation frame from now on, and the moment the first pack card
// has been drawn (the frame after it entered the document with its image decoded).
const WATCH_PAGE = `
  window.frames = [];
  const frame = (at) => { window.frames.push(at); requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  window.cardsPaintedAt = null;
  const look = () => {
    const image = document.querySelector('.pack-card img');
    if (image && image.complete && image.naturalWidth > 0) {
      requestAnimationFrame(() => requestAnimationFrame(() => (window.cardsPaintedAt = performance.timeOrigin + performance.now())));
      return;
    }
    requestAnimationFrame(look);
  };
  look();
  return null;`;

async function pageTimes(page: Page) {
  return page.evaluate(() => {
    const mark = (name: string) => {
      const entry = performance.getEntriesByName(name)[0];
      return entry ? performance.timeOrigin + entry.startTime : null;
    };
    return {
      navigation: performance.timeOrigin,
      firstPaint: mark('first-paint'),
      listed: mark('tamsi:library-listed'),
      cards: (window as unknown as { cardsPaintedAt: number | null }).cardsPaintedAt,
      frames: (window as unknown as { frames: number[] }).frames.map((at) => performance.timeOrigin + at),
    };
  });
}

/** The longest gap between two frames within [from, to], and how many frames fell in it. */
function longestGap(frames: number[], from: number, to: number) {
  const inside = frames.filter((at) => at >= from && at <= to);
  let gap = 0;
  for (let index = 1; index < inside.length; index++) gap = Math.max(gap, inside[index] - inside[index - 1]);
  return { gap, frames: inside.length };
}

it('the window with 1,000 packs: start-up, cards, frames and memory', async () => {
  const bytes = await library(1000);
  const launchedAt = Date.now();
  const app = await e2e.start();
  const memory = watchMemory(app.process.pid!);
  const watchedFrom = Date.now();
  await valueInPage(app.page, WATCH_PAGE);
  await poll('the cards painted', async () => (await pageTimes(app.page)).cards ?? undefined, 30_000, 50);
  // Memory settles after the listing: sample a little longer.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const times = await pageTimes(app.page);
  const peak = memory.stop();
  const after = memory.now();
  const listedGap = times.listed ? longestGap(times.frames, watchedFrom, times.listed + 250) : null;
  console.log(`library: 1,000 packs, user-cursors.json ${mb(bytes)}; ${load()}`);
  console.log(`from process start: first frame ${ms(times.firstPaint! - launchedAt)}, listing ended ${times.listed ? ms(times.listed - launchedAt) : 'never'}` +
    ` (${times.listed ? ms(times.listed - times.firstPaint!) : '-'} after the first frame), cards painted ${ms(times.cards! - launchedAt)}`);
  console.log(`frames from ${ms(watchedFrom - launchedAt)} to 250 ms after the listing: ${listedGap?.frames ?? 0}, longest gap ${listedGap ? ms(listedGap.gap) : '-'}`);
  const wholeGap = longestGap(times.frames, watchedFrom, times.cards!);
  console.log(`frames until the cards were painted: ${wholeGap.frames}, longest gap ${ms(wholeGap.gap)}`);
  console.log(`memory of the window's processes (up to ${peak.processes}): peak RSS sum ${mb(peak.rss)}, peak PSS sum ${mb(peak.pss)}; ` +
    `2 s after the cards: RSS ${mb(after.rss)}, PSS ${mb(after.pss)}`);
  console.log(`peak RSS by process: ${[...peak.byKind].map(([kind, bytes]) => `${kind} ${mb(bytes)}`).join(', ')}`);
}, 120_000);

// `invoke` and the page's JSON.parse of the same text, each timed in the page; the median of 5.
// The page's frames are counted meanwhile: \`invoke\` parses on the page's thread.
const TIME_LISTING = `
  const through = [];
  const parse = [];
  const frames = [];
  let gap = 0;
  let size = 0;
  let watching = true;
  const frame = (at) => { frames.push(at); if (watching) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  for (let round = 0; round < 5; round++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    const start = performance.now();
    const value = await bridge.invoke('list_cursor_packs');
    const end = performance.now();
    through.push(end - start);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const around = frames.filter((at) => at >= start - 20 && at <= end + 50);
    for (let i = 1; i < around.length; i++) gap = Math.max(gap, around[i] - around[i - 1]);
    const text = JSON.stringify(value);
    size = text.length;
    const parseStart = performance.now();
    JSON.parse(text);
    parse.push(performance.now() - parseStart);
  }
  watching = false;
  return { through, parse, size, gap };`;

it.each([100, 1000])('list_cursor_packs through the bridge with %i packs, beside JSON.parse of its text', async (count) => {
  await library(count);
  const app = await e2e.start();
  await poll('the main content', async () => ((await app.page.evaluate(() => !!document.querySelector('.titlebar'))) ? true : undefined), 30_000);
  // Timed as a user meets it: the DevTools' network recording would copy every response body the
  // page reads, which triples the call's time.
  await app.detach();
  const { through, parse, size, gap } = await valueInUninspectedPage<{ through: number[]; parse: number[]; size: number; gap: number }>(app.devToolsPort, TIME_LISTING);
  console.log(`${count} packs (${mb(size)} of reply text): through the bridge median ${ms(median(through))} [${through.map(ms).join(', ')}]; ` +
    `JSON.parse median ${ms(median(parse))}; ratio ${(median(through) / median(parse)).toFixed(2)}; ` +
    `longest frame gap during a call ${ms(gap)}; ${load()}`);
}, 120_000);
