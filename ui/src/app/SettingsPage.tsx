import { ChangeReportLine } from './ChangeReportLine';
import type { CursorSize } from './cursorSize';
import './SettingsPage.css';

interface SettingsPageProps {
  catalogStatus: string;
  /** The active cursors' size and the sizes they have; null when unknown. */
  cursorSize: CursorSize | null;
  onCursorSize: (size: number) => void;
  statusMessage: string;
  /** What the last size change took effect on, and when; empty when unknown. */
  changeReport: string;
  /** Opens the page of where the cursor is set; not offered where there is none. */
  onWhere?: () => void;
  onImport: () => void;
  onImportArchive: () => void;
  onOpenLibrary: () => void;
  onRefreshCatalog: () => void;
  /** What Revert brings back, as the user reads it; empty when unknown. */
  revertNote: string;
}

/**
 * Import, the library folder, the catalog check, the cursor size (when the active cursors offer
 * sizes), and the status line of every flow.
 */
export function SettingsPage(props: SettingsPageProps) {
  const { catalogStatus, cursorSize, onCursorSize, statusMessage, onImport, onImportArchive, onOpenLibrary, onRefreshCatalog } = props;
  return (
    <div class="settings-page">
      <h1>Settings</h1>
      <div class="settings-list">
        <button type="button" onClick={onImport}>
          ▣ Import folder
        </button>
        <button type="button" onClick={onImportArchive}>
          ▣ Import archive
        </button>
        <button type="button" onClick={onOpenLibrary}>
          Open library folder
        </button>
        <button type="button" onClick={onRefreshCatalog}>
          Refresh catalog
        </button>
        {props.onWhere && (
          <button type="button" onClick={props.onWhere}>
            Where your cursor is set
          </button>
        )}
      </div>
      <p>
        Online catalog: <strong>{catalogStatus}</strong>
      </p>
      {props.revertNote && <p class="revert-note">{props.revertNote}</p>}
      {cursorSize && cursorSize.sizes.length > 0 && (
        <section class="cursor-size">
          <h2 id="cursor-size-heading">Cursor size</h2>
          <div class="cursor-size-choices" role="group" aria-labelledby="cursor-size-heading">
            {cursorSize.sizes.map((size) => (
              <button
                type="button"
                key={size}
                class={size === cursorSize.size ? 'is-current' : undefined}
                aria-pressed={size === cursorSize.size}
                onClick={() => onCursorSize(size)}
              >
                {size}
              </button>
            ))}
          </div>
        </section>
      )}
      <p class="settings-status" role="status">
        {statusMessage}
      </p>
      <ChangeReportLine text={props.changeReport} />
      <small>Tamsi Cursors · 1.2</small>
    </div>
  );
}
