import { applyLabel, isBusy, percent, type ApplyState } from './derive';
import './ApplyButton.css';

interface ApplyButtonProps {
  state: ApplyState;
  progress: number;
  onApply: () => void;
  /** The page's pack or theme is the desktop's cursors now: nothing to apply. */
  inUse?: boolean;
  /** Another pack's action is under way: this one waits. */
  blocked?: boolean;
}

export const IN_USE = 'In use';

/**
 * Apply, with the download's progress filling the button while a catalog pack is fetched. The button
 * is never narrower than its label, whatever font the desktop draws it with.
 */
export function ApplyButton({ state, progress, onApply, inUse = false, blocked = false }: ApplyButtonProps) {
  const busy = isBusy(state);
  const resting = state === 'idle' && inUse;
  return (
    <button
      type="button"
      class={`primary-button apply-button ${state}${resting ? ' in-use' : ''}`}
      disabled={busy || blocked || resting}
      style={{ '--download-progress': `${percent(progress)}%` }}
      onClick={onApply}
    >
      {/* While downloading, the label keeps the room of its widest text, so the button holds still. */}
      <span class="apply-label" data-widest={state === 'downloading' ? applyLabel('downloading', 1) : undefined}>
        {resting ? IN_USE : applyLabel(state, progress)}
      </span>
    </button>
  );
}
