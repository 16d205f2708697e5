import { packIdFromLinks } from '../applyLink';
import { appWindow, ITEMS_DROPPED_EVENT, LINK_NOT_OPENED_EVENT, listen, onNewDeepLinks, type DroppedItem } from '../bridge/bridge';
import type { PackView } from '../catalog/catalogClient';
import { desktopSystem, type DesktopSystem } from '../desktopSystem';
import { CatalogModel } from './catalogModel';
import { DesktopCursorsModel } from './desktopCursors';
import { DROP_ACCEPTED_TEXT, importableDrop } from './dropImport';
import { LibraryModel } from './library';
import { CATALOG_CHECKING, ModelStore, type AppState, type CursorsInUse, type HoverOverlay, type StoredState, type Tab } from './modelState';
import { isBusy, type ApplyState } from './derive';
import type { InstalledTheme } from './themes';
import { agreeSteps, agreeText } from './whereSet';
import { AppTimeline, nextAnimationFrame, wait, type FrameWaiter } from './timeline';

export { CATALOG_OFFLINE, CATALOG_ONLINE, CATALOG_TIMEOUT_MS, CATALOG_UNREACHABLE } from './catalogModel';
export { APPLIED_MS, RECENT_THEME_PREVIEWS } from './desktopCursors';
export { AGREE_TARGET, FLATPAK_TARGET, packTarget, themeTarget } from './modelState';
export { IMPORTED, IMPORTING, importedText, PACK_NOT_INSTALLED, PACK_UNAVAILABLE } from './library';
export { CATALOG_CHECKING, type AppState, type CursorsInUse, type HoverOverlay, type Tab };

/** The page content fades out before a navigation. */
export const PAGE_LEAVE_MS = 180;

/** What Settings says Revert brings back. */
export function revertNote(inUse: CursorsInUse | null): string {
  if (!inUse) return '';
  return `Revert brings back ${inUse.revertTo ? `the ${inUse.revertTo} cursors` : 'the cursors you had before'}.`;
}

/**
 * The main view's model: the page shown and its status lines, over three parts: the library
 * (packs, install, apply, remove, imports), the catalog (its entries, the open entry's details, a
 * refresh) and the desktop's cursors (themes, size, what is in use). The start-up card and the close
 * are the timeline's (AppTimeline), which the view draws from `timeline.state`. The view draws
 * `state` and calls the methods; every effect (a fetch, a link taken) starts in the method that
 * makes the change that calls for it. All waits are asynchronous, and once the view is taken down
 * (`dispose`) nothing more is drawn or asked of the window.
 */
export class AppModel {
  readonly timeline: AppTimeline;
  private readonly store = new ModelStore();
  private readonly catalog = new CatalogModel(this.store);
  private readonly cursors: DesktopCursorsModel;
  private readonly library: LibraryModel;
  private navigating = false;
  private subscriptions: Array<() => Promise<void>> = [];

  constructor(
    nextFrame: FrameWaiter = nextAnimationFrame,
    private readonly system: DesktopSystem = desktopSystem(),
  ) {
    this.timeline = new AppTimeline(() => this.store.notify(), nextFrame);
    this.cursors = new DesktopCursorsModel(this.store, system);
    this.library = new LibraryModel(this.store, this.catalog, this.cursors, {
      navigate: (tab, packId) => this.navigate(tab, packId),
      showPack: (packId, change) => this.showPage('Browse', packId, change),
    });
  }

  get state(): AppState {
    return this.store.state;
  }

  subscribe(listener: () => void): () => void {
    return this.store.subscribe(listener);
  }

  private set(change: Partial<StoredState>) {
    this.store.set(change);
  }

  /** Every pack the view knows: installed packs, then catalog packs that are not installed. */
  packs(): PackView[] {
    return this.library.packs();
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
    this.store.disposed = true;
    this.timeline.dispose();
    this.catalog.dispose();
    this.cursors.dispose();
    for (const end of this.subscriptions.splice(0)) void end().catch(() => undefined);
    this.store.dispose();
  }

  private async listenWhileMounted(start: () => Promise<() => Promise<void>>) {
    try {
      const end = await start();
      // A subscription that completes after the view was taken down ends at once.
      if (this.store.disposed) await end();
      else this.subscriptions.push(end);
    } catch {
      // Without the subscription the view still works; close requests then close the window.
    }
  }

  // The start-up card plays while the library is first listed; the catalog, the installed themes
  // and the cursor size are read once the main content is up.
  private async startup() {
    if (!(await this.timeline.startup(() => this.library.list()))) return;
    void this.refreshCatalog();
    void this.cursors.read();
  }

  /**
   * The state of the action on `target`'s page: its own while it runs, else "idle"; `blocked` while
   * an action on another pack or theme runs.
   */
  actionFor(target: string): { applyState: ApplyState; downloadProgress: number; blocked: boolean } {
    const { action, applyState, downloadProgress } = this.state;
    if (action?.target === target) return { applyState, downloadProgress, blocked: false };
    return { applyState: 'idle', downloadProgress: 0, blocked: isBusy(applyState) };
  }

  /** Reads the online catalog, at most 6000 ms including its body. Overlapping checks each report. */
  async refreshCatalog() {
    await this.catalog.refresh();
    // A new catalog read may let a waiting link go.
    this.takePendingLink();
  }

