import { applyLabel, percent, type ApplyState } from './derive';

interface ApplyButtonProps {
  state: ApplyState;
  progress: number;
  onApply: () => void;
}

/**
 * Apply, with the download's progress filling the button while a catalog pack is fetched. The button
 * is never narrower than its label, whatever font the desktop draws it with.
 */
export function ApplyButton({ state, progress, onApply }: ApplyButtonProps) {
  const busy = state === 'applying' || state === 'downloading';
  return (
    <button
      type="button"
      class={`primary-button apply-button ${state}`}
      disabled={busy}
      style={{ '--download-progress': `${percent(progress)}%` }}
      onClick={onApply}
    >
      {/* While downloading, the label keeps the room of its widest text, so the button holds still. */}
      <span class="apply-label" data-widest={state === 'downloading' ? applyLabel('downloading', 1) : undefined}>
        {applyLabel(state, progress)}
      </span>
    </button>
  );
}
