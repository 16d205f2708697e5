import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { localPack } from '../src/catalog/fixtures';
import { indexesOf } from '../src/bridge/testing';
import { fakeOpener, runSecondStart } from './harness/app';
import { breezeRoleFiles, buildCatalogFixture } from './harness/packages';
import { inPage, valueInPage } from './harness/page';
import { poll, waitForExit } from './harness/processes';
import { pngDataUrl, solidPng } from './harness/png';
import { useEndToEnd } from './harness/suite';
import { everyVisibleWindow, focusedWindow, mainWindow, pressKeys, requestClose, rightClick, visibleWindows, windowGeometry, windowSurface } from './harness/x11';

const e2e = useEndToEnd();

// Subscribes the running page to the new-link event; what arrives collects in window.receivedLinks.
const COLLECT_NEW_LINKS = `
  window.receivedLinks = [];
  await bridge.onNewDeepLinks((urls) => window.receivedLinks.push(urls));
  return null;`;

describe('launch window', () => {
  it.each([
    { start: 'an ordinary start', args: [] as string[], width: 800, height: 560, view: '.window-shell' },
    { start: 'an apply-link start', args: ['tamsicursors://apply/my-pack'], width: 320, height: 220, view: '.companion-viewport' },
    // A link of the scheme that is no apply link (upper-case id) starts the main view's size.
    { start: 'a start with another link', args: ['tamsicursors://apply/My-Pack'], width: 800, height: 560, view: '.window-shell' },
  ])('$start opens a $width×$height window, centred, with its view', async ({ args, width, height, view }) => {
    // The companion card waits for the catalog's answer meanwhile, so its window stays open.
    const release = e2e.catalog.hold('/distribution.php?pack=my-pack');
    const app = await e2e.start(args, view);
    const geometry = await windowGeometry(e2e.display, await mainWindow(e2e.display));
    expect(geometry).toEqual({
      x: Math.floor((e2e.display.width - width) / 2),
      y: Math.floor((e2e.display.height - height) / 2),
      width,
      height,
    });
    expect(await app.page.evaluate(() => [window.innerWidth, window.innerHeight])).toEqual([width, height]);
    expect(await valueInPage(app.page, 'return bridge.getCurrentDeepLinks();')).toEqual(args.length ? args : null);
    release();
  });
});

