import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { DROP_ACCEPTED_TEXT } from '../src/app/dropImport';
import { poll, run, stopProcess } from './harness/processes';
import { useEndToEnd } from './harness/suite';
import { mainWindow, windowGeometry } from './harness/x11';

const e2e = useEndToEnd();
const dragSource = process.env.TAMSI_DRAG_SOURCE_EXECUTABLE;
const work = mkdtempSync(join(tmpdir(), 'tamsi-drop-'));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const xdotool = (args: string[]) => run('xdotool', args, { env: { ...process.env, DISPLAY: e2e.display.name } });

function statusLine(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector('.settings-status')?.textContent ?? null);
}

/**
 * Drags `file` from another program's window onto the middle of the program's window with the
 * mouse, as a user does from a file manager, and answers what the drag source says of the drop.
 */
async function dropOntoWindow(file: string): Promise<string> {
  const source = spawn(dragSource!, [file], { env: { ...process.env, DISPLAY: e2e.display.name, QT_QPA_PLATFORM: 'xcb' }, stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  source.stdout!.on('data', (chunk) => (said += chunk));
  try {
    const sourceWindow = await poll('the drag source window', async () => (await xdotool(['search', '--onlyvisible', '--name', '^Tamsi drag source$']).catch(() => '')).trim() || undefined);
    const from = await windowGeometry(e2e.display, sourceWindow.split('\n')[0]);
    const to = await windowGeometry(e2e.display, await mainWindow(e2e.display));
    const target = [to.x + to.width / 2, to.y + to.height / 2];
    await xdotool(['mousemove', String(from.x + 80), String(from.y + 60)]);
    await xdotool(['mousedown', '1']);
    // The drag follows the pointer a step at a time, as a hand moves it.
    for (let step = 1; step <= 12; step++) {
      const x = from.x + 80 + ((target[0] - from.x - 80) * step) / 12;
      const y = from.y + 60 + ((target[1] - from.y - 60) * step) / 12;
      await xdotool(['mousemove', String(Math.round(x)), String(Math.round(y))]);
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
    await xdotool(['mouseup', '1']);
    return await poll('the drag source to see the drop end', async () => (said.includes('dropped') ? said.trim() : undefined));
  } finally {
    await stopProcess(source);
  }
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
    expect(finished).toBe('Imported');
    const catalog = JSON.parse(readFileSync(join(e2e.folders.appData, 'user-cursors.json'), 'utf8')) as { packs: { name: string; author: string }[] };
    expect(catalog.packs.length).toBeGreaterThan(0);
    expect(catalog.packs.every((pack) => pack.author === 'Imported')).toBe(true);

    expect(await dropOntoWindow(image)).toBe('dropped and accepted');
    expect(await poll('the drop to be refused', async () => ((await statusLine(app.page)) === DROP_ACCEPTED_TEXT ? true : undefined))).toBe(true);
  });
});