  /**
   * Opens a tab's page, a pack's details or an installed theme's, after the page content has faded
   * out. An installed pack's other images, or the theme's previews, are read meanwhile, so that its
   * page comes up whole; previews that cannot be read are said on the theme's page.
   */
  async navigate(tab: Tab, packId: string | null, themeId: string | null = null, where = false) {
    const { activeTab, selectedPackId, selectedThemeId, whereOpen } = this.state;
    if (this.navigating || (tab === activeTab && packId === selectedPackId && themeId === selectedThemeId && where === whereOpen)) return;
    this.navigating = true;
    this.set({ pageLeaving: true });
    const [, themeFailure, , whereFailure] = await Promise.all([
      wait(PAGE_LEAVE_MS),
      this.cursors.readOpenTheme(themeId),
      this.library.readWholeRecord(packId),
      where ? this.cursors.readWhere() : '',
    ]);
    this.navigating = false;
    this.showPage(tab, packId, { pageLeaving: false, selectedThemeId: themeId, whereOpen: where, pageStatus: themeFailure || whereFailure });
  }

  /**
   * Opens the page of where the cursor is set, from Settings. Opening it only reads: nothing
   * changes until the user acts on it.
   */
  openWhere() {
    void this.navigate('Settings', null, null, true);
  }

  /** Whether Settings leads to the page of where the cursor is set: on Linux, where many places keep one. */
  offersWhere(): boolean {
    return this.system === 'linux';
  }

  /** What "Make them all agree" would apply again, as the page says it; empty when nothing can be. */
  agreeOn(): string {
    const { whereReport, cursorsInUse } = this.state;
    if (!whereReport) return '';
    const packId = cursorsInUse?.packId ?? null;
    const packName = packId === null ? '' : (this.packs().find((pack) => pack.id === packId)?.name ?? packId);
    return agreeText(agreeSteps(whereReport, cursorsInUse, this.state.cursorSize?.sizes ?? null), packName);
  }

  /** "Make them all agree" on the page of where the cursor is set. */
  async makeCursorsAgree() {
    await this.cursors.makeCursorsAgree();
  }

  /** Flatpak apps pointed at the cursors' folders, or put back as they were. */
  async pointFlatpakApps(point: boolean) {
    await this.cursors.pointFlatpakApps(point);
  }

  /** Opens an installed theme's page from Browse. */
  openTheme(themeId: string) {
    void this.navigate('Browse', null, themeId);
  }

  // Shows a page at once.
  private showPage(tab: Tab, packId: string | null, change: Partial<StoredState> = {}) {
    this.set({ statusMessage: '', pageStatus: '', changeReport: '', selectedThemeId: null, whereOpen: false, ...change, activeTab: tab, selectedPackId: packId });
    this.catalog.followDetails();
  }

  /** A theme's card is drawn: its thumbnail is read in turn. */
  wantThemeArrow(themeId: string) {
    this.cursors.wantThemeArrow(themeId);
  }

  /** A theme's card went before its thumbnail was read. */
  dropThemeArrow(themeId: string) {
    this.cursors.dropThemeArrow(themeId);
  }

  /** The selected installed theme, while its page is open. */
  selectedTheme(): InstalledTheme | undefined {
    return this.cursors.selectedTheme();
  }

  /** Apply on a theme's page. */
  async applyTheme() {
    await this.cursors.applyTheme();
  }

  /** Whether the open theme's "Add to library" is under way. */
  addingThemeToLibrary(): boolean {
    return this.library.importingOn('pageStatus');
  }

  /** "Add to library" on a theme's page: the theme's folder is imported as a pack. */
  async addThemeToLibrary() {
    const theme = this.selectedTheme();
    if (theme) await this.library.addTheme(theme.folder);
  }

  /** The Apply button: downloads a catalog pack first, then applies the selected pack. */
  async apply() {
    await this.library.apply();
  }

  /** Drops the selected installed pack from the library, then shows Browse with the new library. */
  async remove() {
    await this.library.remove();
  }

  /** Revert, from the details page: the desktop's default cursors, reported beside the actions. */
  async revert() {
    await this.cursors.revert();
  }

  /** The cursor size choice of Settings. */
  async chooseCursorSize(size: number) {
    await this.cursors.chooseCursorSize(size);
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
    if (this.store.disposed || !this.timeline.state.ready || pendingLinkPackId === null || catalogStatus === CATALOG_CHECKING) return;
    this.set({ pendingLinkPackId: null });
    void this.library.applyLink(pendingLinkPackId);
  }

  /** The author link of an installed pack; when it cannot open, the page where it was says why. */
  openCreatorProfile(packId: string) {
    this.library.openCreatorProfile(packId);
  }

  async importFolder() {
    await this.library.importFolder();
  }

  async importArchive() {
    await this.library.importArchive();
  }

  /** A drop onto the window imports its folder or archive, its progress shown where the picker's is. */
  receiveDrop(items: DroppedItem[]) {
    const path = importableDrop(items);
    this.set({ activeTab: 'Settings', selectedPackId: null, selectedThemeId: null, whereOpen: false, changeReport: '' });
    if (!path) this.set({ statusMessage: DROP_ACCEPTED_TEXT });
    else void this.library.importPath(path);
  }

  async openLibraryFolder() {
    await this.library.openLibraryFolder();
  }

  minimize() {
    void appWindow.minimize().catch(() => undefined);
  }
}
