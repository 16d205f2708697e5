import logoUrl from '../assets/logo.png';
import { titleBarDrag } from '../drag/titleBarDrag';
import { BrandName } from './Brand';
import type { Tab } from './model';
import './TitleBar.css';

const TABS: readonly Tab[] = ['Browse', 'Settings'];

interface TitleBarProps {
  activeTab: Tab;
  onTab: (tab: Tab) => void;
  onMinimize: () => void;
  onClose: () => void;
}

/** The window's own title bar: dragging it moves the window; its buttons never start a drag. */
export function TitleBar({ activeTab, onTab, onMinimize, onClose }: TitleBarProps) {
  const handleEnd = (event: PointerEvent) => void titleBarDrag.handlePointerEnd(event);
  return (
    <header
      class="titlebar"
      onPointerDown={(event) => void titleBarDrag.handlePointerDown(event)}
      onPointerMove={(event) => titleBarDrag.handlePointerMove(event)}
      onPointerUp={handleEnd}
      onPointerCancel={handleEnd}
      onLostPointerCapture={handleEnd}
    >
      <div class="window-brand">
        <img src={logoUrl} alt="" />
        <span>
          <BrandName />
        </span>
      </div>
      <button type="button" class="tabs-peek" aria-label="Show navigation" />
      <nav class="title-tabs" aria-label="Main menu">
        {TABS.map((tab) => (
          <button
            type="button"
            key={tab}
            class={tab === activeTab ? 'active' : undefined}
            aria-current={tab === activeTab ? 'page' : undefined}
            onClick={() => onTab(tab)}
          >
            {tab}
          </button>
        ))}
      </nav>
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
