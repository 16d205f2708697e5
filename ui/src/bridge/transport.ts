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

/**
 * Reads the large value at `path` as a response body, parsed by the engine as it is received. The
 * engine's fetch() takes no custom scheme (the app's own included), so this is an XMLHttpRequest
 * whose response type is JSON; it works in workers too.
 */
export function readReply(path: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', path);
    request.responseType = 'json';
    request.onload = () => {
      // The body is parsed when `response` is first read. A body that is not JSON gives null,
      // which no large value is.
      const value: unknown = request.status === 200 ? request.response : null;
      if (value === null) reject(new Error(`status ${request.status}`));
      else resolve(value);
    };
    request.onerror = () => reject(new Error('network error'));
    request.send();
  });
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
