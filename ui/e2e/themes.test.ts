import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './harness/accessibility';
import type { RunningApp } from './harness/app';
import { poll, run } from './harness/processes';
import { useEndToEnd } from './harness/suite';
import { writeCursorTheme } from './harness/xcursor';
import { captureScreen } from './harness/screenshot';

const e2e = useEndToEnd();

/** Polls `probe` in the page until it answers something other than null or undefined. */
function until<T, A = undefined>(page: Page, what: string, probe: (arg: A) => T | null | undefined, arg?: A, ms = 15_000): Promise<T> {
  const evaluate = page.evaluate.bind(page) as (body: (arg: A) => T | null | undefined, arg: A) => Promise<T | null | undefined>;
  return poll(what, async () => (await evaluate(probe, arg as A)) ?? undefined, ms, 50);
}

/** Two small themes in the system's data folder the program sees: Amber (24 and 48 px) and Slate (32 and 64 px). */
function installThemes() {
  const icons = join(e2e.folders.dataDirs, 'icons');
  writeCursorTheme(icons, 'tamsi-test-amber', 'Amber Test', [24, 48], [230, 150, 20]);
  writeCursorTheme(icons, 'tamsi-test-slate', 'Slate Test', [32, 64], [70, 90, 120]);
}

/** Imports one of the real packs into the test library with the command-line tool. */
async function importRealPack(name: string) {
  const output = await run(e2e.cli, ['import', join(e2e.realPacks, name), '--json'], { env: { ...process.env, XDG_DATA_HOME: e2e.folders.dataHome } });
  return JSON.parse(output) as { packs: Array<{ id: string; name: string }> };
}

async function startReady(): Promise<RunningApp> {
  const app = await e2e.start();
  await until(app.page, 'the main content', () => (document.querySelector('.titlebar') ? true : null));
  return app;
}

/** Each section of Browse: its heading, then its cards' titles. */
const sections = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.pack-section')].map((section) => [
      section.querySelector('h2')!.textContent,
      ...[...section.querySelectorAll('.pack-card strong')].map((title) => title.textContent),
    ]),
  );

/** The installed themes' cards as drawn: title, the natural size of the thumbnail once loaded, and the active mark. */
const themeCards = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.theme-card')].map((card) => {
      const image = card.querySelector<HTMLImageElement>('img');
      return {
        title: card.querySelector('strong')!.textContent,
        thumbnail: image?.complete ? image.naturalWidth : null,
        active: card.querySelector('.in-use-badge')?.textContent ?? null,
      };
    }),
  );

/** Focuses the card of the theme titled `title` and opens it with Enter, as from the keyboard. */
async function openThemeByKeyboard(page: Page, title: string) {
  await until(page, `the card ${title}`, (name) => {
    const card = [...document.querySelectorAll('.theme-card')].find((candidate) => candidate.querySelector('strong')?.textContent === name);
    card?.querySelector<HTMLElement>('.pack-open')?.focus();
    return document.activeElement?.closest('.theme-card') === card && card ? true : null;
  }, title);
  await page.keyboard.press('Enter');
  expect(await until(page, 'the theme page', () => document.querySelector('.theme-details h1')?.textContent)).toBe(title);
}

/** Keeps a screenshot of the window beside the test artifacts, for a look at the pages. */
async function screenshot(app: RunningApp, name: string) {
  const session = await app.page.context().newCDPSession(app.page);
  const shot = (await session.send('Page.captureScreenshot', { format: 'png' })) as { data: string };
  mkdirSync(e2e.artifacts, { recursive: true });
  writeFileSync(join(e2e.artifacts, `screen-${name}.png`), Buffer.from(shot.data, 'base64'));
}

const settingsLine = (path: string, key: string) => (existsSync(path) ? new RegExp(`^${key}=(.*)$`, 'm').exec(readFileSync(path, 'utf8'))?.[1] : undefined);

