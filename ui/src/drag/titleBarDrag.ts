import { appWindow, invoke, type PhysicalPosition } from '../bridge/bridge';

/** The window covers 1 − e^(−Δt/45) of the remaining distance in a frame of length Δt. */
export const SMOOTHING_MS = 45;
/** Longer gaps between frames count as this long, so a stall never makes the window jump. */
export const FRAME_CAP_MS = 50;
/** The look-ahead is the pointer's velocity times this time. */
export const LOOK_AHEAD_MS = 24;
/** The look-ahead vector is shortened to this length, in physical pixels. */
export const LOOK_AHEAD_LIMIT_PX = 10;
/** The look-ahead shrinks linearly to nothing over this time after the last pointer move. */
export const LOOK_AHEAD_FADE_MS = 80;
/** New velocity = this × old + (1 − this) × latest. */
export const VELOCITY_BLEND = 0.5;
/** The time between two pointer moves counts as at least this long. */
export const MIN_MOVE_INTERVAL_MS = 1;

/** The class the document root carries while a drag lasts. */
export const DRAGGING_CLASS = 'dragging';

/** What the drag needs from its surroundings; the tests give it a fake clock, frames and window. */
export interface DragEnvironment {
  now(): number;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  outerPosition(): Promise<PhysicalPosition>;
  scaleFactor(): Promise<number>;
  /** Moves the window's outer top-left corner, in physical pixels. */
  moveWindow(x: number, y: number): Promise<unknown>;
  /** The element that carries the `dragging` class. */
  root(): Element;
}

/** The parts of a pointer event the drag reads. */
export interface DragPointerEvent {
  pointerId: number;
  button: number;
  screenX: number;
  screenY: number;
  target: EventTarget | null;
  currentTarget: EventTarget | null;
  preventDefault(): void;
}

/** One drag, in physical screen pixels and milliseconds of the environment's clock. */
export interface DragState {
  pointerId: number;
  startPointerX: number;
  startPointerY: number;
  startWindowX: number;
  startWindowY: number;
  scaleFactor: number;
  currentX: number;
  currentY: number;
  targetX: number;
  targetY: number;
  velocityX: number;
  velocityY: number;
  lastMoveAt: number;
  lastFrameAt: number;
  frame: number | null;
  pending: Promise<void> | null;
  active: boolean;
}

export interface TitleBarDrag {
  handlePointerDown(event: DragPointerEvent): Promise<void>;
  handlePointerMove(event: Pick<DragPointerEvent, 'pointerId' | 'screenX' | 'screenY'>): void;
  /** Pointer up, pointer cancel and loss of capture all end the drag. */
  handlePointerEnd(event: Pick<DragPointerEvent, 'pointerId'>): Promise<void>;
  /** The drag under way, if any (for tests and measurements). */
  current(): DragState | null;
}

/** Rounds halves upward, as the window's position is sent. */
const toPixel = (value: number) => Math.round(value);

function insideButton(target: EventTarget | null): boolean {
  return typeof Element !== 'undefined' && target instanceof Element && target.closest('button') !== null;
}

/**
 * Moves the frameless window after the pointer while its title bar is dragged. The window glides
 * after the pointer with exponential smoothing and a small, fading look-ahead along the pointer's
 * velocity, one move per animation frame at most and never more than one move in flight, and lands
 * exactly under the pointer when the button is released.
 */
