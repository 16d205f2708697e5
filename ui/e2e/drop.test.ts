import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { DROP_ACCEPTED_TEXT } from '../src/app/dropImport';
import { poll, run } from './harness/processes';
import { useEndToEnd } from './harness/suite';
import { mainWindow, windowGeometry } from './harness/x11';

const e2e = useEndToEnd();
const dragSource = process.env.TAMSI_DRAG_SOURCE_EXECUTABLE;
const work = mkdtempSync(join(tmpdir(), 'tamsi-drop-'));
afterAll(() => rmSync(work, { recursive: true, force: true }));

function statusLine(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector('.settings-status')?.textContent ?? null);
}

/**
 * Drops `file` onto the middle of the program's window through the X drag-and-drop protocol, as a
 * file manager does, and answers what the drop source says of the drop.
 */
async function dropOntoWindow(file: string): Promise<string> {
  const window = await mainWindow(e2e.display);
  const to = await windowGeometry(e2e.display, window);
  const said = await run(dragSource!, [window, String(to.x + to.width / 2), String(to.y + to.height / 2), file], {
    env: { ...process.env, DISPLAY: e2e.display.name },
  });
  return said.trim();
}

describe.skipIf(!dragSource)('dropping onto the window', () => {
  it('imports a dropped archive with the picker\'s feedback, and says what a drop takes for anything else', async () => {
    const archive = join(work, 'pxga cursors.zip');
    await run('zip', ['-qr', archive, '.'], { cwd: join(e2e.realPacks, 'pxga') });
    const image = join(work, 'not a pack.png');
    writeFileSync(image, 'not an image either');

    const app = await e2e.start([], '.titlebar');
    // Past the start-up card, whose window stays on top until it has grown.
    await poll('the main content', async () => ((await app.page.evaluate(() => !!document.querySelector('.titlebar'))) ? true : undefined));
    await new Promise((resolve) => setTimeout(resolve, 3500));

    expect(await dropOntoWindow(archive)).toBe('dropped and accepted');
    const finished = await poll('the import to finish', async () => {
      const status = await statusLine(app.page);
      return status && status !== 'Importing…' ? status : undefined;
    }, 30_000, 20);
    // What the import added, and the scheme it skipped, named by its place in the user's archive.
    expect(finished).toBe(`Imported PXGA Cursors (2 schemes). Skipped ${archive}/bonus/install_bns.inf is missing arrow`);
    const catalog = JSON.parse(readFileSync(join(e2e.folders.appData, 'user-cursors.json'), 'utf8')) as { packs: { name: string; author: string }[] };
    expect(catalog.packs.length).toBeGreaterThan(0);
    expect(catalog.packs.every((pack) => pack.author === 'Imported')).toBe(true);

    expect(await dropOntoWindow(image)).toBe('dropped and accepted');
    expect(await poll('the drop to be refused', async () => ((await statusLine(app.page)) === DROP_ACCEPTED_TEXT ? true : undefined))).toBe(true);
  });
});
