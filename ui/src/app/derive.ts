import { DOWNLOAD_FAILED, NOT_DOWNLOADABLE, WRONG_SIZE, type PackView } from '../catalog/catalogClient';
import { familyVariants, packFamily, variantLabel, type Variant } from '../catalog/families';

/** Packs by this author, exactly so written, are listed under "Featured". */
export const FEATURED_AUTHOR = 'Tamsi Cursors';

export type ApplyState = 'idle' | 'downloading' | 'applying' | 'applied';

/** While a pack or a theme is downloaded or applied, no other may start. */
export const isBusy = (state: ApplyState) => state === 'applying' || state === 'downloading';

/** The featured packs, in the order of `packs`. The search never narrows them. */
export function featuredPacks(packs: readonly PackView[]): PackView[] {
  return packs.filter((pack) => pack.author === FEATURED_AUTHOR);
}

/** The search text as it is matched: without surrounding white space, lower-cased for the user's locale. */
export function searchQuery(text: string): string {
  return text.trim().toLocaleLowerCase();
}

/** The packs whose name, author, family or variant label contains `query` in any letter case. */
export function browseList(packs: readonly PackView[], query: string): readonly PackView[] {
  if (!query) return packs;
  return packs.filter((pack) =>
    [pack.name, pack.author, packFamily(pack), variantLabel(pack)].some((text) => text.toLocaleLowerCase().includes(query)),
  );
}

export function findPack(packs: readonly PackView[], id: string | null): PackView | undefined {
  return id === null ? undefined : packs.find((pack) => pack.id === id);
}

/** The variants of the selected pack's family among all known packs, the search notwithstanding. */
export function selectedVariants(packs: readonly PackView[], selected: PackView | undefined): Variant<PackView>[] {
  if (!selected) return [];
  const family = packFamily(selected);
  return familyVariants(packs.filter((pack) => packFamily(pack) === family));
}

/** A share from 0 to 1 as a whole percentage, halves rounded upward. */
export function percent(share: number): number {
  // 12 significant digits first, so that a binary fraction such as 0.285 × 100 = 28.499999999999996
  // counts as the half it stands for.
  return Math.floor(Number((share * 100).toPrecision(12)) + 0.5);
}

export function applyLabel(state: ApplyState, progress: number): string {
  switch (state) {
    case 'downloading':
      return `Downloading ${percent(progress)}%`;
    case 'applying':
      return 'Applying';
    case 'applied':
      return 'Applied';
    default:
      return 'Apply';
  }
}

export function variantCount(count: number): string {
  return `${count} ${count === 1 ? 'pack' : 'variants'}`;
}

// The download's own failures are the front end's errors; the catalog client hands them on as
// bare texts, like the back end's.
const FRONT_END_FAILURES = new Set<unknown>([NOT_DOWNLOADABLE, DOWNLOAD_FAILED, WRONG_SIZE]);

/**
 * An error as the user reads it: the back end's error text unchanged; an error of the front end's
 * own as "Error: " and its message.
 */
export function errorText(error: unknown): string {
  if (FRONT_END_FAILURES.has(error)) return `Error: ${String(error)}`;
  return String(error);
}
