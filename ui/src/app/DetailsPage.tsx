import type { PackView } from '../catalog/catalogClient';
import { packFamily, type Variant } from '../catalog/families';
import { ApplyButton } from './ApplyButton';
import { AuthorLink } from './AuthorLink';
import { CursorGrid } from './CursorGrid';
import type { ApplyState } from './derive';
import type { HoverOverlay } from './model';

interface DetailsPageProps {
  pack: PackView;
  variants: readonly Variant<PackView>[];
  applyState: ApplyState;
  downloadProgress: number;
  onBack: () => void;
  onVariant: (packId: string) => void;
  onApply: () => void;
  onRevert: () => void;
  onOpenCreator: (packId: string) => void;
  onHover: (overlay: HoverOverlay | null) => void;
}

/** One pack: its family or name, its variants, Apply and Revert, and a tile per cursor. */
export function DetailsPage(props: DetailsPageProps) {
  const { pack, variants } = props;
  const several = variants.length > 1;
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
        {several && (
          <select aria-label="Cursor variant" value={pack.id} onChange={(event) => props.onVariant(event.currentTarget.value)}>
            {variants.map((variant) => (
              <option key={variant.pack.id} value={variant.pack.id}>
                {variant.label}
              </option>
            ))}
          </select>
        )}
        <div class="pack-actions pack-header-actions">
          <ApplyButton state={props.applyState} progress={props.downloadProgress} onApply={props.onApply} />
          <button type="button" onClick={props.onRevert}>
            Revert
          </button>
        </div>
      </div>
      <CursorGrid pack={pack} onHover={props.onHover} />
    </div>
  );
}
