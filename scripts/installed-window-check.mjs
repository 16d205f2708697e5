// Starts an installed tamsi-cursors on the display in $DISPLAY and checks that it answers over the
// DevTools protocol: /json/version answers, the page app://tamsi/index.html is listed, and over the
// page's own DevTools connection its front end has drawn the window's shell. Then ends the program.
// Usage: node scripts/installed-window-check.mjs PROGRAM HOME_FOLDER
// HOME_FOLDER becomes the program's home, with the XDG folders inside it; it must exist.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import { join } from 'node:path';

// The DevTools client comes with the front end's development packages (scripts/setup.sh).
const WebSocket = createRequire(new URL('../ui/package.json', import.meta.url))('ws');

const [program, home] = process.argv.slice(2);
if (!program || !home) {
  console.error('usage: installed-window-check.mjs PROGRAM HOME_FOLDER');
  process.exit(2);
}
// How long the program has to start and draw: a limit against hanging, not a measurement.
const START_LIMIT_MS = 60_000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Calls `probe` until it answers something other than undefined; throws once the limit has passed. */
async function poll(what, probe, deadline) {
  let last;
  while (Date.now() < deadline) {
    try {
      const answer = await probe();
      if (answer !== undefined) return answer;
    } catch (error) {
      last = error;
    }
    await sleep(200);
  }
  throw new Error(`no answer for ${what}${last ? `: ${last.message}` : ''}`);
}

/** Evaluates `expression` in the page over its DevTools connection and answers the value. */
function evaluate(webSocketUrl, expression) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(webSocketUrl);
    socket.once('error', reject);
    socket.once('open', () => socket.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, returnByValue: true } })));
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.id !== 1) return;
      socket.close();
      if (message.error) reject(new Error(message.error.message));
      else resolve(message.result.result.value);
    });
  });
}

const port = await freePort();
const child = spawn(program, [], {
  env: {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: process.env.DISPLAY,
    // xvfb-run's display admits only the holders of its key.
    ...(process.env.XAUTHORITY ? { XAUTHORITY: process.env.XAUTHORITY } : {}),
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_RUNTIME_DIR: home,
    QT_QPA_PLATFORM: 'xcb',
    // The engine's sandbox cannot run as root, which CI is.
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  },
  stdio: ['ignore', 'pipe', 'pipe'],
});
let output = '';
child.stdout.on('data', (chunk) => (output += chunk));
child.stderr.on('data', (chunk) => (output += chunk));
let exited = null;
child.on('exit', (code, signal) => (exited = signal ?? code));

let status = 0;
try {
  const deadline = Date.now() + START_LIMIT_MS;
  const alive = () => {
    if (exited !== null) throw Object.assign(new Error(`the program ended (${exited})`), { fatal: true });
  };
  const version = await poll('/json/version', async () => {
    alive();
    const response = await fetch(`http://127.0.0.1:${port}/json/version`);
    return response.ok ? response.json() : undefined;
  }, deadline);
  console.log(`DevTools answers: ${version.Browser}, protocol ${version['Protocol-Version']}`);
  const page = await poll('the page app://tamsi/index.html', async () => {
    alive();
    const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    return pages.find((entry) => entry.url === 'app://tamsi/index.html');
  }, deadline);
  await poll('the front end to draw the window', async () => {
    alive();
    return (await evaluate(page.webSocketDebuggerUrl, "!!document.querySelector('.window-shell')")) ? true : undefined;
  }, deadline);
  console.log(`the page ${page.url} drew the window`);
} catch (error) {
  console.error(`the window check failed: ${error.message}\nprogram output:\n${output}`);
  status = 1;
}
if (exited === null) {
  child.kill('SIGTERM');
  await poll('the program to end', async () => (exited !== null ? true : undefined), Date.now() + 10_000).catch(() => child.kill('SIGKILL'));
}
process.exit(status);
