import { invoke } from '../bridge/bridge';
import { defaultRestoredText, type DesktopSystem } from '../desktopSystem';
import { changeReportText, readChangeReport, type CursorChange } from './changeReport';
import { cursorSizeSetText, readCursorSize } from './cursorSize';
import { errorText, isBusy } from './derive';
import { AGREE_TARGET, FLATPAK_TARGET, shownPage, themeTarget, type CursorsInUse, type ModelStore } from './modelState';
import { openedPreviews, ThemeArrowQueue, type InstalledTheme, type OpenThemeRoles, type ThemePreviews } from './themes';
import { wait } from './timeline';
import { agreeSteps, readFlatpakCursorPath, readWhereReport } from './whereSet';

/** "Applied" stays on the Apply button this long. */
export const APPLIED_MS = 1200;

/** What the page of where the cursor is set says when the back end's report has another shape. */
export const WHERE_UNREADABLE = 'Error: Where the cursor is set could not be read.';

/**
 * How many themes' previews are kept after their cards' reads (each holds every role's images), so
 * that opening one of them needs no second read.
 */
export const RECENT_THEME_PREVIEWS = 8;

/**
 * The desktop's cursors: the installed themes and their previews, the cursors' size, which pack is
 * in use, and the changes made to them here (a theme applied, the size chosen, a revert).
 */
export class DesktopCursorsModel {
  private readonly themeArrowQueue = new ThemeArrowQueue((themeId) => this.readThemePreviews(themeId));
  // The previews of the themes read last, newest last, so that a card's theme opens without a read.
  private readonly recentThemeRoles = new Map<string, Omit<OpenThemeRoles, 'themeId'>>();

  constructor(
    private readonly store: ModelStore,
    private readonly system: DesktopSystem,
  ) {}

  /**
   * What the desktop's cursors are now: which installed theme is active, and the active cursors'
   * sizes. Read at start-up and after every change of the cursors (an apply, a revert).
   */
  async read() {
    await Promise.all([this.listThemes(), this.readCursorSize(), this.readCursorsInUse()]);
  }

  dispose() {
    this.themeArrowQueue.stop();
  }

  /**
   * What the last change of the desktop's cursors took effect on, in one line, when it was
   * `change`; empty when the back end does not say.
   */
  async changeReportText(change: CursorChange): Promise<string> {
    try {
      return changeReportText(readChangeReport(await invoke('cursor_change_report')), change);
    } catch {
      return '';
    }
  }

  /** Shows a change's report on `page`, the page where the change began, while it is shown. */
  showChangeReport(text: string, page: string) {
    if (shownPage(this.store.state) === page) this.store.set({ changeReport: text });
  }

  private async reportChange(change: CursorChange, page: string) {
    this.showChangeReport(await this.changeReportText(change), page);
  }

  private async readCursorsInUse() {
    try {
      this.store.set({ cursorsInUse: await invoke<CursorsInUse>('cursors_in_use') });
    } catch {
      this.store.set({ cursorsInUse: null });
    }
  }

  // A failed listing keeps the themes last listed (none before the first).
  private async listThemes() {
    try {
      this.store.set({ themes: await invoke<InstalledTheme[]>('list_cursor_themes') });
    } catch {
      // The section shows what it showed.
    }
  }

  private async readCursorSize() {
    try {
      this.store.set({ cursorSize: readCursorSize(await invoke('get_cursor_size')) });
    } catch {
      this.store.set({ cursorSize: null });
    }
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
    this.store.set({ themeArrows: { ...this.store.state.themeArrows, [themeId]: arrow } });
    return reply;
  }

  /**
   * The previews of the theme about to open, unless they are at hand; answers the error text of a
   * failed read, which the page then shows.
   */
  async readOpenTheme(themeId: string | null): Promise<string> {
    if (themeId === null || this.store.state.themeRoles?.themeId === themeId) return '';
    let previews = this.recentThemeRoles.get(themeId);
    if (!previews) {
      this.themeArrowQueue.known(themeId);
      const reply = await this.readThemePreviews(themeId);
      if (typeof reply === 'string') return reply;
      previews = openedPreviews(reply);
    }
    this.store.set({ themeRoles: { themeId, ...previews } });
    return '';
  }

  /** The selected installed theme, while its page is open. */
  selectedTheme(): InstalledTheme | undefined {
    const { themes, selectedThemeId } = this.store.state;
    return selectedThemeId === null ? undefined : themes.find((theme) => theme.id === selectedThemeId);
  }

