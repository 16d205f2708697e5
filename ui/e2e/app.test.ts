import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousViolations } from './harness/accessibility';
import { fakeOpener, runSecondStart, type RunningApp } from './harness/app';
import type { CatalogFixture } from './harness/catalogServer';
import { breezeRoleFiles, buildCatalogFixture } from './harness/packages';
import { loadedScripts, valueInPage } from './harness/page';
import { pngDataUrl, solidPng, type DecodedPng } from './harness/png';
import { localPack } from '../src/catalog/fixtures';
import { poll, run, waitForExit } from './harness/processes';
import { captureScreen } from './harness/screenshot';
import { useEndToEnd } from './harness/suite';
import { mainWindow, requestClose, visibleWindows, windowGeometry, windowStates } from './harness/x11';

const e2e = useEndToEnd();
const ROLE_LABELS = [
  'Normal Select', 'Help Select', 'Working', 'Busy', 'Precision Select', 'Text Select', 'Handwriting', 'Unavailable',
  'Vertical Resize', 'Horizontal Resize', 'Diagonal Resize 1', 'Diagonal Resize 2', 'Move', 'Alternate Select', 'Link Select',
];

let fixtureFolder: string;
let fixture: CatalogFixture;

beforeAll(async () => {
  fixtureFolder = mkdtempSync(join(tmpdir(), 'tamsi-app-e2e-'));
  const breeze = breezeRoleFiles(e2e.realPacks);
  fixture = await buildCatalogFixture(
    e2e.cli,
    [
      { id: 'neon-pink', name: 'Neon Pink', author: 'Tamsi Cursors', authorUrl: 'https://example.org/tamsi', family: 'Neon', variant: 'Pink', roleFiles: breeze },
      // Other content (two roles swapped), so the two packs have different fingerprints.
      { id: 'neon-blue', name: 'Neon Blue', author: 'Mara', family: 'Neon', variant: 'Blue', roleFiles: { ...breeze, arrow: breeze.help, help: breeze.arrow } },
    ],
    fixtureFolder,
  );
}, 120_000);

afterAll(() => rmSync(fixtureFolder, { recursive: true, force: true }));

async function startWithCatalog(extra: Partial<CatalogFixture> = {}, args: string[] = [], env: Record<string, string> = {}) {
  e2e.catalog.setFixture({ ...fixture, ...extra });
  return e2e.start(args, args.length ? '.companion-window' : undefined, env);
}

/** Polls `probe` in the page until it answers something other than null or undefined. */
function until<T, A = undefined>(page: Page, what: string, probe: (arg: A) => T | null | undefined, arg?: A, ms = 15_000): Promise<T> {
  const evaluate = page.evaluate.bind(page) as (body: (arg: A) => T | null | undefined, arg: A) => Promise<T | null | undefined>;
  return poll(what, async () => (await evaluate(probe, arg as A)) ?? undefined, ms, 50);
}

const waitForMainContent = (app: RunningApp) => until(app.page, 'the main content', () => (document.querySelector('.titlebar') ? true : null));

