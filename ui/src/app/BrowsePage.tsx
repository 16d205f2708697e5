import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import { browseList, featuredPacks, searchQuery } from './derive';
import { FamilyList } from './FamilyList';
import { FeaturedList } from './FeaturedList';
import { ThemeList } from './ThemeList';
import { themeList, type InstalledTheme, type ThemeArrows } from './themes';
import './BrowsePage.css';

interface BrowsePageProps {
  packs: readonly PackView[];
  /** An author link that could not be opened; empty when there is none. */
  status: string;
  searchOpen: boolean;
  searchText: string;
  onToggleSearch: () => void;
  onSearchText: (text: string) => void;
  onOpen: (packId: string) => void;
  onOpenCreator: (packId: string) => void;
  /** The cursor themes installed on this computer, and their cards' thumbnails as they are read. */
  themes: readonly InstalledTheme[];
  themeArrows: ThemeArrows;
  onOpenTheme: (themeId: string) => void;
  onWantThemeArrow: (themeId: string) => void;
  onDropThemeArrow: (themeId: string) => void;
  /** The pack the desktop's cursors come from, if any. */
  inUsePackId: string | null;
  /** Why the catalog's packs are missing, when its last read failed; empty otherwise. */
  catalogNote: string;
}

function SearchIcon() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <circle cx="10.5" cy="10.5" r="5.5" />
      <path d="M15 15l4.5 4.5" />
    </svg>
  );
}

/**
 * Featured packs, every family, then the cursor themes already on this computer; while a search is
 * in force, only the families and themes that match. The themes' section shows only when it has any.
 */
export function BrowsePage(props: BrowsePageProps) {
  const { packs, status, searchOpen, searchText, onToggleSearch, onSearchText, onOpen, onOpenCreator, themes } = props;
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!searchOpen) return;
    // The field takes the focus once it is drawn.
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [searchOpen]);

  const query = searchQuery(searchText);
  const searching = query !== '';
  const featured = useMemo(() => featuredPacks(packs), [packs]);
  const listed = useMemo(() => browseList(packs, query), [packs, query]);
  const listedThemes = useMemo(() => themeList(themes, query), [themes, query]);
  return (
    <>
      <div class="installed-heading">
        <h1>Browse</h1>
        <button type="button" class="installed-search-toggle" aria-label="Search cursors" aria-expanded={searchOpen} onClick={onToggleSearch}>
          <SearchIcon />
        </button>
      </div>
      {searchOpen && (
        <input
          ref={field}
          class="installed-search"
          type="search"
          placeholder="Search cursors"
          aria-label="Search cursors"
          value={searchText}
          onInput={(event) => onSearchText(event.currentTarget.value)}
        />
      )}
      <p class="page-status" role="status">
        {status}
      </p>
      {props.catalogNote && <p class="catalog-note">{props.catalogNote}</p>}
      {/* While a search is in force its matches come first: Featured steps aside. */}
      {!searching && featured.length > 0 && (
        <section class="pack-section">
          <h2>Featured</h2>
          <FeaturedList packs={featured} onOpen={onOpen} onOpenCreator={onOpenCreator} inUsePackId={props.inUsePackId} />
        </section>
      )}
      <section class="pack-section">
        <h2>All cursors</h2>
        {searching && listed.length === 0 ? (
          <p class="search-empty">No packs match "{searchText.trim()}"</p>
        ) : (
          <FamilyList packs={listed} onOpen={onOpen} inUsePackId={props.inUsePackId} />
        )}
      </section>
      {listedThemes.length > 0 && (
        <section class="pack-section">
          <h2>On this computer</h2>
          <ThemeList
            themes={listedThemes}
            arrows={props.themeArrows}
            onOpen={props.onOpenTheme}
            onWantArrow={props.onWantThemeArrow}
            onDropArrow={props.onDropThemeArrow}
          />
        </section>
      )}
    </>
  );
}
