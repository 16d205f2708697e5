import { fillReferences, readReplyOutline, readReplyStrings, releaseReply, type ReplyLocation } from '../bridge/transport';
import type { LocalCatalog, LocalPack, LocalRole } from './types';

/**
 * An installed pack as the views keep it. A card needs the pack's fields, its preview, the link
 * cursor's preview (shown on a resting hover) and the arrow's file (its family and variant label);
 * `partial` marks a record cut down to that, whose other images the details page reads anew.
 */
export type ListedPack = LocalPack & { partial?: true };

export interface ListedCatalog {
  packs: ListedPack[];
  /** An import's reply also says what it did: the names of the packs it added or replaced... */
  imported?: string[];
  /** ...and why each scheme it skipped could not be read. */
  skipped?: string[];
}

// The lists of texts an import's reply carries beside its packs, kept where they are lists.
function importOutcome(reply: { imported?: unknown; skipped?: unknown }): Pick<ListedCatalog, 'imported' | 'skipped'> {
  const texts = (value: unknown) => (Array.isArray(value) ? value.map(String) : undefined);
  const outcome: Pick<ListedCatalog, 'imported' | 'skipped'> = {};
  const imported = texts(reply.imported);
  const skipped = texts(reply.skipped);
  if (imported) outcome.imported = imported;
  if (skipped) outcome.skipped = skipped;
  return outcome;
}

const withoutImages = (role: LocalRole): LocalRole => ({ file: role.file, preview: '', hover: '', hotspot: role.hotspot });

/** The part of `pack` that its card shows. */
export function cardRecord(pack: LocalPack): ListedPack {
  const roles: Record<string, LocalRole> = {};
  const { arrow, linkSelect } = pack.roles;
  if (arrow) roles.arrow = withoutImages(arrow);
  if (linkSelect) roles.linkSelect = { ...withoutImages(linkSelect), preview: linkSelect.preview };
  return { ...pack, roles, partial: true };
}

/** `pack` cut down to its card, unless it is one of the packs of `keep`, which stay whole. */
export function listedPack(pack: LocalPack, keep: readonly string[]): ListedPack {
  return keep.includes(pack.id) ? pack : cardRecord(pack);
}

/** The catalog with every pack cut down to its card, but the packs of `keep`, which stay whole. */
export function cardCatalog(catalog: LocalCatalog, keep: readonly string[]): ListedCatalog {
  return { packs: catalog.packs.map((pack) => listedPack(pack, keep)), ...importOutcome(catalog as { imported?: unknown; skipped?: unknown }) };
}

/**
 * The large catalog reply at `location`, cut as cardCatalog cuts it, read in outline: of its images
 * only those that the records keep are read at all. The reply is released before this answers, so
 * a worker may end with the answer.
 */
export async function readListedCatalog(location: ReplyLocation, keep: readonly string[]): Promise<ListedCatalog> {
  try {
    const outline = (await readReplyOutline(location)) as { packs?: unknown; imported?: unknown; skipped?: unknown } | null;
    if (!outline || !Array.isArray(outline.packs)) throw new SyntaxError('The catalog has no list of packs');
    const packs = (outline.packs as LocalPack[]).map((pack) => listedPack(pack, keep));
    const said = { imported: outline.imported, skipped: outline.skipped };
    await fillReferences([packs, said], (indexes) => readReplyStrings(location, indexes));
    return { packs, ...importOutcome(said) };
  } finally {
    await releaseReply(location);
  }
}
