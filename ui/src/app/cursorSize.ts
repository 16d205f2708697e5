/** The reply of `get_cursor_size`: the size in force (`null` when none is set) and the sizes the active cursors have. */
export interface CursorSize {
  size: number | null;
  sizes: number[];
}

const isSize = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value > 0;

/** The reply as the view uses it; a reply of another shape counts as no sizes to offer. */
export function readCursorSize(value: unknown): CursorSize | null {
  if (typeof value !== 'object' || value === null) return null;
  const { size, sizes } = value as Record<string, unknown>;
  if (!Array.isArray(sizes) || !sizes.every(isSize)) return null;
  return { size: isSize(size) ? size : null, sizes };
}

/** What the Settings status line says once a size is set. */
export const cursorSizeSetText = (size: number) => `Cursor size set to ${size}`;

/** The sizes each role's cursor file holds, by role key, ascending (`cursor_pack_sizes`, a theme's previews). */
export type RoleSizes = Readonly<Record<string, readonly number[]>>;

/** The reply as the view uses it: roles of another shape are left out, and a reply of another shape holds none. */
export function readRoleSizes(value: unknown): RoleSizes {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  return Object.fromEntries(
    Object.entries(value as Record<string, unknown>).filter(
      (entry): entry is [string, number[]] => Array.isArray(entry[1]) && entry[1].length > 0 && entry[1].every(isSize),
    ),
  );
}

/**
 * The size the desktop draws a cursor file holding `sizes` at when `wanted` is asked for: the nearest
 * one it holds, and of two as near the one the file lists first (libXcursor keeps the first nearest;
 * the lists are ascending). Null for a file whose sizes are not known.
 */
export function pickedSize(sizes: readonly number[], wanted: number): number | null {
  let best: number | null = null;
  for (const size of sizes) {
    if (best === null || Math.abs(size - wanted) < Math.abs(best - wanted)) best = size;
  }
  return best;
}

/** How one role is drawn at a cursor size: the size it is drawn at and the largest its file holds. */
export interface ShownRole {
  shown: number;
  largest: number;
}

/**
 * What the page says when some of its cursors are drawn at another size than `wanted`, the size in
 * force; empty when every one is drawn at it.
 */
export function sizeNote(kind: 'pack' | 'theme', wanted: number, roles: readonly ShownRole[]): string {
  const other = [...new Set(roles.map((role) => role.shown).filter((size) => size !== wanted))].sort((a, b) => a - b);
  if (other.length === 0) return '';
  const [only] = other;
  if (other.length === 1 && only! < wanted && roles.every((role) => role.shown === only && role.largest <= only!)) {
    return `This ${kind} has no size larger than ${only} px: its cursors are shown at ${only} px, as the desktop draws them at ${wanted} px.`;
  }
  return `Not every cursor of this ${kind} has a ${wanted} px size: those are shown at the size the desktop draws them (${other.join(' or ')} px).`;
}
