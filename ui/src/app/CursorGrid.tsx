import { useEffect, useRef } from 'preact/hooks';
import { ROLES } from '../catalog/roles';
import type { LocalRole } from '../catalog/types';
import type { HoverOverlay } from './model';
import './CursorGrid.css';

interface CursorGridProps {
  roles: Readonly<Record<string, LocalRole | undefined>>;
  /** Roles whose cursor could not be read, each with why: a placeholder tile says so. */
  unreadable?: Readonly<Record<string, string>>;
  /** Whether the cursors' hover images follow the pointer over their tiles (installed packs, themes). */
  live: boolean;
  /** The cursor size in force, in pixels: each preview is drawn that large; null keeps the tile's own size. */
  size: number | null;
  onHover: (overlay: HoverOverlay | null) => void;
}

/**
 * One tile per role the cursors have, in role order. Over a tile of cursors on this computer (an
 * installed pack, an installed theme) the cursor itself follows the pointer, drawn so that its
 * hotspot sits under the pointer. The previews are each cursor's largest image, drawn at the chosen
 * cursor size when there is one.
 */
export function CursorGrid({ roles, unreadable = {}, live: canFollow, size, onHover }: CursorGridProps) {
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
  return (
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
        const follow = (event: PointerEvent) => {
          if (!live) return;
          const [x = 0, y = 0] = role.hotspot ?? [];
          onHover({ url: role.hover, left: event.clientX - x, top: event.clientY - y });
        };
        return (
          <div
            key={key}
            class={live ? 'cursor-state has-live-hover' : 'cursor-state'}
            onPointerEnter={follow}
            onPointerMove={follow}
            onPointerLeave={() => onHover(null)}
          >
            <div class="state-preview">
              <img src={role.preview} alt="" style={size === null ? undefined : { width: `${size}px`, height: `${size}px` }} />
            </div>
            <span class="state-label">{label}</span>
          </div>
        );
      })}
    </div>
  );
}