describe('window surface', () => {
  it('is see-through outside the card and opaque inside it', async () => {
    const app = await e2e.start([], '.titlebar');
    // The main view is in the page before it is on the screen: the window can still show the
    // start-up card's last frame, whose shadow reaches the corners. Two frames later it shows the view.
    await app.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const window = await mainWindow(e2e.display);
    // Once the start-up card has grown to fill the window, only the card's rounded corners are outside it.
    const surface = await poll('the card to fill the window', async () => {
      const shown = await windowSurface(e2e.display, window);
      return shown.alphaAt(400, 280) === 255 && shown.alphaAt(400, 2) === 255 ? shown : undefined;
    });
    expect(surface).toMatchObject({ depth: 32, width: 800, height: 560 });
    expect([surface.alphaAt(0, 0), surface.alphaAt(799, 0), surface.alphaAt(0, 559), surface.alphaAt(799, 559)]).toEqual([0, 0, 0, 0]);
  });

  // The alpha at `points` of each surface read while `watching` holds, from the window's first
  // visible moment on; a window that goes away ends the reading. Beside each, whether the screen
  // showed the desktop through the window at the first four points (their colours when it did not):
  // the colour the compositor drew there against the desktop's own, read far from the window.
  // The desktop's colour, or a little darker where a card's soft shadow reaches; never black.
  const seeThrough = (shown: string, desktop: string) =>
    [1, 3, 5].every((at) => parseInt(shown.slice(at, at + 2), 16) >= parseInt(desktop.slice(at, at + 2), 16) - 0x20);

  // With `untilEnd`, a reading that the moment's end overtook is left out: on a loaded machine a
  // reading takes long enough for the next stage to begin while it is made.
  async function surfacesWhile(window: string, points: Array<[number, number]>, watching: () => Promise<boolean>, untilEnd = false) {
    const seen: number[][] = [];
    const through: Array<boolean | string> = [];
    const place = await windowGeometry(e2e.display, window);
    const desktop = e2e.display.shownColourAt(5, e2e.display.height - 5);
    while (await watching()) {
      const surface = await windowSurface(e2e.display, window).catch(() => undefined);
      if (!surface) break;
      const alphas = points.map(([x, y]) => surface.alphaAt(x, y));
      const shown = points.slice(0, 4).map(([x, y]) => e2e.display.shownColourAt(place.x + x, place.y + y));
      if (untilEnd && !(await watching())) break;
      seen.push(alphas);
      through.push(shown.every((colour) => seeThrough(colour, desktop)) || shown.join(' '));
    }
    return { seen, through, desktop };
  }

  it('is see-through outside the start-up card from the first frame on', async () => {
    const app = await e2e.start([], '.startup-shell');
    const window = await mainWindow(e2e.display);
    // The window's corners and two points beside the 320 × 220 card in its middle, then the card.
    const outside: Array<[number, number]> = [[0, 0], [799, 559], [100, 280], [400, 60]];
    const { seen, through, desktop } = await surfacesWhile(window, [...outside, [400, 280]], async () =>
      !(await app.page.evaluate(() => !!document.querySelector('.startup-expand'))),
      true,
    );
    expect(desktop).not.toBe('#000000');
    expect(through).toEqual(seen.map(() => true));
    expect(seen.length).toBeGreaterThan(2);
    expect(seen.map((alphas) => alphas.slice(0, 4))).toEqual(seen.map(() => [0, 0, 0, 0]));
    expect(seen.at(-1)![4]).toBe(255);
  });

  it('is see-through around the apply-link card, whose corners are round', async () => {
    // The card waits for the catalog's answer meanwhile.
    const release = e2e.catalog.hold('/distribution.php?pack=my-pack');
    const app = await e2e.start(['tamsicursors://apply/my-pack'], '.companion-window');
    const window = await mainWindow(e2e.display);
    const started = Date.now();
    const { seen, through } = await surfacesWhile(window, [[0, 0], [319, 0], [0, 219], [319, 219], [160, 110]], async () => Date.now() - started < 1500);
    // Read while the card waited for the catalog.
    expect(await app.page.evaluate(() => document.querySelector('.companion-viewport')?.className)).toContain('is-downloading');
    release();
    expect(seen.length).toBeGreaterThan(2);
    expect(seen.map((alphas) => alphas.slice(0, 4))).toEqual(seen.map(() => [0, 0, 0, 0]));
    expect(through).toEqual(seen.map(() => true));
    // The card has entered (its fade ends just short of full opacity).
    expect(seen.at(-1)![4]).toBeGreaterThan(250);
  });

  it('is see-through around the goodbye card while it shrinks', async () => {
    const app = await e2e.start([], '.titlebar');
    const window = await mainWindow(e2e.display);
    await new Promise((resolve) => setTimeout(resolve, 600));
    await requestClose(e2e.display, window);
    // The close sequence belongs to the main view, which listens for close requests.
    await poll('the goodbye card', async () => ((await app.page.evaluate(() => !!document.querySelector('.shutdown-shell'))) ? true : undefined), 10_000, 10);
    const { seen, through } = await surfacesWhile(window, [[0, 0], [799, 0], [0, 559], [799, 559], [400, 280]], async () => app.process.exitCode === null);
    // The card shrinks for half a second; a loaded machine may read it only once in that time.
    expect(seen.length).toBeGreaterThan(0);
    expect(through).toEqual(seen.map(() => true));
    expect(seen.map((alphas) => alphas.slice(0, 4))).toEqual(seen.map(() => [0, 0, 0, 0]));
    expect(seen.map((alphas) => alphas[4])).toEqual(seen.map(() => 255));
    expect(await waitForExit(app.process, 10_000)).toBe(0);
  });
});

