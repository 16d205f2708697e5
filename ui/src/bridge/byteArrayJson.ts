// The JSON text of bytes as the commands take them: an array of integers 0 to 255, one per byte
// ("[80,75,3,4]"). A package is millions of bytes, so the text is written as ASCII into one buffer
// from a table of each byte's digits and decoded once, with no array of numbers or strings between.

// Each byte's digits and a comma after them, and how many characters that is.
const DIGITS = new Uint8Array(256 * 4);
const LENGTHS = new Uint8Array(256);
for (let value = 0; value < 256; value++) {
  const text = `${value},`;
  LENGTHS[value] = text.length;
  for (let i = 0; i < text.length; i++) DIGITS[value * 4 + i] = text.charCodeAt(i);
}
const OPEN = '['.charCodeAt(0);
const CLOSE = ']'.charCodeAt(0);
const ascii = new TextDecoder('ascii');

export function byteArrayJson(bytes: Uint8Array): string {
  if (bytes.length === 0) return '[]';
  // At most three digits and a comma per byte, and the opening bracket.
  const out = new Uint8Array(bytes.length * 4 + 1);
  out[0] = OPEN;
  let at = 1;
  for (let i = 0; i < bytes.length; i++) {
    const value = bytes[i];
    const from = value * 4;
    const length = LENGTHS[value];
    out[at] = DIGITS[from];
    out[at + 1] = DIGITS[from + 1];
    out[at + 2] = DIGITS[from + 2];
    out[at + 3] = DIGITS[from + 3];
    at += length;
  }
  // The last comma becomes the closing bracket.
  out[at - 1] = CLOSE;
  return ascii.decode(out.subarray(0, at));
}
