import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import { browseList, featuredPacks, searchQuery } from './derive';
import { FamilyList } from './FamilyList';
import { FeaturedList } from './FeaturedList';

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
}

function SearchIcon() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <circle cx="10.5" cy="10.5" r="5.5" />
      <path d="M15 15l4.5 4.5" />
    </svg>
  );
}

/** Featured packs and every family; while a search is in force, only the families that match. */
export function BrowsePage({ packs, status, searchOpen, searchText, onToggleSearch, onSearchText, onOpen, onOpenCreator }: BrowsePageProps) {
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
      {/* While a search is in force its matches come first: Featured steps aside. */}
      {!searching && featured.length > 0 && (
        <section class="pack-section">
          <h2>Featured</h2>
          <FeaturedList packs={featured} onOpen={onOpen} onOpenCreator={onOpenCreator} />
        </section>
      )}
      <section class="pack-section">
        <h2>All cursors</h2>
        {searching && listed.length === 0 ? (
          <p class="search-empty">No packs match "{searchText.trim()}"</p>
        ) : (
          <FamilyList packs={listed} onOpen={onOpen} />
        )}
      </section>
    </>
  );
}
