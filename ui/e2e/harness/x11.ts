import { execFile } from 'node:child_process';
import type { Display } from './display';
import { poll, run } from './processes';

export interface WindowGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

function xdotool(display: Display, args: string[]): Promise<string> {
  return run('xdotool', args, { env: { ...process.env, DISPLAY: display.name } });
}

/** The X window ids of the program's visible windows. */
export async function visibleWindows(display: Display): Promise<string[]> {
  const out = await xdotool(display, ['search', '--onlyvisible', '--name', '^Tamsi Cursors$']).catch(() => '');
  return out.split('\n').filter(Boolean);
}

/** The program's one visible window, once it is shown. */
export async function mainWindow(display: Display): Promise<string> {
  return poll('the window to be shown', async () => {
    const windows = await visibleWindows(display);
    return windows.length === 1 ? windows[0] : undefined;
  });
}

/** Where the X server has the window, in screen pixels. */
export async function windowGeometry(display: Display, window: string): Promise<WindowGeometry> {
  const out = await xdotool(display, ['getwindowgeometry', '--shell', window]);
  const value = (key: string) => Number(/^(\w+)=(-?\d+)$/m.exec(out.split('\n').find((line) => line.startsWith(`${key}=`)) ?? '')?.[2]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

export async function focusedWindow(display: Display): Promise<string> {
  return (await xdotool(display, ['getwindowfocus', '-f'])).trim();
}

/** A window's own surface, as the compositor gets it: its depth and the alpha of each pixel. */
export interface WindowSurface {
  depth: number;
  width: number;
  height: number;
  alphaAt(x: number, y: number): number;
}

/** Reads a window's surface with xwd, whose dump is a big-endian header and then the pixels. */
export async function windowSurface(display: Display, window: string): Promise<WindowSurface> {
  const dump = await new Promise<Buffer>((resolve, reject) =>
    execFile('xwd', ['-id', window, '-silent'], { env: { ...process.env, DISPLAY: display.name }, encoding: 'buffer', maxBuffer: 64 << 20 }, (error, stdout) =>
      error ? reject(error) : resolve(stdout),
    ),
  );
  const field = (index: number) => dump.readUInt32BE(index * 4);
  const [headerSize, depth, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [0, 3, 4, 5, 7, 11, 12, 19].map(field);
  if (bitsPerPixel !== 32) throw new Error(`xwd gave ${bitsPerPixel} bits per pixel`);
  const pixels = headerSize + colours * 12;
  return {
    depth,
    width,
    height,
    alphaAt: (x, y) => {
      const at = pixels + y * bytesPerLine + x * 4;
      // The top byte of the pixel is alpha: the last byte in least-significant-first order.
      return byteOrder === 0 ? dump[at + 3] : dump[at];
    },
  };
}
