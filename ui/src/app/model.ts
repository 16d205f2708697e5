import { packIdFromLinks } from '../applyLink';
import {
  appWindow,
  invoke,
  ITEMS_DROPPED_EVENT,
  LINK_NOT_OPENED_EVENT,
  listen,
  onNewDeepLinks,
  pickFile,
  pickFolder,
  type DroppedItem,
} from '../bridge/bridge';
import {
  mergePacks,
  parseRemoteCatalog,
  parseRemotePackDetails,
  type PackView,
  type RemotePack,
} from '../catalog/catalogClient';
import type { ListedPack } from '../catalog/cardRecords';
import { installThenApply, type InstallApplyPhase } from '../catalog/installThenApply';
import { invokeForCatalog } from '../catalog/libraryListing';
import type { LocalPack } from '../catalog/types';
import { catalogUrl } from '../config';
import { defaultRestoredText, desktopSystem, type DesktopSystem } from '../desktopSystem';
import { cursorSizeSetText, readCursorSize, type CursorSize } from './cursorSize';
import { errorText, findPack, type ApplyState } from './derive';
import { openedPreviews, ThemeArrowQueue, type InstalledTheme, type OpenThemeRoles, type ThemeArrows, type ThemePreviews } from './themes';
import { AppTimeline, nextAnimationFrame, wait, type FrameWaiter } from './timeline';
import { ARCHIVE_FILTER, DROP_ACCEPTED_TEXT, importableDrop } from './dropImport';

export type Tab = 'Browse' | 'Settings';

export const CATALOG_CHECKING = 'Checking…';
export const CATALOG_ONLINE = 'Online';
export const CATALOG_OFFLINE = 'Offline — local library only';
/** What Browse says while the catalog cannot be reached, and what a download that cannot reach it says. */
export const CATALOG_UNREACHABLE = 'The online catalog could not be reached: only the packs in your library are shown.';

/** The catalog check gives up after this long, reading the body included. */
export const CATALOG_TIMEOUT_MS = 6000;
/** The page content fades out before a navigation. */
export const PAGE_LEAVE_MS = 180;
/** "Applied" stays on the Apply button this long. */
export const APPLIED_MS = 1200;

export const PACK_UNAVAILABLE = 'That cursor pack is unavailable.';
export const PACK_NOT_INSTALLED = 'Downloaded cursor pack was not installed.';
/**
 * How many themes' previews are kept after their cards' reads (each holds every role's images), so
 * that opening one of them needs no second read.
 */
export const RECENT_THEME_PREVIEWS = 8;
/** What a status line says while a folder or archive is imported, and once it is. */
export const IMPORTING = 'Importing…';
export const IMPORTED = 'Imported';

/**
 * What an import says once it is done: what it added ("Imported Modern Inverted (4 schemes)",
 * "Imported Neon") and each scheme it had to skip, with why.
 */
export function importedText(imported: readonly string[] | undefined, skipped: readonly string[] | undefined): string {
  let text = IMPORTED;
  if (imported && imported.length === 1) text = `${IMPORTED} ${imported[0]}`;
  else if (imported && imported.length > 1) {
    // Packs of one family share the words their names begin with.
    const words = imported.map((name) => name.split(' '));
    let shared = 0;
    while (words.every((name) => shared < name.length && name[shared] === words[0][shared])) shared++;
    const family = words[0].slice(0, shared).join(' ');
    text = family ? `${IMPORTED} ${family} (${imported.length} schemes)` : `${IMPORTED} ${imported.length} schemes: ${imported.join(', ')}`;
  }
  for (const reason of skipped ?? []) text += `. Skipped ${reason}`;
  return text;
}

/** Which library pack the desktop's cursors come from, and the theme a revert brings back. */
export interface CursorsInUse {
  packId: string | null;
  revertTo: string | null;
}

/** What an action on a pack's page and on a theme's page acts on, as `applyTarget` holds it. */
export const packTarget = (packId: string) => `pack:${packId}`;
export const themeTarget = (themeId: string) => `theme:${themeId}`;

