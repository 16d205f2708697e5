import { execFile } from 'node:child_process';
import { connect } from 'node:net';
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

/** Every visible window on the display, the program's menus and pop-ups included. */
export async function everyVisibleWindow(display: Display): Promise<string[]> {
  const out = await xdotool(display, ['search', '--onlyvisible', '--name', '']).catch(() => '');
  return out.split('\n').filter(Boolean).sort();
}

/** Real input through the X server: a right click at a point of `window`, or keys ("F5", "ctrl+r"). */
export async function rightClick(display: Display, window: string, x: number, y: number): Promise<void> {
  await xdotool(display, ['mousemove', '--window', window, String(x), String(y), 'click', '3']);
}

export async function pressKeys(display: Display, window: string, keys: string[]): Promise<void> {
  await xdotool(display, ['windowfocus', '--sync', window]).catch(() => '');
  await xdotool(display, ['key', '--clearmodifiers', ...keys]);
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

/** The window's _NET_WM_STATE atoms (such as _NET_WM_STATE_ABOVE), as xprop reads them. */
export async function windowStates(display: Display, window: string): Promise<string[]> {
  const out = await run('xprop', ['-id', window, '_NET_WM_STATE'], { env: { ...process.env, DISPLAY: display.name } });
  const [, atoms = ''] = /=\s*(.*)$/m.exec(out) ?? [];
  return atoms.split(',').map((atom) => atom.trim()).filter(Boolean);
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

/**
 * Asks a window to close as a window manager does (Alt+F4, a taskbar's close): a WM_PROTOCOLS client
 * message naming WM_DELETE_WINDOW, sent to the client that owns the window. Spoken over the X
 * protocol directly, since xdotool (3.2016) can only destroy a window or kill its client.
 */
export async function requestClose(display: Display, window: string): Promise<void> {
  const socket = connect(`/tmp/.X11-unix/X${display.name.slice(1)}`);
  const received: Buffer[] = [];
  let waiting: (() => void) | undefined;
  socket.on('data', (chunk) => {
    received.push(chunk);
    waiting?.();
  });
  // Reads exactly `size` bytes once they have arrived.
  const read = async (size: number): Promise<Buffer> => {
    for (;;) {
      const all = Buffer.concat(received);
      if (all.length >= size) {
        received.splice(0, received.length, all.subarray(size));
        return all.subarray(0, size);
      }
      await new Promise<void>((resolve, reject) => {
        waiting = resolve;
        socket.once('error', reject);
        socket.once('close', () => reject(new Error('the X server closed the connection')));
      });
    }
  };
  try {
    await new Promise<void>((resolve, reject) => socket.once('connect', resolve).once('error', reject));
    // Connection set-up, least significant byte first, protocol 11.0, no authorization.
    const setup = Buffer.alloc(12);
    setup.write('l', 0);
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await read(8);
    if (head[0] !== 1) throw new Error('the X server refused the connection');
    await read(head.readUInt16LE(6) * 4);

    const internAtom = async (name: string) => {
      const padded = Math.ceil(name.length / 4) * 4;
      const request = Buffer.alloc(8 + padded);
      request.writeUInt8(16, 0); // InternAtom
      request.writeUInt16LE(2 + padded / 4, 2);
      request.writeUInt16LE(name.length, 4);
      request.write(name, 8, 'latin1');
      socket.write(request);
      const reply = await read(32);
      if (reply[0] !== 1) throw new Error(`InternAtom ${name} failed`);
      return reply.readUInt32LE(8);
    };
    const protocols = await internAtom('WM_PROTOCOLS');
    const deleteWindow = await internAtom('WM_DELETE_WINDOW');

    const request = Buffer.alloc(44);
    request.writeUInt8(25, 0); // SendEvent, no propagation
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(Number(window), 4);
    // An empty event mask sends the event to the window's own client.
    request.writeUInt32LE(0, 8);
    request.writeUInt8(33, 12); // ClientMessage
    request.writeUInt8(32, 13); // format: 32-bit data
    request.writeUInt32LE(Number(window), 16);
    request.writeUInt32LE(protocols, 20);
    request.writeUInt32LE(deleteWindow, 24);
    socket.write(request);
    // An InternAtom after it answers only once the server has handled the event.
    await internAtom('WM_PROTOCOLS');
  } finally {
    socket.destroy();
  }
}
