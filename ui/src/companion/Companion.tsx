import { useEffect, useState } from 'preact/hooks';
import logoUrl from '../assets/logo.png';
import { companionStatus, INITIAL_COMPANION_STATE, runCompanionFlow, type CompanionState } from './companionFlow';
import './companion.css';

interface CompanionProps {
  /** The pack the apply link names; it never changes while the card lives. */
  packId: string;
}

/** The small card an apply link opens: it fetches the pack if needed, applies it and closes. */
export function Companion({ packId }: CompanionProps) {
  const [state, setState] = useState<CompanionState>(INITIAL_COMPANION_STATE);
  useEffect(() => {
    let mounted = true;
    void runCompanionFlow(packId, (change) => mounted && setState((current) => ({ ...current, ...change })));
    return () => {
      mounted = false;
    };
  }, [packId]);

  const classes = ['companion-viewport', `is-${state.phase}`, state.closing && 'is-closing'].filter(Boolean).join(' ');
  const fillStyle = state.phase === 'downloading' ? { width: `${state.progress * 100}%` } : undefined;
  return (
    <div class={classes}>
      <div class="companion-window" role="status" aria-live="polite">
        <img class="companion-logo" src={logoUrl} alt="" />
        <div class="companion-copy">
          <strong>Applying cursor</strong>
          <span>{companionStatus(state)}</span>
        </div>
        <div class="companion-progress" aria-hidden="true">
          <span style={fillStyle} />
        </div>
      </div>
    </div>
  );
}
