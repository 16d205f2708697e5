import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble, type Handler } from '../bridge/testing';
import { localPack } from '../catalog/fixtures';
import { Companion } from './Companion';
import { APPLIED_DELAY_MS, EXIT_MS, FAILED_DELAY_MS } from './companionFlow';

// The unit tests' build points the catalog here.
const ENDPOINT = 'https://catalog.example.test/distribution.php';
const digest = (char: string) => char.repeat(64);

/** The catalog's reply for one pack, every rule met; a 10-byte package. */
const entry = (overrides: Record<string, unknown> = {}) => ({
  id: 'neon',
  name: 'Neon',
  author: 'Tamsi Cursors',
  family: 'Neon',
  variant: '',
  fingerprint: digest('a'),
  manifestHash: digest('b'),
  preview: 'neon/arrow.png',
  downloadable: true,
  packageUrl: 'neon.zip',
  packageSha256: digest('c'),
  packageBytes: 10,
  ...overrides,
});

const json = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });

/** A package body whose chunks the test sends one at a time. */
function controlledBody() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const stream = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    response: new Response(stream),
    send: (size: number) => controller.enqueue(new Uint8Array(size)),
    end: () => controller.close(),
  };
}

let root: HTMLElement;
let fetchMock: ReturnType<typeof vi.fn>;

/** Serves the "?pack=" reply and the package, as the catalog would. */
function serveCatalog(details: () => Response, pkg: () => Response = () => new Response(new Uint8Array(10))) {
  fetchMock = vi.fn(async (url: string) => (url.startsWith(`${ENDPOINT}?`) ? details() : pkg()));
  vi.stubGlobal('fetch', fetchMock);
}

function shell(commands: Record<string, Handler>): BridgeDouble {
  return installBridgeDouble({ commands, platform: { 'window.destroy': () => null } });
}

const succeed = (installed: string[] = []) => ({
  list_cursor_packs: () => ({ packs: installed.map((id) => localPack(id, id, 'data:image/png;base64,AAAA')) }),
  install_remote_cursor_pack: () => null,
  apply_cursor_pack: () => null,
});

async function mount(packId = 'neon') {
  await act(() => render(<Companion packId={packId} />, root));
}

/** Lets timers and pending answers run, then draws. */
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

const viewport = () => root.querySelector('.companion-viewport')!;
const status = () => root.querySelector('.companion-copy span')!.textContent;
const fill = () => root.querySelector<HTMLElement>('.companion-progress > span')!;
const shown = () => ({ classes: viewport().className, status: status() });

/** From the outcome on: the exit starts `delay` ms later, and the window goes EXIT_MS after that. */
async function expectCloseSequence(bridge: BridgeDouble, outcome: string, delay: number) {
  await advance(delay - 1);
  expect(viewport().classList.contains('is-closing')).toBe(false);
  await advance(1);
  expect(viewport().className).toBe(`companion-viewport is-${outcome} is-closing`);
  await advance(EXIT_MS - 1);
  expect(bridge.names('platform')).not.toContain('window.destroy');
  await advance(1);
  expect(bridge.names('platform')).toContain('window.destroy');
}

