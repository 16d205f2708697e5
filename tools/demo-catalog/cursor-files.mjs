// Writes Windows cursor files from PNG images: a static cursor (.cur) holds one image per size, an
// animated cursor (.ani) holds one such cursor per frame. PNG payloads need Windows Vista or later.

/**
 * One size of one cursor image.
 * @typedef {{ png: Buffer, size: number, hotspot: [number, number] }} CursorImage
 */

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** @param {CursorImage[]} images the sizes of one cursor, each a square RGBA PNG */
export function curFile(images) {
  if (images.length === 0 || images.length > 0xffff) throw new Error('a cursor holds 1 to 65535 images');
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(2, 2); // type: cursor
  header.writeUInt16LE(images.length, 4);
  const entries = Buffer.alloc(16 * images.length);
  let offset = header.length + entries.length;
  images.forEach(({ png, size, hotspot }, index) => {
    if (!png.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('cursor images must be PNG');
    if (!Number.isInteger(size) || size < 1 || size > 256) throw new Error(`cursor size ${size} is not 1 to 256`);
    const [x, y] = hotspot;
    if (!(x >= 0 && x < size && y >= 0 && y < size)) throw new Error(`hotspot ${x},${y} lies outside a ${size}px image`);
    const at = index * 16;
    entries.writeUInt8(size === 256 ? 0 : size, at); // width, 0 meaning 256
    entries.writeUInt8(size === 256 ? 0 : size, at + 1); // height
    entries.writeUInt8(0, at + 2); // colour count: not paletted
    entries.writeUInt8(0, at + 3); // reserved
    entries.writeUInt16LE(x, at + 4);
    entries.writeUInt16LE(y, at + 6);
    entries.writeUInt32LE(png.length, at + 8);
    entries.writeUInt32LE(offset, at + 12);
    offset += png.length;
  });
  return Buffer.concat([header, entries, ...images.map((image) => image.png)]);
}

/** A RIFF chunk: its four-letter id, its size, its data and a pad byte to an even length. */
function chunk(id, data) {
  const head = Buffer.alloc(8);
  head.write(id, 0, 'latin1');
  head.writeUInt32LE(data.length, 4);
  return Buffer.concat([head, data, Buffer.alloc(data.length % 2)]);
}

function list(type, chunks) {
  return chunk('LIST', Buffer.concat([Buffer.from(type, 'latin1'), ...chunks]));
}

/** A zero-terminated text for the INFO list. */
function infoText(text) {
  return Buffer.concat([Buffer.from(text, 'utf8'), Buffer.alloc(1)]);
}

/**
 * An animated cursor that shows its frames in order, each for `jiffies` sixtieths of a second.
 * @param {Buffer[]} frames each a complete .cur file, as `curFile` makes them
 * @param {{ jiffies: number, title?: string, artist?: string }} options
 */
export function aniFile(frames, { jiffies, title, artist }) {
  if (frames.length === 0) throw new Error('an animated cursor needs at least one frame');
  if (!Number.isInteger(jiffies) || jiffies < 1) throw new Error('the frame time is a whole number of jiffies');
  const header = Buffer.alloc(36);
  header.writeUInt32LE(36, 0); // header size
  header.writeUInt32LE(frames.length, 4); // frames stored
  header.writeUInt32LE(frames.length, 8); // steps shown: each frame once, in order
  // Width, height, bit count and planes (16 to 31) stay 0: the frames are cursor files of their own.
  header.writeUInt32LE(jiffies, 28);
  header.writeUInt32LE(1, 32); // flags: frames are icon or cursor files, no sequence chunk
  const info = [];
  if (title) info.push(chunk('INAM', infoText(title)));
  if (artist) info.push(chunk('IART', infoText(artist)));
  const body = [
    Buffer.from('ACON', 'latin1'),
    ...(info.length ? [list('INFO', info)] : []),
    chunk('anih', header),
    list('fram', frames.map((frame) => chunk('icon', frame))),
  ];
  return chunk('RIFF', Buffer.concat(body));
}
