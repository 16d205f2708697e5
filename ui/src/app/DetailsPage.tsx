import { useEffect, useState } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import { packFamily, type Variant } from '../catalog/families';
import { ApplyButton } from './ApplyButton';
import { ChangeReportLine } from './ChangeReportLine';
import { AuthorLink } from './AuthorLink';
import { CursorGrid } from './CursorGrid';
import { usePackSizes } from './packSizes';
import { VariantPicker } from './VariantPicker';
import { isBusy, type ApplyState } from './derive';
import type { HoverOverlay } from './model';
import './DetailsPage.css';

interface DetailsPageProps {
  pack: PackView;
  variants: readonly Variant<PackView>[];
  /** This pack's own action and its download's progress; "idle" while another pack's runs. */
  applyState: ApplyState;
  downloadProgress: number;
  /** Another pack's action is under way. */
  blocked: boolean;
  /** The pack is the desktop's cursors now. */
  inUse: boolean;
  onBack: () => void;
  onVariant: (packId: string) => void;
  onApply: () => void;
  onRevert: () => void;
  onRemove: () => void;
  /** What the last action on this page did: "Working…", a result or an error; empty when nothing. */
  status: string;
  /** What the last Apply or Revert here took effect on, and when; empty when unknown. */
  changeReport: string;
  onOpenCreator: (packId: string) => void;
  onHover: (overlay: HoverOverlay | null) => void;
  /** The cursor size in force, at which the previews are drawn; null when none is set. */
  cursorSize: number | null;
}

/**
 * One pack: its family or name, its variants, Apply, Revert and Remove with the status line of
 * what they did, and a tile per cursor.
 */
export function DetailsPage(props: DetailsPageProps) {
  const { pack, variants } = props;
  const sizes = usePackSizes(pack.id, pack.installed && props.cursorSize !== null);
  const several = variants.length > 1;
  // The pack whose removal waits for the user's answer; another pack's page asks again.
  const [confirming, setConfirming] = useState<string | null>(null);
  const busy = isBusy(props.applyState);
  // An apply that starts answers the question: the pack is about to be in use.
  useEffect(() => {
    if (busy) setConfirming(null);
  }, [busy]);
  const handleRemove = () => {
    setConfirming(null);
    props.onRemove();
  };
  return (
    <div class="pack-details">
      <div class="pack-details-header">
        <button type="button" class="back-button" onClick={props.onBack}>
          ← Back
        </button>
        <div class="pack-identity">
          <h1>{several ? packFamily(pack) : pack.name}</h1>
          <AuthorLink pack={pack} onOpenCreator={props.onOpenCreator} />
        </div>
        {props.inUse && <span class="in-use-badge">In use</span>}
        {several && (
          <VariantPicker
            label="Cursor variant"
            choices={variants.map((variant) => ({ value: variant.pack.id, label: variant.label }))}
            value={pack.id}
            onChoose={props.onVariant}
          />
        )}
        <div class="pack-actions pack-header-actions">
          <ApplyButton state={props.applyState} progress={props.downloadProgress} onApply={props.onApply} inUse={props.inUse} blocked={props.blocked} />
          <button type="button" onClick={props.onRevert}>
            Revert
          </button>
          {pack.installed && (
            <button type="button" class="remove-button" disabled={busy || confirming === pack.id} onClick={() => setConfirming(pack.id)}>
              Remove
            </button>
          )}
        </div>
      </div>
      {/* Always in place, so that assistive technology announces each new text. */}
      <p class="pack-status" role="status">
        {props.status}
      </p>
      <ChangeReportLine text={props.changeReport} />
      {pack.installed && confirming === pack.id && (
        <div class="remove-confirmation pack-actions" role="alertdialog" aria-label={`Remove ${pack.name}`}>
          <p>Remove {pack.name} from your library?</p>
          <button type="button" class="primary-button" onClick={handleRemove}>
            Remove
          </button>
          <button type="button" onClick={() => setConfirming(null)}>
            Cancel
          </button>
        </div>
      )}
      <CursorGrid roles={pack.roles} live={pack.installed} size={props.cursorSize} sizes={sizes} kind="pack" onHover={props.onHover} />
    </div>
  );
}
