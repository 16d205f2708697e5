import { describe, expect, it } from 'vitest';
import { packIdFromLinks } from './applyLink';

const link = (id: string) => `tamsicursors://apply/${id}`;

describe('packIdFromLinks', () => {
  it.each<[string, string[] | null | undefined, string | undefined]>([
    ['an apply link', [link('my-pack')], 'my-pack'],
    ['an id of 128 characters', [link('a'.repeat(128))], 'a'.repeat(128)],
    ['an id of 129 characters', [link('a'.repeat(129))], undefined],
    ['an upper-case letter', [link('My-pack')], undefined],
    ['a trailing "/"', [link('my-pack/')], undefined],
    ['a query', [link('my-pack?x=1')], undefined],
    ['a fragment', [link('my-pack#x')], undefined],
    ['an id starting with "-"', [link('-pack')], undefined],
    ['an empty id', [link('')], undefined],
    ['an id with "_"', [link('my_pack')], undefined],
    ['another action', ['tamsicursors://install/my-pack'], undefined],
    ['an upper-case scheme', ['TAMSICURSORS://apply/my-pack'], undefined],
    ['text before the link', [` ${link('my-pack')}`], undefined],
    ['a line break after the id', [`${link('my-pack')}\n`], undefined],
    ['other URLs before the first apply link', ['https://example.test/', link('Bad'), link('first'), link('second')], 'first'],
    ['no URLs', [], undefined],
    ['nothing', null, undefined],
    ['an absent list', undefined, undefined],
  ])('%s', (_, urls, expected) => {
    expect(packIdFromLinks(urls)).toBe(expected);
  });
});
