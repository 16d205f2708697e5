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
  installRemotePack,
  mergePacks,
  parseRemoteCatalog,
  parseRemotePackDetails,
  type PackView,
  type RemotePack,
} from '../catalog/catalogClient';
import type { ListedPack } from '../catalog/cardRecords';
import { invokeForCatalog } from '../catalog/libraryListing';
import type { LocalPack } from '../catalog/types';
import { catalogUrl } from '../config';
import { defaultRestoredText, desktopSystem, type DesktopSystem } from '../desktopSystem';
import { errorText, findPack, type ApplyState } from './derive';
import { ARCHIVE_FILTER, DROP_ACCEPTED_TEXT, importableDrop } from './dropImport';

export type Tab = 'Browse' | 'Settings';

export const CATALOG_CHECKING = 'Checking…';
export const CATALOG_ONLINE = 'Online';
export const CATALOG_OFFLINE = 'Offline — local library only';

/** The start-up card stays at least this long. */
export const STARTUP_MINIMUM_MS = 2000;
/** "Ready" shows this long, and the library's answer is given as long to settle. */
export const STARTUP_PAUSE_MS = 120;
/** The start-up card grows to the window's size. */
export const STARTUP_GROW_MS = 500;
/** The start-up card's contents fade before the main content enters. */
export const STARTUP_FADE_MS = 300;
/** The catalog check gives up after this long, reading the body included. */
export const CATALOG_TIMEOUT_MS = 6000;
/** The page content fades out before a navigation. */
export const PAGE_LEAVE_MS = 180;
/** "Applied" stays on the Apply button this long. */
export const APPLIED_MS = 1200;
/** The main content fades, then the goodbye card shrinks, then the window goes. */
export const CLOSE_FADE_MS = 300;
export const GOODBYE_MS = 500;

/** A user-timing mark set when the start-up's listing has answered, for profiles and benchmarks. */
export const LIBRARY_LISTED_MARK = 'tamsi:library-listed';

export const PACK_UNAVAILABLE = 'That cursor pack is unavailable.';
export const PACK_NOT_INSTALLED = 'Downloaded cursor pack was not installed.';

export interface HoverOverlay {
  url: string;
  left: number;
  top: number;
}

export interface AppState {
  /** The library as last listed: each pack cut down to its card, but the one whose details are open. */
  installedPacks: ListedPack[];
  remotePacks: RemotePack[];
  catalogStatus: string;
  startupStage: string;
  startupExpanding: boolean;
  startupLeaving: boolean;
  ready: boolean;
  pendingLinkPackId: string | null;
  appClosing: boolean;
  goodbyeShown: boolean;
  activeTab: Tab;
  selectedPackId: string | null;
  pageLeaving: boolean;
  statusMessage: string;
  applyState: ApplyState;
  downloadProgress: number;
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
  catalogStatus: CATALOG_CHECKING,
  startupStage: 'Loading cursor catalog…',
  startupExpanding: false,
  startupLeaving: false,
  ready: false,
  pendingLinkPackId: null,
  appClosing: false,
  goodbyeShown: false,
  activeTab: 'Browse',
  selectedPackId: null,
  pageLeaving: false,
  statusMessage: '',
  applyState: 'idle',
  downloadProgress: 0,
  searchOpen: false,
  searchText: '',
  hoverOverlay: null,
  pageStatus: '',
};

/** Waits for the next animation frame; the tests give a fake. */
export type FrameWaiter = () => Promise<void>;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const nextAnimationFrame: FrameWaiter = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
const isBusy = (state: ApplyState) => state === 'applying' || state === 'downloading';

/**
 * The main view's state and every one of its flows. The view draws `state` and calls the methods;
 * the model talks to the back end, the catalog and the window. All waits are asynchronous, and once
 * the view is taken down (`dispose`) nothing more is drawn or asked of the window.
 */
export class AppModel {
  state: AppState = INITIAL_APP_STATE;
  private listeners = new Set<() => void>();
  private disposed = false;
  private closeStarted = false;
  private navigating = false;
  private subscriptions: Array<() => Promise<void>> = [];
  // The details request belongs to one catalog read and one selection.
  private detailsFor: { remotePacks: RemotePack[]; selectedPackId: string | null } | null = null;
  private detailsRequest: AbortController | null = null;

