import { describe, expect, it } from 'vitest';
import { defaultRestoredText, desktopSystem } from './desktopSystem';

describe('desktop system', () => {
  it.each([
    { agent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36', system: 'linux', restored: 'Default cursors restored' },
    { agent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0', system: 'windows', restored: 'Windows default restored' },
    { agent: 'Mozilla/5.0 (X11; FreeBSD amd64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2', system: 'linux', restored: 'Default cursors restored' },
  ])('reads $system from the user agent and words the restore for it', ({ agent, system, restored }) => {
    expect(desktopSystem(agent)).toBe(system);
    expect(defaultRestoredText(desktopSystem(agent))).toBe(restored);
  });
});
