// The window's own rules come first: each component's sheet follows and refines them.
import './app.css';
import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import { BrowsePage } from './BrowsePage';
import { DetailsPage } from './DetailsPage';
import { findPack, isBusy, selectedVariants } from './derive';
import { GoodbyeCard } from './GoodbyeCard';
import { AGREE_TARGET, AppModel, CATALOG_OFFLINE, CATALOG_UNREACHABLE, FLATPAK_TARGET, packTarget, revertNote, themeTarget, type HoverOverlay } from './model';
import { WherePage } from './WherePage';
import { SettingsPage } from './SettingsPage';
import { StartupCard } from './StartupCard';
import type { FrameWaiter } from './timeline';
import { ThemeDetailsPage } from './ThemeDetailsPage';
import { TitleBar } from './TitleBar';

// The hovered tile's cursor, drawn above the page; it belongs to the page it was hovered on.
interface PageHover {
  page: string;
  overlay: HoverOverlay;
}

const samePlace = (a: HoverOverlay, b: HoverOverlay) => a.url === b.url && a.left === b.left && a.top === b.top;

interface AppProps {
  /** Waits for the next animation frame; the tests give a fake. */
  nextFrame?: FrameWaiter;
}

// A new page replaces the element that had the focus (the card or the variant that opened it): the
// focus goes to the page, not to the document's body, so the keyboard goes on from there. The first
// page leaves the focus where the start left it, so Tab begins at the title bar.
function focusOnNewPages(firstShown: { current: boolean }) {
  return (content: HTMLDivElement | null) => {
    if (!content) return;
    if (!firstShown.current) {
      firstShown.current = true;
      return;
    }
    const focused = document.activeElement;
    if (!focused || focused === document.body) content.closest<HTMLElement>('main.page')?.focus({ preventScroll: true });
  };
}

