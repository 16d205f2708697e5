/** How a wrapping list of cards lies: its columns, the gap between rows and the rows measured so far. */
export interface GridGeometry {
  columns: number;
  gap: number;
  /** Row heights by row index, as drawn; rows not yet drawn count as the mean of these. */
  heights: ReadonlyMap<number, number>;
}

export interface RowRange {
  first: number;
  last: number;
}

/** A card of the main view's lists before any is measured: the thumbnail, two lines and padding. */
export const ESTIMATED_ROW_HEIGHT = 232;
/** Rows drawn beyond each edge of the view, so that the keyboard's next card is always there. */
export const OVERSCAN_ROWS = 2;

export const rowCount = (geometry: GridGeometry, cards: number) => Math.ceil(cards / geometry.columns);

function rowHeights(geometry: GridGeometry, rows: number): number[] {
  let sum = 0;
  for (const height of geometry.heights.values()) sum += height;
  const estimate = geometry.heights.size ? sum / geometry.heights.size : ESTIMATED_ROW_HEIGHT;
  return Array.from({ length: rows }, (_, row) => geometry.heights.get(row) ?? estimate);
}

/** The top of each row from the list's top, and the list's whole height last. */
export function rowOffsets(geometry: GridGeometry, cards: number): number[] {
  const heights = rowHeights(geometry, rowCount(geometry, cards));
  const offsets = [0];
  heights.forEach((height, row) => offsets.push(offsets[row] + height + (row + 1 < heights.length ? geometry.gap : 0)));
  return offsets;
}

/** The rows that meet the view from `top` to `bottom` (list coordinates), with OVERSCAN_ROWS more each side. */
export function visibleRows(geometry: GridGeometry, cards: number, top: number, bottom: number): RowRange {
  const offsets = rowOffsets(geometry, cards);
  const rows = offsets.length - 1;
  if (rows === 0) return { first: 0, last: -1 };
  let first = 0;
  while (first < rows - 1 && offsets[first + 1] <= top) first++;
  let last = first;
  while (last < rows - 1 && offsets[last + 1] < bottom) last++;
  return { first: Math.max(0, first - OVERSCAN_ROWS), last: Math.min(rows - 1, last + OVERSCAN_ROWS) };
}

/** The space that the rows before and after `range` take, which the list's padding keeps. */
export function paddingAround(geometry: GridGeometry, cards: number, range: RowRange): { top: number; bottom: number } {
  const offsets = rowOffsets(geometry, cards);
  const rows = offsets.length - 1;
  if (range.last < range.first || rows === 0) return { top: 0, bottom: 0 };
  const end = range.last + 1 < rows ? offsets[range.last + 1] - geometry.gap : offsets[rows];
  return { top: offsets[range.first], bottom: offsets[rows] - end };
}