describe('terminal', () => {
  // The DevTools server that the tests ask for announces itself; that line aside, a start is quiet.
  const engineLines = (output: string) => output.split('\n').filter((line) => line.trim() && !line.startsWith('DevTools listening on '));

  it('a start prints none of the web engine’s diagnostics; --verbose prints them and is no link', async () => {
    const quiet = await e2e.start([], '.startup-shell');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await quiet.stop();
    expect(engineLines(quiet.output())).toEqual([]);

    const verbose = await e2e.start(['--verbose'], '.startup-shell');
    expect(await windowGeometry(e2e.display, await mainWindow(e2e.display))).toMatchObject({ width: 800, height: 560 });
    expect(await valueInPage(verbose.page, 'return bridge.getCurrentDeepLinks();')).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await verbose.stop();
    const lines = engineLines(verbose.output());
    expect(lines).toContain('Sandboxing disabled by user.');
    expect(lines.length).toBeGreaterThan(10);
  });
});

describe('lifetime', () => {
  it('a close request goes to the listening page; the program ends when the page destroys the window', async () => {
    const app = await e2e.start();
    await valueInPage(app.page, `
      window.closeRequests = 0;
      await bridge.appWindow.onCloseRequested(() => window.closeRequests++);
      return null;`);
    await requestClose(e2e.display, await mainWindow(e2e.display));
    await poll('the close request', async () =>
      (await app.page.evaluate(() => (window as unknown as { closeRequests: number }).closeRequests)) === 1 ? true : undefined,
    );
    expect(await visibleWindows(e2e.display)).toHaveLength(1);
    expect(app.process.exitCode).toBeNull();

    // The page may go before its call returns, so its answer is not awaited.
    await app.page.evaluate("import('/assets/bridge.js').then((bridge) => { bridge.appWindow.destroy(); })").catch(() => undefined);
    expect(await waitForExit(app.process, 15_000)).toBe(0);
  });

  it('a start after an instance was killed clears its socket and opens the window', async () => {
    const first = await e2e.start();
    first.process.kill('SIGKILL');
    await waitForExit(first.process, 15_000);
    expect(readdirSync(e2e.folders.runtime)).toContain('com.qorv.tamsi-cursors.sock');

    await e2e.start();
    expect(await windowGeometry(e2e.display, await mainWindow(e2e.display))).toMatchObject({ width: 800, height: 560 });
  });

  it('a failed start-up ends with status 101 and names the failure', async () => {
    // A file where the folder of desktop entries belongs makes the link registration fail.
    writeFileSync(join(e2e.folders.dataHome, 'applications'), '');
    const start = await runSecondStart(e2e.executable, e2e.display, e2e.folders, []);
    expect(start.code).toBe(101);
    expect(start.output).toMatch(/^error while running Tamsi Cursors: Could not register the tamsicursors link scheme: .*applications/m);
    expect(await visibleWindows(e2e.display)).toEqual([]);
  });
});

describe('second start', () => {
  it('hands an apply link to the running page as deep-link://new-url and ends at once', async () => {
    const app = await e2e.start();
    await valueInPage(app.page, COLLECT_NEW_LINKS);

    const second = await runSecondStart(e2e.executable, e2e.display, e2e.folders, ['tamsicursors://apply/neon']);
    expect(second).toEqual({ code: 0, output: '' });
    const received = await poll('the new-link event', async () => {
      const links = await app.page.evaluate(() => (window as unknown as { receivedLinks: string[][] }).receivedLinks);
      return links.length ? links : undefined;
    });
    expect(received).toEqual([['tamsicursors://apply/neon']]);
    expect(await valueInPage(app.page, 'return bridge.getCurrentDeepLinks();')).toEqual(['tamsicursors://apply/neon']);
    expect(await visibleWindows(e2e.display)).toHaveLength(1);
  });

  it('with no arguments only shows and focuses the running window', async () => {
    const app = await e2e.start();
    const windowId = await mainWindow(e2e.display);
    await valueInPage(app.page, COLLECT_NEW_LINKS);
    // With no window manager the window does not take the focus when it is shown.
    expect(await focusedWindow(e2e.display)).not.toBe(windowId);

    const second = await runSecondStart(e2e.executable, e2e.display, e2e.folders, []);
    expect(second.code).toBe(0);
    await poll('the focus to reach the window', async () => ((await focusedWindow(e2e.display)) === windowId ? true : undefined));
    // The event would have been sent before the focus moved; give it time to arrive anyway.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(await app.page.evaluate(() => (window as unknown as { receivedLinks: string[][] }).receivedLinks)).toEqual([]);
    expect(await valueInPage(app.page, 'return bridge.getCurrentDeepLinks();')).toBeNull();
    expect(await visibleWindows(e2e.display)).toHaveLength(1);
  });
});

