/**
 * What family and variant label need of a pack. Catalog packs name both; installed packs carry
 * neither, so both are read from the name and from the folders of the arrow cursor's file.
 */
export interface FamilyPack {
  id: string;
  name: string;
  family?: string;
  variant?: string;
  roles?: Record<string, { file: string } | undefined>;
}

export interface NameTheme {
  base: string;
  theme: string;
}

export interface Variant<T extends FamilyPack> {
  pack: T;
  label: string;
}

export interface Family<T extends FamilyPack> {
  name: string;
  variants: Variant<T>[];
}

// A final "(…)" group without a ")" of its own, then nothing but white space. The lazy base makes
// the earliest such group win, which is the last group of the name.
const PARENTHESISED_THEME = /^([\s\S]*?)\s*\(([^)]+)\)\s*$/;

const COLOURS = 'blue|green|orange|purple|red|cyan|magenta|cerise|white|black';
const SHADES = 'dark|light';
// White space, then a shade and a colour, a colour, or a shade, ending the name. The lazy base takes
// the earliest start, so "Dark Blue" wins over "Blue".
const COLOUR_THEME = new RegExp(`^([\\s\\S]*?)\\s+((?:${SHADES})\\s+(?:${COLOURS})|${COLOURS}|${SHADES})$`, 'i');

const CURSOR_FOLDER_ENDING = /\s+cursors?$/i;

const collator = new Intl.Collator();

/** A pack name split into its design and its theme: the last "(…)" group or trailing colour words. */
export function splitNameTheme(name: string): NameTheme {
  const parenthesised = PARENTHESISED_THEME.exec(name);
  if (parenthesised) return { base: parenthesised[1].trim(), theme: parenthesised[2].trim() };
  const coloured = COLOUR_THEME.exec(name);
  if (coloured) return { base: coloured[1].trim(), theme: coloured[2] };
  return { base: name.trim(), theme: '' };
}

function arrowSegments(pack: FamilyPack): string[] {
  const file = pack.roles?.arrow?.file;
  return file === undefined ? [] : file.replace(/\\/g, '/').split('/');
}

/** The family a pack belongs to: its own, its top folder's name before "Cursors", or its name's base. */
export function packFamily(pack: FamilyPack): string {
  if (pack.family) return pack.family;
  const top = arrowSegments(pack)[0] ?? '';
  if (CURSOR_FOLDER_ENDING.test(top)) return top.replace(CURSOR_FOLDER_ENDING, '').trim();
  return splitNameTheme(pack.name).base;
}

/** What tells a pack apart within its family; "Default" when nothing does. */
export function variantLabel(pack: FamilyPack): string {
  if (pack.variant) return pack.variant;
  const family = packFamily(pack);
  const { base, theme } = splitNameTheme(pack.name);

  // An alternate set lies in a folder "_alt", under a folder that names it.
  const segments = arrowSegments(pack);
  const altIndex = segments.findIndex((segment) => segment.toLowerCase() === '_alt');
  const alternate = altIndex >= 0 ? (segments[altIndex + 1] ?? '') : '';
  const nameRest = base.toLowerCase().startsWith(family.toLowerCase()) ? base.slice(family.length).trim() : '';
  const detail = alternate || nameRest;

  const parts: string[] = [];
  if (detail && detail.toLowerCase() !== theme.toLowerCase()) parts.push(detail);
  if (theme) parts.push(theme);
  return parts.join(' · ') || 'Default';
}

/**
 * The packs of one family with their labels, in the user's collation order of the labels (then of
 * the ids). A label that several packs share gets " #1", " #2"… in that order.
 */
export function familyVariants<T extends FamilyPack>(packs: readonly T[]): Variant<T>[] {
  const variants = packs
    .map((pack) => ({ pack, label: variantLabel(pack) }))
    .sort((a, b) => collator.compare(a.label, b.label) || collator.compare(a.pack.id, b.pack.id));
  const counts = new Map<string, number>();
  for (const { label } of variants) counts.set(label, (counts.get(label) ?? 0) + 1);
  const seen = new Map<string, number>();
  return variants.map(({ pack, label }) => {
    if (counts.get(label) === 1) return { pack, label };
    const position = (seen.get(label) ?? 0) + 1;
    seen.set(label, position);
    return { pack, label: `${label} #${position}` };
  });
}

/** The packs grouped by family, families in the user's collation order of their names. */
export function groupFamilies<T extends FamilyPack>(packs: readonly T[]): Family<T>[] {
  const groups = new Map<string, T[]>();
  for (const pack of packs) {
    const family = packFamily(pack);
    const members = groups.get(family);
    if (members) members.push(pack);
    else groups.set(family, [pack]);
  }
  // Array sorting is stable, so names the collation holds equal keep their first-seen order.
  return [...groups]
    .map(([name, members]) => ({ name, variants: familyVariants(members) }))
    .sort((a, b) => collator.compare(a.name, b.name));
}
