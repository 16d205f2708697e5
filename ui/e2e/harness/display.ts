import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { stopProcess, waitForExit } from './processes';

export interface Display {
  /** The DISPLAY value, such as ":5". */
  name: string;
  width: number;
  height: number;
  /**
   * The colour of a screen pixel as "#rrggbb", as the compositor drew it: read from the server's
   * frame buffer, which (unlike reading the screen through the X protocol, where the server paints
   * redirected windows in without blending them) holds exactly what is shown.
   */
  shownColourAt(x: number, y: number): string;
  stop(): Promise<void>;
}

/**
 * A virtual X display with a compositing manager, so the window's transparent parts are see-through.
 * Xvfb picks a free display number itself (-displayfd); -noreset keeps the server up when the last
 * client leaves between two tests.
 */
export async function startDisplay(width = 1280, height = 800): Promise<Display> {
  // The frame buffer is kept in a file (in XWD form), where the shown pixels can be read.
  const frameBuffer = mkdtempSync(join(tmpdir(), 'tamsi-e2e-screen-'));
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-fbdir', frameBuffer, '-noreset', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let serverErrors = '';
  server.stderr!.on('data', (chunk) => (serverErrors += chunk));
  const number = await new Promise<string>((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${serverErrors}`)), 15_000);
    (server.stdio[3] as NodeJS.ReadableStream).on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    server.once('exit', () => reject(new Error(`Xvfb ended: ${serverErrors}`)));
  });
  const name = `:${number}`;
  let compositor: ChildProcess | undefined = spawn('xcompmgr', [], { env: { ...process.env, DISPLAY: name }, stdio: 'ignore' });
  // xcompmgr ends at once when it cannot take the display's compositing selection.
  if ((await waitForExit(compositor, 300)) !== null) compositor = undefined;
  if (!compositor) {
    await stopProcess(server);
    throw new Error('xcompmgr could not start on the virtual display');
  }
  const hex = (value: number) => value.toString(16).padStart(2, '0');
  return {
    name,
    width,
    height,
    shownColourAt(x, y) {
      const dump = readFileSync(join(frameBuffer, 'Xvfb_screen0'));
      const field = (index: number) => dump.readUInt32BE(index * 4);
      const [headerSize, bitsPerPixel, bytesPerLine, colours] = [0, 11, 12, 19].map(field);
      const at = headerSize + colours * 12 + Math.round(y) * bytesPerLine + Math.round(x) * (bitsPerPixel / 8);
      // Least significant byte first: blue, green, red.
      return `#${hex(dump[at + 2])}${hex(dump[at + 1])}${hex(dump[at])}`;
    },
    async stop() {
      await stopProcess(compositor);
      await stopProcess(server);
      rmSync(frameBuffer, { recursive: true, force: true });
    },
  };
}