describe('previews', () => {
  it('draw black and white cursors on a backdrop from which both stand out', async () => {
    const icons = join(e2e.folders.dataDirs, 'icons');
    writeCursorTheme(icons, 'tamsi-test-ink', 'Ink Test', [32], [0, 0, 0]);
    writeCursorTheme(icons, 'tamsi-test-snow', 'Snow Test', [32], [255, 255, 255]);
    const app = await startReady();
    const lightness = (colour: string) => Math.max(...[1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)));
    for (const [title, colour] of [['Ink Test', '#000000'], ['Snow Test', '#ffffff']] as const) {
      await openThemeByKeyboard(app.page, title);
      const tile = await until(app.page, 'the first tile', () => {
        const image = document.querySelector<HTMLImageElement>('.cursor-state img');
        const preview = document.querySelector('.cursor-state .state-preview');
        if (!image?.complete || !image.naturalWidth || !preview) return null;
        const drawn = image.getBoundingClientRect();
        const area = preview.getBoundingClientRect();
        return { x: drawn.left + drawn.width / 2, y: drawn.top + drawn.height / 2, left: area.left, top: area.top };
      });
      // Past the page's entrance.
      await new Promise((resolve) => setTimeout(resolve, 400));
      const shot = await captureScreen(app, e2e.artifacts, `backdrop-${title.split(' ')[0].toLowerCase()}`);
      expect(shot.colourAt(tile.x, tile.y), title).toBe(colour);
      // Both squares of the backdrop's checkerboard, a little way inside the preview's corner.
      for (const [dx, dy] of [[4, 4], [12, 4]]) {
        const behind = lightness(shot.colourAt(tile.left + dx, tile.top + dy));
        expect(behind, `${title} backdrop at ${dx},${dy}`).toBeGreaterThan(0x50);
        expect(behind, `${title} backdrop at ${dx},${dy}`).toBeLessThan(0xb0);
      }
      await app.page.keyboard.press('Escape');
      await until(app.page, 'Browse', () => (document.querySelector('.theme-details') ? null : document.querySelector('.theme-card') ? true : null));
    }
  });

  it('of a theme with one cursor that cannot be read show every other role, and say why for that one', async () => {
    const folder = writeCursorTheme(join(e2e.folders.dataDirs, 'icons'), 'tamsi-test-cracked', 'Cracked Test', [32], [200, 60, 60]);
    writeFileSync(join(folder, 'cursors', 'watch'), 'GIF89a not a cursor');
    const app = await startReady();
    await openThemeByKeyboard(app.page, 'Cracked Test');
    const tiles = await until(app.page, 'the tiles', () => {
      const all = [...document.querySelectorAll('.cursor-state')];
      const images = [...document.querySelectorAll<HTMLImageElement>('.cursor-state img')];
      if (all.length === 0 || !images.every((image) => image.complete && image.naturalWidth > 0)) return null;
      return all.map((tile) => ({
        label: tile.querySelector('.state-label')!.textContent,
        drawn: !!tile.querySelector('img'),
        reason: tile.querySelector('.unreadable-reason')?.textContent ?? null,
      }));
    });
    expect(tiles.length).toBeGreaterThanOrEqual(15);
    const busy = tiles.find((tile) => tile.label === 'Busy');
    expect(busy).toEqual({ label: 'Busy', drawn: false, reason: `Could not convert ${join(folder, 'cursors', 'watch')}: not an Xcursor file` });
    expect(tiles.filter((tile) => tile !== busy).every((tile) => tile.drawn && tile.reason === null)).toBe(true);
    expect(await app.page.evaluate(() => document.querySelector('.pack-status')?.textContent)).toBe('');
    await captureScreen(app, e2e.artifacts, 'theme-one-unreadable');
  });
});