describe('commands through the bridge', () => {
  it('list_cursor_packs answers the library, and the first page shows its names and previews', async () => {
    const catalog = {
      packs: [
        localPack('amber', 'Amber', pngDataUrl(solidPng(32, [255, 160, 0, 255]))),
        localPack('neon', 'Neon', pngDataUrl(solidPng(32, [238, 186, 190, 255]))),
      ],
    };
    mkdirSync(e2e.folders.appData, { recursive: true });
    writeFileSync(join(e2e.folders.appData, 'user-cursors.json'), JSON.stringify(catalog, null, 2));
    const app = await e2e.start();

    expect(await valueInPage(app.page, "return bridge.invoke('list_cursor_packs');")).toEqual(catalog);
    const cards = await poll('the pack cards', async () => {
      const shown = await app.page.evaluate(() =>
        [...document.querySelectorAll('.pack-card')].map((card) => {
          const image = card.querySelector('img')!;
          return { name: card.querySelector('strong')!.textContent, preview: image.src, drawn: image.complete && image.naturalWidth };
        }),
      );
      return shown.length && shown.every((card) => card.drawn) ? shown : undefined;
    });
    expect(cards).toEqual(catalog.packs.map((pack) => ({ name: pack.name, preview: pack.preview, drawn: 32 })));
  });

  it('a large reply reaches the page whole, read in outline at paths of its own that go with it and are never shown', async () => {
    // 100 packs: a reply well over what the web channel carries.
    const catalog = {
      packs: Array.from({ length: 100 }, (_, index) =>
        localPack(`pack-${index}`, `Pack ${index}`, pngDataUrl(solidPng(48 + index, [index * 2, 160, 0, 255]))),
      ),
    };
    mkdirSync(e2e.folders.appData, { recursive: true });
    writeFileSync(join(e2e.folders.appData, 'user-cursors.json'), JSON.stringify(catalog, null, 2));
    expect(JSON.stringify(catalog).length).toBeGreaterThan(64 * 1024);
    const app = await e2e.start();

    // The start-up listing reads the same kind of reply in outline, and only the images its cards
    // keep: the cards show each pack's own preview.
    const cards = await poll('the pack cards', async () => {
      const shown = await app.page.evaluate(() =>
        [...document.querySelectorAll('.pack-card')].map((card) => {
          const image = card.querySelector('img')!;
          return { name: card.querySelector('strong')!.textContent!, preview: image.src, drawn: image.complete && image.naturalWidth > 0 };
        }),
      );
      return shown.length && shown.every((card) => card.drawn) ? shown : undefined;
    });
    const previews = new Map(catalog.packs.map((pack) => [pack.name, pack.preview]));
    expect(cards.map((card) => card.preview)).toEqual(cards.map((card) => previews.get(card.name)));

    const outcome = await valueInPage<{ value: unknown; paths: string[]; again: string; made: string; location: string }>(app.page, `
      const open = XMLHttpRequest.prototype.open;
      const paths = [];
      XMLHttpRequest.prototype.open = function (method, path, ...rest) { paths.push(String(path)); return open.call(this, method, path, ...rest); };
      const value = await bridge.invoke('list_cursor_packs');
      XMLHttpRequest.prototype.open = open;
      const status = (path) => new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open('GET', path);
        request.onload = () => resolve(String(request.status));
        request.onerror = () => resolve('network error');
        request.send();
      });
      const again = await status(paths.find((path) => path.endsWith('/outline')));
      const made = await status('/reply/' + '0'.repeat(32) + '/outline');
      location.href = paths[0];
      await new Promise((resolve) => setTimeout(resolve, 500));
      return { value, paths, again, made, location: location.href };`);
    expect(outcome.value).toEqual(catalog);
    // The outline and its long strings (the images), each asked for once, then the release.
    const token = /^\/reply\/[0-9a-f]{32}\//.exec(outcome.paths[0])?.[0];
    expect(outcome.paths.filter((path) => !path.startsWith(`${token}strings/`))).toEqual([`${token}outline`, `${token}release`]);
    expect(outcome.paths.at(-1)).toBe(`${token}release`);
    const strings = outcome.paths.filter((path) => path.startsWith(`${token}strings/`)).flatMap((path) => indexesOf(path.replace(`${token}strings/`, '')));
    expect(strings.length).toBeGreaterThan(0);
    expect(strings.sort((a, b) => a - b)).toEqual(strings.map((_, index) => index));
    // Released: reading the outline again, like a made-up path, fails as a network error.
    expect([outcome.again, outcome.made]).toEqual(['network error', 'network error']);
    expect(outcome.location).toBe('app://tamsi/index.html');
    expect(await app.page.evaluate(() => location.href)).toBe('app://tamsi/index.html');
  });

  it('answers errors for an unknown command and for platform operations the window may not use', async () => {
    const app = await e2e.start();
    expect(await inPage(app.page, "return bridge.invoke('delete_everything');")).toEqual({
      ok: false,
      error: 'Command delete_everything not found',
    });
    // The shell offers only what the page uses: resizing, moving, closing without the page, window
    // queries the page never makes and events sent from the page are all refused.
    for (const operation of ['window.set_size', 'window.set_position', 'window.set_resizable', 'window.close', 'window.is_focused', 'window.monitor_from_point', 'event.emit', 'process.exit']) {
      expect(await inPage(app.page, 'return bridge.platform(arg, { width: 10, height: 10, x: 0, y: 0 });', operation)).toEqual({
        ok: false,
        error: `Platform operation ${operation} is not allowed`,
      });
    }
    // An argument of the wrong type is refused before the window changes.
    for (const alwaysOnTop of [0, 'false', null]) {
      expect(await inPage(app.page, 'return bridge.platform("window.set_always_on_top", { alwaysOnTop: arg });', alwaysOnTop)).toEqual({
        ok: false,
        error: 'invalid args `alwaysOnTop` for operation `window.set_always_on_top`: expected a boolean',
      });
    }
    expect(await windowGeometry(e2e.display, await mainWindow(e2e.display))).toMatchObject({ width: 800, height: 560 });
  });

  it('passes package bytes to the command as an array of integers, and refuses every other form', async () => {
    const app = await e2e.start();
    // Everything but `fingerprint`: the decoder reads the whole object, bytes included, before it
    // reports the missing key, so this error shows the 8 MiB arrived as a valid array.
    const outcome = await inPage(
      app.page,
      `const bytes = new Uint8Array(8 * 1024 * 1024).map((_, i) => (i * 7) % 256);
       return bridge.invoke('install_remote_cursor_pack', {
         packId: 'neon', packageBytes: bytes, expectedBytes: bytes.length, packageSha256: 'a', manifestHash: 'b' });`,
    );
    expect(outcome).toEqual({
      ok: false,
      error: 'invalid args `fingerprint` for command `install_remote_cursor_pack`: command install_remote_cursor_pack missing required key fingerprint',
    });
    // What it costs the page to write 8 MiB of noise as the array, in this window's engine.
    const cost = await valueInPage<{ ms: number; chars: number }>(
      app.page,
      `const bytes = new Uint8Array(8 * 1024 * 1024);
       for (let i = 0, x = 7; i < bytes.length; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
       bridge.argumentsJson({ packageBytes: bytes.subarray(0, 1024) });
       const start = performance.now();
       const text = bridge.argumentsJson({ packId: 'neon', packageBytes: bytes });
       return { ms: performance.now() - start, chars: text.length };`,
    );
    console.log(`page: 8 MiB package written as its JSON array (${(cost.chars / 1048576).toFixed(1)} MiB of text) in ${cost.ms.toFixed(1)} ms`);
    expect(cost.chars).toBeGreaterThan(8 * 1024 * 1024 * 3);
    const refusals: Array<[string, string]> = [
      ['[1, 256]', 'invalid value: integer `256`, expected u8'],
      ['"AAAA"', 'invalid type: string "AAAA", expected a sequence'],
      ['[1, "2"]', 'invalid type: string "2", expected u8'],
    ];
    for (const [bytes, reason] of refusals) {
      expect(await inPage(app.page, `return bridge.invoke('install_remote_cursor_pack', { packId: 'neon', packageBytes: ${bytes} });`)).toEqual({
        ok: false,
        error: `invalid args \`packageBytes\` for command \`install_remote_cursor_pack\`: ${reason}`,
      });
    }
  });

  it('set_smooth_window_position moves the window to negative coordinates and keeps its size', async () => {
    const app = await e2e.start();
    const windowId = await mainWindow(e2e.display);
    expect(await valueInPage(app.page, "return bridge.invoke('set_smooth_window_position', { x: -20, y: -35 });")).toBeNull();
    const geometry = await poll('the window to move', async () => {
      const now = await windowGeometry(e2e.display, windowId);
      return now.x === -20 && now.y === -35 ? now : undefined;
    });
    expect(geometry).toEqual({ x: -20, y: -35, width: 800, height: 560 });
    expect(await valueInPage(app.page, 'return bridge.appWindow.outerPosition();')).toEqual({ x: -20, y: -35 });
  });
});

