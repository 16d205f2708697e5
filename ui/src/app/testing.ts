import { vi } from 'vitest';
import { installBridgeDouble, type BridgeDoubleOptions, type Handler } from '../bridge/testing';
import { localPack } from '../catalog/fixtures';
import type { LocalPack, LocalRole } from '../catalog/types';
import type { InstalledTheme, ThemePreviews } from './themes';

export const ENDPOINT = 'https://catalog.example.test/distribution.php';
const ORIGIN = 'https://catalog.example.test';
const digest = (seed: string) => seed.repeat(64).slice(0, 64);
/** A distinct 64-digit fingerprint for each text. */
const fingerprintOf = (text: string) =>
  Array.from(text, (char) => char.charCodeAt(0).toString(16)).join('').padEnd(64, '0').slice(0, 64);

/** A raw catalog entry as a catalog server writes it: a downloadable package of 10 bytes. */
export function catalogEntry(id: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    name: id,
    author: 'Mara',
    family: '',
    variant: '',
    fingerprint: fingerprintOf(id),
    manifestHash: digest('e'),
    preview: `/${id}/arrow.png`,
    linkPreview: `/${id}/link.png`,
    downloadable: true,
    packageUrl: `/${id}.zip`,
    packageSha256: digest('f'),
    packageBytes: 10,
    ...fields,
  };
}

/** The details reply for an entry: the entry and three roles. */
export function catalogDetails(entry: Record<string, unknown>): Record<string, unknown> {
  const id = String(entry.id);
  return {
    ...entry,
    roles: {
      arrow: { preview: `/${id}/arrow.png`, hover: `/${id}/arrow-hover.png`, hotspot: [1, 2] },
      busy: { preview: `/${id}/busy.png` },
      linkSelect: { preview: `/${id}/link.png` },
    },
  };
}

/** An installed pack with one role per listed key, each with a hover image and a hotspot. */
export function installedPack(id: string, name: string, fields: Partial<LocalPack> = {}): LocalPack {
  const base = localPack(id, name, `data:image/png;base64,${id}`);
  return { ...base, fingerprint: fingerprintOf(`installed ${id}`), ...fields };
}

export interface FakeCatalog {
  fetch: ReturnType<typeof vi.fn>;
  /** The URLs asked for, in order. */
  urls(): string[];
  /** The abort signals of the requests, by URL (the last request of each). */
  signals: Map<string, AbortSignal | undefined>;
}

type Route = (signal: AbortSignal | undefined) => Response | Promise<Response>;

/** Answers JSON; a `delayMs` holds the answer back on the (fake) clock, abortable like a real request. */
export function jsonReply(value: unknown, { status = 200, delayMs = 0 } = {}): Route {
  return (signal) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => resolve(new Response(JSON.stringify(value), { status })), delayMs);
      signal?.addEventListener('abort', () => {
        clearTimeout(timer);
        reject(new DOMException('The user aborted a request.', 'AbortError'));
      });
    });
}

/**
 * A fake catalog server behind `fetch`: the catalog, details by pack id, and 10-byte packages. An
 * unknown address answers 404.
 */
export function serveCatalog(routes: { catalog?: Route; details?: Record<string, Route>; packages?: Record<string, Route> }): FakeCatalog {
  const signals = new Map<string, AbortSignal | undefined>();
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    signals.set(url, init?.signal ?? undefined);
    let route: Route | undefined;
    if (url === ENDPOINT) route = routes.catalog;
    else if (url.startsWith(`${ENDPOINT}?pack=`)) route = routes.details?.[decodeURIComponent(url.slice(`${ENDPOINT}?pack=`.length))];
    else if (url.startsWith(ORIGIN)) route = routes.packages?.[url.slice(ORIGIN.length)];
    return route ? route(init?.signal ?? undefined) : new Response('not found', { status: 404 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { fetch: fetchMock, urls: () => fetchMock.mock.calls.map(([url]) => String(url)), signals };
}

/** A package reply of `bytes` bytes in chunks of `chunk`, each chunk `stepMs` after the previous. */
export function packageReply(bytes = 10, chunk = 5, stepMs = 10): Route {
  return () => {
    let sent = 0;
    const body = new ReadableStream<Uint8Array>({
      async pull(controller) {
        if (sent >= bytes) return controller.close();
        await new Promise((resolve) => setTimeout(resolve, stepMs));
        const size = Math.min(chunk, bytes - sent);
        sent += size;
        controller.enqueue(new Uint8Array(size));
      },
    });
    return new Response(body);
  };
}

/** A cursor theme installed on this computer, in its folder under /usr/share/icons. */
export function installedTheme(id: string, name = id, active = false): InstalledTheme {
  return { id, name, folder: `/usr/share/icons/${id}`, active };
}

/** The previews of theme `id`: one role per key, each image a data URL naming the theme and role. */
export function themePreviews(id: string, keys: readonly string[] = ['arrow', 'busy']): ThemePreviews {
  const role = (key: string): LocalRole => ({
    file: `/usr/share/icons/${id}/cursors/${key}`,
    preview: `data:image/png;base64,${id}-${key}`,
    hover: `data:image/png;base64,${id}-${key}-hover`,
    hotspot: [3, 4],
  });
  return { roles: Object.fromEntries(keys.map((key) => [key, role(key)])) };
}

/** What the view reads of the desktop's cursors after every change of them (and what a change took effect on), and of a pack's cursor sizes. */
const DESKTOP_READS = new Set(['list_cursor_themes', 'get_cursor_size', 'cursors_in_use', 'cursor_pack_sizes', 'cursor_change_report']);

/**
 * The scripted back end of the main view: a library that installs and imports change, no installed
 * themes and no cursor size unless `overrides` say otherwise.
 */
export function mainViewBridge(library: LocalPack[], overrides: Record<string, Handler> = {}, options: BridgeDoubleOptions = {}) {
  let packs = library;
  const bridge = installBridgeDouble({
    ...options,
    commands: {
      list_cursor_packs: () => ({ packs }),
      list_cursor_themes: () => [],
      get_cursor_size: () => ({ size: null, sizes: [] }),
      cursors_in_use: () => ({ packId: null, revertTo: null }),
      cursor_pack_sizes: () => ({}),
      apply_cursor_pack: () => null,
      restore_windows_default_cursors: () => null,
      open_cursor_library: () => null,
      open_creator_profile: () => null,
      remove_cursor_pack: ({ packId }) => {
        packs = packs.filter((pack) => pack.id !== packId);
        return { packs };
      },
      install_remote_cursor_pack: ({ packId }) => {
        packs = [...packs, installedPack(String(packId), String(packId))];
        return null;
      },
      ...overrides,
    },
    platform: {
      'window.set_always_on_top': () => null,
      'window.destroy': () => null,
      'window.minimize': () => null,
      ...options.platform,
    },
  });
  return {
    bridge,
    setLibrary: (next: LocalPack[]) => (packs = next),
    /** The command names in call order, without the reads of the desktop's themes and cursor size. */
    commands: () => bridge.names('command').filter((name) => !DESKTOP_READS.has(name)),
  };
}
