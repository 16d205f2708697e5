import { describe, expect, it } from 'vitest';
import { mergePacks, parseRemoteCatalog, type PackView } from '../catalog/catalogClient';
import { applyLabel, browseList, errorText, featuredPacks, searchQuery, selectedVariants, variantCount } from './derive';
import { catalogEntry, installedPack } from './testing';

// Installed: Neon Dark Blue and Neon Red (family Neon, derived from the names), Retro Kit by Tamsi
// Cursors. Catalog: Glow Pink (family Glow, variant Pink) by Tamsi Cursors, and Glow Mint by
// "tamsi cursors", which is not the same author.
const packs: PackView[] = mergePacks(
  [
    installedPack('neon-dark-blue', 'Neon Dark Blue', { author: 'Mara' }),
    installedPack('neon-red', 'Neon Red', { author: 'Mara' }),
    installedPack('retro', 'Retro Kit', { author: 'Tamsi Cursors' }),
  ],
  parseRemoteCatalog({
    packs: [
      catalogEntry('glow-pink', { name: 'Glow', author: 'Tamsi Cursors', family: 'Glow', variant: 'Pink' }),
      catalogEntry('glow-mint', { name: 'Glow', author: 'tamsi cursors', family: 'Glow', variant: 'Mint' }),
      catalogEntry('spaced', { name: 'Spaced', author: 'Tamsi  Cursors' }),
    ],
  }),
);
const ids = (list: readonly PackView[]) => list.map((pack) => pack.id);

describe('derived values', () => {
  it('features exactly the packs by "Tamsi Cursors", installed and catalog, in pack order', () => {
    expect(ids(featuredPacks(packs))).toEqual(['retro', 'glow-pink']);
  });

  it.each([
    { text: '', expected: ['neon-dark-blue', 'neon-red', 'retro', 'glow-pink', 'glow-mint', 'spaced'] },
    // Name, in any letter case, with surrounding spaces ignored.
    { text: '  RETRO ', expected: ['retro'] },
    // Spaces inside the query count.
    { text: 'neon red', expected: ['neon-red'] },
    // The family derived from the name, and the variant label "Dark Blue".
    { text: 'neon', expected: ['neon-dark-blue', 'neon-red'] },
    { text: 'dark b', expected: ['neon-dark-blue'] },
    // A catalog pack's own variant; its author.
    { text: 'MINT', expected: ['glow-mint'] },
    { text: 'tamsi cursors', expected: ['retro', 'glow-pink', 'glow-mint'] },
    { text: 'nothing like it', expected: [] },
  ])('the search "$text" lists $expected', ({ text, expected }) => {
    expect(ids(browseList(packs, searchQuery(text)))).toEqual(expected);
  });

  it('lower-cases the query with the locale rules, beyond ASCII', () => {
    expect(searchQuery('  ÉCLAIR Ωmega ')).toBe('éclair ωmega');
    const eclair = mergePacks([installedPack('eclair', 'Éclair Noir')], []);
    expect(ids(browseList(eclair, searchQuery('ÉCLAIR')))).toEqual(['eclair']);
  });

  it('gives a selected pack the variants of its family from all packs, ordered by label', () => {
    const neonRed = packs.find((pack) => pack.id === 'neon-red');
    expect(selectedVariants(packs, neonRed).map(({ pack, label }) => [pack.id, label])).toEqual([
      ['neon-dark-blue', 'Dark Blue'],
      ['neon-red', 'Red'],
    ]);
    expect(selectedVariants(packs, undefined)).toEqual([]);
  });

  it.each([
    { state: 'idle', progress: 0, label: 'Apply' },
    { state: 'downloading', progress: 0, label: 'Downloading 0%' },
    // Halves round upward.
    { state: 'downloading', progress: 0.495, label: 'Downloading 50%' },
    { state: 'downloading', progress: 0.494, label: 'Downloading 49%' },
    // 0.285 × 100 is 28.499999999999996 in binary floating point.
    { state: 'downloading', progress: 0.285, label: 'Downloading 29%' },
    { state: 'downloading', progress: 1, label: 'Downloading 100%' },
    { state: 'applying', progress: 1, label: 'Applying' },
    { state: 'applied', progress: 0, label: 'Applied' },
  ] as const)('the Apply button reads "$label" when $state at $progress', ({ state, progress, label }) => {
    expect(applyLabel(state, progress)).toBe(label);
  });

  it.each([
    [1, '1 pack'],
    [2, '2 variants'],
    [3, '3 variants'],
  ])('a family of %i reads "%s"', (count, text) => {
    expect(variantCount(count)).toBe(text);
  });

  it.each([
    ['a back-end error, unchanged', 'Could not move window: Access is denied. (os error 5)', 'Could not move window: Access is denied. (os error 5)'],
    ['an error of the view itself', new Error('That cursor pack is unavailable.'), 'Error: That cursor pack is unavailable.'],
    ["the download's own failure", 'Downloaded cursor package has the wrong size.', 'Error: Downloaded cursor package has the wrong size.'],
  ])('shows %s', (_, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
