import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { appEnvironment, type RunningApp } from './harness/app';
import type { CatalogFixture } from './harness/catalogServer';
import { breezeRoleFiles, buildCatalogFixture } from './harness/packages';
import { loadedScripts } from './harness/page';
import { poll, run, waitForExit } from './harness/processes';
import { useEndToEnd } from './harness/suite';
import { mainWindow, windowGeometry } from './harness/x11';

const e2e = useEndToEnd();
const artifacts = process.env.TAMSI_E2E_ARTIFACTS ?? join(tmpdir(), 'tamsi-e2e-artifacts');
const APPLY_NEON = 'tamsicursors://apply/neon';

interface CardRecord {
  classes: string;
  status: string;
  at: number;
}

interface NeonEntry {
  id: string;
  fingerprint: string;
  packageBytes: number;
}

/** A catalog with the one pack "neon", made by the package builder from the real Breeze cursors. */
async function neonCatalog(): Promise<CatalogFixture & { entry: NeonEntry }> {
  const fixture = await buildCatalogFixture(
    e2e.cli,
    [{ id: 'neon', name: 'Neon', author: 'Tamsi Cursors', family: 'Neon', variant: 'Pink', roleFiles: breezeRoleFiles(e2e.realPacks) }],
    e2e.folders.root,
  );
  return { ...fixture, entry: fixture.details.neon as NeonEntry };
}

/** Runs the command-line tool against the test's app data folder. */
const cli = (args: string[]) => run(e2e.cli, args, { env: appEnvironment(e2e.display, e2e.folders) });

/**
 * What the card must end with: applying has no side of its own in the card, so the back end itself
 * is asked, through the command-line tool, whether this system can apply the installed pack.
 */
async function expectedOutcome(): Promise<'applied' | 'failed'> {
  return cli(['invoke', 'apply_cursor_pack', JSON.stringify({ packId: 'neon' })]).then(
    () => 'applied',
    () => 'failed',
  );
}

// Records every change of the card, with the page's clock, in window.cardLog.
const RECORD_CARD = `
  const viewport = document.querySelector('.companion-viewport');
  window.cardLog = [];
  const record = () => {
    const entry = { classes: viewport.className, status: viewport.querySelector('.companion-copy span').textContent, at: performance.now() };
    const last = window.cardLog.at(-1);
    if (!last || last.classes !== entry.classes || last.status !== entry.status) window.cardLog.push(entry);
  };
  record();
  new MutationObserver(record).observe(viewport, { attributes: true, characterData: true, childList: true, subtree: true });`;

const cardLog = (page: Page) => page.evaluate(() => (window as unknown as { cardLog: CardRecord[] }).cardLog);

function card(page: Page) {
  return page.evaluate(() => {
    const viewport = document.querySelector('.companion-viewport');
    const fill = document.querySelector<HTMLElement>('.companion-progress > span');
    return viewport ? { classes: viewport.className, status: viewport.querySelector('.companion-copy span')!.textContent, fill: fill!.style.width } : null;
  });
}

const waitForCard = (app: RunningApp, what: string, test: (shown: { classes: string; status: string | null }) => boolean) =>
  poll(what, async () => {
    const shown = await card(app.page);
    return shown && test(shown) ? shown : undefined;
  });

async function screenshot(app: RunningApp, name: string) {
  mkdirSync(artifacts, { recursive: true });
  const session = await app.page.context().newCDPSession(app.page);
  const shot = (await session.send('Page.captureScreenshot', { format: 'png' })) as { data: string };
  writeFileSync(join(artifacts, `companion-${name}.png`), Buffer.from(shot.data, 'base64'));
}

/** The card's changes from the outcome on: the outcome, then the exit `delay` ms later at the earliest. */
function expectCloseSequence(log: CardRecord[], outcome: 'applied' | 'failed') {
  const delay = outcome === 'applied' ? 1200 : 2000;
  const shown = log.findIndex((entry) => entry.classes === `companion-viewport is-${outcome}`);
  expect(shown).toBeGreaterThanOrEqual(0);
  expect(log.slice(shown).map((entry) => [entry.classes, entry.status])).toEqual([
    [`companion-viewport is-${outcome}`, outcome === 'applied' ? 'Applied' : 'Could not apply cursor'],
    [`companion-viewport is-${outcome} is-closing`, outcome === 'applied' ? 'Applied' : 'Could not apply cursor'],
  ]);
  // The clock of the record lags the change by a few milliseconds at most.
  expect(log[shown + 1].at - log[shown].at).toBeGreaterThanOrEqual(delay - 20);
}