describe('On this computer', () => {
  it('lists the installed themes after the packs; one opened from the keyboard applies and is marked active', async () => {
    installThemes();
    const imported = await importRealPack('telegram');
    const app = await startReady();

    const shown = await until(app.page, 'the themes', () => (document.querySelector('.theme-card') ? true : null)).then(() => sections(app.page));
    expect(shown.map(([heading]) => heading)).toEqual(['All cursors', 'On this computer']);
    expect(shown[0].length).toBeGreaterThan(1);
    expect(shown[1]).toEqual(['On this computer', 'Amber Test', 'Slate Test']);
    expect(imported.packs.length).toBeGreaterThan(0);
    // Each card draws its theme's own arrow, the largest image of its left_ptr (48 and 64 pixels, in
    // previews of the same margin); none is active yet.
    const [amber, slate] = await poll('the thumbnails', async () => {
      const drawn = await themeCards(app.page);
      return drawn.every((card) => card.thumbnail) ? drawn : undefined;
    });
    expect([amber.active, slate.active]).toEqual([null, null]);
    expect(amber.thumbnail).toBeGreaterThanOrEqual(48);
    expect(slate.thumbnail! - amber.thumbnail!).toBe(64 - 48);

    await screenshot(app, 'on-this-computer');
    expect(await seriousViolations(app.page)).toEqual([]);
    await openThemeByKeyboard(app.page, 'Slate Test');
    expect(await until(app.page, 'the folder', () => document.querySelector('.theme-details .theme-folder')?.textContent)).toBe(
      join(e2e.folders.dataDirs, 'icons', 'tamsi-test-slate'),
    );
    expect(await app.page.evaluate(() => [...document.querySelectorAll('.pack-header-actions button')].map((button) => button.textContent))).toEqual([
      'Apply',
      'Revert',
      'Add to library',
    ]);
    // Every role's tile, the arrow first, each drawn from the theme's left_ptr.
    const tiles = await until(app.page, 'the tiles', () => {
      const images = [...document.querySelectorAll<HTMLImageElement>('.cursor-state img')];
      return images.length > 0 && images.every((image) => image.complete && image.naturalWidth > 0)
        ? [...document.querySelectorAll('.cursor-state')].map((tile) => [tile.querySelector('.state-label')!.textContent, tile.className])
        : null;
    });
    expect(tiles.length).toBeGreaterThanOrEqual(15);
    expect(tiles[0]).toEqual(['Normal Select', 'cursor-state has-live-hover']);
    expect(tiles.every(([, className]) => className === 'cursor-state has-live-hover')).toBe(true);
    // Over a tile the theme's own cursor follows the pointer.
    const tile = await until(app.page, 'a tile', () => {
      const box = document.querySelector('.cursor-state')!.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    await app.page.mouse.move(tile.x - 5, tile.y - 5);
    await app.page.mouse.move(tile.x, tile.y);
    expect(await until(app.page, 'the hover image', () => document.querySelector<HTMLImageElement>('img.cursor-overlay')?.src.slice(0, 22))).toBe('data:image/png;base64,');

    expect(await seriousViolations(app.page)).toEqual([]);
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.apply-button')!.focus());
    await app.page.keyboard.press('Enter');
    expect(await until(app.page, 'Applied', () => (document.querySelector('.apply-button')?.textContent === 'Applied' ? true : null))).toBe(true);
    expect(await until(app.page, 'the active mark', () => document.querySelector('.theme-details .in-use-badge')?.textContent)).toBe('In use');
    expect(await app.page.evaluate(() => document.querySelector('.pack-status')?.textContent)).toBe('');
    // The desktop now names the theme where it lies: X programs' default theme and GNOME's setting.
    expect(settingsLine(join(e2e.folders.home, '.icons', 'default', 'index.theme'), 'Inherits')).toBe('tamsi-test-slate');
    expect(settingsLine(join(e2e.folders.configHome, 'glib-2.0', 'settings', 'keyfile'), 'cursor-theme')).toBe("'tamsi-test-slate'");

    await app.page.evaluate(() => document.querySelector<HTMLElement>('.back-button')!.focus());
    await app.page.keyboard.press('Space');
    expect(
      await poll('Browse with the active mark', async () => {
        const drawn = await themeCards(app.page);
        return drawn.some((card) => card.active) ? drawn.map(({ title, active }) => [title, active]) : undefined;
      }),
    ).toEqual([
      ['Amber Test', null],
      ['Slate Test', 'In use'],
    ]);
  });

  it('offers the applied theme\'s sizes in Settings; a choice is written to the desktop, and Revert puts the size back', async () => {
    installThemes();
    const app = await startReady();
    const keyfile = join(e2e.folders.configHome, 'glib-2.0', 'settings', 'keyfile');
    await openThemeByKeyboard(app.page, 'Slate Test');
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.apply-button')!.click());
    await until(app.page, 'the active mark', () => document.querySelector('.theme-details .in-use-badge'));
    await app.page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.title-tabs button')].find((tab) => tab.textContent === 'Settings')!.click());

    const sizeButtons = () =>
      app.page.evaluate(() => [...document.querySelectorAll('.cursor-size-choices button')].map((button) => [button.textContent, button.getAttribute('aria-pressed')]));
    // The sizes of Slate's arrow; GNOME's default size (24) is not among them, so none is marked.
    expect(await until(app.page, 'the size choice', () => document.querySelector('.cursor-size h2')?.textContent)).toBe('Cursor size');
    expect(await sizeButtons()).toEqual([['32', 'false'], ['64', 'false']]);
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.cursor-size-choices button:last-child')!.focus());
    await app.page.keyboard.press('Enter');
    expect(
      await until(app.page, 'the size to be set', () => {
        const status = document.querySelector('.settings-status')?.textContent;
        return status && status !== 'Working…' ? status : null;
      }),
    ).toBe('Cursor size set to 64');
    expect(await poll('the marked size', async () => ((await sizeButtons()).some(([, pressed]) => pressed === 'true') ? sizeButtons() : undefined))).toEqual([
      ['32', 'false'],
      ['64', 'true'],
    ]);
    expect(settingsLine(keyfile, 'cursor-size')).toBe('64');
    await screenshot(app, 'cursor-size');
    expect(await seriousViolations(app.page)).toEqual([]);

    // Revert, from the theme's page, puts back the size from before: GNOME's, never set, is reset
    // (no line in the keyfile) rather than pinned to its default, and Settings reads 24 again.
    await app.page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.title-tabs button')].find((tab) => tab.textContent === 'Browse')!.click());
    await openThemeByKeyboard(app.page, 'Slate Test');
    // The theme's previews are drawn at the chosen size, in CSS pixels.
    expect(
      await until(app.page, 'the sized previews', () => {
        const images = [...document.querySelectorAll<HTMLImageElement>('.cursor-state img')];
        return images.length && images.every((image) => image.complete) ? [...new Set(images.map((image) => `${image.width}x${image.height}`))] : null;
      }),
    ).toEqual(['64x64']);
    await screenshot(app, 'theme-at-64');
    await app.page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.pack-header-actions button')].find((button) => button.textContent === 'Revert')!.click());
    expect(await until(app.page, 'the revert', () => (document.querySelector('.pack-status')?.textContent === 'Default cursors restored' ? true : null))).toBe(true);
    expect(settingsLine(keyfile, 'cursor-size')).toBeUndefined();
    expect(await until(app.page, 'the mark to go', () => (document.querySelector('.theme-details .in-use-badge') ? null : true))).toBe(true);
    await app.page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.title-tabs button')].find((tab) => tab.textContent === 'Settings')!.click());
    await until(app.page, 'Settings', () => document.querySelector('.settings-page'));
    // No theme of this computer is active now; the size in force is 24 again, and marked.
    expect(
      await poll('the size read again', async () => {
        const pressed = (await sizeButtons()).filter(([, state]) => state === 'true').map(([size]) => size);
        return pressed.length ? pressed : undefined;
      }),
    ).toEqual(['24']);
  });

  it('adds a theme to the library, which then lists it as a pack', async () => {
    installThemes();
    const app = await startReady();
    await until(app.page, 'the themes', () => (document.querySelector('.theme-card') ? true : null));
    expect(await sections(app.page)).toEqual([['All cursors'], ['On this computer', 'Amber Test', 'Slate Test']]);
    await openThemeByKeyboard(app.page, 'Amber Test');
    await app.page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.pack-header-actions button')].find((button) => button.textContent === 'Add to library')!.click());
    expect(
      await until(app.page, 'the import', () => {
        const status = document.querySelector('.pack-status')?.textContent;
        return status && status !== 'Importing…' ? status : null;
      }, undefined, 30_000),
    ).toBe('Imported Amber Test');
    const catalog = JSON.parse(readFileSync(join(e2e.folders.appData, 'user-cursors.json'), 'utf8')) as { packs: Array<{ name: string }> };
    expect(catalog.packs.map((pack) => pack.name)).toEqual(['Amber Test']);
    await app.page.evaluate(() => document.querySelector<HTMLElement>('.back-button')!.click());
    expect(
      await poll('the new pack', async () => {
        const drawn = await sections(app.page);
        return drawn[0]?.length > 1 ? drawn : undefined;
      }),
    ).toEqual([['All cursors', 'Amber Test'], ['On this computer', 'Amber Test', 'Slate Test']]);
  });
});
