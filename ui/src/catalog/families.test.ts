import { describe, expect, it } from 'vitest';
import { familyVariants, groupFamilies, packFamily, splitNameTheme, variantLabel, type FamilyPack } from './families';

/** An installed pack: a name and the path of its arrow cursor, no family or variant of its own. */
const installed = (name: string, arrowFile?: string, id = name.toLowerCase().replace(/\W+/g, '-')): FamilyPack => ({
  id,
  name,
  roles: arrowFile === undefined ? {} : { arrow: { file: arrowFile } },
});

/** A catalog pack, whose arrow role has an empty file. */
const catalogPack = (id: string, name: string, family: string, variant: string): FamilyPack => ({
  id,
  name,
  family,
  variant,
  roles: { arrow: { file: '' } },
});

const labels = (packs: FamilyPack[]) => familyVariants(packs).map(({ pack, label }) => `${pack.id}: ${label}`);

describe('families and labels of installed packs', () => {
  it.each([
    ['Neon', 'Neon/arrow.cur', 'Neon', 'Default'],
    ['Neon Dark Blue', 'Neon/arrow.cur', 'Neon', 'Dark Blue'],
    ['Neon Outline (Red)', 'Neon Cursors/_alt/Outline/arrow.cur', 'Neon', 'Outline · Red'],
    ['Neon (Red)', 'Neon cursor/_ALT/red/arrow.cur', 'Neon', 'Red'],
    ['Neon Glow', 'Neon/arrow.cur', 'Neon Glow', 'Default'],
    ['Plain Light', 'arrow.cur', 'Plain', 'Light'],
    ['Retro Kit', 'Retro Kit/arrow.cur', 'Retro Kit', 'Default'],
    // Beyond the worked examples: the two schemes of one real pack folder, backslashes, no arrow.
    ['PXGA Cursors (Standard Link Select)', 'normal.cur', 'PXGA Cursors', 'Standard Link Select'],
    ['PXGA Cursors (GTA V Link Select)', 'normal.cur', 'PXGA Cursors', 'GTA V Link Select'],
    ['Neon Red', 'Neon CURSORS\\_alt\\Thin\\arrow.cur', 'Neon', 'Thin · Red'],
    ['Neon Red', 'Neon/_alt', 'Neon', 'Red'],
    ['Neon Bold Red', undefined, 'Neon Bold', 'Red'],
    ['Neon Bold Red', 'Neon cursors/arrow.cur', 'Neon', 'Bold · Red'],
    ['Neon Bold', 'Other Cursors/arrow.cur', 'Other', 'Default'],
  ])('%s with its arrow at %s: family %s, label %s', (name, arrowFile, family, label) => {
    const pack = installed(name, arrowFile);
    expect(packFamily(pack)).toBe(family);
    expect(variantLabel(pack)).toBe(label);
  });

  it.each([
    ['both given', catalogPack('a', 'Neon Glow (Red)', 'Glowing', 'Crimson'), 'Glowing', 'Crimson'],
    ['an empty family, derived from the name', catalogPack('a', 'Neon Glow (Red)', '', 'Crimson'), 'Neon Glow', 'Crimson'],
    ['an empty variant, derived from the name', catalogPack('a', 'Neon Glow (Red)', 'Neon', ''), 'Neon', 'Glow · Red'],
  ])('a catalog pack with %s', (_, pack, family, label) => {
    expect(packFamily(pack)).toBe(family);
    expect(variantLabel(pack)).toBe(label);
  });
});

