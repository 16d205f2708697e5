import { spawn, type ChildProcess } from 'node:child_process';
import { stopProcess, waitForExit } from './processes';

export interface Display {
  /** The DISPLAY value, such as ":5". */
  name: string;
  width: number;
  height: number;
  stop(): Promise<void>;
}

/**
 * A virtual X display with a compositing manager, so the window's transparent parts are see-through.
 * Xvfb picks a free display number itself (-displayfd); -noreset keeps the server up when the last
 * client leaves between two tests.
 */
export async function startDisplay(width = 1280, height = 800): Promise<Display> {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-noreset', '-nolisten', 'tcp'], {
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
  return {
    name,
    width,
    height,
    async stop() {
      await stopProcess(compositor);
      await stopProcess(server);
    },
  };
}