/** What Settings says Revert brings back. */
export function revertNote(inUse: CursorsInUse | null): string {
  if (!inUse) return '';
  return `Revert brings back ${inUse.revertTo ? `the ${inUse.revertTo} cursors` : 'the cursors you had before'}.`;
}

export interface HoverOverlay {
  url: string;
  left: number;
  top: number;
  /** The side it is drawn at, as its tile's preview; its own 32 px when not given. */
  size?: number;
}

export interface AppState {
  /** The library as last listed: each pack cut down to its card, but the one whose details are open. */
  installedPacks: ListedPack[];
  remotePacks: RemotePack[];
  /** The cursor themes installed on this computer, as last listed; empty until then and on Windows. */
  themes: InstalledTheme[];
  /** The cards' thumbnails, by theme id, as they are read. */
  themeArrows: ThemeArrows;
  /** The previews of the open theme, once read. */
  themeRoles: OpenThemeRoles | null;
  /** The active cursors' size and the sizes they have; null when unknown. */
  cursorSize: CursorSize | null;
  catalogStatus: string;
  pendingLinkPackId: string | null;
  activeTab: Tab;
  selectedPackId: string | null;
  /** The installed theme whose page is open; never set together with `selectedPackId`. */
  selectedThemeId: string | null;
  pageLeaving: boolean;
  statusMessage: string;
  applyState: ApplyState;
  /** The pack or theme (packTarget, themeTarget) that `applyState` and `downloadProgress` belong to. */
  applyTarget: string | null;
  downloadProgress: number;
  /** The pack in use and what a revert brings back, as last read; null when unknown. */
  cursorsInUse: CursorsInUse | null;
  searchOpen: boolean;
  searchText: string;
  hoverOverlay: HoverOverlay | null;
  /**
   * The status line of the page where the user acts: on the details page, beside its actions, what
   * Apply, Revert or Remove last did there; on Browse, an author link that could not be opened.
   * It stays until the next action there or the next page. (Settings has `statusMessage`.)
   */
  pageStatus: string;
}

export const INITIAL_APP_STATE: AppState = {
  installedPacks: [],
  remotePacks: [],
  themes: [],
  themeArrows: {},
  themeRoles: null,
  cursorSize: null,
  catalogStatus: CATALOG_CHECKING,
  pendingLinkPackId: null,
  activeTab: 'Browse',
  selectedPackId: null,
  selectedThemeId: null,
  pageLeaving: false,
  statusMessage: '',
  applyState: 'idle',
  applyTarget: null,
  downloadProgress: 0,
  cursorsInUse: null,
  searchOpen: false,
  searchText: '',
  hoverOverlay: null,
  pageStatus: '',
};

const isBusy = (state: ApplyState) => state === 'applying' || state === 'downloading';

/**
 * The main view's library actions: the library and the catalog, the page shown, Apply, Revert,
 * Remove, import and apply links. The start-up card and the close are the timeline's (AppTimeline),
 * which the view draws from `timeline.state`. The view draws `state` and calls the methods; every
 * effect (a fetch, a link taken) starts in the method that makes the change that calls for it. All
 * waits are asynchronous, and once the view is taken down (`dispose`) nothing more is drawn or asked
 * of the window.
 */
export class AppModel {
  state: AppState = INITIAL_APP_STATE;
  readonly timeline: AppTimeline;
  private listeners = new Set<() => void>();
  private disposed = false;
  private navigating = false;
  private subscriptions: Array<() => Promise<void>> = [];
  // The details request belongs to one catalog read and one selection.
  private detailsFor: { remotePacks: RemotePack[]; selectedPackId: string | null } | null = null;
  private detailsRequest: AbortController | null = null;
  private readonly themeArrowQueue = new ThemeArrowQueue((themeId) => this.readThemePreviews(themeId));
  // The previews of the themes read last, newest last, so that a card's theme opens without a read.
  private readonly recentThemeRoles = new Map<string, Omit<OpenThemeRoles, 'themeId'>>();