beforeEach(() => {
  vi.useFakeTimers();
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('Companion', () => {
  it('draws the card as a polite live region with its logo, heading, status and a hidden track', async () => {
    shell({ list_cursor_packs: () => new Promise(() => undefined) });
    await mount();
    const card = viewport().querySelector('.companion-window')!;
    expect(viewport().className).toBe('companion-viewport is-applying');
    expect([card.getAttribute('role'), card.getAttribute('aria-live')]).toEqual(['status', 'polite']);
    expect([...card.children].map((child) => child.className)).toEqual(['companion-logo', 'companion-copy', 'companion-progress']);
    expect(card.querySelector('img')!.getAttribute('alt')).toBe('');
    expect(card.querySelector('.companion-copy strong')!.textContent).toBe('Applying cursor');
    expect(status()).toBe('Applying');
    expect(card.querySelector('.companion-progress')!.getAttribute('aria-hidden')).toBe('true');
    expect(card.querySelector('.companion-progress')!.children).toHaveLength(1);
  });

  it(`applies an installed pack without any request and closes ${APPLIED_DELAY_MS} + ${EXIT_MS} ms later`, async () => {
    serveCatalog(() => json(entry()));
    const bridge = shell(succeed(['other', 'neon']));
    await mount();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-applied', status: 'Applied' });
    expect(bridge.names('command')).toEqual(['list_cursor_packs', 'apply_cursor_pack']);
    expect(bridge.calls.find((call) => call.name === 'apply_cursor_pack')!.args).toEqual({ packId: 'neon' });
    expect(fetchMock).not.toHaveBeenCalled();

    await expectCloseSequence(bridge, 'applied', APPLIED_DELAY_MS);
  });

  it('downloads a pack that is not installed with progress, installs it, applies it and closes', async () => {
    const body = controlledBody();
    serveCatalog(() => json(entry({ packageBytes: 1000 })), () => body.response);
    const bridge = shell(succeed());
    await mount();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-downloading', status: 'Downloading 0%' });
    expect(fetchMock.mock.calls[0]).toEqual([`${ENDPOINT}?pack=neon`, { cache: 'no-store' }]);
    expect(fetchMock.mock.calls[1]).toEqual(['https://catalog.example.test/neon.zip', { cache: 'no-store' }]);

    // 285 / 1000 × 100 is 28.499999999999996 in binary; the text still rounds the half upward.
    body.send(285);
    await advance(0);
    expect(status()).toBe('Downloading 29%');
    body.send(210);
    await advance(0);
    expect(status()).toBe('Downloading 50%');
    expect(fill().style.width).toBe('49.5%');
    body.send(505);
    body.end();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-applied', status: 'Applied' });
    expect(fill().style.width).toBe('');
    expect(bridge.names('command')).toEqual(['list_cursor_packs', 'install_remote_cursor_pack', 'apply_cursor_pack']);
    expect(bridge.calls[1].args).toMatchObject({ packId: 'neon', expectedBytes: 1000, fingerprint: digest('a') });

    await advance(APPLIED_DELAY_MS + EXIT_MS);
    expect(bridge.names('platform')).toContain('window.destroy');
  });

  it('shows the apply phase between the download and the outcome', async () => {
    let finishApply!: () => void;
    serveCatalog(() => json(entry()));
    shell({ ...succeed(), apply_cursor_pack: () => new Promise<null>((resolve) => (finishApply = () => resolve(null))) });
    await mount();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-applying', status: 'Applying' });
    finishApply();
    await advance(0);
    expect(status()).toBe('Applied');
  });

  it.each<[string, () => Response, Record<string, Handler>?]>([
    ['the reply describes another id', () => json(entry({ id: 'other' }))],
    ['the reply lacks a valid fingerprint', () => json(entry({ fingerprint: digest('A') }))],
    ['the reply is not downloadable', () => json(entry({ downloadable: false }))],
    ['the catalog does not know the pack', () => json({ error: 'unknown pack' }, 404)],
    ['the reply is no JSON', () => new Response('<html>')],
    ['the package is larger than announced', () => json(entry({ packageBytes: 9 }))],
    ['the back end refuses the package', () => json(entry()), { install_remote_cursor_pack: () => { throw 'Downloaded cursor package does not match the catalog.'; } }],
    ['the library cannot be listed', () => json(entry()), { list_cursor_packs: () => { throw 'Invalid imported cursor catalog: x'; } }],
    ['applying fails', () => json(entry()), { apply_cursor_pack: () => { throw 'applying cursor schemes is not available on this system yet'; } }],
  ])(`fails when %s: no reason shown, closing ${FAILED_DELAY_MS} + ${EXIT_MS} ms later`, async (_, details, commands = {}) => {
    serveCatalog(details);
    const bridge = shell({ ...succeed(), ...commands });
    await mount();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-failed', status: 'Could not apply cursor' });
    await expectCloseSequence(bridge, 'failed', FAILED_DELAY_MS);
  });

  it('fails on a network error', async () => {
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))));
    shell(succeed());
    await mount();
    await advance(0);
    expect(shown()).toEqual({ classes: 'companion-viewport is-failed', status: 'Could not apply cursor' });
  });
});
