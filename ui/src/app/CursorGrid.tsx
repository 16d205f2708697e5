import { useEffect, useRef } from 'preact/hooks';
import type { PackView } from '../catalog/catalogClient';
import { ROLES } from '../catalog/roles';
import type { HoverOverlay } from './model';

interface CursorGridProps {
  pack: PackView;
  onHover: (overlay: HoverOverlay | null) => void;
}

/**
 * One tile per role the pack has, in role order. Over a tile of an installed pack the pack's own
 * cursor follows the pointer, drawn so that its hotspot sits under the pointer.
 */
export function CursorGrid({ pack, onHover }: CursorGridProps) {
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
    <div class="cursor-grid" onPointerLeave={() => onHover(null)}>
      {ROLES.map(({ key, label }) => {
        const role = pack.roles[key];
        if (!role) return null;
        const live = pack.installed && role.hover !== '';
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
              <img src={role.preview} alt="" />
            </div>
            <span class="state-label">{label}</span>
          </div>
        );
      })}
    </div>
  );
}
