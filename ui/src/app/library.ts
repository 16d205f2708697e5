import { invoke, pickFile, pickFolder } from '../bridge/bridge';
import { mergePacks, type PackView, type RemotePack } from '../catalog/catalogClient';
import { installThenApply, type InstallApplyPhase } from '../catalog/installThenApply';
import { invokeForCatalog } from '../catalog/libraryListing';
import type { LocalPack } from '../catalog/types';
import type { CatalogModel } from './catalogModel';
import { errorText, findPack, isBusy } from './derive';
import { APPLIED_MS, type DesktopCursorsModel } from './desktopCursors';
import { ARCHIVE_FILTER } from './dropImport';
import { packTarget, shownPage, type ModelStore, type PackAction, type StatusLine, type StoredState } from './modelState';
import { wait } from './timeline';

export const PACK_UNAVAILABLE = 'That cursor pack is unavailable.';
export const PACK_NOT_INSTALLED = 'Downloaded cursor pack was not installed.';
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

/** The moves between pages that the library's actions end with. */
export interface LibraryPages {
  /** Opens a page after the leave transition (see AppModel.navigate). */
  navigate(tab: 'Browse', packId: string | null): Promise<void>;
  /** Shows a pack's page at once, with `change` made as it shows. */
  showPack(packId: string, change: Partial<StoredState>): void;
}

/**
 * The library: its packs (with the catalog's that are not installed), and what changes it or comes
 * from it: install, Apply, Remove, imports, apply links, the library folder and authors' links.
 */
export class LibraryModel {
  // The imports under way, by the status line that says their progress.
  private readonly importing = new Map<StatusLine, number>();
  private merged: { installed: LocalPack[]; remote: RemotePack[]; packs: PackView[] } | null = null;

  constructor(
    private readonly store: ModelStore,
    private readonly catalog: CatalogModel,
    private readonly cursors: DesktopCursorsModel,
    private readonly pages: LibraryPages,
  ) {}

  /** Every pack the view knows: installed packs, then catalog packs that are not installed. */
  packs(): PackView[] {
    const { installedPacks, remotePacks } = this.store.state;
    // The same lists give the same array, so the views' derived lists are kept between draws.
    if (this.merged?.installed !== installedPacks || this.merged.remote !== remotePacks) {
      this.merged = { installed: installedPacks, remote: remotePacks, packs: mergePacks(installedPacks, remotePacks) };
    }
    return this.merged.packs;
  }

  private installed(packId: string) {
    return this.store.state.installedPacks.some((pack) => pack.id === packId);
  }

  // The packs whose records the view keeps whole: the one whose details are open, and `opening`.
  private wholeRecords(opening: string | null = null): string[] {
    return [this.store.state.selectedPackId, opening].filter((id): id is string => id !== null);
  }

  /** Lists the library; the view keeps each pack's card, and the whole records of wholeRecords(). */
  async list(opening: string | null = null): Promise<LocalPack[]> {
    const reply = await invokeForCatalog('list_cursor_packs', {}, this.wholeRecords(opening));
    this.store.set({ installedPacks: reply.packs });
    return reply.packs;
  }

  /**
   * The library is listed with the whole record of `packId` when only its card is at hand. A failure
   * leaves the card, whose page then shows the roles the card has.
   */
  async readWholeRecord(packId: string | null) {
    const pack = this.store.state.installedPacks.find((candidate) => candidate.id === packId);
    if (!pack?.partial) return;
    await this.list(packId).catch(() => undefined);
  }

  /**
   * The main view's install-then-apply, for Apply and for apply links: the pack is downloaded when
   * the library does not hold it, listed with its whole record, applied, and "Applied" shows for
   * 1200 ms. `installedCheck` runs after the listing of a download; `report` receives the line of
   * what the apply took effect on.
   */
  private async installAndApply(packId: string, report: (text: string) => void, installedCheck?: (packs: LocalPack[]) => void) {
    const target = packTarget(packId);
    // The download's share stays while the pack is applied.
    const action = (phase: PackAction['phase']): PackAction => ({ target, phase, progress: phase === 'downloading' ? 0 : (this.store.state.action?.progress ?? 0) });
    // An apply that starts takes the place of what the status line beside the actions said.
    const phases: Record<InstallApplyPhase, () => Partial<StoredState>> = {
      downloading: () => ({ action: action('downloading'), pageStatus: '', changeReport: '' }),
      applying: () => ({ action: action('applying'), pageStatus: '', changeReport: '' }),
      applied: () => ({ action: action('applied') }),
    };
    await installThenApply(packId, {
      installed: this.installed(packId),
      entry: () => {
        const entry = this.catalog.entry(packId);
        if (!entry) throw new Error(PACK_UNAVAILABLE);
        return entry;
      },
      phase: (phase) => this.store.set(phases[phase]()),
      progress: (share) => {
        const { action: current } = this.store.state;
        if (current) this.store.set({ action: { ...current, progress: share } });
      },
      afterInstall: async () => {
        const packs = await this.list(packId);
        installedCheck?.(packs);
      },
    });
    await Promise.all([wait(APPLIED_MS), this.cursors.read(), this.cursors.changeReportText('apply').then(report)]);
  }

