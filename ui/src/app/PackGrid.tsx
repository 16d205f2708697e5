import type { VNode } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { paddingAround, visibleRows, type RowRange } from './gridRows';
import './PackGrid.css';

interface PackGridProps<T> {
  items: readonly T[];
  /** One keyed `li` per item. */
  renderCard: (item: T) => VNode;
}

/** What the list draws: every card (no layout to go by), or the rows of `range`. */
type Drawn = { kind: 'all' } | { kind: 'rows'; columns: number; gap: number; range: RowRange; version: number };

// Before the first layout the list draws this many cards: a first screen and more.
const FIRST_CARDS = 24;

// The element that scrolls the list: the nearest ancestor that scrolls its overflow.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === 'auto' || overflowY === 'scroll') return parent;
  }
  return null;
}

const sameDrawing = (a: Drawn | null, b: Drawn) =>
  a?.kind === b.kind &&
  (a.kind === 'all' ||
    (b.kind === 'rows' && a.columns === b.columns && a.gap === b.gap && a.range.first === b.range.first && a.range.last === b.range.last && a.version === b.version));

/**
 * A wrapping list of cards (`pack-list`) that draws only the rows in and near its scroller's view,
 * so that its cost does not grow with the cards off screen. The rows above and below stand as the
 * list's padding, which keeps the scroll height of the whole list. Rows are measured as they are
 * drawn, so a card whose title takes two lines is no trouble. The cards keep their document order,
 * and OVERSCAN_ROWS rows beyond the view are drawn, so the keyboard's next card is there to take the
 * focus and scroll into view. Without a layout (the tests' document) every card is drawn.
 */
export function PackGrid<T>({ items, renderCard }: PackGridProps<T>) {
  const list = useRef<HTMLUListElement>(null);
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  // Row heights for the current items and columns; `version` counts their changes.
  const measured = useRef({ items, columns: 0, heights: new Map<number, number>(), version: 0 });
  // The index of the first card drawn.
  const start = useRef(0);

  const update = () => {
    const element = list.current;
    const scroller = element && scrollerOf(element);
    if (!element || !scroller || scroller.clientHeight === 0) {
      if (!sameDrawing(drawn, { kind: 'all' })) setDrawn({ kind: 'all' });
      return;
    }
    const cards = [...element.children] as HTMLElement[];
    const gap = parseFloat(getComputedStyle(element).rowGap) || 0;
    const cardWidth = cards[0]?.offsetWidth ?? 0;
    const columns = cardWidth > 0 ? Math.max(1, Math.floor((element.clientWidth + gap) / (cardWidth + gap))) : drawn?.kind === 'rows' ? drawn.columns : 1;
    const memory = measured.current;
    if (memory.items !== items || memory.columns !== columns) {
      measured.current = { items, columns, heights: new Map(), version: memory.version + 1 };
    }
    const { heights } = measured.current;
    // Cards lie in rows from the first card drawn, when that begins a row.
    if (start.current % columns === 0) {
      const rowHeights = new Map<number, number>();
      cards.forEach((card, index) => {
        const row = (start.current + index - (index % columns)) / columns;
        rowHeights.set(row, Math.max(rowHeights.get(row) ?? 0, card.offsetHeight));
      });
      for (const [row, height] of rowHeights) {
        if (heights.get(row) === height) continue;
        heights.set(row, height);
        measured.current.version++;
      }
    }
    const geometry = { columns, gap, heights };
    const top = scroller.getBoundingClientRect().top - element.getBoundingClientRect().top;
    const range = visibleRows(geometry, items.length, top, top + scroller.clientHeight);
    const next: Drawn = { kind: 'rows', columns, gap, range, version: measured.current.version };
    if (!sameDrawing(drawn, next)) setDrawn(next);
  };
  const latest = useRef(update);
  latest.current = update;

  // After every drawing: measure what was drawn and draw again if the view needs other rows.
  useLayoutEffect(() => latest.current());
  useLayoutEffect(() => {
    const element = list.current!;
    const scroller = scrollerOf(element);
    const onChange = () => latest.current();
    scroller?.addEventListener('scroll', onChange, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onChange);
    resize?.observe(element);
    return () => {
      scroller?.removeEventListener('scroll', onChange);
      resize?.disconnect();
    };
  }, []);

  if (drawn?.kind !== 'rows') {
    start.current = 0;
    return (
      <ul class="pack-list" ref={list}>
        {(drawn ? items : items.slice(0, FIRST_CARDS)).map(renderCard)}
      </ul>
    );
  }
  const { columns, gap, range } = drawn;
  const geometry = { columns, gap, heights: measured.current.heights };
  const padding = paddingAround(geometry, items.length, range);
  start.current = range.first * columns;
  return (
    <ul class="pack-list" ref={list} style={{ paddingTop: `${padding.top}px`, paddingBottom: `${padding.bottom}px` }}>
      {items.slice(range.first * columns, (range.last + 1) * columns).map(renderCard)}
    </ul>
  );
}
