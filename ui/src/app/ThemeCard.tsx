import { useEffect } from 'preact/hooks';
import type { InstalledTheme } from './themes';
import './PackGrid.css';
import './PackOpenButton.css';
import './ThemeCard.css';

interface ThemeCardProps {
  theme: InstalledTheme;
  /** The theme's arrow preview; null when it has none, undefined until it is read. */
  arrow: string | null | undefined;
  onOpen: (themeId: string) => void;
  onWantArrow: (themeId: string) => void;
  onDropArrow: (themeId: string) => void;
}

/**
 * An installed theme's card: its own arrow cursor (a placeholder until that is read), its name, and
 * whether it is the desktop's cursor theme now. The preview is asked for while the card is drawn.
 */
export function ThemeCard({ theme, arrow, onOpen, onWantArrow, onDropArrow }: ThemeCardProps) {
  const unknown = arrow === undefined;
  useEffect(() => {
    if (!unknown) return;
    onWantArrow(theme.id);
    return () => onDropArrow(theme.id);
    // The callbacks are the model's; only the theme and whether its preview is known matter.
  }, [theme.id, unknown]);
  const thumbnailClass = arrow ? 'pack-thumbnail' : `pack-thumbnail theme-placeholder${unknown ? ' is-loading' : ''}`;
  return (
    <li class="pack-card theme-card">
      <button type="button" class="pack-open" onClick={() => onOpen(theme.id)}>
        <span class={thumbnailClass} aria-busy={unknown ? 'true' : undefined}>
          {arrow && <img class="pack-normal-preview" src={arrow} alt={`${theme.name} arrow cursor preview`} />}
        </span>
        <strong>{theme.name}</strong>
        {theme.active && <span class="in-use-badge">In use</span>}
      </button>
    </li>
  );
}
