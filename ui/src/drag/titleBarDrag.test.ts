import { afterEach, describe, expect, it } from 'vitest';
import { createTitleBarDrag, DRAGGING_CLASS, type DragPointerEvent } from './titleBarDrag';

interface Move {
  x: number;
  y: number;
  settle(): void;
}

/** A drag over a fake clock, fake animation frames and a fake window at (start) with `scale`. */
function fakeDrag(options: { start?: { x: number; y: number }; scale?: number; holdMoves?: boolean } = {}) {
  let time = 1000;
  let nextHandle = 1;
  const frames = new Map<number, () => void>();
  const moves: Move[] = [];
  let position = options.start ?? { x: 200, y: 100 };
  let scale = options.scale ?? 1;
  let positionAnswer: ((value: { x: number; y: number }) => void) | null = null;
  let holdPosition = false;
  const calls = { scaleFactor: 0 };
  const root = document.createElement('html');
  const titlebar = document.createElement('header');
  const button = document.createElement('button');
  const glyph = document.createElement('span');
  button.append(glyph);
  titlebar.append(button);

  const drag = createTitleBarDrag({
    now: () => time,
    requestFrame: (callback) => {
      const handle = nextHandle++;
      frames.set(handle, callback);
      return handle;
    },
    cancelFrame: (handle) => frames.delete(handle),
    outerPosition: () =>
      holdPosition ? new Promise((resolve) => (positionAnswer = resolve)) : Promise.resolve({ ...position }),
    scaleFactor: () => {
      calls.scaleFactor++;
      return Promise.resolve(scale);
    },
    moveWindow: (x, y) =>
      new Promise((resolve, reject) => {
        const move: Move = { x, y, settle: () => resolve(null) };
        moves.push(move);
        if (!options.holdMoves) {
          // Every other move fails: failures must not stop the loop or the final move.
          if (moves.length % 2) resolve(null);
          else reject('Could not move window: test');
        }
      }),
    root: () => root,
  });

  const flush = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const pointer = (screenX: number, screenY: number, extra: Partial<DragPointerEvent> = {}): DragPointerEvent => ({
    pointerId: 1,
    button: 0,
    screenX,
    screenY,
    target: titlebar,
    currentTarget: titlebar,
    preventDefault: () => undefined,
    ...extra,
  });

  return {
    drag,
    moves,
    root,
    button,
    glyph,
    calls,
    pointer,
    flush,
    pendingFrames: () => frames.size,
    setScale: (value: number) => (scale = value),
    setPosition: (value: { x: number; y: number }) => (position = value),
    holdPosition: () => (holdPosition = true),
    answerPosition: () => positionAnswer?.({ ...position }),
    /** Moves the clock to `at` and fires the pending animation frame, then lets its move settle. */
    async frameAt(at: number) {
      time = at;
      const due = [...frames.entries()];
      frames.clear();
      for (const [, callback] of due) callback();
      await flush();
    },
    async pointerMoveAt(at: number, screenX: number, screenY: number) {
      time = at;
      drag.handlePointerMove(pointer(screenX, screenY));
    },
    async start(screenX: number, screenY: number) {
      await drag.handlePointerDown(pointer(screenX, screenY));
      await flush();
    },
    async end(pointerId = 1) {
      await drag.handlePointerEnd({ pointerId });
      await flush();
    },
    at: () => time,
  };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('title-bar drag', () => {
  it.each([
    { scale: 1, displacement: [37, -12], expected: [237, 88] },
    // 100 logical pixels on a 1.5 display are 150 physical pixels.
    { scale: 1.5, displacement: [100, 40], expected: [350, 160] },
    // 33.3 × 1.5 = 49.95 and −0.3 × 1.5 = −0.45: rounded to the nearest pixel.
    { scale: 1.5, displacement: [33.3, -0.3], expected: [250, 100] },
  ])('release lands exactly on start + displacement × $scale', async ({ scale, displacement, expected }) => {
    const t = fakeDrag({ scale });
    await t.start(500, 300);
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(true);
    // A few frames with the pointer on its way, so smoothing and look-ahead are mid-flight.
    for (let step = 1; step <= 4; step++) {
      await t.pointerMoveAt(t.at() + 8, 500 + (displacement[0] * step) / 4, 300 + (displacement[1] * step) / 4);
      await t.frameAt(t.at() + 8);
    }
    const sentDuringDrag = t.moves.length;
    expect(sentDuringDrag).toBe(4);
    expect(t.moves.at(-1)).not.toMatchObject({ x: expected[0], y: expected[1] });
    await t.end();
    expect(t.moves.slice(sentDuringDrag).map(({ x, y }) => [x, y])).toEqual([expected]);
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(false);
    expect(t.pendingFrames()).toBe(0);
  });

  it('leads a fast flick by at most 10 px, and the lead is gone 80 ms after the pointer rests', async () => {
    const t = fakeDrag();
    await t.start(0, 0);
    // A long flick: 40 px every 4 ms (10 px/ms, so the raw look-ahead would be 240 px).
    let x = 0;
    for (let frame = 0; frame < 12; frame++) {
      for (let i = 0; i < 2; i++) await t.pointerMoveAt(t.at() + 4, (x += 40), 0);
      await t.frameAt(t.at() + 1);
      const state = t.drag.current()!;
      expect(state.currentX - state.targetX).toBeLessThanOrEqual(10 + 1e-9);
    }
    // Let the window settle, then a short flick of 20 px in 2 ms, and the pointer rests. The window
    // overshoots while the look-ahead fades, never by more than 10 px.
    for (let frame = 0; frame < 40; frame++) await t.frameAt(t.at() + 16);
    const target = x + 20;
    await t.pointerMoveAt(t.at() + 2, target, 0);
    const restAt = t.at();
    const lead: number[] = [];
    let previous = t.drag.current()!.currentX;
    for (let frame = 1; frame <= 14; frame++) {
      await t.frameAt(restAt + frame * 16);
      const state = t.drag.current()!;
      lead.push(state.currentX - (state.startWindowX + target));
      if (frame * 16 >= 80) {
        // No look-ahead any more: the remaining distance shrinks by e^(−16/45) per frame.
        expect(lead.at(-1)!).toBeCloseTo((previous - (state.startWindowX + target)) * Math.exp(-16 / 45), 9);
      }
      previous = state.currentX;
    }
    expect(Math.max(...lead)).toBeGreaterThan(1);
    expect(Math.max(...lead)).toBeLessThanOrEqual(10 + 1e-9);
    expect(Math.abs(lead.at(-1)!)).toBeLessThan(0.5);
  });

  it('aims ahead along the velocity: 10 px at most, fading linearly over 80 ms', async () => {
    const t = fakeDrag({ start: { x: 0, y: 0 } });
    await t.start(0, 0);
    // The goal of a frame follows from the move it makes: current += (goal − current) × α.
    const goalOfFrame = async (at: number, elapsed: number) => {
      const before = { ...t.drag.current()! };
      await t.frameAt(at);
      const after = t.drag.current()!;
      const alpha = 1 - Math.exp(-elapsed / 45);
      return {
        x: before.currentX + (after.currentX - before.currentX) / alpha - after.targetX,
        y: before.currentY + (after.currentY - before.currentY) / alpha - after.targetY,
      };
    };
    // A diagonal flick of (30, 40) px every 2 ms: the lead is cut to 10 px along its direction.
    for (let i = 1; i <= 3; i++) await t.pointerMoveAt(t.at() + 2, 30 * i, 40 * i);
    const flick = await goalOfFrame(t.at() + 1, 1 + 6);
    expect(flick.x).toBeCloseTo(6, 6);
    expect(flick.y).toBeCloseTo(8, 6);

    // A slow move of 1 px in 10 ms at the start of another drag: velocity 0.5 × 0.1 = 0.05 px/ms,
    // lead 1.2 px at full strength; 40 ms later it has faded to half.
    const slow = fakeDrag({ start: { x: 0, y: 0 } });
    await slow.start(0, 0);
    const startedAt = slow.at();
    await slow.pointerMoveAt(startedAt + 10, 1, 0);
    const before = slow.drag.current()!.currentX;
    await slow.frameAt(startedAt + 50);
    const alpha = 1 - Math.exp(-50 / 45);
    expect(before + (slow.drag.current()!.currentX - before) / alpha - 1).toBeCloseTo(0.05 * 24 * 0.5, 9);
  });

  it('counts a 200 ms stall between frames as 50 ms', async () => {
    const t = fakeDrag({ start: { x: 0, y: 0 } });
    await t.start(0, 0);
    await t.pointerMoveAt(t.at() + 1, 300, 0);
    // Long enough for the look-ahead to have faded before the frames that are compared.
    await t.frameAt(t.at() + 100);
    const before = t.drag.current()!.currentX;
    await t.frameAt(t.at() + 200);
    const after = t.drag.current()!.currentX;
    expect(300 - after).toBeCloseTo((300 - before) * Math.exp(-50 / 45), 9);
  });

  it('keeps one move in flight: no frame is asked for until the last move is answered', async () => {
    const t = fakeDrag({ holdMoves: true });
    await t.start(0, 0);
    await t.pointerMoveAt(t.at() + 5, 50, 0);
    await t.frameAt(t.at() + 16);
    expect(t.moves).toHaveLength(1);
    expect(t.pendingFrames()).toBe(0);
    await t.pointerMoveAt(t.at() + 5, 90, 0);
    await t.frameAt(t.at() + 16);
    expect(t.moves).toHaveLength(1);
    t.moves[0].settle();
    await t.flush();
    expect(t.pendingFrames()).toBe(1);
    await t.frameAt(t.at() + 16);
    expect(t.moves).toHaveLength(2);

    // The release waits for the move in flight before it sends the final one.
    const ended = t.end();
    await t.flush();
    expect(t.moves).toHaveLength(2);
    t.moves[1].settle();
    await t.flush();
    expect(t.moves.map(({ x }) => x).at(-1)).toBe(290);
    t.moves[2].settle();
    await ended;
    // Nothing runs on after the drag.
    expect(t.pendingFrames()).toBe(0);
  });

  it.each([
    { what: 'the secondary button', event: { button: 2 } },
    { what: 'a title-bar button', event: { target: 'button' } },
    { what: 'the glyph inside a title-bar button', event: { target: 'glyph' } },
  ])('a press with $what starts no drag', async ({ event }) => {
    const t = fakeDrag();
    const target = event.target === 'button' ? t.button : event.target === 'glyph' ? t.glyph : undefined;
    await t.drag.handlePointerDown(t.pointer(10, 10, { ...(event.button ? { button: event.button } : {}), ...(target ? { target } : {}) }));
    await t.flush();
    await t.pointerMoveAt(t.at() + 5, 80, 80);
    await t.frameAt(t.at() + 16);
    await t.end();
    expect(t.moves).toEqual([]);
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(false);
  });

  it('a release before the window position arrives leaves the window alone, and the next drag works', async () => {
    const t = fakeDrag();
    t.holdPosition();
    const started = t.drag.handlePointerDown(t.pointer(10, 10));
    await t.flush();
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(true);
    await t.end();
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(false);
    t.answerPosition();
    await started;
    await t.frameAt(t.at() + 16);
    expect(t.drag.current()).toBeNull();
    expect(t.moves).toEqual([]);

    const again = fakeDrag();
    await again.start(10, 10);
    await again.pointerMoveAt(again.at() + 5, 30, 10);
    await again.end();
    expect(again.moves.at(-1)).toMatchObject({ x: 220, y: 100 });
  });

  it('ignores other pointers, ends once, and keeps the scale factor of its start', async () => {
    const t = fakeDrag({ scale: 2 });
    await t.start(100, 100);
    // A second finger neither starts a drag nor moves this one.
    await t.drag.handlePointerDown(t.pointer(0, 0, { pointerId: 2 }));
    t.drag.handlePointerMove({ pointerId: 2, screenX: 900, screenY: 900 });
    t.setScale(1);
    await t.pointerMoveAt(t.at() + 5, 110, 105);
    await t.frameAt(t.at() + 16);
    await t.end(2);
    expect(t.root.classList.contains(DRAGGING_CLASS)).toBe(true);
    // Pointer up, then the loss of capture: one final move.
    const before = t.moves.length;
    await Promise.all([t.drag.handlePointerEnd({ pointerId: 1 }), t.drag.handlePointerEnd({ pointerId: 1 })]);
    await t.flush();
    expect(t.moves.slice(before).map(({ x, y }) => [x, y])).toEqual([[220, 110]]);
    expect(t.calls.scaleFactor).toBe(1);
  });
});
