import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import type { Display } from './display';
import { poll, stopProcess, waitForExit } from './processes';

/** A temporary home for one test: its own app data, configuration and runtime folders. */
export interface AppFolders {
  root: string;
  home: string;
  dataHome: string;
  configHome: string;
  /**
   * The system's data folder as the program sees it ($XDG_DATA_DIRS): empty but for what a test
   * puts there, such as cursor themes in `icons/`, so that the machine's own themes stay out.
   */
  dataDirs: string;
  runtime: string;
  /** The program's app data folder (the library and its catalog file). */
  appData: string;
  remove(): void;
}

export function makeFolders(): AppFolders {
  const root = mkdtempSync(join(tmpdir(), 'tamsi-e2e-'));
  const folder = (...parts: string[]) => {
    const path = join(root, ...parts);
    mkdirSync(path, { recursive: true, mode: 0o700 });
    return path;
  };
  const dataHome = folder('data');
  return {
    root,
    home: folder('home'),
    dataHome,
    configHome: folder('config'),
    dataDirs: folder('share'),
    runtime: folder('runtime'),
    appData: join(dataHome, 'com.qorv.tamsi-cursors'),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

// The machine's compiled GSettings schemas, found where its data folders are: the test's own
// data folder has none, and without GNOME's interface schema gsettings would not count as a desktop.
function systemSchemaFolder(): string | undefined {
  const dataFolders = (process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share').split(':').filter(Boolean);
  return dataFolders.map((folder) => join(folder, 'glib-2.0', 'schemas')).find((folder) => existsSync(join(folder, 'gschemas.compiled')));
}

/**
 * The environment of the program under test: the test's folders and display, nothing of the user's,
 * and of the machine's data folders only its GSettings schemas.
 */
export function appEnvironment(display: Display, folders: AppFolders, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  const schemas = systemSchemaFolder();
  return {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: folders.home,
    XDG_DATA_HOME: folders.dataHome,
    XDG_CONFIG_HOME: folders.configHome,
    XDG_DATA_DIRS: folders.dataDirs,
    XDG_RUNTIME_DIR: folders.runtime,
    ...(schemas ? { GSETTINGS_SCHEMA_DIR: schemas } : {}),
    // Desktop settings that applying a pack changes go to a file in the test's own folders.
    GSETTINGS_BACKEND: 'keyfile',
    DISPLAY: display.name,
    QT_QPA_PLATFORM: 'xcb',
    // The engine's sandbox cannot run as root, which test machines are.
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    ...extra,
  };
}

export interface RunningApp {
  process: ChildProcess;
  page: Page;
  /** The program's DevTools port. */
  devToolsPort: number;
  output(): string;
  /**
   * Ends this connection to the program's DevTools, which leaves the program running. While
   * connected, the DevTools' network recording keeps a copy of every response the page reads.
   */
  detach(): Promise<void>;
  stop(): Promise<void>;
}

/**
 * Starts the program, attaches to its page over the DevTools protocol and waits for the first page
 * to draw the element `readySelector`. `env` adds to the test's environment.
 */
export async function startApp(
  executable: string,
  display: Display,
  folders: AppFolders,
  args: string[] = [],
  readySelector = '.window-shell',
  env: Record<string, string> = {},
): Promise<RunningApp> {
  const port = await freePort();
  const child = spawn(executable, args, {
    env: appEnvironment(display, folders, { ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout!.on('data', (chunk) => (output += chunk));
  child.stderr!.on('data', (chunk) => (output += chunk));
  let browser: Browser | undefined;
  const detach = async () => {
    await browser?.close().catch(() => undefined);
    browser = undefined;
  };
  const stop = async () => {
    await detach();
    await stopProcess(child);
  };
  try {
    await poll('the DevTools endpoint', async () => {
      if (child.exitCode !== null) throw new Error(`the program ended with ${child.exitCode}: ${output}`);
      const response = await fetch(`http://127.0.0.1:${port}/json/version`);
      return response.ok ? true : undefined;
    }, 30_000);
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    const connected = browser;
    const page = await poll('the app page', async () =>
      connected.contexts().flatMap((context) => context.pages()).find((candidate) => candidate.url().startsWith('app://tamsi/')),
    );
    await poll('the first page to draw', async () =>
      (await page.evaluate((selector) => !!document.querySelector(selector), readySelector)) ? true : undefined,
    );
    return { process: child, page, devToolsPort: port, output: () => output, detach, stop };
  } catch (error) {
    await stop();
    throw new Error(`${String(error)}\nprogram output:\n${output}`);
  }
}

/** Runs the program in the test's environment (typically as a second start) and waits for it to end. */
export async function runSecondStart(executable: string, display: Display, folders: AppFolders, args: string[]): Promise<{ code: number | null; output: string }> {
  const child = spawn(executable, args, { env: appEnvironment(display, folders), stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout!.on('data', (chunk) => (output += chunk));
  child.stderr!.on('data', (chunk) => (output += chunk));
  const code = await waitForExit(child, 20_000);
  if (code === null) await stopProcess(child);
  return { code, output };
}

/**
 * A stand-in for the desktop's opener (xdg-open, which the program and Qt both use) that records
 * what it was asked to open. Start the program with `env` to use it.
 */
export function fakeOpener(root: string) {
  const bin = join(root, 'bin');
  mkdirSync(bin, { recursive: true });
  const log = join(root, 'opened.txt');
  const environment = join(root, 'opener-environment.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nenv | grep '^QT_' | sort > '${environment}'\necho "$@" >> '${log}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const lines = (path: string) => (existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : []);
  return {
    log,
    env: { PATH: `${bin}:${process.env.PATH}` },
    opened: () => lines(log),
    /** The Qt settings in the environment of the opener's last start. */
    qtEnvironment: () => lines(environment),
  };
}