describe('splitNameTheme', () => {
  it.each([
    ['Neon (Red)', 'Neon', 'Red'],
    ['  Neon   ( Deep Red )  ', 'Neon', 'Deep Red'],
    ['A (x) (y)', 'A (x)', 'y'],
    ['Neon(Red)', 'Neon', 'Red'],
    // Nested parentheses are no theme group; the colour rule is tried next.
    ['Neon (Glow (Red))', 'Neon (Glow (Red))', ''],
    ['Neon (Glow) Red)', 'Neon (Glow) Red)', ''],
    ['Neon (x (y)) Dark Blue', 'Neon (x (y))', 'Dark Blue'],
    ['Neon ()', 'Neon ()', ''],
    ['Neon Dark Blue', 'Neon', 'Dark Blue'],
    ['Neon dark  BLUE', 'Neon', 'dark  BLUE'],
    ['Neon Blue Dark', 'Neon Blue', 'Dark'],
    ['Neon Light', 'Neon', 'Light'],
    ['Neon Red Blue', 'Neon Red', 'Blue'],
    ['Neon Cerise', 'Neon', 'Cerise'],
    ['Neon Dark Glow', 'Neon Dark Glow', ''],
    // The colour must stand alone and end the name.
    ['NeonRed', 'NeonRed', ''],
    ['Neon Reddish', 'Neon Reddish', ''],
    ['Red', 'Red', ''],
    ['Neon Red ', 'Neon Red', ''],
    ['  Plain  ', 'Plain', ''],
  ])('%j gives base %j and theme %j', (name, base, theme) => {
    expect(splitNameTheme(name)).toEqual({ base, theme });
  });
});

describe('familyVariants', () => {
  it('orders labels by the collation, so a family of Default, Blue and Red shows Blue first', () => {
    const packs = [installed('Neon', 'Neon/arrow.cur'), installed('Neon Red', 'Neon/arrow.cur'), installed('Neon Blue', 'Neon/arrow.cur')];
    expect(labels(packs)).toEqual(['neon-blue: Blue', 'neon: Default', 'neon-red: Red']);
  });

  it('numbers repeated labels in the order of their pack ids and leaves single labels alone', () => {
    const packs = [
      installed('Neon (Red)', 'Neon/arrow.cur', 'neon-red-b'),
      installed('Neon Blue', 'Neon/arrow.cur', 'neon-blue'),
      installed('Neon (Red)', 'Neon/arrow.cur', 'neon-red-a'),
      installed('Neon Red', 'Neon/arrow.cur', 'neon-red-c'),
    ];
    expect(labels(packs)).toEqual(['neon-blue: Blue', 'neon-red-a: Red #1', 'neon-red-b: Red #2', 'neon-red-c: Red #3']);
  });

  it('compares with the locale collation, not by code units', () => {
    const packs = ['Zinc', 'émail', 'apple', 'Eagle'].map((variant, index) => catalogPack(`p${index}`, 'X', 'X', variant));
    expect(familyVariants(packs).map(({ label }) => label)).toEqual(['apple', 'Eagle', 'émail', 'Zinc']);
  });
});

describe('groupFamilies', () => {
  it('groups by family, orders families by name and each family by label', () => {
    const packs = [
      installed('Retro Kit', 'Retro Kit/arrow.cur'),
      installed('Neon Red', 'Neon/arrow.cur'),
      catalogPack('aurora-green', 'Aurora Green', 'aurora', 'Green'),
      installed('Neon', 'Neon/arrow.cur'),
      installed('Neon Blue', 'Neon Cursors/arrow.cur'),
    ];
    expect(groupFamilies(packs).map(({ name, variants }) => [name, variants.map(({ pack, label }) => `${pack.id}: ${label}`)])).toEqual([
      ['aurora', ['aurora-green: Green']],
      ['Neon', ['neon-blue: Blue', 'neon: Default', 'neon-red: Red']],
      ['Retro Kit', ['retro-kit: Default']],
    ]);
  });

  it('keeps the first-seen order of family names that the collation holds equal', () => {
    // Distinct keys that compare equal: the same text in two Unicode normal forms.
    const composed = 'Caf\u00e9';
    const decomposed = 'Cafe\u0301';
    const families = groupFamilies([catalogPack('b', 'B', decomposed, ''), catalogPack('a', 'A', composed, '')]).map(({ name }) => name);
    expect(families).toEqual([decomposed, composed]);
    const reversed = groupFamilies([catalogPack('a', 'A', composed, ''), catalogPack('b', 'B', decomposed, '')]).map(({ name }) => name);
    expect(reversed).toEqual([composed, decomposed]);
  });

  it('gives an empty list for no packs', () => {
    expect(groupFamilies([])).toEqual([]);
  });
});
