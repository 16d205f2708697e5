import type { LocalPack } from './types';

export function PackCard({ pack }: { pack: LocalPack }) {
  return (
    <li class="pack-card">
      <div class="pack-thumbnail">
        <img class="pack-normal-preview" src={pack.preview} alt={`${pack.name} cursor preview`} />
      </div>
      <strong>{pack.name}</strong>
      <span class="pack-author">{pack.author}</span>
    </li>
  );
}