  constructor(
    nextFrame: FrameWaiter = nextAnimationFrame,
    private readonly system: DesktopSystem = desktopSystem(),
  ) {
    this.timeline = new AppTimeline(() => this.notify(), nextFrame);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private merged: { installed: LocalPack[]; remote: RemotePack[]; packs: PackView[] } | null = null;

  /** Every pack the view knows: installed packs, then catalog packs that are not installed. */
  packs(): PackView[] {
    const { installedPacks, remotePacks } = this.state;
    // The same lists give the same array, so the views' derived lists are kept between draws.
    if (this.merged?.installed !== installedPacks || this.merged.remote !== remotePacks) {
      this.merged = { installed: installedPacks, remote: remotePacks, packs: mergePacks(installedPacks, remotePacks) };
    }
    return this.merged.packs;
  }

  private notify() {
    for (const listener of [...this.listeners]) listener();
  }

  private set(change: Partial<AppState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...change };
    this.notify();
  }

  /** Starts the view's life: the start-up sequence and the subscriptions to the window and to links. */
  mount() {
    void this.listenWhileMounted(() => appWindow.onCloseRequested(() => void this.timeline.close()));
    void this.listenWhileMounted(() => onNewDeepLinks((urls) => this.receiveLinks(urls)));
    void this.listenWhileMounted(() =>
      listen<{ url: string; error: string }>(LINK_NOT_OPENED_EVENT, ({ url, error }) => this.set({ pageStatus: `Could not open ${url}: ${error}` })),
    );
    void this.listenWhileMounted(() => listen<DroppedItem[]>(ITEMS_DROPPED_EVENT, (items) => this.receiveDrop(items)));
    void this.startup();
  }

  dispose() {
    this.disposed = true;
    this.timeline.dispose();
    this.detailsRequest?.abort();
    this.themeArrowQueue.stop();
    for (const end of this.subscriptions.splice(0)) void end().catch(() => undefined);
    this.listeners.clear();
  }

  private async listenWhileMounted(start: () => Promise<() => Promise<void>>) {
    try {
      const end = await start();
      // A subscription that completes after the view was taken down ends at once.
      if (this.disposed) await end();
      else this.subscriptions.push(end);
    } catch {
      // Without the subscription the view still works; close requests then close the window.
    }
  }

  // The start-up card plays while the library is first listed; the catalog, the installed themes
  // and the cursor size are read once the main content is up.
  private async startup() {
    if (!(await this.timeline.startup(() => this.listLibrary()))) return;
    void this.refreshCatalog();
    void this.readDesktopCursors();
  }

  // What the desktop's cursors are now: which installed theme is active, and the active cursors'
  // sizes. Read at start-up and after every change of the cursors (an apply, a revert).
  private async readDesktopCursors() {
    await Promise.all([this.listThemes(), this.readCursorSize(), this.readCursorsInUse()]);
  }

  private async readCursorsInUse() {
    try {
      this.set({ cursorsInUse: await invoke<CursorsInUse>('cursors_in_use') });
    } catch {
      this.set({ cursorsInUse: null });
    }
  }

  /**
   * The state of the action on `target`'s page: its own while it runs, else "idle"; `blocked` while
   * an action on another pack or theme runs.
   */
  actionFor(target: string): { applyState: ApplyState; downloadProgress: number; blocked: boolean } {
    const { applyState, applyTarget, downloadProgress } = this.state;
    if (applyTarget === target) return { applyState, downloadProgress, blocked: false };
    return { applyState: 'idle', downloadProgress: 0, blocked: isBusy(applyState) };
  }

  // A failed listing keeps the themes last listed (none before the first).
  private async listThemes() {
    try {
      this.set({ themes: await invoke<InstalledTheme[]>('list_cursor_themes') });
    } catch {
      // The section shows what it showed.
    }
  }

