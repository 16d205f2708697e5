import type { RemotePack } from '../catalog/catalogClient';
import type { ListedPack } from '../catalog/cardRecords';
import type { CursorSize } from './cursorSize';
import type { ApplyState } from './derive';
import type { InstalledTheme, OpenThemeRoles, ThemeArrows } from './themes';
import type { FlatpakCursorPath, WhereReport } from './whereSet';

export type Tab = 'Browse' | 'Settings';

export const CATALOG_CHECKING = 'Checking…';

/** Which library pack the desktop's cursors come from, and the theme a revert brings back. */
export interface CursorsInUse {
  packId: string | null;
  revertTo: string | null;
}

export interface HoverOverlay {
  url: string;
  left: number;
  top: number;
  /** The side it is drawn at, as its tile's preview; its own 32 px when not given. */
  size?: number;
}

/**
 * The download or apply under way, on one pack's or theme's page (packTarget, themeTarget), and
 * "Applied" after it; null when none. The download's share stays while the pack is then applied.
 */
export interface PackAction {
  target: string;
  phase: Exclude<ApplyState, 'idle'>;
  progress: number;
}

/** What an action on a pack's page and on a theme's page acts on, as a `PackAction` names it. */
export const packTarget = (packId: string) => `pack:${packId}`;
export const themeTarget = (themeId: string) => `theme:${themeId}`;
/** The actions of the page of where the cursor is set: every place made to agree, and Flatpak's override. */
export const AGREE_TARGET = 'where:agree';
export const FLATPAK_TARGET = 'where:flatpak';

/** The two status lines an action reports on: Settings' and the open page's. */
export type StatusLine = 'statusMessage' | 'pageStatus';

/** What the library part keeps. */
export interface LibraryState {
  /** The library as last listed: each pack cut down to its card, but the one whose details are open. */
  installedPacks: ListedPack[];
}

/** What the catalog part keeps. */
export interface CatalogState {
  remotePacks: RemotePack[];
  catalogStatus: string;
}

/** What the desktop's cursors part keeps. */
export interface DesktopCursorsState {
  /** The cursor themes installed on this computer, as last listed; empty until then and on Windows. */
  themes: InstalledTheme[];
  /** The cards' thumbnails, by theme id, as they are read. */
  themeArrows: ThemeArrows;
  /** The previews of the open theme, once read. */
  themeRoles: OpenThemeRoles | null;
  /** The active cursors' size and the sizes they have; null when unknown. */
  cursorSize: CursorSize | null;
  /** The pack in use and what a revert brings back, as last read; null when unknown. */
  cursorsInUse: CursorsInUse | null;
  /** Where the cursor is set, as read when its page last opened or changed; null until then or when it cannot be read. */
  whereReport: WhereReport | null;
  /** Flatpak apps' cursor search path; null where Flatpak is not installed. */
  flatpakCursorPath: FlatpakCursorPath | null;
}

/** What the page shown keeps: where the user is and what the status lines say. */
export interface PageState {
  pendingLinkPackId: string | null;
  activeTab: Tab;
  selectedPackId: string | null;
  /** The installed theme whose page is open; never set together with `selectedPackId`. */
  selectedThemeId: string | null;
  pageLeaving: boolean;
  statusMessage: string;
  /**
   * The status line of the page where the user acts: on the details page, beside its actions, what
   * Apply, Revert or Remove last did there; on Browse, an author link that could not be opened.
   * It stays until the next action there or the next page. (Settings has `statusMessage`.)
   */
  pageStatus: string;
  /**
   * What the last change of the desktop's cursors made on this page (Apply, Revert, the size) took
   * effect on, and when, in one line; empty when unknown. Every new page clears it.
   */
  changeReport: string;
  /** The page of where the cursor is set, reached from Settings, is open. */
  whereOpen: boolean;
  action: PackAction | null;
}

/** Which page is shown, as one text: a change reported after it ends is said only where it began. */
export const shownPage = (state: PageState) => `${state.activeTab}|${state.selectedPackId}|${state.selectedThemeId}|${state.whereOpen}`;

export type StoredState = LibraryState & CatalogState & DesktopCursorsState & PageState;

/** What the view draws: the parts' state, and the action under way as the Apply button shows it. */
export type AppState = StoredState & {
  readonly applyState: ApplyState;
  readonly downloadProgress: number;
};

export const INITIAL_STATE: StoredState = {
  installedPacks: [],
  remotePacks: [],
  catalogStatus: CATALOG_CHECKING,
  themes: [],
  themeArrows: {},
  themeRoles: null,
  cursorSize: null,
  cursorsInUse: null,
  whereReport: null,
  flatpakCursorPath: null,
  pendingLinkPackId: null,
  activeTab: 'Browse',
  selectedPackId: null,
  selectedThemeId: null,
  pageLeaving: false,
  statusMessage: '',
  pageStatus: '',
  changeReport: '',
  whereOpen: false,
  action: null,
};

const view = (state: StoredState): AppState => ({
  ...state,
  applyState: state.action?.phase ?? 'idle',
  downloadProgress: state.action?.progress ?? 0,
});

/**
 * The state that the model's parts share, and the one place it changes: every change is drawn, and
 * once the view is taken down (`dispose`) nothing more is.
 */
export class ModelStore {
  private stored: StoredState = INITIAL_STATE;
  state: AppState = view(INITIAL_STATE);
  disposed = false;
  private listeners = new Set<() => void>();

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify() {
    for (const listener of [...this.listeners]) listener();
  }

  set(change: Partial<StoredState>) {
    if (this.disposed) return;
    this.stored = { ...this.stored, ...change };
    this.state = view(this.stored);
    this.notify();
  }

  dispose() {
    this.disposed = true;
    this.listeners.clear();
  }
}
