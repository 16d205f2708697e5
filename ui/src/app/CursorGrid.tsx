import { useEffect, useRef } from 'preact/hooks';
import { ROLES } from '../catalog/roles';
import type { LocalRole } from '../catalog/types';
import { pickedSize, sizeNote, type RoleSizes } from './cursorSize';
import type { HoverOverlay } from './model';
import './CursorGrid.css';

/** The side of a role's hover image, in pixels, against which its hotspot is given. */
const HOVER_SIDE = 32;

interface CursorGridProps {
  roles: Readonly<Record<string, LocalRole | undefined>>;
  /** Roles whose cursor could not be read, each with why: a placeholder tile says so. */
  unreadable?: Readonly<Record<string, string>>;
  /** Whether the cursors' hover images follow the pointer over their tiles (installed packs, themes). */
  live: boolean;
  /**
   * The cursor size in force, in pixels: each preview, and its hover image, is drawn at the size the
   * desktop picks from the role's file for it (`sizes`), or that large where the file's sizes are not
   * known; null keeps the tile's own size.
   */
  size: number | null;
  /** The sizes each role's cursor file holds. */
  sizes?: RoleSizes;
  /** For the roles taken from another theme, that theme's name. */
  inheritedFrom?: Readonly<Record<string, string>>;
  /** What the cursors are, for the note on sizes they lack. */
  kind: 'pack' | 'theme';
  onHover: (overlay: HoverOverlay | null) => void;
}

/**
 * One tile per role the cursors have, in role order. Over a tile of cursors on this computer (an
 * installed pack, an installed theme) the cursor itself follows the pointer, drawn so that its
 * hotspot sits under the pointer. The previews are each cursor's largest image, drawn at the chosen
 * cursor size when there is one.
 */
export function CursorGrid({ roles, unreadable = {}, live: canFollow, size, sizes = {}, inheritedFrom = {}, kind, onHover }: CursorGridProps) {
  const hover = useRef(onHover);
  hover.current = onHover;
  // A tile's own leave does not come when the pointer jumps out of the window from it, nor when
  // another window takes the focus over it: the image goes then too, so it is never left behind.
  useEffect(() => {
    const clear = () => hover.current(null);
    const leftDocument = (event: MouseEvent) => {
      if (event.relatedTarget === null) clear();
    };
    const root = document.documentElement;
    const listeners: Array<[EventTarget, string, (event: MouseEvent) => void]> = [
      [window, 'blur', clear],
      [document, 'visibilitychange', clear],
      [root, 'mouseleave', clear],
      [root, 'pointerleave', clear],
      [document, 'pointerout', leftDocument],
      [document, 'mouseout', leftDocument],
    ];
    for (const [target, name, listener] of listeners) target.addEventListener(name, listener as EventListener);
    return () => {
      for (const [target, name, listener] of listeners) target.removeEventListener(name, listener as EventListener);
    };
  }, []);
  const shownSize = (key: string) => (size === null ? null : (pickedSize(sizes[key] ?? [], size) ?? size));
  const drawn = ROLES.filter(({ key }) => roles[key]).map(({ key }) => ({ shown: shownSize(key)!, largest: Math.max(shownSize(key)!, ...(sizes[key] ?? [])) }));
  const note = size === null ? '' : sizeNote(kind, size, drawn);
  return (
    <>
    {note && <p class="size-note">{note}</p>}
    <div
      class={size === null ? 'cursor-grid' : 'cursor-grid is-sized'}
      style={size === null ? undefined : { '--cursor-size': `${size}px` }}
      onPointerLeave={() => onHover(null)}
    >
      {ROLES.map(({ key, label }) => {
        const role = roles[key];
        const reason = unreadable[key];
        if (!role && reason) {
          return (
            <div key={key} class="cursor-state is-unreadable" title={reason}>
              <div class="state-preview">
                <span class="unreadable-mark" aria-hidden="true">
                  ?
                </span>
              </div>
              <span class="state-label">{label}</span>
              <span class="unreadable-reason">{reason}</span>
            </div>
          );
        }
        if (!role) return null;
        const live = canFollow && role.hover !== '';
        const shown = shownSize(key);
        const follow = (event: PointerEvent) => {
          if (!live) return;
          const [x = 0, y = 0] = role.hotspot ?? [];
          const scale = (shown ?? HOVER_SIDE) / HOVER_SIDE;
          onHover({ url: role.hover, left: event.clientX - x * scale, top: event.clientY - y * scale, size: shown ?? undefined });
        };
        const source = inheritedFrom[key];
        return (
          <div
            key={key}
            class={live ? 'cursor-state has-live-hover' : 'cursor-state'}
            onPointerEnter={follow}
            onPointerMove={follow}
            onPointerLeave={() => onHover(null)}
          >
            <div class="state-preview">
              <img src={role.preview} alt="" style={shown === null ? undefined : { width: `${shown}px`, height: `${shown}px` }} />
            </div>
            <span class="state-label">{label}</span>
            {source && <span class="role-source">from {source}</span>}
          </div>
        );
      })}
    </div>
    </>
  );
}