  private async readCursorSize() {
    try {
      this.set({ cursorSize: readCursorSize(await invoke('get_cursor_size')) });
    } catch {
      this.set({ cursorSize: null });
    }
  }

  /** Reads the online catalog, at most 6000 ms including its body. Overlapping checks each report. */
  async refreshCatalog() {
    const request = new AbortController();
    const timer = setTimeout(() => request.abort(), CATALOG_TIMEOUT_MS);
    // A later action's outcome takes the place of an earlier one's.
    this.set({ catalogStatus: CATALOG_CHECKING, statusMessage: '' });
    try {
      const response = await fetch(catalogUrl, { signal: request.signal, cache: 'no-store' });
      if (!response.ok) throw new Error('Remote catalog unavailable');
      const remotePacks = parseRemoteCatalog(await response.json());
      this.set({ remotePacks, catalogStatus: CATALOG_ONLINE });
    } catch {
      this.set({ remotePacks: [], catalogStatus: CATALOG_OFFLINE });
    } finally {
      clearTimeout(timer);
    }
    // A new catalog read asks for the open pack's details anew, and may let a waiting link go.
    this.followDetails();
    this.takePendingLink();
  }

  // The role previews of an opened catalog pack, fetched once per catalog read and given up as
  // soon as the catalog or the selection changes. Called after every change of either.
  private followDetails() {
    const { remotePacks, selectedPackId } = this.state;
    if (this.disposed || (this.detailsFor?.remotePacks === remotePacks && this.detailsFor.selectedPackId === selectedPackId)) return;
    this.detailsFor = { remotePacks, selectedPackId };
    this.detailsRequest?.abort();
    this.detailsRequest = null;
    const entry = remotePacks.find((pack) => pack.id === selectedPackId);
    if (!entry || entry.roles) return;
    const request = new AbortController();
    this.detailsRequest = request;
    void this.fetchDetails(entry.id, request.signal);
  }

  private async fetchDetails(id: string, signal: AbortSignal) {
    try {
      const response = await fetch(`${catalogUrl}?pack=${encodeURIComponent(id)}`, { signal });
      if (!response.ok) throw new Error('Cursor previews unavailable');
      const details = parseRemotePackDetails(await response.json());
      if (!details || signal.aborted) return;
      this.set({ remotePacks: this.state.remotePacks.map((pack) => (pack.id === details.id ? details : pack)) });
    } catch {
      // The pack keeps its placeholder roles.
    }
  }

  /**
   * Opens a tab's page, a pack's details or an installed theme's, after the page content has faded
   * out. An installed pack's other images, or the theme's previews, are read meanwhile, so that its
   * page comes up whole; previews that cannot be read are said on the theme's page.
   */
  async navigate(tab: Tab, packId: string | null, themeId: string | null = null) {
    const { activeTab, selectedPackId, selectedThemeId } = this.state;
    if (this.navigating || (tab === activeTab && packId === selectedPackId && themeId === selectedThemeId)) return;
    this.navigating = true;
    this.set({ pageLeaving: true });
    const [, themeFailure] = await Promise.all([wait(PAGE_LEAVE_MS), this.readOpenTheme(themeId), this.readWholeRecord(packId)]);
    this.navigating = false;
    this.showPage(tab, packId, { pageLeaving: false, selectedThemeId: themeId, pageStatus: themeFailure });
  }

  /** Opens an installed theme's page from Browse. */
  openTheme(themeId: string) {
    void this.navigate('Browse', null, themeId);
  }

  // Shows a page at once. The hovered tile goes with the page, so its overlay goes too.
  private showPage(tab: Tab, packId: string | null, change: Partial<AppState> = {}) {
    this.set({ statusMessage: '', pageStatus: '', selectedThemeId: null, ...change, activeTab: tab, selectedPackId: packId, hoverOverlay: null });
    this.followDetails();
  }

  /** A theme's card is drawn: its thumbnail is read in turn. */
  wantThemeArrow(themeId: string) {
    this.themeArrowQueue.want(themeId);
  }

