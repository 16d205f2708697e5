import type { Page } from 'playwright-core';

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

/**
 * Runs `body` as an async function in the page, with `bridge` bound to the page's own bridge module
 * (the same module instance the page uses, so the same web channel) and `arg` to the given value.
 * Answers the returned value, or the rejection's text.
 */
export async function inPage<T>(page: Page, body: string, arg: unknown = null): Promise<Outcome<T>> {
  // The function is sent as text: the test runner rewrites dynamic imports in its own sources.
  const script = `(async (arg) => {
    const bridge = await import('/assets/bridge.js');
    try { return { ok: true, value: await (async () => { ${body} })() }; }
    catch (error) { return { ok: false, error: String(error) }; }
  })(${JSON.stringify(arg)})`;
  return (await page.evaluate(script)) as Outcome<T>;
}

/** Like inPage, for a call that must succeed. */
export async function valueInPage<T>(page: Page, body: string, arg: unknown = null): Promise<T> {
  const outcome = await inPage<T>(page, body, arg);
  if (!outcome.ok) throw new Error(`the page's call failed: ${outcome.error}`);
  return outcome.value;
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
