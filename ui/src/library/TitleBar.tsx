interface TitleBarProps {
  onMinimize: () => void;
  onClose: () => void;
}

export function TitleBar({ onMinimize, onClose }: TitleBarProps) {
  return (
    <header class="titlebar">
      <div class="window-brand">
        Tamsi <span class="brand-accent">Cursors</span>
      </div>
      <div class="window-controls">
        <button type="button" aria-label="Minimize window" onClick={onMinimize}>
          —
        </button>
        <button type="button" class="close-button" aria-label="Close window" onClick={onClose}>
          ×
        </button>
      </div>
    </header>
  );
}
