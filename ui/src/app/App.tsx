import { useLayoutEffect, useReducer, useState } from 'preact/hooks';
import { BrowsePage } from './BrowsePage';
import { DetailsPage } from './DetailsPage';
import { findPack, selectedVariants } from './derive';
import { GoodbyeCard } from './GoodbyeCard';
import { AppModel, type FrameWaiter } from './model';
import { SettingsPage } from './SettingsPage';
import { StartupCard } from './StartupCard';
import { TitleBar } from './TitleBar';
import './app.css';

interface AppProps {
  /** Waits for the next animation frame; the tests give a fake. */
  nextFrame?: FrameWaiter;
}

/** The main view: the start-up card, then the title bar and one page, and the goodbye card at the end. */
export function App({ nextFrame }: AppProps) {
  const [model] = useState(() => new AppModel(nextFrame));
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  useLayoutEffect(() => {
    const unsubscribe = model.subscribe(() => redraw(undefined));
    model.mount();
    return () => {
      unsubscribe();
      model.dispose();
    };
  }, [model]);

  const state = model.state;
  if (state.goodbyeShown) return <GoodbyeCard />;
  if (!state.ready) return <StartupCard stage={state.startupStage} expanding={state.startupExpanding} leaving={state.startupLeaving} />;

  const packs = model.packs();
  const selected = findPack(packs, state.selectedPackId);
  const openPack = (packId: string) => void model.navigate(state.activeTab, packId);
  const openCreator = (packId: string) => model.openCreatorProfile(packId);
  // A new pair of tab and pack builds the page afresh, so it plays its entrance.
  const pageKey = selected ? `pack:${selected.id}` : `tab:${state.activeTab}`;

  let page;
  if (selected) {
    page = (
      <DetailsPage
        pack={selected}
        variants={selectedVariants(packs, selected)}
        applyState={state.applyState}
        downloadProgress={state.downloadProgress}
        onBack={() => void model.navigate(state.activeTab, null)}
        onVariant={openPack}
        onApply={() => void model.apply()}
        onRevert={() => void model.revert()}
        onRemove={() => void model.remove()}
        status={state.pageStatus}
        onOpenCreator={openCreator}
        onHover={(overlay) => model.setHoverOverlay(overlay)}
      />
    );
  } else if (state.activeTab === 'Settings') {
    page = (
      <SettingsPage
        catalogStatus={state.catalogStatus}
        statusMessage={state.statusMessage}
        onImport={() => void model.importFolder()}
        onImportArchive={() => void model.importArchive()}
        onOpenLibrary={() => void model.openLibraryFolder()}
        onRefreshCatalog={() => void model.refreshCatalog()}
      />
    );
  } else {
    page = (
      <BrowsePage
        packs={packs}
        status={state.pageStatus}
        searchOpen={state.searchOpen}
        searchText={state.searchText}
        onToggleSearch={() => model.toggleSearch()}
        onSearchText={(text) => model.setSearchText(text)}
        onOpen={openPack}
        onOpenCreator={openCreator}
      />
    );
  }

  const overlay = state.hoverOverlay;
  return (
    <div class={state.appClosing ? 'window-shell app-enter app-closing' : 'window-shell app-enter'}>
      <TitleBar
        activeTab={state.activeTab}
        onTab={(tab) => void model.navigate(tab, null)}
        onMinimize={() => model.minimize()}
        onClose={() => void model.closeSequence()}
      />
      <div class="app-layout">
        <main class="page" tabIndex={-1}>
          <div key={pageKey} class={state.pageLeaving ? 'page-content is-leaving' : 'page-content'}>
            {page}
          </div>
        </main>
      </div>
      {overlay && <img class="cursor-overlay" src={overlay.url} alt="" style={{ left: `${overlay.left}px`, top: `${overlay.top}px` }} />}
    </div>
  );
}