  /** The Apply button: downloads a catalog pack first, then applies the selected pack. */
  async apply() {
    const pack = findPack(this.packs(), this.store.state.selectedPackId);
    if (!pack || isBusy(this.store.state.applyState)) return;
    const page = shownPage(this.store.state);
    try {
      // What it took effect on shows on the page where Apply was pressed, while that page is open.
      await this.installAndApply(pack.id, (text) => this.cursors.showChangeReport(text, page));
      this.store.set({ action: null });
    } catch (error) {
      // Apply's failure shows beside the actions of the details page where it was pressed, while
      // that page is open.
      const own = this.store.state.selectedPackId === pack.id;
      this.store.set({ action: null, ...(own ? { pageStatus: errorText(error) } : {}) });
    }
  }

  /** Drops the selected installed pack from the library, then shows Browse with the new library. */
  async remove() {
    const pack = findPack(this.packs(), this.store.state.selectedPackId);
    if (!pack || !pack.installed || isBusy(this.store.state.applyState)) return;
    this.store.set({ pageStatus: '' });
    try {
      const reply = await invokeForCatalog('remove_cursor_pack', { packId: pack.id }, this.wholeRecords());
      this.store.set({ installedPacks: reply.packs });
      await this.pages.navigate('Browse', null);
    } catch (error) {
      this.store.set({ pageStatus: errorText(error) });
    }
  }

  /** An apply link's pack: installed when it must be, applied, and its page shown at the end. */
  async applyLink(packId: string) {
    // A link that arrives while a pack is being applied is dropped, not queued.
    if (isBusy(this.store.state.applyState)) return;
    try {
      const phase = this.installed(packId) ? 'applying' : 'downloading';
      this.store.set({ action: { target: packTarget(packId), phase, progress: 0 }, pageStatus: '', changeReport: '' });
      let changeReport = '';
      const listed = (packs: LocalPack[]) => {
        if (!packs.some((pack) => pack.id === packId)) throw new Error(PACK_NOT_INSTALLED);
      };
      // The pack's page opens at the end: an installed pack's whole record is read while it is applied.
      await Promise.all([this.installAndApply(packId, (text) => (changeReport = text), listed), this.readWholeRecord(packId)]);
      // The applied pack's details open at once, without the leave transition, with what it took effect on.
      this.pages.showPack(packId, { action: null, changeReport });
    } catch (error) {
      // The link came from elsewhere: its failure shows on whichever of the two pages is open.
      const text = errorText(error);
      this.store.set({ action: null, statusMessage: text, pageStatus: text });
    }
  }

  /**
   * The author link of an installed pack opens the creator's page through the back end; when it
   * cannot, the page where the link was says why.
   */
  openCreatorProfile(packId: string) {
    void invoke('open_creator_profile', { packId }).catch((error: unknown) => this.store.set({ pageStatus: errorText(error) }));
  }

  async importFolder() {
    await this.importPicked(() => pickFolder({ title: 'Import cursor folder' }));
  }

  async importArchive() {
    await this.importPicked(() => pickFile({ title: 'Import cursor pack archive', filters: [ARCHIVE_FILTER] }));
  }

  /**
   * "Add to library" on a theme's page: the theme's folder is imported as a pack, as Settings'
   * import does, its progress and outcome said beside the page's actions.
   */
  async addTheme(folder: string) {
    if (this.importingOn('pageStatus')) return;
    await this.importPath(folder, 'pageStatus');
  }

  private async importPicked(pick: () => Promise<string | null>) {
    this.store.set({ statusMessage: '' });
    let path: string | null;
    try {
      path = await pick();
    } catch (error) {
      this.store.set({ statusMessage: errorText(error) });
      return;
    }
    if (path) await this.importPath(path);
  }

  /** Whether an import is under way whose progress `line` says. */
  importingOn(line: StatusLine): boolean {
    return (this.importing.get(line) ?? 0) > 0;
  }

  /**
   * Imports a folder or an archive into the library; `line` is the status line that follows it:
   * Settings' for the picker and drops, the page's for a theme's "Add to library".
   */
  async importPath(path: string, line: StatusLine = 'statusMessage') {
    this.importing.set(line, (this.importing.get(line) ?? 0) + 1);
    this.store.set({ [line]: IMPORTING });
    // The import is over before its outcome is drawn.
    const end = (change: Partial<StoredState>) => {
      this.importing.set(line, (this.importing.get(line) ?? 1) - 1);
      this.store.set(change);
    };
    try {
      const reply = await invokeForCatalog('import_cursor_folder', { path }, this.wholeRecords());
      end({ installedPacks: reply.packs, [line]: importedText(reply.imported, reply.skipped) });
    } catch (error) {
      end({ [line]: errorText(error) });
    }
  }

  async openLibraryFolder() {
    this.store.set({ statusMessage: '' });
    try {
      await invoke('open_cursor_library');
    } catch (error) {
      this.store.set({ statusMessage: errorText(error) });
    }
  }
}