  constructor(
    private readonly nextFrame: FrameWaiter = nextAnimationFrame,
    private readonly system: DesktopSystem = desktopSystem(),
  ) {}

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

  private set(change: Partial<AppState>) {
    if (this.disposed) return;
    this.state = { ...this.state, ...change };
    this.followDetails();
    this.takePendingLink();
    for (const listener of [...this.listeners]) listener();
  }

  /** Starts the view's life: the start-up sequence and the subscriptions to the window and to links. */
  mount() {
    void this.listenWhileMounted(() => appWindow.onCloseRequested(() => void this.closeSequence()));
    void this.listenWhileMounted(() => onNewDeepLinks((urls) => this.receiveLinks(urls)));
    void this.listenWhileMounted(() =>
      listen<{ url: string; error: string }>(LINK_NOT_OPENED_EVENT, ({ url, error }) => this.set({ pageStatus: `Could not open ${url}: ${error}` })),
    );
    void this.listenWhileMounted(() => listen<DroppedItem[]>(ITEMS_DROPPED_EVENT, (items) => this.receiveDrop(items)));
    void this.startup();
  }

  dispose() {
    this.disposed = true;
    this.detailsRequest?.abort();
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

  private async startup() {
    const minimum = wait(STARTUP_MINIMUM_MS);
    const library = (async () => {
      await this.nextFrame();
      if (this.disposed) return;
      this.set({ startupStage: 'Checking installed cursors…' });
      await this.nextFrame();
      if (this.disposed) return;
      try {
        await this.listLibrary();
      } catch {
        // The library stays empty; the start goes on.
      }
      performance.mark(LIBRARY_LISTED_MARK);
      await wait(STARTUP_PAUSE_MS);
    })();
    await Promise.all([minimum, library]);
    if (this.disposed) return;
    this.set({ startupStage: 'Ready' });
    await wait(STARTUP_PAUSE_MS);
    if (this.disposed) return;
    this.set({ startupExpanding: true });
    await wait(STARTUP_GROW_MS);
    if (this.disposed) return;
    await appWindow.setAlwaysOnTop(false).catch(() => undefined);
    if (this.disposed) return;
    this.set({ startupLeaving: true });
    await wait(STARTUP_FADE_MS);
    if (this.disposed) return;
    this.set({ ready: true });
    void this.refreshCatalog();
  }

  /** Reads the online catalog, at most 6000 ms including its body. Overlapping checks each report. */
  async refreshCatalog() {
    const request = new AbortController();
    const timer = setTimeout(() => request.abort(), CATALOG_TIMEOUT_MS);
    this.set({ catalogStatus: CATALOG_CHECKING });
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
  }

  // The role previews of an opened catalog pack, fetched once per catalog read and given up as
  // soon as the catalog or the selection changes.
  private followDetails() {
    const { remotePacks, selectedPackId } = this.state;
    if (this.detailsFor?.remotePacks === remotePacks && this.detailsFor.selectedPackId === selectedPackId) return;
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
   * Opens a tab's page or a pack's details, after the page content has faded out. An installed
   * pack's other images are read meanwhile, so that its page comes up whole.
   */
  async navigate(tab: Tab, packId: string | null) {
    if (this.navigating || (tab === this.state.activeTab && packId === this.state.selectedPackId)) return;
    this.navigating = true;
    this.set({ pageLeaving: true });
    await Promise.all([wait(PAGE_LEAVE_MS), this.readWholeRecord(packId)]);
    this.navigating = false;
    // The hovered tile goes with the page, so its overlay goes too.
    this.set({ activeTab: tab, selectedPackId: packId, statusMessage: '', pageStatus: '', pageLeaving: false, hoverOverlay: null });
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

  // An apply that starts takes the place of what the status line beside the actions said.
  private async finishApply(packId: string) {
    this.set({ applyState: 'applying', pageStatus: '' });
    await invoke('apply_cursor_pack', { packId });
    this.set({ applyState: 'applied' });
    await wait(APPLIED_MS);
  }

  // Apply's failure shows beside the actions of the details page, where it was pressed.
  private failApply(error: unknown) {
    this.set({ applyState: 'idle', downloadProgress: 0, pageStatus: errorText(error) });
  }

  /** The Apply button: downloads a catalog pack first, then applies the selected pack. */
  async apply() {
    const pack = findPack(this.packs(), this.state.selectedPackId);
    if (!pack || isBusy(this.state.applyState)) return;
    try {
      if (!pack.installed) {
        const entry = this.state.remotePacks.find((candidate) => candidate.id === pack.id);
        if (!entry) throw new Error(PACK_UNAVAILABLE);
        this.set({ downloadProgress: 0, applyState: 'downloading', pageStatus: '' });
        await installRemotePack(entry, this.progress);
        await this.listLibrary(pack.id);
      }
      await this.finishApply(pack.id);
      this.set({ applyState: 'idle', downloadProgress: 0 });
    } catch (error) {
      this.failApply(error);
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
  }

  /** Apply links from a second start; the newest one waits until it can be handled. */
  receiveLinks(urls: readonly string[] | null) {
    const packId = packIdFromLinks(urls);
    if (packId !== undefined) this.set({ pendingLinkPackId: packId });
  }

  // A waiting link is taken once the main content is up and the catalog has answered.
  private takePendingLink() {
    const { ready, pendingLinkPackId, catalogStatus } = this.state;
    if (!ready || pendingLinkPackId === null || catalogStatus === CATALOG_CHECKING) return;
    this.set({ pendingLinkPackId: null });
    void this.applyLink(pendingLinkPackId);
  }

  private async applyLink(packId: string) {
    // A link that arrives while a pack is being applied is dropped, not queued.
    if (isBusy(this.state.applyState)) return;
    try {
      const installed = this.state.installedPacks.some((pack) => pack.id === packId);
      const entry = this.state.remotePacks.find((pack) => pack.id === packId);
      this.set({ downloadProgress: 0, applyState: installed ? 'applying' : 'downloading', pageStatus: '' });
      if (!installed) {
        if (!entry) throw new Error(PACK_UNAVAILABLE);
        await installRemotePack(entry, this.progress);
        const packs = await this.listLibrary(packId);
        if (!packs.some((pack) => pack.id === packId)) throw new Error(PACK_NOT_INSTALLED);
      }
      // The pack's page opens at the end: its whole record is read while the pack is applied.
      await Promise.all([this.finishApply(packId), this.readWholeRecord(packId)]);
      // The applied pack's details open at once, without the leave transition.
      this.set({ applyState: 'idle', downloadProgress: 0, activeTab: 'Browse', selectedPackId: packId, statusMessage: '', pageStatus: '', hoverOverlay: null });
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
    this.set({ activeTab: 'Settings', selectedPackId: null, hoverOverlay: null });
    if (!path) this.set({ statusMessage: DROP_ACCEPTED_TEXT });
    else void this.importPath(path);
  }

  private async importPicked(pick: () => Promise<string | null>) {
    let path: string | null;
    try {
      path = await pick();
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
      return;
    }
    if (path) await this.importPath(path);
  }

  private async importPath(path: string) {
    this.set({ statusMessage: 'Importing…' });
    try {
      const reply = await invokeForCatalog('import_cursor_folder', { path }, this.wholeRecords());
      this.set({ installedPacks: reply.packs, statusMessage: 'Imported' });
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
    }
  }

  async openLibraryFolder() {
    try {
      await invoke('open_cursor_library');
    } catch (error) {
      this.set({ statusMessage: errorText(error) });
    }
  }

  minimize() {
    void appWindow.minimize().catch(() => undefined);
  }

  /** Fades the main content, shows the goodbye card, then destroys the window. Runs once. */
  async closeSequence() {
    if (this.closeStarted) return;
    this.closeStarted = true;
    this.set({ appClosing: true });
    await wait(CLOSE_FADE_MS);
    this.set({ goodbyeShown: true });
    await wait(GOODBYE_MS);
    if (this.disposed) return;
    await appWindow.destroy().catch(() => undefined);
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
