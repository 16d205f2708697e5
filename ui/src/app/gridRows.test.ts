import { describe, expect, it } from 'vitest';
import { ESTIMATED_ROW_HEIGHT, OVERSCAN_ROWS, paddingAround, rowOffsets, visibleRows, type GridGeometry } from './gridRows';

// Four columns, 12 px gaps; rows 0 and 1 measured (row 1's titles take two lines).
const geometry: GridGeometry = { columns: 4, gap: 12, heights: new Map([[0, 200], [1, 220]]) };

describe('rowOffsets', () => {
  it('places measured rows, and the others at the mean of the measured ones', () => {
    // 10 cards: three rows, the last one measured as the mean, 210.
    expect(rowOffsets(geometry, 10)).toEqual([0, 212, 444, 654]);
    expect(rowOffsets({ ...geometry, heights: new Map() }, 5)).toEqual([0, ESTIMATED_ROW_HEIGHT + 12, 2 * ESTIMATED_ROW_HEIGHT + 12]);
    expect(rowOffsets(geometry, 0)).toEqual([0]);
  });
});

describe('visibleRows and paddingAround', () => {
  // 400 cards: 100 rows, 98 of them at 210 px, each 222 px from the next after row 1.
  const cards = 400;
  const total = rowOffsets(geometry, cards).at(-1)!;

  it.each([
    { view: 'the top', top: 0, bottom: 500, first: 0, last: 2 + OVERSCAN_ROWS },
    { view: 'a view starting in the gap after row 1', top: 440, bottom: 940, first: 2 - OVERSCAN_ROWS, last: 4 + OVERSCAN_ROWS },
    { view: 'the middle', top: 444 + 222 * 40 + 5, bottom: 444 + 222 * 42, first: 42 - OVERSCAN_ROWS, last: 43 + OVERSCAN_ROWS },
    { view: 'the end', top: total - 300, bottom: total, first: 98 - OVERSCAN_ROWS, last: 99 },
  ])('draws the rows of $view and keeps the height of the whole list', ({ top, bottom, first, last }) => {
    const range = visibleRows(geometry, cards, top, bottom);
    expect(range).toEqual({ first, last });
    const offsets = rowOffsets(geometry, cards);
    const padding = paddingAround(geometry, cards, range);
    expect(padding.top).toBe(offsets[first]);
    // The drawn rows with their gaps, and the padding, make the whole list.
    const drawnHeight = offsets[last + 1 < 100 ? last + 1 : 100] - (last + 1 < 100 ? 12 : 0) - offsets[first];
    expect(padding.top + drawnHeight + padding.bottom).toBeCloseTo(total, 6);
  });

  it('draws nothing of an empty list', () => {
    expect(visibleRows(geometry, 0, 0, 500)).toEqual({ first: 0, last: -1 });
    expect(paddingAround(geometry, 0, { first: 0, last: -1 })).toEqual({ top: 0, bottom: 0 });
  });
});
