import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeReplyServer, indexesOf } from '../bridge/testing';
import { REFERENCE } from '../bridge/transport';
import { cardCatalog, cardRecord, readListedCatalog } from './cardRecords';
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

describe('readListedCatalog', () => {
  afterEach(() => vi.unstubAllGlobals());

  // Serves `catalog` at /reply/t in outline as the shell does, every image a long string.
  function serveInOutline(catalog: unknown, strings = (indexes: number[], table: string[]) => JSON.stringify(indexes.map((index) => table[index]))) {
    const table: string[] = [];
    const outline = JSON.stringify(catalog, (_key, value: unknown) =>
      typeof value === 'string' && value.startsWith('data:') ? `${REFERENCE}${table.push(value) - 1}` : value,
    );
    const server = fakeReplyServer((path) => {
      if (path === '/reply/t/outline') return outline;
      const list = /^\/reply\/t\/strings\/([\d,-]+)$/.exec(path)?.[1];
      return list === undefined ? undefined : strings(indexesOf(list), table);
    });
    vi.stubGlobal('XMLHttpRequest', server.Request);
    return { table, requested: server.requested };
  }

  it('cuts every pack to its card, reading only the images the records keep', async () => {
    const catalog = { packs: [pack('a', ['arrow', 'busy', 'linkSelect']), pack('b', ['arrow', 'move']), pack('c', ['busy'])] };
    const { table, requested } = serveInOutline(catalog);
    await expect(readListedCatalog({ path: '/reply/t', strings: table.length }, ['b'])).resolves.toEqual(cardCatalog(catalog, ['b']));
    const read = requested.filter((path) => path.includes('/strings/')).flatMap((path) => indexesOf(path.split('/').pop()!).map((index) => table[index]));
    expect(read.sort()).toEqual(
      ['a-card', 'linkSelect-preview', 'b-card', 'arrow-preview', 'arrow-hover', 'move-preview', 'move-hover', 'c-card'].map((name) => `data:image/png;base64,${name}`).sort(),
    );
    expect(requested[0]).toBe('/reply/t/outline');
  });

  it.each([
    ['an outline without packs', { other: [] }, undefined],
    ['strings that do not match the indexes', { packs: [pack('a', ['arrow'])] }, () => '["data:image/png;base64,x","y"]'],
    ['strings that cannot be read', { packs: [pack('a', ['arrow'])] }, () => undefined],
  ])('fails on %s', async (_case, catalog, strings) => {
    serveInOutline(catalog, strings as never);
    await expect(readListedCatalog({ path: '/reply/t', strings: 1 }, [])).rejects.toBeInstanceOf(Error);
  });
});