  /** A theme's card went before its thumbnail was read. */
  dropThemeArrow(themeId: string) {
    this.themeArrowQueue.drop(themeId);
  }

  // Reads a theme's previews and keeps its card's thumbnail (null when it has none or they cannot be
  // read); answers the roles, or the error text.
  private async readThemePreviews(themeId: string): Promise<ThemePreviews | string> {
    let reply: ThemePreviews | string;
    try {
      reply = await invoke<ThemePreviews>('cursor_theme_previews', { themeId });
    } catch (error) {
      reply = errorText(error);
    }
    const arrow = typeof reply === 'string' ? null : (reply.roles.arrow?.preview || null);
    if (typeof reply !== 'string') {
      this.recentThemeRoles.delete(themeId);
      this.recentThemeRoles.set(themeId, openedPreviews(reply));
      if (this.recentThemeRoles.size > RECENT_THEME_PREVIEWS) this.recentThemeRoles.delete(this.recentThemeRoles.keys().next().value!);
    }
    this.set({ themeArrows: { ...this.state.themeArrows, [themeId]: arrow } });
    return reply;
  }

  // The previews of the theme about to open, unless they are at hand; answers the error text of a
  // failed read, which the page then shows.
  private async readOpenTheme(themeId: string | null): Promise<string> {
    if (themeId === null || this.state.themeRoles?.themeId === themeId) return '';
    let previews = this.recentThemeRoles.get(themeId);
    if (!previews) {
      this.themeArrowQueue.known(themeId);
      const reply = await this.readThemePreviews(themeId);
      if (typeof reply === 'string') return reply;
      previews = openedPreviews(reply);
    }
    this.set({ themeRoles: { themeId, ...previews } });
    return '';
  }

  private progress = (share: number) => this.set({ downloadProgress: share });

  // The packs whose records the view keeps whole: the one whose details are open, and `opening`.
  private wholeRecords(opening: string | null = null): string[] {
    return [this.state.selectedPackId, opening].filter((id): id is string => id !== null);
  }

  // Lists the library; the view keeps each pack's card, and the whole records of wholeRecords().
  private async listLibrary(opening: string | null = null): Promise<LocalPack[]> {
    const reply = await invokeForCatalog('list_cursor_packs', {}, this.wholeRecords(opening));
    this.set({ installedPacks: reply.packs });
    return reply.packs;
  }

  // The library is listed with the whole record of `packId` when only its card is at hand. A failure
  // leaves the card, whose page then shows the roles the card has.
  private async readWholeRecord(packId: string | null) {
    const pack = this.state.installedPacks.find((candidate) => candidate.id === packId);
    if (!pack?.partial) return;
    await this.listLibrary(packId).catch(() => undefined);
  }

  /**
   * The main view's install-then-apply, for Apply and for apply links: the pack is downloaded when
   * the library does not hold it, listed with its whole record, applied, and "Applied" shows for
   * 1200 ms. `installedCheck` runs after the listing of a download.
   */
  private async installAndApply(packId: string, installedCheck?: (packs: LocalPack[]) => void) {
    // An apply that starts takes the place of what the status line beside the actions said.
    const applyTarget = packTarget(packId);
    const phases: Record<InstallApplyPhase, Partial<AppState>> = {
      downloading: { downloadProgress: 0, applyState: 'downloading', applyTarget, pageStatus: '' },
      applying: { applyState: 'applying', applyTarget, pageStatus: '' },
      applied: { applyState: 'applied', applyTarget },
    };
    await installThenApply(packId, {
      installed: this.state.installedPacks.some((pack) => pack.id === packId),
      entry: () => {
        const entry = this.state.remotePacks.find((candidate) => candidate.id === packId);
        if (!entry) throw new Error(PACK_UNAVAILABLE);
        return entry;
      },
      phase: (phase) => this.set(phases[phase]),
      progress: this.progress,
      afterInstall: async () => {
        const packs = await this.listLibrary(packId);
        installedCheck?.(packs);
      },
    });
    await Promise.all([wait(APPLIED_MS), this.readDesktopCursors()]);
  }

