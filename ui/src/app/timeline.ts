import { appWindow } from '../bridge/bridge';

/** The start-up card stays at least this long. */
export const STARTUP_MINIMUM_MS = 2000;
/** "Ready" shows this long, and the library's answer is given as long to settle. */
export const STARTUP_PAUSE_MS = 120;
/** The start-up card grows to the window's size. */
export const STARTUP_GROW_MS = 500;
/** The start-up card's contents fade before the main content enters. */
export const STARTUP_FADE_MS = 300;
/** From "Ready" to the main content: the pause, the card's growth and its fade. */
export const STARTUP_END_MS = STARTUP_PAUSE_MS + STARTUP_GROW_MS + STARTUP_FADE_MS;
/** When the library answers within the card's minimum, the main content is up this long after the view mounted. */
export const STARTUP_MS = STARTUP_MINIMUM_MS + STARTUP_END_MS;
/** The main content fades, then the goodbye card shrinks, then the window goes. */
export const CLOSE_FADE_MS = 300;
export const GOODBYE_MS = 500;

/** A user-timing mark set when the start-up's listing has answered, for profiles and benchmarks. */
export const LIBRARY_LISTED_MARK = 'tamsi:library-listed';

export interface TimelineState {
  startupStage: string;
  startupExpanding: boolean;
  startupLeaving: boolean;
  /** The start-up card has gone and the main content is up. */
  ready: boolean;
  appClosing: boolean;
  goodbyeShown: boolean;
}

export const INITIAL_TIMELINE_STATE: TimelineState = {
  startupStage: 'Loading cursor catalog…',
  startupExpanding: false,
  startupLeaving: false,
  ready: false,
  appClosing: false,
  goodbyeShown: false,
};

/** Waits for the next animation frame; the tests give a fake. */
export type FrameWaiter = () => Promise<void>;

export const nextAnimationFrame: FrameWaiter = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
export const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The main view's two animations: the start-up card, which plays while the library is first listed,
 * and the close, which ends with the window destroyed. It knows nothing of the library: the caller
 * hands it the listing to wait for. Once disposed it changes nothing more and asks nothing of the
 * window.
 */
export class AppTimeline {
  state: TimelineState = INITIAL_TIMELINE_STATE;
  private disposed = false;
  private closeStarted = false;

  constructor(
    private readonly changed: () => void,
    private readonly nextFrame: FrameWaiter = nextAnimationFrame,
  ) {}

  private set(change: Partial<TimelineState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...change };
    this.changed();
  }

  /**
   * Plays the start-up card around `listLibrary` (whose failure it ignores) and releases the
   * window's always-on-top as the card finishes growing. Resolves true once the main content is up,
   * false when the view was taken down first.
   */
  async startup(listLibrary: () => Promise<unknown>): Promise<boolean> {
    const minimum = wait(STARTUP_MINIMUM_MS);
    const library = (async () => {
      await this.nextFrame();
      if (this.disposed) return;
      this.set({ startupStage: 'Checking installed cursors…' });
      await this.nextFrame();
      if (this.disposed) return;
      await listLibrary().catch(() => undefined);
      performance.mark(LIBRARY_LISTED_MARK);
      await wait(STARTUP_PAUSE_MS);
    })();
    await Promise.all([minimum, library]);
    if (this.disposed) return false;
    this.set({ startupStage: 'Ready' });
    await wait(STARTUP_PAUSE_MS);
    if (this.disposed) return false;
    this.set({ startupExpanding: true });
    await wait(STARTUP_GROW_MS);
    if (this.disposed) return false;
    await appWindow.setAlwaysOnTop(false).catch(() => undefined);
    if (this.disposed) return false;
    this.set({ startupLeaving: true });
    await wait(STARTUP_FADE_MS);
    if (this.disposed) return false;
    this.set({ ready: true });
    return true;
  }

  /** Fades the main content, shows the goodbye card, then destroys the window. Runs once. */
  async close() {
    if (this.closeStarted) return;
    this.closeStarted = true;
    this.set({ appClosing: true });
    await wait(CLOSE_FADE_MS);
    this.set({ goodbyeShown: true });
    await wait(GOODBYE_MS);
    if (this.disposed) return;
    await appWindow.destroy().catch(() => undefined);
  }

  dispose() {
    this.disposed = true;
  }
}
