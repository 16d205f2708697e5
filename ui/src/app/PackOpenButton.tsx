import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import './PackOpenButton.css';

/** How long the pointer rests on a card before its thumbnail shows the link cursor. */
export const LINK_PREVIEW_DELAY_MS = 300;

interface PackOpenButtonProps {
  pack: PackView;
  alt: string;
  onOpen: (packId: string) => void;
  children: ComponentChildren;
  /** The card's pack (or one of its family's) is the desktop's cursors now. */
  inUse?: boolean;
}

/** A card's clickable area: the thumbnail, which turns to the link cursor on a resting hover, and a caption. */
export function PackOpenButton({ pack, alt, onOpen, children, inUse = false }: PackOpenButtonProps) {
  const [hovered, setHovered] = useState(false);
  const [linkShown, setLinkShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const stopTimer = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
  };
  useEffect(() => stopTimer, []);

  const handleEnter = () => {
    setHovered(true);
    stopTimer();
    timer.current = setTimeout(() => setLinkShown(true), LINK_PREVIEW_DELAY_MS);
  };
  const handleLeave = () => {
    stopTimer();
    setHovered(false);
    setLinkShown(false);
  };
  const thumbnailClasses = ['pack-thumbnail', hovered && !linkShown && 'is-switching', hovered && linkShown && 'is-link-preview'];
  const linkPreview = pack.roles.linkSelect?.preview || pack.preview;
  return (
    <button type="button" class="pack-open" onPointerEnter={handleEnter} onPointerLeave={handleLeave} onClick={() => onOpen(pack.id)}>
      <span class={thumbnailClasses.filter(Boolean).join(' ')}>
        <img class="pack-normal-preview" src={pack.preview} alt={alt} />
        <img class="pack-link-preview" src={linkPreview} alt="" />
        {inUse && <span class="in-use-badge card-in-use">In use</span>}
        {pack.installed && (
          <span class="installed-marker" role="img" aria-label="Installed">
            ✓
          </span>
        )}
      </span>
      {children}
    </button>
  );
}
