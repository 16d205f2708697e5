import type { PackView } from '../catalog/catalogClient';

interface AuthorLinkProps {
  pack: PackView;
  /** Opens an installed pack's creator page through the back end. */
  onOpenCreator: (packId: string) => void;
}

/** "by" and the author: a link to the creator's page when the pack names one. */
export function AuthorLink({ pack, onOpenCreator }: AuthorLinkProps) {
  const text = `by ${pack.author}`;
  if (!pack.authorUrl) return <span class="pack-author">{text}</span>;
  const handleClick = (event: MouseEvent) => {
    // The back end checks an installed pack's link before it opens it; a catalog pack's link
    // (always HTTPS) keeps its own action.
    if (!pack.installed) return;
    event.preventDefault();
    onOpenCreator(pack.id);
  };
  return (
    <a class="pack-author-link" href={pack.authorUrl} target="_blank" rel="noreferrer" onClick={handleClick}>
      {text}
    </a>
  );
}
