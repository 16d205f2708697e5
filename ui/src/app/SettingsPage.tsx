interface SettingsPageProps {
  catalogStatus: string;
  statusMessage: string;
  onImport: () => void;
  onImportArchive: () => void;
  onOpenLibrary: () => void;
  onRefreshCatalog: () => void;
}

/** Import, the library folder, the catalog check, and the status line of every flow. */
export function SettingsPage({ catalogStatus, statusMessage, onImport, onImportArchive, onOpenLibrary, onRefreshCatalog }: SettingsPageProps) {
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
      </div>
      <p>
        Online catalog: <strong>{catalogStatus}</strong>
      </p>
      <p class="settings-status" role="status">
        {statusMessage}
      </p>
      <small>Tamsi Cursors · 1.2</small>
    </div>
  );
}