describe("the page's boundary", () => {
  // A mark on the running document: a navigation, even to the embedded assets, would drop it.
  const MARK = 'window.boundaryMark = 1; return null;';
  const stillHome = async (page: Page) => ({
    url: page.url(),
    marked: await page.evaluate(() => (window as unknown as { boundaryMark?: number }).boundaryMark),
    listed: await inPage(page, "return (await bridge.invoke('list_cursor_packs')).packs.length;"),
  });
  const HOME = { url: 'app://tamsi/index.html', marked: 1, listed: { ok: true, value: 0 } };

  it('the main frame never leaves the embedded document', async () => {
    const app = await e2e.start();
    await valueInPage(app.page, MARK);
    const elsewhere = [
      `http://127.0.0.1:${e2e.catalogPort}/elsewhere.html`,
      'https://example.invalid/',
      'data:text/html,<p>elsewhere</p>',
      `file://${e2e.folders.root}`,
    ];
    for (const url of elsewhere) {
      await app.page.evaluate((target) => window.location.assign(target), url);
      // A navigation that was let through would have replaced the document well within this.
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(await stillHome(app.page), url).toEqual(HOME);
    }
    expect(e2e.catalog.requests).not.toContain('/elsewhere.html');
  });

  it('offers no menu of the web engine, and neither a reload nor a step back leaves the document', async () => {
    const app = await e2e.start();
    const windowId = await mainWindow(e2e.display);
    await valueInPage(app.page, MARK);
    const before = await everyVisibleWindow(e2e.display);
    await rightClick(e2e.display, windowId, 400, 300);
    await new Promise((resolve) => setTimeout(resolve, 400));
    // A menu would be a window of its own.
    expect(await everyVisibleWindow(e2e.display)).toEqual(before);
    await pressKeys(e2e.display, windowId, ['Escape', 'F5', 'ctrl+r', 'alt+Left']);
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(await stillHome(app.page)).toEqual(HOME);
    for (const step of ['location.reload()', 'history.back()', "location.assign('app://tamsi/index.html')"]) {
      await app.page.evaluate(step);
      await new Promise((resolve) => setTimeout(resolve, 400));
      expect(await stillHome(app.page), step).toEqual(HOME);
    }
  });

  it('a frame of content from elsewhere never loads, so it never reaches the bridge', async () => {
    const app = await e2e.start();
    const frameUrl = `http://127.0.0.1:${e2e.catalogPort}/frame.html`;
    await app.page.evaluate((src) => {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.append(frame);
    }, frameUrl);
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(app.page.frames().map((frame) => frame.url())).not.toContain(frameUrl);
    expect(e2e.catalog.requests).not.toContain('/frame.html');
  });

  it('a link that asks for a new window opens in the browser only when it is https', async () => {
    const opener = fakeOpener(e2e.folders.root);
    const app = await e2e.start([], undefined, opener.env);
    await valueInPage(app.page, MARK);
    await app.page.evaluate((port) => {
      for (const href of [`http://127.0.0.1:${port}/plain.html`, 'file:///etc/hostname', 'tamsicursors://apply/neon', 'https://example.invalid/profile']) {
        const link = document.createElement('a');
        link.href = href;
        link.target = '_blank';
        document.body.append(link);
        link.click();
      }
    }, e2e.catalogPort);
    await poll('the https link to open', async () => (opener.opened().length ? true : undefined));
    // The other links had their turn first; give a late one time to show anyway.
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(opener.opened()).toEqual(['https://example.invalid/profile']);
    // The browser gets the Qt settings the program was started with, not the program's own choices.
    expect(opener.qtEnvironment()).toEqual(['QT_QPA_PLATFORM=xcb']);
    expect(e2e.catalog.requests).not.toContain('/plain.html');
    expect(await stillHome(app.page)).toEqual(HOME);
    expect(await visibleWindows(e2e.display)).toHaveLength(1);
  });
});

