import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { RunningApp } from './app';
import { decodePng, type DecodedPng } from './png';

/** Takes a screenshot of the page, keeps it in `artifacts` as screen-NAME.png, and decodes it for colour samples. */
export async function captureScreen(app: RunningApp, artifacts: string, name: string): Promise<DecodedPng> {
  const session = await app.page.context().newCDPSession(app.page);
  const shot = (await session.send('Page.captureScreenshot', { format: 'png' })) as { data: string };
  const png = Buffer.from(shot.data, 'base64');
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `screen-${name}.png`), png);
  return decodePng(png);
}
