// The window's figures, measured through the DevTools protocol on the real program:
// - how soon after launch the start-up card's first frame is painted;
// - how many window moves per second a scripted title-bar drag makes, beside the display's frame rate;
// - the round trip of one set_smooth_window_position call from the page.
// Run with `npm run bench:window` (bench/run.sh does) after building tamsi-cursors-e2e.
import { it } from 'vitest';
import type { Page } from 'playwright-core';
import { valueInPage } from '../e2e/harness/page';
import { poll, run } from '../e2e/harness/processes';
import { useEndToEnd } from '../e2e/harness/suite';
import { mainWindow, windowGeometry } from '../e2e/harness/x11';

const e2e = useEndToEnd();
const LAUNCHES = 7;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
const ms = (value: number) => `${value.toFixed(1)} ms`;

function firstPaint(page: Page): Promise<number> {
  return poll('the first paint', async () =>
    (await page.evaluate(() => {
      // The card's first frame: its text and logo fade in after it, so this is the first paint,
      // not the first contentful one.
      const paint = performance.getEntriesByName('first-paint')[0];
      return paint ? performance.timeOrigin + paint.startTime : null;
    })) ?? undefined,
  );
}

it('first frame of the start-up card after launch', async () => {
  const results: number[] = [];
  const contentful: number[] = [];
  const shellPart: number[] = [];
  const pagePart: number[] = [];
  for (let launch = 0; launch < LAUNCHES; launch++) {
    const launchedAt = Date.now();
    const app = await e2e.start();
    const painted = await firstPaint(app.page);
    results.push(painted - launchedAt);
    // The shell's part (process start to the document's navigation) and the page's part.
    const navigatedAt = await app.page.evaluate(() => performance.timeOrigin);
    shellPart.push(navigatedAt - launchedAt);
    pagePart.push(painted - navigatedAt);
    contentful.push((await poll('the first contentful paint', async () =>
      (await app.page.evaluate(() => {
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        return paint ? performance.timeOrigin + paint.startTime : null;
      })) ?? undefined)) - launchedAt);
    await app.stop();
  }
  console.log(`first frame after launch (${LAUNCHES} launches): median ${ms(median(results))}, min ${ms(Math.min(...results))}, max ${ms(Math.max(...results))}`);
  console.log(`of which launch to the document's start: median ${ms(median(shellPart))}; document start to first frame: median ${ms(median(pagePart))}`);
  console.log(`first contentful paint (logo or text) after launch: median ${ms(median(contentful))}, min ${ms(Math.min(...contentful))}`);
}, 300_000);

it('title-bar drag moves per second, and the set_smooth_window_position round trip', async () => {
  const app = await e2e.start();
  await poll('the main content', async () => ((await app.page.evaluate(() => !!document.querySelector('.titlebar'))) ? true : undefined), 15_000);
  const frameRate = await app.page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        let frames = 0;
        const start = performance.now();
        const count = () => (performance.now() - start < 1000 ? (frames++, requestAnimationFrame(count)) : resolve((frames * 1000) / (performance.now() - start)));
        requestAnimationFrame(count);
      }),
  );

  const windowId = await mainWindow(e2e.display);
  const before = await windowGeometry(e2e.display, windowId);
  await valueInPage(app.page, `
    const transport = window.qt.webChannelTransport;
    const send = transport.send.bind(transport);
    window.moves = [];
    transport.send = (message) => { if (String(message).includes('"set_smooth_window_position"')) window.moves.push(performance.now()); send(message); };
    return null;`);
  const env = { ...process.env, DISPLAY: e2e.display.name };
  const steps = 90;
  // One xdotool process moves the pointer 90 times, 11 ms apart (about 1 s).
  const script = ['mousemove', String(before.x + 200), String(before.y + 18), 'mousedown', '1'];
  for (let step = 1; step <= steps; step++) script.push('sleep', '0.011', 'mousemove', String(before.x + 200 + 4 * step), String(before.y + 18 + 2 * step));
  script.push('mouseup', '1');
  await run('xdotool', script, { env });
  await new Promise((resolve) => setTimeout(resolve, 300));
  const moves = await app.page.evaluate(() => (window as unknown as { moves: number[] }).moves);
  const span = moves.at(-1)! - moves[0];
  const gaps = moves.slice(1).map((at, index) => at - moves[index]);
  console.log(
    `drag: ${moves.length} moves in ${ms(span)}: ${((moves.length - 1) * 1000 / span).toFixed(1)} moves/s; display ${frameRate.toFixed(1)} frames/s; ` +
      `gap between moves median ${ms(median(gaps))}, 95th percentile ${ms(quantile(gaps, 0.95))}`,
  );

  const trips = await valueInPage<number[]>(app.page, `
    const times = [];
    for (let i = 0; i < 300; i++) {
      const start = performance.now();
      await bridge.invoke('set_smooth_window_position', { x: 100 + (i % 2) * 10, y: 100 });
      times.push(performance.now() - start);
    }
    return times;`);
  console.log(`set_smooth_window_position round trip (300 calls): median ${ms(median(trips))}, 95th percentile ${ms(quantile(trips, 0.95))}, max ${ms(Math.max(...trips))}`);
}, 120_000);
