import { appWindow } from '../bridge/bridge';
import { PackCard } from './PackCard';
import { TitleBar } from './TitleBar';
import { useInstalledPacks } from './useInstalledPacks';
import './library.css';

/** The installed packs, each with its name and preview, in the window's card. */
export function LibraryPage() {
  const installed = useInstalledPacks();
  const handleMinimize = () => void appWindow.minimize().catch(() => undefined);
  const handleClose = () => void appWindow.destroy().catch(() => undefined);
  return (
    <div class="window-shell">
      <TitleBar onMinimize={handleMinimize} onClose={handleClose} />
      <main class="page">
        <h1>Installed cursors</h1>
        {installed.status === 'failed' && (
          <p class="library-error" role="alert">
            {installed.error}
          </p>
        )}
        {installed.status === 'ready' && installed.packs.length === 0 && (
          <p class="library-empty">No cursor packs are installed yet.</p>
        )}
        {installed.status === 'ready' && installed.packs.length > 0 && (
          <ul class="pack-list">
            {installed.packs.map((pack) => (
              <PackCard key={pack.id} pack={pack} />
            ))}
          </ul>
        )}
      </main>
    </div>
  );
}
