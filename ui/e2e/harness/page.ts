import type { Page } from 'playwright-core';
import WebSocket from 'ws';

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

/**
 * Runs `body` as an async function in the page, with `bridge` bound to the page's own bridge module
 * (the same module instance the page uses, so the same web channel) and `arg` to the given value.
 * Answers the returned value, or the rejection's text.
 */
export async function inPage<T>(page: Page, body: string, arg: unknown = null): Promise<Outcome<T>> {
  return (await page.evaluate(pageScript(body, arg))) as Outcome<T>;
}

// The function is sent as text: the test runner rewrites dynamic imports in its own sources.
function pageScript(body: string, arg: unknown): string {
  return `(async (arg) => {
    const bridge = await import('/assets/bridge.js');
    try { return { ok: true, value: await (async () => { ${body} })() }; }
    catch (error) { return { ok: false, error: String(error) }; }
  })(${JSON.stringify(arg)})`;
}

/** Like inPage, for a call that must succeed. */
export async function valueInPage<T>(page: Page, body: string, arg: unknown = null): Promise<T> {
  return valueOf(await inPage<T>(page, body, arg));
}

function valueOf<T>(outcome: Outcome<T>): T {
  if (!outcome.ok) throw new Error(`the page's call failed: ${outcome.error}`);
  return outcome.value;
}

/**
 * Like valueInPage, through a bare DevTools connection to the app's page on `port` that enables
 * nothing: no network recording, which copies every response body the page reads, so the page
 * runs as it does for a user. Call it once the program is detached from any other DevTools client.
 */
export async function valueInUninspectedPage<T>(port: number, body: string, arg: unknown = null): Promise<T> {
  const targets = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()) as { type: string; url: string; webSocketDebuggerUrl: string }[];
  const target = targets.find((candidate) => candidate.type === 'page' && candidate.url.startsWith('app://tamsi/'));
  if (!target) throw new Error('the app page is not among the DevTools targets');
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  try {
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    const reply = new Promise<{ result?: { result: { value: unknown }; exceptionDetails?: { text: string } }; error?: { message: string } }>((resolve, reject) => {
      socket.on('message', (data) => {
        const message = JSON.parse(String(data));
        if (message.id === 1) resolve(message);
      });
      socket.once('close', () => reject(new Error('the DevTools connection closed before the answer')));
    });
    socket.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression: pageScript(body, arg), awaitPromise: true, returnByValue: true } }));
    const { result, error } = await reply;
    if (error || !result || result.exceptionDetails) throw new Error(`the page's script failed: ${error?.message ?? result?.exceptionDetails?.text}`);
    return valueOf(result.result.value as Outcome<T>);
  } finally {
    socket.close();
  }
}

/** The paths of the app's scripts that the page has parsed so far, as the DevTools debugger lists them. */
export async function loadedScripts(page: Page): Promise<string[]> {
  const session = await page.context().newCDPSession(page);
  const urls: string[] = [];
  session.on('Debugger.scriptParsed', (event) => urls.push(event.url));
  // Enabling the debugger reports every script parsed so far.
  await session.send('Debugger.enable');
  await session.send('Debugger.disable');
  await session.detach();
  return urls.filter((url) => url.startsWith('app://')).map((url) => new URL(url).pathname);
}
