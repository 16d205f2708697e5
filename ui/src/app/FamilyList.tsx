import { useMemo } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import { groupFamilies } from '../catalog/families';
import { variantCount } from './derive';
import { PackGrid } from './PackGrid';
import { PackOpenButton } from './PackOpenButton';
import './FamilyList.css';

interface FamilyListProps {
  packs: readonly PackView[];
  onOpen: (packId: string) => void;
  /** The pack the desktop's cursors come from, if any. */
  inUsePackId: string | null;
}

/** One card per family, showing and opening the variant whose label sorts first. */
export function FamilyList({ packs, onOpen, inUsePackId }: FamilyListProps) {
  const families = useMemo(() => groupFamilies(packs), [packs]);
  return (
    <PackGrid
      items={families}
      renderCard={({ name, variants }) => (
        <li class="pack-card" key={name}>
          <PackOpenButton
            pack={variants[0].pack}
            alt={`${name} cursor preview`}
            onOpen={onOpen}
            inUse={variants.some((variant) => variant.pack.id === inUsePackId)}
          >
            <strong>{name}</strong>
            <span class="variant-count">{variantCount(variants.length)}</span>
          </PackOpenButton>
        </li>
      )}
    />
  );
}
