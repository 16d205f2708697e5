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

/**
 * A large value can also be read in outline, by a reader that keeps only some of its long strings
 * (a catalog's cards keep one image or two of each pack's thirty-five). The outline is the value's
 * JSON text with every long string replaced by a reference: "\u0000" followed by the string's
 * index. It is read once; then the strings it refers to, by index, as often as needed, until the
 * value is released.
 */
export const REFERENCE = '\u0000';
/** The most strings one read may ask for. */
export const STRINGS_PER_READ = 4096;

/** Reads the outline of the large value at `location` (see REFERENCE), parsed. */
export async function readReplyOutline({ path }: ReplyLocation): Promise<unknown> {
  return JSON.parse(await readPart(`${path}/outline`));
}

/** Reads the strings of the outline of `location` with the given indexes, in that order. */
export async function readReplyStrings({ path }: ReplyLocation, indexes: readonly number[]): Promise<string[]> {
  const strings: unknown = JSON.parse(await readPart(`${path}/strings/${indexes.join(',')}`));
  if (!Array.isArray(strings) || strings.length !== indexes.length || strings.some((text) => typeof text !== 'string')) {
    throw new Error('The strings read do not match the indexes asked for');
  }
  return strings as string[];
}

/** Lets the large value at `location` go before it expires. */
export async function releaseReply({ path }: ReplyLocation): Promise<void> {
  await readPart(`${path}/release`);
}

/**
 * Puts in place of every reference inside `value` (its objects and arrays, walked whole) the string
 * it refers to, read through `read` in batches of at most STRINGS_PER_READ, side by side.
 */
export async function fillReferences(value: unknown, read: (indexes: number[]) => Promise<string[]>): Promise<void> {
  const holes: Array<{ holder: Record<string, unknown>; key: string; index: number }> = [];
  const walk = (node: unknown) => {
    if (node === null || typeof node !== 'object') return;
    const holder = node as Record<string, unknown>;
    for (const key of Object.keys(holder)) {
      const child = holder[key];
      if (typeof child === 'string' && child.startsWith(REFERENCE)) holes.push({ holder, key, index: Number(child.slice(REFERENCE.length)) });
      else walk(child);
    }
  };
  walk(value);
  const batches: Array<Promise<void>> = [];
  for (let first = 0; first < holes.length; first += STRINGS_PER_READ) {
    const batch = holes.slice(first, first + STRINGS_PER_READ);
    batches.push(
      read(batch.map((hole) => hole.index)).then((strings) => {
        batch.forEach((hole, at) => (hole.holder[hole.key] = strings[at]));
      }),
    );
  }
  await Promise.all(batches);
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
