/**
 * Where a large value waits: `parts` paths of the app's own origin, `path` + "/0", "/1", …, each
 * read once. Each part is whole UTF-8 text (the shell never cuts inside a character), and the
 * parts, in order, are the value's JSON text.
 */
export interface ReplyLocation {
  path: string;
  parts: number;
}

/**
 * How a call's value reaches its caller. A small value comes through the web channel and is handed
 * to `small`; a large one waits at a location of the app's own origin, and `large` reads it. The
 * plain reader gives the whole value; a caller that keeps only part of a large value reads it with a
 * reader of its own, which may keep that part only (see catalog/libraryListing.ts).
 */
export interface ReplyReader {
  small(value: unknown): unknown;
  large(location: ReplyLocation): Promise<unknown>;
}

/** The rejection of a call whose large value could not be read. */
export const REPLY_UNREADABLE = 'The reply of the desktop shell could not be read';

function readPart(path: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', path);
    request.responseType = 'text';
    request.onload = () => (request.status === 200 ? resolve(request.response as string) : reject(new Error(`status ${request.status}`)));
    request.onerror = () => reject(new Error('network error'));
    request.send();
  });
}

/**
 * Reads the JSON text of the large value at `location` and hands it to `take` part by part, in
 * order. Each part is whole text of its own (see ReplyLocation); the next part is already being read
 * while `take` has the current one, and no more than these two are held at once. The engine's
 * fetch() takes no custom scheme (the app's own included), so each is an XMLHttpRequest; it works
 * in workers too.
 */
export async function readReplyPieces({ path, parts }: ReplyLocation, take: (piece: string) => void): Promise<void> {
  let next = parts > 0 ? readPart(`${path}/0`) : null;
  for (let index = 0; next; index++) {
    const piece = await next;
    next = index + 1 < parts ? readPart(`${path}/${index + 1}`) : null;
    try {
      take(piece);
    } catch (error) {
      // The read under way is no longer awaited.
      next?.catch(() => undefined);
      throw error;
    }
  }
}

/**
 * Reads the whole JSON text of the large value at `location`. All of it is needed at once, so the
 * parts are read side by side: the shell then serves the next part while the page takes one in.
 */
export async function readReplyText({ path, parts }: ReplyLocation): Promise<string> {
  const reads: Array<Promise<string>> = [];
  for (let index = 0; index < parts; index++) reads.push(readPart(`${path}/${index}`));
  return (await Promise.all(reads)).join('');
}

/** Reads and parses the large value at `location`. */
export async function readReply(location: ReplyLocation): Promise<unknown> {
  return JSON.parse(await readReplyText(location));
}

export const PLAIN_READER: ReplyReader = { small: (value) => value, large: readReply };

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
