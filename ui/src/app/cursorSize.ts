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