/** The paths of the scripts the page has loaded, as the debugger lists them. */

function installedPacks(): { id: string; fingerprint: string; folder: string }[] {
  const path = join(e2e.folders.appData, 'user-cursors.json');
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')).packs : [];
}

describe('companion card', () => {
  it('downloads a pack that is not installed with progress, installs it, applies it and closes the program', async () => {
    const fixture = await neonCatalog();
    e2e.catalog.setFixture(fixture);
    const half = Math.floor(fixture.entry.packageBytes / 2);
    const release = e2e.catalog.hold('/neon.zip', half);

    const app = await e2e.start([APPLY_NEON], '.companion-viewport');
    const share = (half / fixture.entry.packageBytes) * 100;
    const midway = await waitForCard(app, 'the download to stop midway', (shown) => shown.status === `Downloading ${Math.round(share)}%`);
    expect(midway).toEqual({ classes: 'companion-viewport is-downloading', status: `Downloading ${Math.round(share)}%`, fill: `${share}%` });
    expect(await windowGeometry(e2e.display, await mainWindow(e2e.display))).toMatchObject({ width: 320, height: 220 });
    await screenshot(app, 'downloading');

    // Only the card's own script and style sheet were loaded, not the main view's.
    expect(await app.page.evaluate(() => [...document.styleSheets].map((sheet) => new URL(sheet.href!).pathname))).toEqual([
      '/assets/Companion.css',
    ]);
    const scripts = await loadedScripts(app.page);
    expect(scripts).toContain('/assets/Companion.js');
    expect(scripts).not.toContain('/assets/App.js');

    await app.page.evaluate(RECORD_CARD);
    release();
    const ended = await waitForCard(app, 'the outcome', (shown) => /is-(applied|failed)/.test(shown.classes));
    const shownOutcome = ended.classes.includes('is-applied') ? 'applied' : 'failed';
    await screenshot(app, shownOutcome);
    await waitForCard(app, 'the exit animation', (shown) => shown.classes.includes('is-closing'));
    const log = await cardLog(app.page);
    expect(await waitForExit(app.process, 15_000)).toBe(0);

    // The download ended, the back end installed the pack, and the card went on to apply it, with
    // the outcome that applying the installed pack has on this system.
    const outcome = await expectedOutcome();
    expect(log.map((entry) => entry.classes).filter((classes, index, all) => classes !== all[index - 1])).toEqual([
      'companion-viewport is-downloading',
      'companion-viewport is-applying',
      `companion-viewport is-${outcome}`,
      `companion-viewport is-${outcome} is-closing`,
    ]);
    expectCloseSequence(log, outcome);
    expect(installedPacks()).toEqual([expect.objectContaining({ id: 'neon', fingerprint: fixture.entry.fingerprint })]);
    expect(existsSync(join(e2e.folders.appData, 'cursor-imports', installedPacks()[0].folder))).toBe(true);
    expect(e2e.catalog.requests).toEqual(['/distribution.php?pack=neon', '/neon.zip']);
  });

  it('applies an installed pack without any request to the catalog', async () => {
    const fixture = await neonCatalog();
    const packageFile = join(e2e.folders.root, 'neon.zip');
    const entryFile = join(e2e.folders.root, 'neon.json');
    writeFileSync(packageFile, fixture.files['/neon.zip'].body);
    writeFileSync(entryFile, JSON.stringify(fixture.entry));
    await cli(['install', packageFile, entryFile]);
    const outcome = await expectedOutcome();
    e2e.catalog.setFixture(fixture);

    // Nothing holds the card here: the library is read from a regular file, and applying runs on
    // the program's main thread, which the test's own connection to the page also needs. So the
    // card is watched from the moment the test reaches it, and must end with the outcome and the
    // exit without ever downloading.
    const app = await e2e.start([APPLY_NEON], '.companion-viewport');
    await app.page.evaluate(RECORD_CARD);
    await waitForCard(app, 'the exit animation', (shown) => shown.classes.includes('is-closing'));
    const log = await cardLog(app.page);
    expect(await waitForExit(app.process, 15_000)).toBe(0);

    const seen = log.map((entry) => [entry.classes, entry.status]).filter(([classes], index, all) => classes !== all[index - 1]?.[0]);
    const status = outcome === 'applied' ? 'Applied' : 'Could not apply cursor';
    const whole = [
      ['companion-viewport is-applying', 'Applying'],
      [`companion-viewport is-${outcome}`, status],
      [`companion-viewport is-${outcome} is-closing`, status],
    ];
    // What the test saw is the card's whole life from one of its first two states on.
    expect([whole, whole.slice(1)]).toContainEqual(seen);
    expect(e2e.catalog.requests).toEqual([]);
  });

  it('fails when the catalog answers for another pack, installs nothing and closes', async () => {
    const fixture = await neonCatalog();
    fixture.details.neon = { ...(fixture.details.neon as object), id: 'neon-blue' };
    e2e.catalog.setFixture(fixture);
    // The answer waits until the test watches the card.
    const release = e2e.catalog.hold('/distribution.php?pack=neon');

    const app = await e2e.start([APPLY_NEON], '.companion-viewport');
    // The card starts as "Applying" until the library has been read, then waits at the held answer.
    const waiting = await waitForCard(app, 'the download to start', (shown) => shown.classes.endsWith('is-downloading'));
    expect(waiting).toEqual({ classes: 'companion-viewport is-downloading', status: 'Downloading 0%', fill: '0%' });
    await app.page.evaluate(RECORD_CARD);
    release();
    await waitForCard(app, 'the failure', (shown) => shown.classes.endsWith('is-failed'));
    await screenshot(app, 'failed-other-id');
    await waitForCard(app, 'the exit animation', (shown) => shown.classes.includes('is-closing'));
    const log = await cardLog(app.page);
    expect(await waitForExit(app.process, 15_000)).toBe(0);

    expectCloseSequence(log, 'failed');
    expect(e2e.catalog.requests).toEqual(['/distribution.php?pack=neon']);
    expect(installedPacks()).toEqual([]);
  });

  it("styles each phase's classes as the card's sheet says", async () => {
    e2e.catalog.setFixture({ catalog: { packs: [] }, details: {}, files: {} });
    // The card waits for this answer, so the test can put each phase's classes on it in turn.
    const release = e2e.catalog.hold('/distribution.php?pack=neon');
    const app = await e2e.start([APPLY_NEON], '.companion-viewport');
    const look = (classes: string, status: string) =>
      app.page.evaluate(async ([classes, status]) => {
        const viewport = document.querySelector('.companion-viewport')!;
        viewport.className = classes;
        viewport.querySelector('.companion-copy span')!.textContent = status;
        // The view sets the fill's width only while downloading, the phase the card is really in.
        document.querySelector<HTMLElement>('.companion-progress > span')!.style.width = '';
        // Let the fill's 0.18 s width transition end.
        await new Promise((resolve) => setTimeout(resolve, 300));
        const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
        const fill = style('.companion-progress > span');
        return {
          card: [style('.companion-window').width, style('.companion-window').height, style('.companion-window').borderTopColor],
          logo: [style('.companion-logo').width, style('.companion-logo').height],
          status: style('.companion-copy span').color,
          fill: [fill.width, fill.backgroundColor, fill.animationName],
          track: style('.companion-progress').width,
          cardAnimation: style('.companion-window').animationName,
        };
      }, [classes, status]);

    const applying = await look('companion-viewport is-applying', 'Applying');
    expect(applying).toMatchObject({
      card: ['320px', '220px', 'rgb(90, 58, 64)'],
      logo: ['58px', '58px'],
      status: 'rgb(198, 166, 171)',
      fill: [expect.any(String), 'rgb(239, 181, 187)', 'companion-loading'],
      cardAnimation: 'companion-enter',
    });
    expect(parseFloat(applying.fill[0])).toBeCloseTo(parseFloat(applying.track) * 0.34, 0);
    await screenshot(app, 'style-applying');

    const applied = await look('companion-viewport is-applied', 'Applied');
    expect(applied).toMatchObject({ status: 'rgb(159, 226, 177)', fill: [applied.track, 'rgb(159, 226, 177)', 'none'] });
    await screenshot(app, 'style-applied');

    const failed = await look('companion-viewport is-failed', 'Could not apply cursor');
    expect(failed).toMatchObject({ card: ['320px', '220px', 'rgb(184, 111, 121)'], fill: [failed.track, 'rgb(184, 111, 121)', 'none'] });

    expect(await look('companion-viewport is-failed is-closing', 'Could not apply cursor')).toMatchObject({ cardAnimation: 'companion-exit' });
    release();
  });
});