  /**
   * Apply on a theme's page: the theme becomes the user's cursors as it is, "Applied" shows for
   * 1200 ms, and the themes are listed again, so that the active mark moves to it.
   */
  async applyTheme() {
    const theme = this.selectedTheme();
    if (!theme || isBusy(this.store.state.applyState)) return;
    const target = themeTarget(theme.id);
    this.store.set({ action: { target, phase: 'applying', progress: 0 }, pageStatus: '', changeReport: '' });
    const page = shownPage(this.store.state);
    try {
      await invoke('apply_cursor_theme', { themeId: theme.id });
      this.store.set({ action: { target, phase: 'applied', progress: 0 } });
      await Promise.all([wait(APPLIED_MS), this.read(), this.reportChange('apply', page)]);
      this.store.set({ action: null });
    } catch (error) {
      this.store.set({ action: null, pageStatus: errorText(error) });
    }
  }

  /** Revert, from the details page: the desktop's default cursors, reported beside the actions. */
  async revert() {
    this.store.set({ pageStatus: 'Working…', changeReport: '' });
    const page = shownPage(this.store.state);
    try {
      await invoke('restore_windows_default_cursors');
      this.store.set({ pageStatus: defaultRestoredText(this.system) });
      await this.reportChange('restore', page);
    } catch (error) {
      this.store.set({ pageStatus: errorText(error) });
    }
    // The restore puts the previous theme and size back; a failed one may have changed them too.
    await this.read();
  }

  /** The cursor size choice of Settings: sets it, says what came of it, and reads the size again. */
  async chooseCursorSize(size: number) {
    this.store.set({ statusMessage: 'Working…', changeReport: '' });
    const page = shownPage(this.store.state);
    try {
      await invoke('set_cursor_size', { size });
      this.store.set({ statusMessage: cursorSizeSetText(size) });
      await this.reportChange('size', page);
    } catch (error) {
      this.store.set({ statusMessage: errorText(error) });
    }
    await this.readCursorSize();
  }

  /**
   * Reads where the cursor is set, Flatpak apps' search path and the cursors in use, for the page of
   * where the cursor is set: reads only. Answers the error text of a failed read, else empty.
   */
  async readWhere(): Promise<string> {
    const [where, flatpakCursorPath] = await Promise.all([
      invoke('where_cursor_is_set').then(
        (reply) => readWhereReport(reply) ?? WHERE_UNREADABLE,
        (error: unknown) => errorText(error),
      ),
      // A back end without Flatpak's commands has nothing of Flatpak to offer.
      invoke('flatpak_cursor_path').then(readFlatpakCursorPath, () => null),
      this.readCursorsInUse(),
    ]);
    this.store.set({ whereReport: typeof where === 'string' ? null : where, flatpakCursorPath });
    return typeof where === 'string' ? where : '';
  }

  /**
   * "Make them all agree": the cursors in use applied again and the size the report names set, so
   * that every place names them; then the page and the desktop's cursors are read again. A
   * failure stops the steps and is said on the page, which shows what every place names then.
   */
  async makeCursorsAgree() {
    const { whereReport, cursorsInUse, cursorSize } = this.store.state;
    const steps = whereReport ? agreeSteps(whereReport, cursorsInUse, cursorSize?.sizes ?? null) : [];
    if (steps.length === 0) return;
    await this.whereAction(AGREE_TARGET, async () => {
      for (const step of steps) await invoke(step.command, step.args);
    });
  }

  /** Flatpak apps pointed at the folders that hold the cursors (`point`), or put back as they were. */
  async pointFlatpakApps(point: boolean) {
    if (!this.store.state.flatpakCursorPath) return;
    await this.whereAction(FLATPAK_TARGET, () => invoke(point ? 'set_flatpak_cursor_path' : 'undo_flatpak_cursor_path'));
  }

  // One action of the page of where the cursor is set, busy as any Apply, then the page read again.
  private async whereAction(target: string, act: () => Promise<unknown>) {
    if (isBusy(this.store.state.applyState)) return;
    this.store.set({ action: { target, phase: 'applying', progress: 0 }, pageStatus: 'Working…' });
    const page = shownPage(this.store.state);
    let failure = '';
    try {
      await act();
    } catch (error) {
      failure = errorText(error);
    }
    // The page's read takes the cursors in use with it; the rest of the desktop's cursors as after any change.
    const [readFailure] = await Promise.all([this.readWhere(), this.listThemes(), this.readCursorSize()]);
    this.store.set({ action: null });
    if (shownPage(this.store.state) === page) this.store.set({ pageStatus: failure || readFailure });
  }
}