/** The centre of the first element that `selector` matches and whose text is `text` (when given). */
async function centreOf(page: Page, selector: string, text?: string) {
  return until(page, `${selector} ${text ?? ''}`, ([sel, txt]) => {
    const element = [...document.querySelectorAll(sel)].find((candidate) => txt === undefined || candidate.textContent === txt);
    if (!element) return null;
    const box = element.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, [selector, text] as const);
}

async function clickOn(page: Page, selector: string, text?: string) {
  const { x, y } = await centreOf(page, selector, text);
  await page.mouse.click(x, y);
}

/** Scrolls the first match into the middle of the page, at once, and clicks it. */
async function scrollToAndClick(page: Page, selector: string) {
  await until(page, selector, (sel) => {
    const element = document.querySelector(sel);
    element?.scrollIntoView({ block: 'center', behavior: 'instant' as ScrollBehavior });
    return element ? true : null;
  }, selector);
  await new Promise((resolve) => setTimeout(resolve, 100));
  await clickOn(page, selector);
}

/** Imports one of the real packs into the test library with the command-line tool. */
async function importRealPack(name: string) {
  const output = await run(e2e.cli, ['import', join(e2e.realPacks, name), '--json'], { env: { ...process.env, XDG_DATA_HOME: e2e.folders.dataHome } });
  return JSON.parse(output) as { packs: Array<{ id: string; name: string; folder: string }> };
}

/** Scrolls the first installed pack's card into the middle of the page and opens it. */
async function openInstalledCard(page: Page) {
  const open = await until(page, 'the installed card', () => {
    const card = document.querySelector('.installed-marker')?.closest('.pack-card');
    card?.scrollIntoView({ block: 'center' });
    const box = card?.querySelector('.pack-open')?.getBoundingClientRect();
    return box ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : null;
  });
  await page.mouse.click(open.x, open.y);
}

const texts = (page: Page, selector: string) => page.evaluate((sel) => [...document.querySelectorAll(sel)].map((element) => element.textContent), selector);

/** Takes a screenshot, keeps it beside the test artifacts, and decodes it for colour samples. */
const screenshot = (app: RunningApp, name: string): Promise<DecodedPng> => captureScreen(app, e2e.artifacts, name);

/** The layout box of the first match, in CSS pixels. */
const boxOf = (page: Page, selector: string) =>
  until(page, selector, (sel) => {
    const element = document.querySelector(sel);
    if (!element) return null;
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  }, selector);

/** Records the messages the page sends over the web channel, with their times. */
const RECORD_CHANNEL = `
  const transport = window.qt.webChannelTransport;
  const send = transport.send.bind(transport);
  window.sentMessages = [];
  transport.send = (message) => { window.sentMessages.push([performance.now(), String(message)]); send(message); };
  return null;`;
const sentCommands = (page: Page, name: string) =>
  page.evaluate((command) => (window as unknown as { sentMessages: Array<[number, string]> }).sentMessages.filter(([, message]) => message.includes(`"${command}"`)).map(([at]) => at), name);

function xdotool(args: string[]) {
  return run('xdotool', args, { env: { ...process.env, DISPLAY: e2e.display.name } });
}

/** The window's place on the screen, so that xdotool can point at the page's coordinates. */
async function screenPoint(x: number, y: number) {
  const window = await windowGeometry(e2e.display, await mainWindow(e2e.display));
  return [String(Math.round(window.x + x)), String(Math.round(window.y + y))];
}

/** The label's text and its box beside the button's, in CSS pixels. */
const applyLabelFit = (page: Page) =>
  page.evaluate(() => {
    const button = document.querySelector('.apply-button')!;
    const label = button.querySelector('.apply-label')!;
    const range = document.createRange();
    range.selectNodeContents(label);
    const text = range.getBoundingClientRect();
    const box = button.getBoundingClientRect();
    const border = parseFloat(getComputedStyle(button).borderLeftWidth);
    return {
      label: label.textContent,
      // Room left between the text and the inside of the button's border, on either side.
      left: Math.round((text.left - box.left - border) * 10) / 10,
      right: Math.round((box.right - border - text.right) * 10) / 10,
      textWidth: Math.round(text.width),
      buttonWidth: Math.round(box.width),
    };
  });

describe('first use', () => {
  it('shows Apply’s failure and Revert’s result beside the actions of the details page, until the next action there', async () => {
    const { ['/neon-blue.zip']: _gone, ...files } = fixture.files;
    const app = await startWithCatalog({ files });
    await waitForMainContent(app);
    // The page's entrance is over after 0.24 s; the cards hold still from then on.
    await until(app.page, 'the catalog', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await scrollToAndClick(app.page, '.pack-section:last-of-type .pack-open');
    await until(app.page, 'the details page', () => (document.querySelector('.apply-button') ? true : null));
    await clickOn(app.page, '.apply-button');
    const status = () => app.page.evaluate(() => document.querySelector('.pack-details [role="status"]')?.textContent ?? null);
    expect(await until(app.page, 'the failure', () => document.querySelector('.pack-status')?.textContent || null)).toBe('Error: Could not download this cursor pack.');
    // It stays while the user looks.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(await status()).toBe('Error: Could not download this cursor pack.');
    const failed = await screenshot(app, 'details-apply-failed');
    const line = await boxOf(app.page, '.pack-status');
    const actions = await boxOf(app.page, '.pack-header-actions');
    // Under the actions, right-aligned with them, in the page's secondary text colour.
    expect(line.top).toBeGreaterThanOrEqual(actions.top + actions.height);
    expect(line.top - (actions.top + actions.height)).toBeLessThan(16);
    expect(Math.round(line.left + line.width)).toBe(Math.round(actions.left + actions.width));
    expect(failed.colourAt(line.left + 2, line.top + line.height / 2)).toBe('#100d0e');

    await clickOn(app.page, '.pack-actions button', 'Revert');
    expect(await until(app.page, 'the restore', () => {
      const text = document.querySelector('.pack-status')?.textContent;
      return text && text !== 'Working…' && !text.startsWith('Error') ? text : null;
    })).toBe('Default cursors restored');
    await screenshot(app, 'details-reverted');
    // No Windows words on Linux anywhere in the window.
    expect(await app.page.evaluate(() => document.body.innerText)).not.toMatch(/Windows/);
  });

  it('never clips the Apply button’s label: Apply, then Downloading 0 %, 57 % and 100 %, then Applied', async () => {
    const bytes = (fixture.details['neon-pink'] as { packageBytes: number }).packageBytes;
    const app = await startWithCatalog();
    // The last stop keeps one byte back: with every byte the download is over and the pack installs.
    const release = e2e.catalog.hold('/neon-pink.zip', [0, Math.round(bytes * 0.57), bytes - 1]);
    expect(Math.round(((bytes - 1) / bytes) * 100)).toBe(100);
    await waitForMainContent(app);
    expect(await app.page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family);
    })).toContain('Open Sans Variable');
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    await until(app.page, 'the details page', () => (document.querySelector('.apply-button') ? true : null));
    // Past the width transition of 0.24 s at each step.
    const settled = async (label: string) => {
      await until(app.page, label, (wanted) => (document.querySelector('.apply-label')?.textContent === wanted ? true : null), label, 30_000);
      await new Promise((resolve) => setTimeout(resolve, 400));
      return applyLabelFit(app.page);
    };
    const fits = [await settled('Apply')];
    await clickOn(app.page, '.apply-button');
    for (const label of ['Downloading 0%', 'Downloading 57%', 'Downloading 100%']) {
      fits.push(await settled(label));
      await screenshot(app, `apply-${label.replace(/\D/g, '')}`);
      release();
    }
    fits.push(await settled('Applied'));
    for (const fit of fits) {
      // The label's own 14 px on either side, inside the border.
      expect(fit.left, fit.label!).toBeGreaterThanOrEqual(13.5);
      expect(fit.right, fit.label!).toBeGreaterThanOrEqual(13.5);
    }
    const widths = Object.fromEntries(fits.map((fit) => [fit.label, fit.buttonWidth]));
    // The download's button holds one width whatever the percentage; the idle button keeps the 80 px it was made for.
    expect(widths['Downloading 0%']).toBe(widths['Downloading 100%']);
    expect(widths['Downloading 57%']).toBe(widths['Downloading 100%']);
    expect(widths.Apply).toBe(80);
  });

  it('a search shows its matches first, and says when nothing matches', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await until(app.page, 'the cards', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    await clickOn(app.page, '.installed-search-toggle');
    await until(app.page, 'the search field', () => (document.activeElement?.classList.contains('installed-search') ? true : null));
    const sections = () =>
      app.page.evaluate(() =>
        [...document.querySelectorAll('.pack-section')].map((section) => [
          section.querySelector('h2')!.textContent,
          ...[...section.querySelectorAll('.pack-card strong, .search-empty')].map((element) => element.textContent),
        ]),
      );
    await app.page.keyboard.type('blue');
    expect(await until(app.page, 'the matches', () => (document.querySelectorAll('.pack-section').length === 1 ? true : null))).toBe(true);
    expect(await sections()).toEqual([['All cursors', 'Neon']]);
    await app.page.keyboard.press('Control+A');
    await app.page.keyboard.type('zebra');
    await until(app.page, 'no match', () => document.querySelector('.search-empty')?.textContent);
    expect(await sections()).toEqual([['All cursors', 'No packs match "zebra"']]);
    await screenshot(app, 'search-no-match');
  });

  it('shows a scroll bar on the details page only when its content scrolls', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    await until(app.page, 'the details', () => (document.querySelectorAll('.cursor-state').length === 15 ? true : null));
    await new Promise((resolve) => setTimeout(resolve, 500));
    // Two rows of tiles and a spacer under them, grown a pixel at a time past the page's height:
    // the tiles are square, so a scroll bar that narrows them also shortens the content.
    const overflowAt = await app.page.evaluate(() => {
      document.querySelectorAll('.cursor-state:nth-child(n + 13)').forEach((tile) => tile.remove());
      const spacer = document.createElement('div');
      spacer.id = 'spacer';
      document.querySelector('.pack-details')!.append(spacer);
      const page = document.querySelector<HTMLElement>('.page')!;
      const overflows: boolean[] = [];
      for (let height = 0; height < 240; height++) {
        spacer.style.height = `${height}px`;
        overflows.push(page.scrollHeight > page.clientHeight);
      }
      return overflows.indexOf(true);
    });
    expect(overflowAt).toBeGreaterThan(0);
    const page = await boxOf(app.page, '.page');
    // The thumb's colour anywhere down the bar's middle column.
    const thumbShown = (shot: DecodedPng) =>
      Array.from({ length: Math.floor(page.height) }, (_, y) => shot.colourAt(page.left + page.width - 5, page.top + y)).includes('#6a4b51');
    const seen: string[] = [];
    for (let height = overflowAt - 6; height <= overflowAt + 3; height++) {
      const scrolls = await app.page.evaluate((value) => {
        document.getElementById('spacer')!.style.height = `${value}px`;
        const element = document.querySelector<HTMLElement>('.page')!;
        return element.scrollHeight > element.clientHeight;
      }, height);
      await new Promise((resolve) => setTimeout(resolve, 50));
      const shot = await screenshot(app, 'details-scroll');
      seen.push(`${height}: ${scrolls ? 'scrolls' : 'fits'}, ${thumbShown(shot) ? 'bar' : 'no bar'}`);
    }
    expect(seen).toEqual(seen.map((line) => line.replace(/(scrolls|fits), .*$/, (_, fit) => `${fit}, ${fit === 'scrolls' ? 'bar' : 'no bar'}`)));
    expect(seen.filter((line) => line.includes('fits')).length).toBe(6);
  });

  it('draws the search field’s clear button and the open variant list in the page’s colours, with no blue', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await until(app.page, 'the cards', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    await clickOn(app.page, '.installed-search-toggle');
    await until(app.page, 'the search field', () => (document.activeElement?.classList.contains('installed-search') ? true : null));
    await app.page.keyboard.type('neon');
    await new Promise((resolve) => setTimeout(resolve, 400));
    const field = await boxOf(app.page, '.installed-search');
    const shot = await screenshot(app, 'search-clear-button');
    // The clear button sits at the field's right end, inside its padding.
    const clearButton: string[] = [];
    for (let x = field.left + field.width - 32; x < field.left + field.width - 4; x++) {
      for (let y = field.top + 4; y < field.top + field.height - 4; y++) clearButton.push(shot.colourAt(x, y));
    }
    const rgb = (colour: string) => [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16));
    const bluish = (colour: string) => {
      const [red, green, blue] = rgb(colour);
      return blue > red + 40 && blue > green + 20;
    };
    const pinkish = (colour: string) => {
      const [red, green, blue] = rgb(colour);
      return red > 150 && red > green + 25 && blue > green;
    };
    expect(clearButton.filter(bluish)).toEqual([]);
    expect(clearButton.filter(pinkish).length).toBeGreaterThan(10);

    // The variant list, open, with the pointer on the variant that is not chosen.
    await app.page.keyboard.press('Escape');
    await scrollToAndClick(app.page, '.pack-section:last-of-type .pack-open');
    await clickOn(app.page, 'button[aria-label="Cursor variant"]');
    const other = await centreOf(app.page, '[role="option"][aria-selected="false"]');
    await app.page.mouse.move(other.x, other.y);
    await new Promise((resolve) => setTimeout(resolve, 400));
    const list = await boxOf(app.page, '[role="listbox"]');
    const open = await screenshot(app, 'variant-list-open');
    const listColours: string[] = [];
    for (let y = list.top + 2; y < list.top + list.height - 2; y++) {
      for (let x = list.left + 2; x < list.left + list.width - 2; x += 2) listColours.push(open.colourAt(x, y));
    }
    expect(listColours.filter(bluish)).toEqual([]);
    // The chosen variant in the accent, the one under the pointer on the hover surface, the list on the raised one.
    expect(listColours).toEqual(expect.arrayContaining(['#eebabe', '#2a1d20', '#191315']));
  });

  it('takes the live-hover image away when the pointer leaves the window straight from a tile', async () => {
    const imported = await importRealPack('telegram');
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await openInstalledCard(app.page);
    await until(app.page, 'the live tiles', () => (document.querySelector('.cursor-state.has-live-hover') ? true : null));
    expect(imported.packs.length).toBeGreaterThan(0);
    const tile = await centreOf(app.page, '.cursor-state.has-live-hover');
    const overlay = () => app.page.evaluate(() => !!document.querySelector('img.cursor-overlay'));
    // The tile sits near the window's bottom edge; the pointer goes from it straight below the window, as a quick flick does.
    for (const [name, away] of [
      ['below the window', async () => xdotool(['mousemove', ...(await screenPoint(tile.x, 600))])],
      ['left of the window', async () => xdotool(['mousemove', ...(await screenPoint(-40, tile.y))])],
    ] as const) {
      await xdotool(['mousemove', ...(await screenPoint(tile.x - 3, tile.y))]);
      await xdotool(['mousemove', ...(await screenPoint(tile.x, tile.y))]);
      expect(await poll(`the overlay before leaving ${name}`, async () => ((await overlay()) ? true : undefined))).toBe(true);
      await away();
      expect(await poll(`the overlay to go, ${name}`, async () => ((await overlay()) ? undefined : true))).toBe(true);
    }
    await screenshot(app, 'hover-left-window');
  });
});

