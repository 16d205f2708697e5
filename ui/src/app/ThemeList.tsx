import { PackGrid } from './PackGrid';
import { ThemeCard } from './ThemeCard';
import type { InstalledTheme, ThemeArrows } from './themes';

interface ThemeListProps {
  themes: readonly InstalledTheme[];
  arrows: ThemeArrows;
  onOpen: (themeId: string) => void;
  onWantArrow: (themeId: string) => void;
  onDropArrow: (themeId: string) => void;
}

/** One card per installed theme, in the listing's order; only the rows near the view are drawn. */
export function ThemeList({ themes, arrows, onOpen, onWantArrow, onDropArrow }: ThemeListProps) {
  return (
    <PackGrid
      items={themes}
      renderCard={(theme) => (
        <ThemeCard key={theme.id} theme={theme} arrow={arrows[theme.id]} onOpen={onOpen} onWantArrow={onWantArrow} onDropArrow={onDropArrow} />
      )}
    />
  );
}
