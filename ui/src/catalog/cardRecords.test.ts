import { describe, expect, it } from 'vitest';
import { cardCatalog, cardRecord } from './cardRecords';
import type { LocalPack, LocalRole } from './types';

const role = (name: string, hotspot: [number, number] = [1, 2]): LocalRole => ({
  file: `Neon Cursors/${name}.cur`,
  preview: `data:image/png;base64,${name}-preview`,
  hover: `data:image/png;base64,${name}-hover`,
  hotspot,
});

function pack(id: string, roleNames: string[]): LocalPack {
  return {
    id,
    name: `Neon ${id}`,
    folder: id,
    author: 'Mara',
    authorUrl: 'https://example.org/mara',
    license: 'MIT',
    fingerprint: 'a'.repeat(64),
    preview: `data:image/png;base64,${id}-card`,
    roles: Object.fromEntries(roleNames.map((name) => [name, role(name)])),
    user: true,
  };
}

describe('cardRecord', () => {
  it.each([
    {
      roles: ['arrow', 'busy', 'linkSelect', 'move'],
      kept: {
        arrow: { file: 'Neon Cursors/arrow.cur', preview: '', hover: '', hotspot: [1, 2] },
        linkSelect: { file: 'Neon Cursors/linkSelect.cur', preview: 'data:image/png;base64,linkSelect-preview', hover: '', hotspot: [1, 2] },
      },
    },
    { roles: ['arrow', 'busy'], kept: { arrow: { file: 'Neon Cursors/arrow.cur', preview: '', hover: '', hotspot: [1, 2] } } },
    { roles: [], kept: {} },
  ])('keeps of a pack with $roles what its card shows', ({ roles, kept }) => {
    const whole = pack('blue', roles);
    const { roles: _roles, ...fields } = whole;
    expect(cardRecord(whole)).toEqual({ ...fields, roles: kept, partial: true });
    // The record it came from is left as it was.
    expect(Object.keys(whole.roles)).toEqual(roles);
  });
});

describe('cardCatalog', () => {
  it('cuts every pack to its card but the ones kept whole, in catalog order', () => {
    const packs = ['amber', 'blue', 'cyan'].map((id) => pack(id, ['arrow', 'busy', 'linkSelect']));
    const listed = cardCatalog({ packs }, ['cyan', 'amber', 'gone']);
    expect(listed.packs.map((listedPack) => listedPack.id)).toEqual(['amber', 'blue', 'cyan']);
    expect(listed.packs[0]).toBe(packs[0]);
    expect(listed.packs[1]).toEqual(cardRecord(packs[1]));
    expect(listed.packs[2]).toBe(packs[2]);
    expect(cardCatalog({ packs }, []).packs.every((listedPack) => listedPack.partial)).toBe(true);
  });
});