describe('fixture catalog', () => {
  it('serves packages made by the package builder to the page at the build-time catalog address', async () => {
    const fixture = await buildCatalogFixture(
      e2e.cli,
      [
        {
          id: 'neon',
          name: 'Neon',
          author: 'Tamsi Cursors',
          family: 'Neon',
          variant: 'Pink',
          roleFiles: breezeRoleFiles(e2e.realPacks),
        },
      ],
      e2e.folders.root,
    );
    e2e.catalog.setFixture(fixture);
    const app = await e2e.start();
    // The page resolves the entry's addresses against the endpoint, as the catalog client will.
    const seen = await valueInPage<{ url: string; catalog: unknown; details: unknown; preview: number; bytes: number; sha256: string }>(
      app.page,
      `const { catalogUrl } = await import('/assets/config.js');
       const catalog = await (await fetch(catalogUrl, { cache: 'no-store' })).json();
       const details = await (await fetch(catalogUrl + '?pack=neon', { cache: 'no-store' })).json();
       const entry = catalog.packs[0];
       const image = new Image();
       image.src = new URL(entry.preview, catalogUrl).href;
       await image.decode();
       const bytes = await (await fetch(new URL(entry.packageUrl, catalogUrl), { cache: 'no-store' })).arrayBuffer();
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
       const sha256 = [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
       return { url: catalogUrl, catalog, details, preview: image.naturalWidth, bytes: bytes.byteLength, sha256 };`,
    );
    const details = fixture.details.neon as { packageBytes: number; packageSha256: string };
    expect(seen).toEqual({
      url: `http://127.0.0.1:${e2e.catalogPort}/distribution.php`,
      catalog: fixture.catalog,
      details,
      preview: expect.any(Number),
      bytes: details.packageBytes,
      sha256: details.packageSha256,
    });
    expect(seen.preview).toBeGreaterThan(0);
    expect(e2e.catalog.requests).toEqual(['/distribution.php', '/distribution.php?pack=neon', '/neon/arrow.png', '/neon.zip']);
  });
});