describe('which cursors are in use', () => {
  const variantShown = (page: Page) => until(page, 'the variant', () => document.querySelector('.pack-details [aria-label="Cursor variant"]')?.textContent || null);
  const applyButton = (page: Page) =>
    page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('.apply-button');
      return button ? { label: button.textContent, disabled: button.disabled } : null;
    });
  const toBrowse = (page: Page) => until(page, 'Browse', () => (document.querySelector('.pack-details') ? null : document.querySelector('.pack-section') ? true : null));

  it('shows a download on its own pack\'s page only, then marks the pack in use on its cards and page until Revert', async () => {
    const bytes = (fixture.details['neon-pink'] as { packageBytes: number }).packageBytes;
    const app = await startWithCatalog();
    const release = e2e.catalog.hold('/neon-pink.zip', [0, Math.round(bytes / 2)]);
    await waitForMainContent(app);
    await until(app.page, 'the catalog', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    expect(await variantShown(app.page)).toBe('Pink');
    await clickOn(app.page, '.apply-button');
    await until(app.page, 'the download', () => (document.querySelector('.apply-button')?.textContent === 'Downloading 0%' ? true : null));
    release();
    await until(app.page, 'half the download', () => (document.querySelector('.apply-button')?.textContent === 'Downloading 50%' ? true : null));

    // Escape goes back; the family's card opens its other variant, whose page shows its own state.
    await app.page.keyboard.press('Escape');
    await toBrowse(app.page);
    await scrollToAndClick(app.page, '.pack-section:last-of-type .pack-open');
    expect(await variantShown(app.page)).toBe('Blue');
    expect(await applyButton(app.page)).toEqual({ label: 'Apply', disabled: true });
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await applyButton(app.page)).toEqual({ label: 'Apply', disabled: true });
    expect(await app.page.evaluate(() => document.querySelector('.pack-details .in-use-badge'))).toBeNull();

    // Alt+Left goes back too; Neon Pink's page still shows its own download, which then ends.
    await app.page.keyboard.press('Alt+ArrowLeft');
    await toBrowse(app.page);
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    expect(await variantShown(app.page)).toBe('Pink');
    expect(await applyButton(app.page)).toEqual({ label: 'Downloading 50%', disabled: true });
    release();
    expect(await until(app.page, 'In use', () => (document.querySelector('.apply-button')?.textContent === 'In use' ? true : null), undefined, 30_000)).toBe(true);
    expect(await applyButton(app.page)).toEqual({ label: 'In use', disabled: true });
    expect(await app.page.evaluate(() => document.querySelector('.pack-details .in-use-badge')?.textContent)).toBe('In use');
    await screenshot(app, 'in-use-details');

    await app.page.keyboard.press('Escape');
    await toBrowse(app.page);
    const marked = () =>
      app.page.evaluate(() => [...document.querySelectorAll('.pack-card')].filter((card) => card.querySelector('.card-in-use')).map((card) => card.querySelector('strong')?.textContent));
    expect(await until(app.page, 'the marks', () => (document.querySelector('.card-in-use') ? true : null))).toBe(true);
    // Its Featured card and its card under All cursors.
    expect(await marked()).toEqual(['Neon Pink', 'Neon Pink']);
    await screenshot(app, 'in-use-browse');
    await clickOn(app.page, '.title-tabs button', 'Settings');
    expect(await until(app.page, 'the revert note', () => document.querySelector('.revert-note')?.textContent)).toMatch(
      /^Revert brings back (the .+ cursors|the cursors you had before)\.$/,
    );

    await clickOn(app.page, '.title-tabs button', 'Browse');
    await toBrowse(app.page);
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    // Installed, the pack is a family of its own.
    expect(await until(app.page, 'the page', () => document.querySelector('.pack-details h1')?.textContent)).toBe('Neon Pink');
    await clickOn(app.page, '.pack-actions button', 'Revert');
    expect(await until(app.page, 'the restore', () => {
      const text = document.querySelector('.pack-status')?.textContent;
      return text && text !== 'Working…' ? text : null;
    })).toBe('Default cursors restored');
    expect(await until(app.page, 'the mark to go', () => (document.querySelector('.pack-details .in-use-badge') ? null : true))).toBe(true);
    expect(await applyButton(app.page)).toEqual({ label: 'Apply', disabled: false });
    await app.page.keyboard.press('Escape');
    await toBrowse(app.page);
    expect(await marked()).toEqual([]);
  });
});

