import logoUrl from '../assets/logo.png';
import './StartupCard.css';

/** The card that shrinks away while the window closes. */
export function GoodbyeCard() {
  return (
    <div class="startup-viewport">
      <div class="window-shell shutdown-shell">
        <div class="startup-loader shutdown-loader" role="status" aria-live="polite">
          <div class="startup-brand shutdown-brand">
            <img src={logoUrl} alt="" />
            <strong>Cya!</strong>
          </div>
          <span class="startup-stage">Closing…</span>
        </div>
      </div>
    </div>
  );
}
