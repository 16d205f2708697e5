import { byteArrayJson } from './byteArrayJson';
import { connectQtTransport } from './qtTransport';
import { PLAIN_READER, type BridgeTransport, type ReplyReader } from './transport';

/** A position in physical screen pixels. */
export interface PhysicalPosition {
  x: number;
  y: number;
}

/** The event a second start with one apply link sends; its payload is the list of URLs. */
export const NEW_URL_EVENT = 'deep-link://new-url';
/** The event of a close request (Alt+F4, the window manager) while the page listens for it. */
export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
/** A link that asked for a new window could not be handed to the desktop: its `url` and the `error`. */
export const LINK_NOT_OPENED_EVENT = 'shell://link-not-opened';
/** Files or folders from another program were dropped onto the window: a list of `DroppedItem`. */
export const ITEMS_DROPPED_EVENT = 'window://items-dropped';

/** One local file or folder of a drop; parts of a drop that are not local files are left out. */
export interface DroppedItem {
  path: string;
  folder: boolean;
}

let transport: BridgeTransport | undefined;
const listeners = new Map<string, Set<(payload: unknown) => void>>();

function shell(): BridgeTransport {
  if (!transport) useTransport(connectQtTransport());
  return transport!;
}

/** Replaces the shell's transport, as the test double does. Forgets every event listener. */
export function useTransport(next: BridgeTransport): void {
  transport = next;
  listeners.clear();
  next.onEvent((name, payloadJson) => {
    const handlers = listeners.get(name);
    if (!handlers) return;
    const payload: unknown = JSON.parse(payloadJson);
    for (const handler of [...handlers]) handler(payload);
  });
}

/**
 * Runs a back-end command. Resolves with its JSON value; rejects with its error text, unchanged.
 * A `Uint8Array` argument travels as a JSON array of its bytes, the form the commands take bytes in;
 * every other value travels as JSON.
 */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return invokeWith<T>(name, args, PLAIN_READER);
}

/** Like `invoke`, with the value handed to the caller through `reader` (see ReplyReader). */
export async function invokeWith<T>(name: string, args: Record<string, unknown>, reader: ReplyReader): Promise<T> {
  const argsJson = argumentsJson(args);
  return (await shell().invoke(name, argsJson, reader)) as T;
}

/** The JSON object of a command's arguments, its byte arguments written by `byteArrayJson`. */
export function argumentsJson(args: Record<string, unknown>): string {
  const members = Object.entries(args)
    .filter(([, value]) => value !== undefined)
    .map(([key, value]) => `${JSON.stringify(key)}:${value instanceof Uint8Array ? byteArrayJson(value) : JSON.stringify(value)}`);
  return `{${members.join(',')}}`;
}

/** Runs a platform operation of the window. The shell refuses every one the page does not use. */
export async function platform<T = unknown>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await shell().platform(operation, JSON.stringify(args))) as T;
}

/** Listens for an event; the returned function ends the subscription. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => Promise<void>> {
  const current = shell();
  let handlers = listeners.get(event);
  if (!handlers) listeners.set(event, (handlers = new Set()));
  const entry = handler as (payload: unknown) => void;
  handlers.add(entry);
  await current.platform('event.listen', JSON.stringify({ event }));
  let ended = false;
  return async () => {
    if (ended) return;
    ended = true;
    listeners.get(event)?.delete(entry);
    await current.platform('event.unlisten', JSON.stringify({ event }));
  };
}

/** The window "main", the page's own. */
export const appWindow = {
  show: () => platform<null>('window.show'),
  destroy: () => platform<null>('window.destroy'),
  minimize: () => platform<null>('window.minimize'),
  setAlwaysOnTop: (alwaysOnTop: boolean) => platform<null>('window.set_always_on_top', { alwaysOnTop }),
  scaleFactor: () => platform<number>('window.scale_factor'),
  outerPosition: () => platform<PhysicalPosition>('window.outer_position'),
  /** Close requests go to `handler` instead of closing the window, until the returned function ends that. */
  onCloseRequested: (handler: () => void) => listen<null>(CLOSE_REQUESTED_EVENT, handler),
};

/** The deep links the program was started with, or null when there were none. */
export function getCurrentDeepLinks(): Promise<string[] | null> {
  return platform<string[] | null>('deep_link.get_current');
}

/** Apply links that arrive while the program runs. */
export function onNewDeepLinks(handler: (urls: string[]) => void): Promise<() => Promise<void>> {
  return listen<string[]>(NEW_URL_EVENT, handler);
}

export interface FolderPickerOptions {
  title?: string;
  defaultPath?: string;
}

/** Lets the user choose one folder. Resolves with its path, or null when the user cancels. */
export function pickFolder(options: FolderPickerOptions = {}): Promise<string | null> {
  return platform<string | null>('dialog.open', { ...options, directory: true, multiple: false });
}

/** A named choice of file types: extensions without their dot ("zip", "tar.gz"). */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Lets the user choose one file of the given types. Resolves with its path, or null on cancel. */
export function pickFile(options: FolderPickerOptions & { filters: FileFilter[] }): Promise<string | null> {
  return platform<string | null>('dialog.open', { ...options, directory: false, multiple: false });
}
