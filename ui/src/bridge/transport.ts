/**
 * How a call's value reaches its caller. A small value comes through the web channel and is handed
 * to `small`; a large one waits at a path of the app's own origin, read once, and `large` reads it.
 * The plain reader gives the whole value; a caller that keeps only part of a large value reads it
 * with a reader of its own, which may keep that part only (see catalog/libraryListing.ts).
 */
export interface ReplyReader {
  small(value: unknown): unknown;
  large(path: string): Promise<unknown>;
}

/** The rejection of a call whose large value could not be read. */
export const REPLY_UNREADABLE = 'The reply of the desktop shell could not be read';

/** Reads the large value at `path` as a response body, parsed by the engine. */
export async function readReply(path: string, read: typeof fetch = fetch): Promise<unknown> {
  const response = await read(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(`status ${response.status}`);
  return response.json();
}

export const PLAIN_READER: ReplyReader = { small: (value) => value, large: (path) => readReply(path) };

/**
 * The shell's end of the bridge. Every call resolves with its JSON value, parsed, or rejects with an
 * error text that is passed on unchanged.
 */
export interface BridgeTransport {
  /**
   * Runs a command. `byteArgs` holds byte arguments as Base64 text, beside the JSON arguments. The
   * value reaches the caller through `reader` (the plain one when none is given).
   */
  invoke(name: string, argsJson: string, byteArgs: Record<string, string>, reader?: ReplyReader): Promise<unknown>;
  /** Runs one of the platform operations the window may use. */
  platform(operation: string, argsJson: string): Promise<unknown>;
  /** Receives every event the shell sends, with its payload as JSON text. */
  onEvent(listener: (name: string, payloadJson: string) => void): void;
}
