import type { LocalRole } from '../catalog/types';
import { readRoleSizes, type RoleSizes } from './cursorSize';

/** A cursor theme installed on this computer, as `list_cursor_themes` lists it (sorted by name). */
export interface InstalledTheme {
  /** The theme's folder name, which the desktop settings use. */
  id: string;
  name: string;
  folder: string;
  active: boolean;
}

/** The reply of `cursor_theme_previews`: the theme's own cursors in the shape of a pack's roles. */
export interface ThemePreviews {
  roles: Record<string, LocalRole>;
  /** The theme each role came from, for the roles the theme lacks and takes from one it inherits. */
  inheritedFrom?: Record<string, string>;
  /** The roles whose cursor could not be read, each with why. */
  unreadable?: Record<string, string>;
  /** The nominal sizes each role's cursor file holds, ascending. */
  sizes?: Record<string, number[]>;
}

/** The previews of the theme whose page is open, once read. */
export interface OpenThemeRoles {
  themeId: string;
  roles: Record<string, LocalRole>;
  unreadable: Record<string, string>;
  inheritedFrom: Record<string, string>;
  sizes: RoleSizes;
}

/** A theme's previews as its page keeps them: what the reply leaves out is none. */
export function openedPreviews(reply: ThemePreviews): Omit<OpenThemeRoles, 'themeId'> {
  return { roles: reply.roles, unreadable: reply.unreadable ?? {}, inheritedFrom: reply.inheritedFrom ?? {}, sizes: readRoleSizes(reply.sizes) };
}

/**
 * A card's thumbnail: the theme's arrow preview, `null` when the theme has none or its previews
 * could not be read. A theme without an entry has not been read yet.
 */
export type ThemeArrows = Readonly<Record<string, string | null>>;

/** The themes whose name or id contains `query` (as searchQuery gives it); all of them without one. */
export function themeList(themes: readonly InstalledTheme[], query: string): readonly InstalledTheme[] {
  if (!query) return themes;
  return themes.filter((theme) => [theme.name, theme.id].some((text) => text.toLocaleLowerCase().includes(query)));
}

/** How many previews are read at once; the rest wait their turn in the order the cards asked. */
export const THEME_READS_AT_ONCE = 2;

/**
 * The card thumbnails' reads. Each theme's previews hold every role's images, so they are read only
 * for the cards that are drawn (the lists draw the rows near the view), once per theme, a few at a
 * time; a card that goes before its turn leaves the queue.
 */
export class ThemeArrowQueue {
  private waiting: string[] = [];
  private running = new Set<string>();
  private finished = new Set<string>();
  private stopped = false;

  constructor(
    private readonly read: (themeId: string) => Promise<unknown>,
    private readonly atOnce = THEME_READS_AT_ONCE,
  ) {}

  /** A card of `themeId` is drawn: its preview is read in turn, unless it was read or is on its way. */
  want(themeId: string) {
    if (this.finished.has(themeId) || this.running.has(themeId) || this.waiting.includes(themeId)) return;
    this.waiting.push(themeId);
    this.next();
  }

  /** The card went: its read waits no longer. A read under way runs to its end. */
  drop(themeId: string) {
    this.waiting = this.waiting.filter((id) => id !== themeId);
  }

  /** Marks `themeId` read, as a details page's read does. */
  known(themeId: string) {
    this.finished.add(themeId);
    this.drop(themeId);
  }

  stop() {
    this.stopped = true;
    this.waiting = [];
  }

  private next() {
    while (!this.stopped && this.running.size < this.atOnce && this.waiting.length > 0) {
      const themeId = this.waiting.shift()!;
      this.running.add(themeId);
      void this.read(themeId)
        .catch(() => undefined)
        .finally(() => {
          this.running.delete(themeId);
          this.finished.add(themeId);
          this.next();
        });
    }
  }
}