/** The main view: the start-up card, then the title bar and one page, and the goodbye card at the end. */
export function App({ nextFrame }: AppProps) {
  const [model] = useState(() => new AppModel(nextFrame));
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const [hover, setHover] = useState<PageHover | null>(null);
  // The search stays open, with its text, while a pack's page is shown and Browse comes back.
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const firstPageShown = useRef(false);
  const keepFocusOnPage = useMemo(() => focusOnNewPages(firstPageShown), []);
  useLayoutEffect(() => {
    const unsubscribe = model.subscribe(() => redraw(undefined));
    model.mount();
    return () => {
      unsubscribe();
      model.dispose();
    };
  }, [model]);
  // Escape, and Alt+Left as in a browser, go back from a pack's or a theme's page; a control that
  // takes the key for itself (the open variant list) keeps it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const back = (event.key === 'Escape' && !event.altKey && !event.ctrlKey) || (event.key === 'ArrowLeft' && event.altKey);
      const { selectedPackId, selectedThemeId, activeTab, whereOpen } = model.state;
      if (!back || event.defaultPrevented || (selectedPackId === null && selectedThemeId === null && !whereOpen)) return;
      event.preventDefault();
      void model.navigate(activeTab, null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [model]);

  // The page shown; a page that comes back starts without the overlay it had.
  const shownPage = `${model.state.activeTab}|${model.state.selectedPackId}|${model.state.selectedThemeId}|${model.state.whereOpen}`;
  useEffect(() => setHover(null), [shownPage]);

  const timeline = model.timeline.state;
  if (timeline.goodbyeShown) return <GoodbyeCard />;
  if (!timeline.ready) return <StartupCard stage={timeline.startupStage} expanding={timeline.startupExpanding} leaving={timeline.startupLeaving} />;

  const state = model.state;

  const packs = model.packs();
  const selected = findPack(packs, state.selectedPackId);
  const theme = model.selectedTheme();
  const cursorSize = state.cursorSize?.size ?? null;
  const openPack = (packId: string) => void model.navigate(state.activeTab, packId);
  const openCreator = (packId: string) => model.openCreatorProfile(packId);
  // A new pair of tab and pack builds the page afresh, so it plays its entrance.
  const inUsePackId = state.cursorsInUse?.packId ?? null;
  const pageKey = selected ? `pack:${selected.id}` : theme ? `theme:${theme.id}` : state.whereOpen ? 'where' : `tab:${state.activeTab}`;
  const onHover = (overlay: HoverOverlay | null) =>
    setHover((current) => {
      if (!overlay) return null;
      return current?.page === shownPage && samePlace(current.overlay, overlay) ? current : { page: shownPage, overlay };
    });

  let page;
  if (theme) {
    page = (
      <ThemeDetailsPage
        theme={theme}
        roles={state.themeRoles?.themeId === theme.id ? state.themeRoles.roles : {}}
        unreadable={state.themeRoles?.themeId === theme.id ? state.themeRoles.unreadable : {}}
        inheritedFrom={state.themeRoles?.themeId === theme.id ? state.themeRoles.inheritedFrom : {}}
        sizes={state.themeRoles?.themeId === theme.id ? state.themeRoles.sizes : {}}
        {...model.actionFor(themeTarget(theme.id))}
        status={state.pageStatus}
        changeReport={state.changeReport}
        importing={model.addingThemeToLibrary()}
        cursorSize={cursorSize}
        onBack={() => void model.navigate(state.activeTab, null)}
        onApply={() => void model.applyTheme()}
        onRevert={() => void model.revert()}
        onAddToLibrary={() => void model.addThemeToLibrary()}
        onHover={onHover}
      />
    );
  } else if (selected) {
    page = (
      <DetailsPage
        pack={selected}
        variants={selectedVariants(packs, selected)}
        {...model.actionFor(packTarget(selected.id))}
        inUse={selected.id === inUsePackId}
        onBack={() => void model.navigate(state.activeTab, null)}
        onVariant={openPack}
        onApply={() => void model.apply()}
        onRevert={() => void model.revert()}
        onRemove={() => void model.remove()}
        status={state.pageStatus}
        changeReport={state.changeReport}
        onOpenCreator={openCreator}
        onHover={onHover}
        cursorSize={cursorSize}
      />
    );
  } else if (state.activeTab === 'Settings' && state.whereOpen) {
    page = (
      <WherePage
        report={state.whereReport}
        flatpak={state.flatpakCursorPath}
        agreeOn={model.agreeOn()}
        working={state.action?.target === AGREE_TARGET || state.action?.target === FLATPAK_TARGET}
        busy={isBusy(state.applyState)}
        status={state.pageStatus}
        onBack={() => void model.navigate('Settings', null)}
        onAgree={() => void model.makeCursorsAgree()}
        onFlatpak={(point) => void model.pointFlatpakApps(point)}
      />
    );
  } else if (state.activeTab === 'Settings') {
    page = (
      <SettingsPage
        catalogStatus={state.catalogStatus}
        cursorSize={state.cursorSize}
        onCursorSize={(size) => void model.chooseCursorSize(size)}
        statusMessage={state.statusMessage}
        changeReport={state.changeReport}
        onWhere={model.offersWhere() ? () => model.openWhere() : undefined}
        onImport={() => void model.importFolder()}
        onImportArchive={() => void model.importArchive()}
        onOpenLibrary={() => void model.openLibraryFolder()}
        onRefreshCatalog={() => void model.refreshCatalog()}
        revertNote={revertNote(state.cursorsInUse)}
      />
    );
  } else {
    page = (
      <BrowsePage
        packs={packs}
        status={state.pageStatus}
        searchOpen={searchOpen}
        searchText={searchText}
        onToggleSearch={() => setSearchOpen((open) => !open)}
        onSearchText={setSearchText}
        onOpen={openPack}
        onOpenCreator={openCreator}
        themes={state.themes}
        themeArrows={state.themeArrows}
        onOpenTheme={(themeId) => model.openTheme(themeId)}
        onWantThemeArrow={(themeId) => model.wantThemeArrow(themeId)}
        onDropThemeArrow={(themeId) => model.dropThemeArrow(themeId)}
        inUsePackId={inUsePackId}
        catalogNote={state.catalogStatus === CATALOG_OFFLINE ? CATALOG_UNREACHABLE : ''}
      />
    );
  }

  const overlay = hover?.page === shownPage ? hover.overlay : null;
  return (
    <div class={timeline.appClosing ? 'window-shell app-enter app-closing' : 'window-shell app-enter'}>
      <TitleBar
        activeTab={state.activeTab}
        onTab={(tab) => void model.navigate(tab, null)}
        onMinimize={() => model.minimize()}
        onClose={() => void model.timeline.close()}
      />
      <div class="app-layout">
        <main class="page" tabIndex={-1}>
          <div key={pageKey} ref={keepFocusOnPage} class={state.pageLeaving ? 'page-content is-leaving' : 'page-content'}>
            {page}
          </div>
        </main>
      </div>
      {overlay && (
        <img
          class="cursor-overlay"
          src={overlay.url}
          alt=""
          style={{ left: `${overlay.left}px`, top: `${overlay.top}px`, ...(overlay.size ? { width: `${overlay.size}px`, height: `${overlay.size}px` } : {}) }}
        />
      )}
    </div>
  );
}
