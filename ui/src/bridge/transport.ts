/**
 * Where a large value waits: a path of the app's own origin, under which the value is read in
 * outline. The outline is the value's JSON text with every long string value (and every value that
 * begins with U+0000) replaced by a reference: REFERENCE followed by the string's index; object keys
 * stay. The outline is read once, at `${path}/outline`; the strings it refers to, by index, at
 * `${path}/strings/<list>` (see listOf), as a JSON array of them, as often as needed, before or
 * after the outline; and `${path}/release` lets the value go (else it expires). A reader that keeps
 * only some of the long strings (a catalog's cards keep one image or two of each pack's
 * thirty-five) reads only those.
 */
export interface ReplyLocation {
  path: string;
  /** How many strings the outline refers to. */
  strings: number;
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

/** How a reference begins (see ReplyLocation). */
export const REFERENCE = '\u0000';
/** The most strings one read may ask for. */
export const STRINGS_PER_READ = 1024;

/**
 * Reads the JSON at `path` and parses it. The engine's fetch() takes no custom scheme (the app's own
 * included), so this is an XMLHttpRequest; it works in workers too. The body is read as text, which
 * the shell labels Latin-1 when it is all ASCII: the engine then makes a string of one byte a
 * character, which JSON.parse reads fastest (reading the body as bytes and decoding it here costs
 * more).
 */
function readJson(path: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', path);
    request.responseType = 'text';
    request.onload = () => {
      if (request.status !== 200) return reject(new Error(`status ${request.status}`));
      try {
        resolve(JSON.parse(request.response as string));
      } catch (error) {
        reject(error);
      }
    };
    request.onerror = () => reject(new Error('network error'));
    request.send();
  });
}

/** Reads the outline of the large value at `location`, parsed. */
export function readReplyOutline({ path }: ReplyLocation): Promise<unknown> {
  return readJson(`${path}/outline`);
}

/** `indexes` as the shell reads them: each run of consecutive indexes as "<first>-<last>". */
export function listOf(indexes: readonly number[]): string {
  const items: string[] = [];
  for (let at = 0; at < indexes.length; ) {
    let end = at + 1;
    while (end < indexes.length && indexes[end] === indexes[end - 1] + 1) end++;
    items.push(end - at > 1 ? `${indexes[at]}-${indexes[end - 1]}` : String(indexes[at]));
    at = end;
  }
  return items.join(',');
}

/** Reads the strings of the outline of `location` with the given indexes, in that order. */
export async function readReplyStrings({ path }: ReplyLocation, indexes: readonly number[]): Promise<string[]> {
  const strings = await readJson(`${path}/strings/${listOf(indexes)}`);
  if (!Array.isArray(strings) || strings.length !== indexes.length || strings.some((text) => typeof text !== 'string')) {
    throw new Error('The strings read do not match the indexes asked for');
  }
  return strings as string[];
}

/** Lets the large value at `location` go before it expires. Never fails: what is not released expires. */
export async function releaseReply({ path }: ReplyLocation): Promise<void> {
  await new Promise<void>((resolve) => {
    const request = new XMLHttpRequest();
    request.open('GET', `${path}/release`);
    request.onloadend = () => resolve();
    request.send();
  }).catch(() => undefined);
}

/** A place in a value that holds a reference, and the index it refers to. */
interface Hole {
  holder: Record<string, unknown>;
  key: string;
  index: number;
}

/** Every reference inside `value` (its objects and arrays, walked whole), in the order met. */
function holesIn(value: unknown): Hole[] {
  const holes: Hole[] = [];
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
  return holes;
}

/**
 * Puts in place of every reference inside `value` the string it refers to, read through `read` in
 * batches of at most STRINGS_PER_READ, side by side.
 */
export async function fillReferences(value: unknown, read: (indexes: number[]) => Promise<string[]>): Promise<void> {
  const holes = holesIn(value);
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

/**
 * Reads the large value at `location` whole, and releases it. The outline and every batch of
 * strings are asked for at once, and each batch is parsed and put in place as it arrives: the page
 * never parses the whole value in one go.
 */
export async function readReply(location: ReplyLocation): Promise<unknown> {
  const batches: Array<{ first: number; strings: Promise<string[]> }> = [];
  for (let first = 0; first < location.strings; first += STRINGS_PER_READ) {
    const count = Math.min(STRINGS_PER_READ, location.strings - first);
    batches.push({ first, strings: readReplyStrings(location, Array.from({ length: count }, (_, at) => first + at)) });
  }
  try {
    // A batch that fails is awaited below; until then its failure is not yet unhandled.
    for (const batch of batches) batch.strings.catch(() => undefined);
    // The value may itself be a reference: a box holds it.
    const box = { value: await readReplyOutline(location) };
    const holes: Hole[] = [];
    for (const hole of holesIn(box)) holes[hole.index] = hole;
    if (holes.length !== location.strings || Object.keys(holes).length !== location.strings) throw new Error('The outline does not refer to its strings');
    await Promise.all(
      batches.map(async ({ first, strings }) => {
        (await strings).forEach((text, at) => {
          const hole = holes[first + at];
          hole.holder[hole.key] = text;
        });
      }),
    );
    return box.value;
  } finally {
    // The value is whole (or lost) already: its release need not hold it up.
    void releaseReply(location);
  }
}

export const PLAIN_READER: ReplyReader = { small: (value) => value, large: readReply };

/**
 * The shell's end of the bridge. Every call resolves with its JSON value, parsed, or rejects with an
 * error text that is passed on unchanged.
 */
export interface BridgeTransport {
  /** Runs a command. The value reaches the caller through `reader` (the plain one when none is given). */
  invoke(name: string, argsJson: string, reader?: ReplyReader): Promise<unknown>;
  /** Runs one of the platform operations the window may use. */
  platform(operation: string, argsJson: string): Promise<unknown>;
  /** Receives every event the shell sends, with its payload as JSON text. */
  onEvent(listener: (name: string, payloadJson: string) => void): void;
}
