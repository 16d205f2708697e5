import { describe, expect, it } from 'vitest';
import { CatalogStream } from './catalogStream';
import type { LocalPack } from './types';

function read(pieces: string[]): LocalPack[] {
  const packs: LocalPack[] = [];
  const stream = new CatalogStream((pack) => packs.push(pack));
  for (const piece of pieces) stream.push(piece);
  stream.end();
  return packs;
}

// Every way of cutting `text` in two, and into single characters.
function cuts(text: string): string[][] {
  const ways = [[text], [...text]];
  for (let at = 1; at < text.length; at++) ways.push([text.slice(0, at), text.slice(at)]);
  return ways;
}

const tricky = {
  id: 'q',
  name: 'Quote " and \\ backslash \\\\" {[ brackets ]} in strings, Néon ✓',
  roles: { arrow: { file: 'a\\"b.cur', preview: 'data:image/png;base64,AAAA', hover: '', hotspot: [0, 31] } },
  user: true,
  license: null,
};

describe('CatalogStream', () => {
  it.each([
    ['compact', JSON.stringify({ packs: [tricky, { id: 'b', roles: {} }, { id: 'c', nested: [[{}], { a: [] }] }] })],
    ['pretty-printed', JSON.stringify({ packs: [tricky, { id: 'b', roles: {} }] }, null, 2)],
    ['empty', '{"packs":[]}'],
    ['empty, with space', ' { "packs" : [ ] } \n'],
    ['other members first', JSON.stringify({ version: 2, packs: [tricky] })],
  ])('gives the packs of a %s catalog however its text is cut', (_shape, text) => {
    const packs = (JSON.parse(text) as { packs: LocalPack[] }).packs;
    for (const pieces of cuts(text)) expect(read(pieces)).toEqual(packs);
  });

  it.each([
    ['cut short', '{"packs":[{"id":"a"},{"id":"b"'],
    ['without its closing brace', '{"packs":[{"id":"a"}]'],
    ['running on', '{"packs":[{"id":"a"}]}{}'],
    ['with a pack that is no object', '{"packs":[{"id":"a"},7]}'],
    ['with a broken pack', '{"packs":[{"id":}]}'],
    ['with a missing comma', '{"packs":[{"id":"a"}{"id":"b"}]}'],
    ['with no list of packs', '{"items":[]}'],
    ['with a space JSON does not know between packs', '{"packs":[{"id":"a"},\u00a0{"id":"b"}]}'],
    ['empty', ''],
  ])('fails on a catalog text %s', (_fault, text) => {
    for (const pieces of [[text], [...text]]) expect(() => read(pieces)).toThrow(SyntaxError);
  });
});