  /** The selected installed theme, while its page is open. */
  selectedTheme(): InstalledTheme | undefined {
    const { themes, selectedThemeId } = this.state;
    return selectedThemeId === null ? undefined : themes.find((theme) => theme.id === selectedThemeId);
  }

  /**
   * Apply on a theme's page: the theme becomes the user's cursors as it is, "Applied" shows for
   * 1200 ms, and the themes are listed again, so that the active mark moves to it.
   */
  async applyTheme() {
    const theme = this.selectedTheme();
    if (!theme || isBusy(this.state.applyState)) return;
    this.set({ applyState: 'applying', applyTarget: themeTarget(theme.id), pageStatus: '' });
    try {
      await invoke('apply_cursor_theme', { themeId: theme.id });
      this.set({ applyState: 'applied' });
      await Promise.all([wait(APPLIED_MS), this.readDesktopCursors()]);
      this.set({ applyState: 'idle' });
    } catch (error) {
      this.set({ applyState: 'idle', pageStatus: errorText(error) });
    }
  }

  /**
   * "Add to library" on a theme's page: the theme's folder is imported as a pack, as Settings'
   * import does, its progress and outcome said beside the page's actions.
   */
  async addThemeToLibrary() {
    const theme = this.selectedTheme();
    if (!theme || this.state.pageStatus === IMPORTING) return;
    await this.importPath(theme.folder, 'pageStatus');
  }

  /** The Apply button: downloads a catalog pack first, then applies the selected pack. */
  async apply() {
    const pack = findPack(this.packs(), this.state.selectedPackId);
    if (!pack || isBusy(this.state.applyState)) return;
    try {
      await this.installAndApply(pack.id);
      this.set({ applyState: 'idle', downloadProgress: 0 });
    } catch (error) {
      // Apply's failure shows beside the actions of the details page where it was pressed, while
      // that page is open.
      const own = this.state.selectedPackId === pack.id;
      this.set({ applyState: 'idle', downloadProgress: 0, ...(own ? { pageStatus: errorText(error) } : {}) });
    }
  }

  /** Drops the selected installed pack from the library, then shows Browse with the new library. */
  async remove() {
    const pack = findPack(this.packs(), this.state.selectedPackId);
    if (!pack || !pack.installed || isBusy(this.state.applyState)) return;
    this.set({ pageStatus: '' });
    try {
      const reply = await invokeForCatalog('remove_cursor_pack', { packId: pack.id }, this.wholeRecords());
      this.set({ installedPacks: reply.packs });
      await this.navigate('Browse', null);
    } catch (error) {
      this.set({ pageStatus: errorText(error) });
    }
  }

  /** Revert, from the details page: the desktop's default cursors, reported beside the actions. */
  async revert() {
    this.set({ pageStatus: 'Working…' });
    try {
      await invoke('restore_windows_default_cursors');
      this.set({ pageStatus: defaultRestoredText(this.system) });
    } catch (error) {
      this.set({ pageStatus: errorText(error) });
    }
    // The restore puts the previous theme and size back; a failed one may have changed them too.
    await this.readDesktopCursors();
  }

  /** The cursor size choice of Settings: sets it, says what came of it, and reads the size again. */
  async chooseCursorSize(size: number) {
    this.set({ statusMessage: 'Working…' });
    try {
      await invoke('set_cursor_size', { size });
      this.set({ statusMessage: cursorSizeSetText(size) });
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
    }
    await this.readCursorSize();
  }

  /** Apply links from a second start; the newest one waits until it can be handled. */
  receiveLinks(urls: readonly string[] | null) {
    const packId = packIdFromLinks(urls);
    if (packId === undefined) return;
    this.set({ pendingLinkPackId: packId });
    this.takePendingLink();
  }