export function createTitleBarDrag(env: DragEnvironment): TitleBarDrag {
  // Raised at every start and every end, so a start that was still waiting for the window's
  // position can tell that its drag has ended meanwhile.
  let generation = 0;
  let activePointer: number | null = null;
  let ending = false;
  let drag: DragState | null = null;

  const move = (x: number, y: number): Promise<void> =>
    env.moveWindow(toPixel(x), toPixel(y)).then(
      () => undefined,
      () => undefined,
    );

  function runFrames(state: DragState) {
    state.frame = env.requestFrame(() => {
      state.frame = null;
      if (drag !== state || !state.active) return;
      const now = env.now();
      const since = now - state.lastMoveAt;
      const elapsed = Math.min(now - state.lastFrameAt, FRAME_CAP_MS);
      state.lastFrameAt = now;
      const alpha = 1 - Math.exp(-elapsed / SMOOTHING_MS);
      const fade = Math.max(0, 1 - since / LOOK_AHEAD_FADE_MS);
      let leadX = state.velocityX * LOOK_AHEAD_MS * fade;
      let leadY = state.velocityY * LOOK_AHEAD_MS * fade;
      const lead = Math.hypot(leadX, leadY);
      if (lead > LOOK_AHEAD_LIMIT_PX) {
        leadX *= LOOK_AHEAD_LIMIT_PX / lead;
        leadY *= LOOK_AHEAD_LIMIT_PX / lead;
      }
      state.currentX += (state.targetX + leadX - state.currentX) * alpha;
      state.currentY += (state.targetY + leadY - state.currentY) * alpha;
      const pending = move(state.currentX, state.currentY);
      state.pending = pending;
      // The next frame is asked for only once this move has been answered.
      void pending.then(() => {
        if (drag === state && state.active) runFrames(state);
      });
    });
  }

  async function handlePointerDown(event: DragPointerEvent) {
    if (event.button !== 0 || insideButton(event.target) || activePointer !== null) return;
    const pointerId = event.pointerId;
    activePointer = pointerId;
    ending = false;
    const startedAs = ++generation;
    try {
      event.preventDefault();
      (event.currentTarget as Element | null)?.setPointerCapture?.(pointerId);
      env.root().classList.add(DRAGGING_CLASS);
      const [position, scaleFactor] = await Promise.all([env.outerPosition(), env.scaleFactor()]);
      if (generation !== startedAs) return;
      const now = env.now();
      const state: DragState = {
        pointerId,
        startPointerX: event.screenX * scaleFactor,
        startPointerY: event.screenY * scaleFactor,
        startWindowX: position.x,
        startWindowY: position.y,
        scaleFactor,
        currentX: position.x,
        currentY: position.y,
        targetX: position.x,
        targetY: position.y,
        velocityX: 0,
        velocityY: 0,
        lastMoveAt: now,
        lastFrameAt: now,
        frame: null,
        pending: null,
        active: true,
      };
      drag = state;
      runFrames(state);
    } catch {
      if (generation === startedAs) env.root().classList.remove(DRAGGING_CLASS);
      if (activePointer === pointerId) activePointer = null;
      ending = false;
    }
  }

  function handlePointerMove(event: Pick<DragPointerEvent, 'pointerId' | 'screenX' | 'screenY'>) {
    const state = drag;
    if (!state || event.pointerId !== state.pointerId) return;
    const now = env.now();
    const x = state.startWindowX + event.screenX * state.scaleFactor - state.startPointerX;
    const y = state.startWindowY + event.screenY * state.scaleFactor - state.startPointerY;
    const interval = Math.max(now - state.lastMoveAt, MIN_MOVE_INTERVAL_MS);
    state.velocityX = VELOCITY_BLEND * state.velocityX + (1 - VELOCITY_BLEND) * ((x - state.targetX) / interval);
    state.velocityY = VELOCITY_BLEND * state.velocityY + (1 - VELOCITY_BLEND) * ((y - state.targetY) / interval);
    state.targetX = x;
    state.targetY = y;
    state.lastMoveAt = now;
  }

  async function handlePointerEnd(event: Pick<DragPointerEvent, 'pointerId'>) {
    const pointerId = event.pointerId;
    // A pointer up also loses the capture, so the end usually arrives twice.
    if (pointerId !== activePointer || ending) return;
    ending = true;
    generation++;
    env.root().classList.remove(DRAGGING_CLASS);
    const state = drag;
    if (!state) {
      activePointer = null;
      ending = false;
      return;
    }
    drag = null;
    state.active = false;
    if (state.frame !== null) env.cancelFrame(state.frame);
    state.frame = null;
    await state.pending;
    // The exact place under the pointer, without look-ahead or smoothing.
    await move(state.targetX, state.targetY);
    if (activePointer === pointerId) activePointer = null;
    ending = false;
  }

  return { handlePointerDown, handlePointerMove, handlePointerEnd, current: () => drag };
}

/** The document's one title-bar drag, moving the real window. */
export const titleBarDrag: TitleBarDrag = createTitleBarDrag({
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(() => callback()),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  outerPosition: () => appWindow.outerPosition(),
  scaleFactor: () => appWindow.scaleFactor(),
  moveWindow: (x, y) => invoke('set_smooth_window_position', { x, y }),
  root: () => document.documentElement,
});