describe('main view', () => {
  it('shows the start-up card, then Browse with Featured and All cursors, as styled', async () => {
    const app = await startWithCatalog();
    // Before it grows, 2120 ms after the view mounted.
    const card = await until(app.page, 'the start-up card', () => {
      const shell = document.querySelector('.startup-shell:not(.startup-expand)');
      if (!shell) return null;
      const { left, top, width, height } = shell.getBoundingClientRect();
      return { left, top, width, height };
    });
    // The page's calls from here on, to see it release always-on-top; the shell made the window
    // always on top when it created it.
    await valueInPage(app.page, RECORD_CHANNEL);
    const onTopDuringStartup = (await windowStates(e2e.display, await mainWindow(e2e.display))).includes('_NET_WM_STATE_ABOVE');
    const startup = await screenshot(app, 'startup');
    expect(card).toEqual({ left: 240, top: 170, width: 320, height: 220 });
    expect(await texts(app.page, '.startup-brand strong')).toEqual(['Tamsi Cursors']);
    expect(['Loading cursor catalog…', 'Checking installed cursors…', 'Ready']).toContain((await texts(app.page, '.startup-stage'))[0]);
    expect(startup.colourAt(card.left + 6, card.top + card.height - 6)).toBe('#100d0e');
    expect(startup.colourAt(card.left + card.width / 2, card.top)).toBe('#3c2d30');
    // The name and the stage fade in over the card's first second: their contrast is judged once shown.
    await app.page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((animation) => animation instanceof CSSAnimation && ['startup-name', 'startup-stage'].includes(animation.animationName))
          .map((animation) => animation.finished),
      ),
    );
    expect(await seriousViolations(app.page)).toEqual([]);
    expect(onTopDuringStartup).toBe(true);
    // Only the main view's style sheet is in effect; the companion card's script never loaded.
    expect(await app.page.evaluate(() => [...document.styleSheets].map((sheet) => new URL(sheet.href!).pathname))).toEqual(['/assets/App.css']);
    const scripts = await loadedScripts(app.page);
    expect(scripts).toContain('/assets/App.js');
    expect(scripts).not.toContain('/assets/Companion.js');

    await waitForMainContent(app);
    // Released as the card finished growing. With no window manager on the display the window's
    // state property keeps what it was mapped with, so the page's request is what can be seen here.
    const released = await app.page.evaluate(() =>
      (window as unknown as { sentMessages: Array<[number, string]> }).sentMessages.filter(([, message]) => message.includes('"window.set_always_on_top"')).map(([, message]) => message),
    );
    expect(released).toHaveLength(1);
    expect(released[0]).toContain(String.raw`{\"alwaysOnTop\":false}`);
    const featured = await until(app.page, 'the featured pack', () => {
      const [first, second] = document.querySelectorAll('.pack-section');
      if (!second) return null;
      const cards = (section: Element) =>
        [...section.querySelectorAll('.pack-card')].map((element) => [...element.querySelectorAll('strong, .variant-count, a, .pack-author')].map((part) => part.textContent));
      return { headings: [...document.querySelectorAll('.pack-section h2')].map((heading) => heading.textContent), featured: cards(first), all: cards(second) };
    });
    expect(featured).toEqual({
      headings: ['Featured', 'All cursors'],
      featured: [['Neon Pink', 'by Tamsi Cursors']],
      all: [['Neon', '2 variants']],
    });

    // Entrances over; the images drawn.
    await until(app.page, 'the thumbnails', () => ([...document.querySelectorAll('.pack-thumbnail img')] as HTMLImageElement[]).every((image) => image.complete && image.naturalWidth > 0) || null);
    await new Promise((resolve) => setTimeout(resolve, 700));
    const browse = await screenshot(app, 'browse');
    const titlebar = await boxOf(app.page, '.titlebar');
    const packCard = await boxOf(app.page, '.pack-card');
    const thumbnail = await boxOf(app.page, '.pack-thumbnail');
    expect([titlebar.height, packCard.width]).toEqual([36, 174]);
    expect(await app.page.evaluate(() => getComputedStyle(document.querySelector('.page')!).padding)).toBe('24px');
    expect({
      titlebar: browse.colourAt(250, 10),
      titlebarRule: browse.colourAt(250, titlebar.top + titlebar.height - 1),
      page: browse.colourAt(780, 500),
      card: browse.colourAt(packCard.left + packCard.width / 2, packCard.top + packCard.height - 4),
      cardBorder: browse.colourAt(packCard.left, packCard.top + packCard.height / 2),
      // The checkerboard's two tones, on which light and dark cursors both read.
      thumbnail: [browse.colourAt(thumbnail.left + 4, thumbnail.top + 4), browse.colourAt(thumbnail.left + 12, thumbnail.top + 4)],
    }).toEqual({ titlebar: '#090708', titlebarRule: '#332528', page: '#100d0e', card: '#191315', cardBorder: '#3c2d30', thumbnail: ['#8c7c80', '#6b5c60'] });
    expect(await seriousViolations(app.page)).toEqual([]);
  });

  it('opens a catalog pack before and after its details arrive', async () => {
    const app = await startWithCatalog({ detailsDelayMs: 2500 });
    await waitForMainContent(app);
    await until(app.page, 'the catalog', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await scrollToAndClick(app.page, '.pack-section:last-of-type .pack-open');
    await until(app.page, 'the details page', () => (document.querySelector('.pack-details') ? true : null));
    expect(await texts(app.page, '.pack-identity h1')).toEqual(['Neon']);
    await clickOn(app.page, 'button[aria-label="Cursor variant"]');
    expect(await texts(app.page, '[role="listbox"][aria-label="Cursor variant"] [role="option"]')).toEqual(['Blue', 'Pink']);
    await app.page.keyboard.press('Escape');
    expect(await texts(app.page, '.cursor-state span')).toEqual(['Normal Select', 'Link Select']);

    const labels = await until(app.page, 'the details', () => {
      const shown = [...document.querySelectorAll('.cursor-state span')].map((label) => label.textContent);
      return shown.length > 2 ? shown : null;
    });
    expect(labels).toEqual(ROLE_LABELS);
    expect(e2e.catalog.requests.filter((request) => request.includes('?pack='))).toEqual(['/distribution.php?pack=neon-blue']);

    await until(app.page, 'the previews', () => ([...document.querySelectorAll('.state-preview img')] as HTMLImageElement[]).every((image) => image.complete && image.naturalWidth > 0) || null);
    await new Promise((resolve) => setTimeout(resolve, 400));
    const details = await screenshot(app, 'details');
    const tiles = await app.page.evaluate(() => [...document.querySelectorAll('.cursor-state')].slice(0, 6).map((tile) => Math.round(tile.getBoundingClientRect().width)));
    expect(new Set(tiles).size).toBe(1);
    const tile = await boxOf(app.page, '.cursor-state');
    const apply = await boxOf(app.page, '.apply-button');
    expect({
      tile: details.colourAt(tile.left + tile.width / 2, tile.top + tile.height - 3),
      // One of the checkerboard's two tones.
      preview: ['#6b5c60', '#8c7c80'].includes(details.colourAt(tile.left + 10, tile.top + tile.width / 2)),
      apply: details.colourAt(apply.left + 4, apply.top + apply.height / 2),
    }).toEqual({ tile: '#191315', preview: true, apply: '#eebabe' });
    expect(await seriousViolations(app.page)).toEqual([]);
  });

  it('downloads a catalog pack on Apply with progress on the button, then marks it installed with its live hover', async () => {
    const bytes = (fixture.details['neon-pink'] as { packageBytes: number }).packageBytes;
    const app = await startWithCatalog({ slowFiles: { '/neon-pink.zip': { chunkBytes: Math.ceil(bytes / 8), delayMs: 150 } } });
    await waitForMainContent(app);
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    await until(app.page, 'the details page', () => (document.querySelector('.apply-button') ? true : null));
    expect(await texts(app.page, '.pack-identity h1')).toEqual(['Neon']);
    await app.page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { applySeen: string[] }).applySeen = seen;
      const note = () => {
        const button = document.querySelector<HTMLElement>('.apply-button');
        if (button) seen.push(`${button.className}|${button.textContent}|${button.style.getPropertyValue('--download-progress')}`);
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await clickOn(app.page, '.apply-button');
    await until(app.page, 'the apply to end', () => {
      const seen = (window as unknown as { applySeen: string[] }).applySeen;
      // Once applied, the pack is the desktop's cursors: its Apply rests as "In use".
      return seen.some((entry) => entry.includes('Applying')) && seen.at(-1)?.includes('|In use|') ? true : null;
    });
    const seen = [...new Set(await app.page.evaluate(() => (window as unknown as { applySeen: string[] }).applySeen))];
    const downloads = seen.filter((entry) => entry.startsWith('primary-button apply-button downloading|'));
    expect(downloads.length).toBeGreaterThan(3);
    for (const entry of downloads) {
      const [, label, progress] = entry.split('|');
      expect(label).toMatch(/^Downloading (\d+)%$/);
      expect(progress).toBe(`${/(\d+)%/.exec(label)![1]}%`);
    }
    const percents = downloads.map((entry) => Number(/(\d+)%/.exec(entry)![1]));
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    expect(percents.at(-1)).toBe(100);
    expect(seen.filter((entry) => !entry.includes('downloading')).map((entry) => entry.split('|').slice(0, 2).join('|'))).toEqual(
      expect.arrayContaining(['primary-button apply-button applying|Applying', 'primary-button apply-button applied|Applied', 'primary-button apply-button idle in-use|In use']),
    );

    // Installed now: the tiles show the pack's own cursor under the pointer.
    const library = await valueInPage<{ packs: Array<{ id: string; roles: Record<string, { hotspot: [number, number]; hover: string }> }> }>(app.page, "return bridge.invoke('list_cursor_packs');");
    expect(library.packs.map((pack) => pack.id)).toEqual(['neon-pink']);
    expect(await app.page.evaluate(() => document.querySelectorAll('.cursor-state.has-live-hover').length)).toBe(15);
    const centre = await centreOf(app.page, '.cursor-state');
    const tile = { x: Math.round(centre.x), y: Math.round(centre.y) };
    await app.page.mouse.move(tile.x, tile.y);
    const overlay = await until(app.page, 'the live hover', () => {
      const image = document.querySelector<HTMLImageElement>('img.cursor-overlay');
      return image ? { src: image.getAttribute('src'), left: image.style.left, top: image.style.top } : null;
    });
    const arrow = library.packs[0].roles.arrow;
    expect(overlay).toEqual({ src: arrow.hover, left: `${tile.x - arrow.hotspot[0]}px`, top: `${tile.y - arrow.hotspot[1]}px` });

    await clickOn(app.page, '.back-button');
    const marker = await until(app.page, 'the installed marker', () => document.querySelector('.pack-section:first-of-type .installed-marker')?.getAttribute('aria-label'));
    expect(marker).toBe('Installed');
  });

  it('Revert asks the back end; an apply link that fails reports on Settings, one that works applies the pack and opens it', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await valueInPage(app.page, RECORD_CHANNEL);
    await clickOn(app.page, '.pack-section:first-of-type .pack-open');
    await clickOn(app.page, '.pack-actions button', 'Revert');
    await poll('the revert', async () => ((await sentCommands(app.page, 'restore_windows_default_cursors')).length === 1 ? true : undefined));

    await clickOn(app.page, '.title-tabs button', 'Settings');
    await until(app.page, 'the Settings page', () => (document.querySelector('.settings-page') ? true : null));
    expect(await runSecondStart(e2e.executable, e2e.display, e2e.folders, ['tamsicursors://apply/no-such-pack'])).toMatchObject({ code: 0 });
    expect(await until(app.page, 'the status', () => document.querySelector('.settings-page [role="status"]')?.textContent || null)).toBe(
      'Error: That cursor pack is unavailable.',
    );
    // A failed link leaves the page as it was.
    expect(await app.page.evaluate(() => !!document.querySelector('.settings-page') && !document.querySelector('.pack-details'))).toBe(true);

    // A catalog pack: downloaded, installed and applied, then its details open.
    await runSecondStart(e2e.executable, e2e.display, e2e.folders, ['tamsicursors://apply/neon-blue']);
    expect(await until(app.page, 'the applied pack', () => document.querySelector('.pack-details [aria-label="Cursor variant"]')?.textContent || null, undefined, 60_000)).toBe('Blue');
    // On Linux the pack is now the desktop's cursor theme: the user's default theme inherits the one made from it.
    const inherits = /^Inherits=(.+)$/m.exec(readFileSync(join(e2e.folders.home, '.icons', 'default', 'index.theme'), 'utf8'))?.[1];
    expect(readFileSync(join(e2e.folders.dataHome, 'icons', inherits ?? '-', 'index.theme'), 'utf8')).toContain('X-Tamsi-Cursors-Pack=neon-blue');
    expect(existsSync(join(e2e.folders.appData, 'cursor-imports', 'neon-blue'))).toBe(true);
  });

  it('Settings refreshes the catalog, opens the library folder and imports a real pack folder through the picker', async () => {
    const opener = fakeOpener(e2e.folders.root);
    const app = await startWithCatalog({}, [], opener.env);
    await waitForMainContent(app);
    await clickOn(app.page, '.title-tabs button', 'Settings');
    // The page's entrance (0.24 s, longer on a busy machine) and every other fade are over before
    // colours are read.
    await app.page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
          .map((animation) => animation.finished.catch(() => undefined)),
      ),
    );
    expect(await until(app.page, 'the catalog status', () => {
      const status = document.querySelector('.settings-page p strong')?.textContent;
      return status === 'Online' ? status : null;
    })).toBe('Online');
    expect(await texts(app.page, '.settings-list button')).toEqual(['▣ Import folder', '▣ Import archive', 'Open library folder', 'Refresh catalog', 'Where your cursor is set']);
    expect(await texts(app.page, '.settings-page small')).toEqual(['Tamsi Cursors · 1.2']);
    const settings = await screenshot(app, 'settings');
    const button = await boxOf(app.page, '.settings-list button');
    expect(settings.colourAt(button.left + button.width - 6, button.top + button.height / 2)).toBe('#171214');
    expect(await seriousViolations(app.page)).toEqual([]);

    await clickOn(app.page, '.settings-list button', 'Refresh catalog');
    await poll('the second catalog read', async () => (e2e.catalog.requests.filter((request) => request === '/distribution.php').length === 2 ? true : undefined));
    await until(app.page, 'the catalog status', () => (document.querySelector('.settings-page p strong')?.textContent === 'Online' ? true : null));

    await clickOn(app.page, '.settings-list button', 'Open library folder');
    const openedPath = await poll('the opener', async () => opener.opened()[0]);
    expect(openedPath).toBe(join(e2e.folders.appData, 'cursor-imports'));

    await clickOn(app.page, '.settings-list button', '▣ Import folder');
    const picker = await poll('the folder picker', async () => {
      const out = await xdotool(['search', '--onlyvisible', '--name', '^Import cursor folder$']).catch(() => '');
      return out.trim().split('\n').filter(Boolean)[0];
    });
    // Without a desktop portal it is Qt's own dialog, in the page's dark colours: the screen shows
    // its face and its file list dark.
    const dialog = await poll('the picker to be drawn', async () => {
      const place = await windowGeometry(e2e.display, picker);
      const face = e2e.display.shownColourAt(place.x + 4, place.y + place.height - 4);
      return face === '#100d0e' ? place : undefined;
    });
    const lightness = (colour: string) => Math.max(...[1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)));
    const samples = Array.from({ length: 9 }, (_, index) =>
      e2e.display.shownColourAt(dialog.x + (dialog.width * (index + 1)) / 10, dialog.y + dialog.height / 2),
    );
    expect(samples.filter((colour) => lightness(colour) > 0xc0).length).toBeLessThan(3);
    // The picker's own file name field has the focus: type the folder and accept.
    await xdotool(['windowfocus', '--sync', picker]);
    await xdotool(['type', '--delay', '5', join(e2e.realPacks, 'telegram')]);
    await xdotool(['key', 'Return']);
    expect(await until(app.page, 'the import', () => {
      const status = document.querySelector('.settings-page [role="status"]')?.textContent;
      return status && status !== 'Importing…' ? status : null;
    }, undefined, 60_000)).toMatch(/^Imported Telegram/);
    await clickOn(app.page, '.title-tabs button', 'Browse');
    await until(app.page, 'the imported pack', () => (document.querySelector('.installed-marker') ? true : null));
  });

  it('removes an imported real pack from its details page after confirmation: gone from the grid and from the disk', async () => {
    const imported = await importRealPack('telegram');
    expect(imported.packs.length).toBeGreaterThan(0);
    const [pack] = imported.packs;
    const folder = join(e2e.folders.appData, 'cursor-imports', pack.folder);
    expect(existsSync(folder)).toBe(true);
    const app = await startWithCatalog();
    await waitForMainContent(app);
    // The page's entrance is over after 0.24 s; the cards hold still from then on.
    await new Promise((resolve) => setTimeout(resolve, 500));

    await openInstalledCard(app.page);
    await clickOn(app.page, '.pack-header-actions button', 'Remove');
    expect(await until(app.page, 'the question', () => document.querySelector('.remove-confirmation p')?.textContent)).toBe(`Remove ${pack.name} from your library?`);
    expect(await texts(app.page, '.remove-confirmation button')).toEqual(['Remove', 'Cancel']);
    await clickOn(app.page, '.remove-confirmation button', 'Remove');

    await until(app.page, 'Browse without the pack', () =>
      !document.querySelector('.pack-details') && document.querySelector('.pack-card') && !document.querySelector('.installed-marker') ? true : null,
    );
    expect(existsSync(folder)).toBe(false);
    const catalog = JSON.parse(readFileSync(join(e2e.folders.appData, 'user-cursors.json'), 'utf8')) as { packs: Array<{ id: string }> };
    expect(catalog.packs.map((record) => record.id)).toEqual(imported.packs.slice(1).map((record) => record.id));
  });

  it('opens an installed pack’s author page through the back end, and a catalog pack’s in the browser', async () => {
    const opener = fakeOpener(e2e.folders.root);
    const retro = {
      ...localPack('retro', 'Retro Kit', pngDataUrl(solidPng(32, [238, 186, 190, 255]))),
      author: 'Tamsi Cursors',
      authorUrl: 'https://www.deviantart.com/tamsi',
    };
    mkdirSync(e2e.folders.appData, { recursive: true });
    writeFileSync(join(e2e.folders.appData, 'user-cursors.json'), JSON.stringify({ packs: [retro] }, null, 2));
    const app = await startWithCatalog({}, [], opener.env);
    await waitForMainContent(app);
    const links = await until(app.page, 'the featured authors', () => {
      const found = [...document.querySelectorAll('.pack-section:first-of-type a')].map((link) => link.getAttribute('href'));
      return found.length === 2 ? found : null;
    });
    expect(links).toEqual(['https://www.deviantart.com/tamsi', 'https://example.org/tamsi']);
    for (const href of links) await clickOn(app.page, `.pack-section:first-of-type a[href="${href}"]`);
    const opened = await poll('both pages to open', async () => (opener.opened().length === 2 ? opener.opened() : undefined));
    expect(opened.sort()).toEqual(['https://example.org/tamsi', 'https://www.deviantart.com/tamsi']);
    // The program keeps its one window and its page.
    expect(await visibleWindows(e2e.display)).toHaveLength(1);
    expect(await app.page.evaluate(() => !!document.querySelector('.installed-heading'))).toBe(true);
  });

  it('without xdg-open opens links with a browser Qt’s services know, and otherwise says which program is missing', async () => {
    // A PATH without xdg-open, holding only a browser that Qt's desktop services look for by name.
    const bin = join(e2e.folders.root, 'no-xdg-open');
    const log = join(e2e.folders.root, 'browser.txt');
    mkdirSync(bin);
    writeFileSync(join(bin, 'firefox'), `#!/bin/sh\necho "$@" >> '${log}'\n`);
    chmodSync(join(bin, 'firefox'), 0o755);
    const retro = {
      ...localPack('retro', 'Retro Kit', pngDataUrl(solidPng(32, [238, 186, 190, 255]))),
      author: 'Tamsi Cursors',
      authorUrl: 'https://www.deviantart.com/tamsi',
    };
    mkdirSync(e2e.folders.appData, { recursive: true });
    writeFileSync(join(e2e.folders.appData, 'user-cursors.json'), JSON.stringify({ packs: [retro] }, null, 2));
    const app = await startWithCatalog({}, [], { PATH: bin });
    await waitForMainContent(app);
    const links = await until(app.page, 'the featured authors', () => {
      const found = [...document.querySelectorAll('.pack-section:first-of-type a')].map((link) => link.getAttribute('href'));
      return found.length === 2 ? found : null;
    });
    for (const href of links) await clickOn(app.page, `.pack-section:first-of-type a[href="${href}"]`);
    const opened = await poll('the browser', async () => {
      const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
      return lines.length === 2 ? lines : undefined;
    });
    expect(opened.sort()).toEqual(['https://example.org/tamsi', 'https://www.deviantart.com/tamsi']);
    expect(await app.page.evaluate(() => document.querySelector('.page-status')?.textContent)).toBe('');

    // Now nothing can open anything: the window says which program is missing, where the user acted.
    rmSync(join(bin, 'firefox'));
    await clickOn(app.page, '.pack-section:first-of-type a[href="https://example.org/tamsi"]');
    expect(await until(app.page, 'the link’s failure', () => document.querySelector('.page-status')?.textContent || null)).toBe(
      'Could not open https://example.org/tamsi: xdg-open is not installed (the package xdg-utils brings it), no desktop portal answered, and no web browser was found',
    );
    await screenshot(app, 'link-not-opened');
    await clickOn(app.page, '.title-tabs button', 'Settings');
    await until(app.page, 'the Settings page', () => (document.querySelector('.settings-page') ? true : null));
    await clickOn(app.page, '.settings-list button', 'Open library folder');
    expect(await until(app.page, 'the folder’s failure', () => document.querySelector('.settings-page [role="status"]')?.textContent || null)).toBe(
      'Could not open cursor library: xdg-open is not installed (the package xdg-utils brings it), and no desktop portal answered',
    );
    await screenshot(app, 'library-not-opened');
  });

  it('a title-bar drag moves the window by the pointer displacement', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    const windowId = await mainWindow(e2e.display);
    const before = await windowGeometry(e2e.display, windowId);
    await valueInPage(app.page, RECORD_CHANNEL);
    // On the title bar, left of the tab strip.
    await xdotool(['mousemove', String(before.x + 200), String(before.y + 18)]);
    await xdotool(['mousedown', '1']);
    await poll('the drag to start', async () => ((await app.page.evaluate(() => document.documentElement.classList.contains('dragging'))) ? true : undefined));
    const steps = 40;
    for (let step = 1; step <= steps; step++) {
      await xdotool(['mousemove', String(before.x + 200 + 3 * step), String(before.y + 18 + 2 * step)]);
      await new Promise((resolve) => setTimeout(resolve, 16));
    }
    expect(await app.page.evaluate(() => getComputedStyle(document.querySelector('.app-layout')!).pointerEvents)).toBe('none');
    await xdotool(['mouseup', '1']);
    const after = await poll('the window to land', async () => {
      const now = await windowGeometry(e2e.display, windowId);
      return now.x === before.x + 3 * steps && now.y === before.y + 2 * steps ? now : undefined;
    });
    expect(after).toEqual({ ...before, x: before.x + 120, y: before.y + 80 });
    await poll('the drag to end', async () => ((await app.page.evaluate(() => document.documentElement.classList.contains('dragging'))) ? undefined : true));
    expect((await sentCommands(app.page, 'set_smooth_window_position')).length).toBeGreaterThan(5);

    // A press on a title-bar button starts no drag.
    const tab = await centreOf(app.page, '.title-tabs button', 'Browse');
    const [x, y] = [Math.round(after.x + tab.x), Math.round(after.y + tab.y)];
    await xdotool(['mousemove', String(x), String(y), 'mousedown', '1', 'mousemove', String(x + 60), String(y + 40), 'mouseup', '1']);
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await windowGeometry(e2e.display, windowId)).toEqual(after);
  });

  it.each([
    { request: 'the close button', close: (app: RunningApp) => clickOn(app.page, '[aria-label="Close window"]') },
    // As Alt+F4 or the taskbar's close would.
    { request: 'a close request of the window', close: async () => requestClose(e2e.display, await mainWindow(e2e.display)) },
  ])('$request fades the content and shows the goodbye card before the window goes', async ({ close }) => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await close(app);
    expect(await until(app.page, 'the fade', () => (document.querySelector('.window-shell.app-closing') ? true : null))).toBe(true);
    const goodbye = await until(app.page, 'the goodbye card', () => document.querySelector('.shutdown-shell')?.textContent);
    expect(goodbye).toBe('Cya!Closing…');
    await screenshot(app, 'goodbye').catch(() => undefined);
    expect(await waitForExit(app.process, 10_000)).toBe(0);
    expect(await visibleWindows(e2e.display)).toEqual([]);
  });

  it('is used from the keyboard: Tab order, Enter and Space on cards and buttons', async () => {
    const app = await startWithCatalog();
    await waitForMainContent(app);
    await until(app.page, 'the cards', () => (document.querySelectorAll('.pack-open').length === 2 ? true : null));
    // After the launch's 5 s the tab strip hides and the peek handle shows, the pointer being elsewhere.
    await app.page.mouse.move(600, 500);
    await new Promise((resolve) => setTimeout(resolve, 5800));
    const opacities = () =>
      // Rounded: a transition that has all but ended reads 0.9998 on a loaded machine.
      app.page.evaluate(() =>
        ['.title-tabs', '.tabs-peek'].map((selector) => String(Math.round(Number(getComputedStyle(document.querySelector(selector)!).opacity)))),
      );
    expect(await opacities()).toEqual(['0', '1']);
    const focusOrder: string[] = [];
    let leftTitleBar = 0;
    for (let press = 0; press < 7; press++) {
      await app.page.keyboard.press('Tab');
      focusOrder.push(await app.page.evaluate(() => {
        const element = document.activeElement as HTMLElement;
        return element.getAttribute('aria-label') ?? element.querySelector('strong')?.textContent ?? element.textContent ?? '';
      }));
      // The focus in the title bar shows the tab strip in place of the handle (a 0.32 s fade). The
      // presses can be quicker than that: let it end before the focus moves on.
      if (press === 0) {
        await poll('the tab strip shown', async () => {
          const shown = await opacities();
          return shown[0] === '1' && shown[1] === '0' ? true : undefined;
        }, 5000, 50);
      }
      if (press === 4) leftTitleBar = Date.now();
    }
    expect(focusOrder).toEqual([
      'Browse', 'Settings', 'Minimize window', 'Close window', 'Search cursors', 'Neon Pink', 'by Tamsi Cursors',
    ]);
    // On the page, the strip stays 4 s more: read 1 s after the focus left the title bar.
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, leftTitleBar + 1000 - Date.now())));
    expect(await opacities()).toEqual(['1', '0']);
    await app.page.keyboard.press('Tab');
    await app.page.keyboard.press('Enter');
    await until(app.page, 'the details page', () => document.querySelector('.pack-identity h1')?.textContent);
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.back-button')!.focus());
    await app.page.keyboard.press('Space');
    await until(app.page, 'Browse', () => document.querySelector('.installed-heading h1')?.textContent);
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.installed-search-toggle')!.focus());
    await app.page.keyboard.press('Enter');
    expect(await until(app.page, 'the search field', () => (document.activeElement?.classList.contains('installed-search') ? true : null))).toBe(true);
  });

  it('a long library draws only the rows near the view, and the keyboard still walks every card in order', async () => {
    const names = Array.from({ length: 60 }, (_, index) => `Pack ${String(index).padStart(2, '0')}`);
    const packs = names.map((name, index) => localPack(`pack-${index}`, name, pngDataUrl(solidPng(32, [index * 4, 160, 0, 255]))));
    mkdirSync(e2e.folders.appData, { recursive: true });
    writeFileSync(join(e2e.folders.appData, 'user-cursors.json'), JSON.stringify({ packs }, null, 2));
    const app = await startWithCatalog();
    await waitForMainContent(app);
    const allCursors = '.pack-section:last-of-type .pack-card strong';
    // The catalog's Neon family sorts first, then the 60 packs.
    await until(app.page, 'the first cards', (selector) => (document.querySelector(selector)?.textContent === 'Neon' ? true : null), allCursors);
    const drawn = await texts(app.page, allCursors);
    expect(drawn.length).toBeGreaterThan(8);
    expect(drawn.length).toBeLessThan(40);
    expect(drawn).toEqual(['Neon', ...names].slice(0, drawn.length));
    // The page scrolls the whole list's height, and its end draws the last rows.
    await app.page.evaluate(() => {
      const page = document.querySelector<HTMLElement>('.page')!;
      page.style.scrollBehavior = 'auto';
      page.scrollTop = page.scrollHeight;
    });
    const last = await until(app.page, 'the last card', (selector) => [...document.querySelectorAll(selector)].at(-1)?.textContent === 'Pack 59' ? [...document.querySelectorAll(selector)].map((title) => title.textContent) : null, allCursors);
    expect(last.length).toBeLessThan(40);
    expect(last.at(-1)).toBe('Pack 59');

    await app.page.evaluate(() => {
      const page = document.querySelector<HTMLElement>('.page')!;
      page.scrollTop = 0;
      page.style.scrollBehavior = '';
    });
    await until(app.page, 'the first cards again', (selector) => (document.querySelector(selector)?.textContent === 'Neon' ? true : null), allCursors);
    await app.page.evaluate((selector) => document.querySelector(selector)!.closest<HTMLElement>('.pack-open')!.focus(), allCursors);
    const focused: string[] = [];
    for (let press = 0; press < 40; press++) {
      await app.page.keyboard.press('Tab');
      focused.push(await app.page.evaluate(() => document.activeElement?.querySelector('strong')?.textContent ?? ''));
    }
    expect(focused).toEqual(names.slice(0, 40));
  });

  it('the companion card has no serious accessibility violation', async () => {
    const app = await startWithCatalog({ slowFiles: { '/neon-pink.zip': { chunkBytes: 4096, delayMs: 200 } } }, ['tamsicursors://apply/neon-pink']);
    await until(app.page, 'the companion card', () => (document.querySelector('.companion-window') ? true : null));
    expect(await seriousViolations(app.page)).toEqual([]);
  });
});