  // A waiting link is taken once the main content is up and the catalog has answered: called when
  // a link arrives and when a catalog check ends (the first one starts as the content comes up).
  private takePendingLink() {
    const { pendingLinkPackId, catalogStatus } = this.state;
    if (this.disposed || !this.timeline.state.ready || pendingLinkPackId === null || catalogStatus === CATALOG_CHECKING) return;
    this.set({ pendingLinkPackId: null });
    void this.applyLink(pendingLinkPackId);
  }

  private async applyLink(packId: string) {
    // A link that arrives while a pack is being applied is dropped, not queued.
    if (isBusy(this.state.applyState)) return;
    try {
      const installed = this.state.installedPacks.some((pack) => pack.id === packId);
      this.set({ downloadProgress: 0, applyState: installed ? 'applying' : 'downloading', applyTarget: packTarget(packId), pageStatus: '' });
      const listed = (packs: LocalPack[]) => {
        if (!packs.some((pack) => pack.id === packId)) throw new Error(PACK_NOT_INSTALLED);
      };
      // The pack's page opens at the end: an installed pack's whole record is read while it is applied.
      await Promise.all([this.installAndApply(packId, listed), this.readWholeRecord(packId)]);
      // The applied pack's details open at once, without the leave transition.
      this.showPage('Browse', packId, { applyState: 'idle', downloadProgress: 0 });
    } catch (error) {
      // The link came from elsewhere: its failure shows on whichever of the two pages is open.
      const text = errorText(error);
      this.set({ applyState: 'idle', downloadProgress: 0, statusMessage: text, pageStatus: text });
    }
  }

  /**
   * The author link of an installed pack opens the creator's page through the back end; when it
   * cannot, the page where the link was says why.
   */
  openCreatorProfile(packId: string) {
    void invoke('open_creator_profile', { packId }).catch((error: unknown) => this.set({ pageStatus: errorText(error) }));
  }

  async importFolder() {
    await this.importPicked(() => pickFolder({ title: 'Import cursor folder' }));
  }

  async importArchive() {
    await this.importPicked(() => pickFile({ title: 'Import cursor pack archive', filters: [ARCHIVE_FILTER] }));
  }

  /** A drop onto the window imports its folder or archive, its progress shown where the picker's is. */
  receiveDrop(items: DroppedItem[]) {
    const path = importableDrop(items);
    this.set({ activeTab: 'Settings', selectedPackId: null, selectedThemeId: null, hoverOverlay: null });
    if (!path) this.set({ statusMessage: DROP_ACCEPTED_TEXT });
    else void this.importPath(path);
  }

  private async importPicked(pick: () => Promise<string | null>) {
    this.set({ statusMessage: '' });
    let path: string | null;
    try {
      path = await pick();
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
      return;
    }
    if (path) await this.importPath(path);
  }

  // Imports a folder or an archive into the library; `line` is the status line that follows it:
  // Settings' for the picker and drops, the page's for a theme's "Add to library".
  private async importPath(path: string, line: 'statusMessage' | 'pageStatus' = 'statusMessage') {
    this.set({ [line]: IMPORTING });
    try {
      const reply = await invokeForCatalog('import_cursor_folder', { path }, this.wholeRecords());
      this.set({ installedPacks: reply.packs, [line]: importedText(reply.imported, reply.skipped) });
    } catch (error) {
      this.set({ [line]: errorText(error) });
    }
  }

  async openLibraryFolder() {
    this.set({ statusMessage: '' });
    try {
      await invoke('open_cursor_library');
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
    }
  }

  minimize() {
    void appWindow.minimize().catch(() => undefined);
  }

  toggleSearch() {
    this.set({ searchOpen: !this.state.searchOpen });
  }

  setSearchText(searchText: string) {
    this.set({ searchText });
  }

  setHoverOverlay(hoverOverlay: HoverOverlay | null) {
    const current = this.state.hoverOverlay;
    if (current === hoverOverlay) return;
    if (current && hoverOverlay && current.url === hoverOverlay.url && current.left === hoverOverlay.left && current.top === hoverOverlay.top) return;
    this.set({ hoverOverlay });
  }
}
