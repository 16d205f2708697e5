import type { PackView } from '../catalog/catalogClient';
import { AuthorLink } from './AuthorLink';
import { PackOpenButton } from './PackOpenButton';

interface FeaturedListProps {
  packs: readonly PackView[];
  onOpen: (packId: string) => void;
  onOpenCreator: (packId: string) => void;
}

/** One card per featured pack, with its author. */
export function FeaturedList({ packs, onOpen, onOpenCreator }: FeaturedListProps) {
  return (
    <ul class="pack-list">
      {packs.map((pack) => (
        <li class="pack-card" key={pack.id}>
          <PackOpenButton pack={pack} alt={`${pack.name} arrow cursor preview`} onOpen={onOpen}>
            <strong>{pack.name}</strong>
          </PackOpenButton>
          <AuthorLink pack={pack} onOpenCreator={onOpenCreator} />
        </li>
      ))}
    </ul>
  );
}
