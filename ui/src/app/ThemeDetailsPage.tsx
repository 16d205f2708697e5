import type { LocalRole } from '../catalog/types';
import { ApplyButton } from './ApplyButton';
import { ChangeReportLine } from './ChangeReportLine';
import type { RoleSizes } from './cursorSize';
import { CursorGrid } from './CursorGrid';
import { isBusy, type ApplyState } from './derive';
import type { HoverOverlay } from './model';
import type { InstalledTheme } from './themes';
import './DetailsPage.css';
import './ThemeDetailsPage.css';

interface ThemeDetailsPageProps {
  theme: InstalledTheme;
  /** The theme's previews; empty until they are read, or when they cannot be. */
  roles: Readonly<Record<string, LocalRole>>;
  /** The roles whose cursor could not be read, each with why. */
  unreadable: Readonly<Record<string, string>>;
  /** For the roles the theme takes from a theme it inherits, that theme's name. */
  inheritedFrom: Readonly<Record<string, string>>;
  /** The sizes each role's cursor file holds. */
  sizes: RoleSizes;
  applyState: ApplyState;
  /** Another page's action is under way. */
  blocked: boolean;
  /** What the last action on this page did: a result or an error; empty when nothing. */
  status: string;
  /** What the last Apply or Revert here took effect on, and when; empty when unknown. */
  changeReport: string;
  /** "Add to library" is under way. */
  importing: boolean;
  /** The cursor size in force, at which the previews are drawn; null when none is set. */
  cursorSize: number | null;
  onBack: () => void;
  onApply: () => void;
  onRevert: () => void;
  onAddToLibrary: () => void;
  onHover: (overlay: HoverOverlay | null) => void;
}

/**
 * A cursor theme installed on this computer, laid out as a pack's page: its name and folder, Apply,
 * Revert and "Add to library" with the status line of what they did, and a tile per cursor.
 */
export function ThemeDetailsPage(props: ThemeDetailsPageProps) {
  const { theme } = props;
  const busy = isBusy(props.applyState);
  return (
    <div class="pack-details theme-details">
      <div class="pack-details-header">
        <button type="button" class="back-button" onClick={props.onBack}>
          ← Back
        </button>
        <div class="pack-identity">
          <h1>{theme.name}</h1>
          <span class="pack-author theme-folder" title={theme.folder}>
            {theme.folder}
          </span>
        </div>
        {theme.active && <span class="in-use-badge">In use</span>}
        <div class="pack-actions pack-header-actions">
          <ApplyButton state={props.applyState} progress={0} onApply={props.onApply} inUse={theme.active} blocked={props.blocked} />
          <button type="button" onClick={props.onRevert}>
            Revert
          </button>
          <button type="button" class="add-button" disabled={busy || props.importing} onClick={props.onAddToLibrary}>
            Add to library
          </button>
        </div>
      </div>
      {/* Always in place, so that assistive technology announces each new text. */}
      <p class="pack-status" role="status">
        {props.status}
      </p>
      <ChangeReportLine text={props.changeReport} />
      <CursorGrid
        roles={props.roles}
        unreadable={props.unreadable}
        inheritedFrom={props.inheritedFrom}
        live
        size={props.cursorSize}
        sizes={props.sizes}
        kind="theme"
        onHover={props.onHover}
      />
    </div>
  );
}
