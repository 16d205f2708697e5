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
