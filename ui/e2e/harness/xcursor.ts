import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** One image of an Xcursor file: a square of `size` pixels in one colour, its hotspot at the top left. */
export interface XcursorImage {
  size: number;
  /** Opaque RGB. */
  rgb: [number, number, number];
}

const IMAGE_TYPE = 0xfffd0002;
const FILE_HEADER_BYTES = 16;
const TOC_ENTRY_BYTES = 12;
const IMAGE_HEADER_BYTES = 36;

/**
 * An Xcursor file holding `images`, one nominal size each, as libXcursor reads it: the file header
 * ("Xcur", its length, version 1.0, the entry count), a table of contents (type, nominal size,
 * position per entry), then each image chunk (header length, type, nominal size, version 1, width,
 * height, hotspot, delay) followed by its pixels, premultiplied ARGB words. All little-endian.
 */
export function xcursorFile(images: readonly XcursorImage[]): Buffer {
  const chunkBytes = (image: XcursorImage) => IMAGE_HEADER_BYTES + image.size * image.size * 4;
  const total = FILE_HEADER_BYTES + images.length * TOC_ENTRY_BYTES + images.reduce((sum, image) => sum + chunkBytes(image), 0);
  const file = Buffer.alloc(total);
  file.write('Xcur', 0, 'latin1');
  file.writeUInt32LE(FILE_HEADER_BYTES, 4);
  file.writeUInt32LE(0x10000, 8);
  file.writeUInt32LE(images.length, 12);
  let position = FILE_HEADER_BYTES + images.length * TOC_ENTRY_BYTES;
  images.forEach((image, index) => {
    const toc = FILE_HEADER_BYTES + index * TOC_ENTRY_BYTES;
    file.writeUInt32LE(IMAGE_TYPE, toc);
    file.writeUInt32LE(image.size, toc + 4);
    file.writeUInt32LE(position, toc + 8);
    const header = [IMAGE_HEADER_BYTES, IMAGE_TYPE, image.size, 1, image.size, image.size, 0, 0, 0];
    header.forEach((value, at) => file.writeUInt32LE(value, position + at * 4));
    const [r, g, b] = image.rgb;
    const pixel = ((0xff << 24) | (r << 16) | (g << 8) | b) >>> 0;
    for (let at = position + IMAGE_HEADER_BYTES; at < position + chunkBytes(image); at += 4) file.writeUInt32LE(pixel, at);
    position += chunkBytes(image);
  });
  return file;
}

/**
 * Writes an Xcursor theme into `iconsFolder`/`id`: an index.theme naming it `name`, and a
 * `left_ptr` with one image per size, in `rgb`, which every other role of the theme falls back to;
 * `default` links to it as themes commonly do.
 */
export function writeCursorTheme(iconsFolder: string, id: string, name: string, sizes: readonly number[], rgb: [number, number, number]): string {
  const folder = join(iconsFolder, id);
  mkdirSync(join(folder, 'cursors'), { recursive: true });
  writeFileSync(join(folder, 'index.theme'), `[Icon Theme]\nName=${name}\nComment=A cursor theme of the end-to-end tests\n`);
  writeFileSync(join(folder, 'cursors', 'left_ptr'), xcursorFile(sizes.map((size) => ({ size, rgb }))));
  symlinkSync('left_ptr', join(folder, 'cursors', 'default'));
  return folder;
}
