import type { PackView } from '../catalog/catalogClient';
import { AuthorLink } from './AuthorLink';
import { PackGrid } from './PackGrid';
import { PackOpenButton } from './PackOpenButton';

interface FeaturedListProps {
  packs: readonly PackView[];
  onOpen: (packId: string) => void;
  onOpenCreator: (packId: string) => void;
  /** The pack the desktop's cursors come from, if any. */
  inUsePackId: string | null;
}

/** One card per featured pack, with its author. */
export function FeaturedList({ packs, onOpen, onOpenCreator, inUsePackId }: FeaturedListProps) {
  return (
    <PackGrid
      items={packs}
      renderCard={(pack) => (
        <li class="pack-card" key={pack.id}>
          <PackOpenButton pack={pack} alt={`${pack.name} arrow cursor preview`} onOpen={onOpen} inUse={pack.id === inUsePackId}>
            <strong>{pack.name}</strong>
          </PackOpenButton>
          <AuthorLink pack={pack} onOpenCreator={onOpenCreator} />
        </li>
      )}
    />
  );
}
