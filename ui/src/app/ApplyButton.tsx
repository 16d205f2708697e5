import { applyLabel, percent, type ApplyState } from './derive';

interface ApplyButtonProps {
  state: ApplyState;
  progress: number;
  onApply: () => void;
}

/** Apply, with the download's progress filling the button while a catalog pack is fetched. */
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
      <span>{applyLabel(state, progress)}</span>
    </button>
  );
}
