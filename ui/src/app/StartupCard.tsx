import logoUrl from '../assets/logo.png';
import { BrandName } from './Brand';
import './StartupCard.css';

interface StartupCardProps {
  stage: string;
  expanding: boolean;
  leaving: boolean;
}

/** The small card shown while the library is read; it grows to the window, then its contents fade. */
export function StartupCard({ stage, expanding, leaving }: StartupCardProps) {
  const classes = ['window-shell', 'startup-shell', expanding && 'startup-expand', leaving && 'startup-leaving'];
  return (
    <div class="startup-viewport">
      <div class={classes.filter(Boolean).join(' ')}>
        <div class="startup-loader" role="status" aria-live="polite">
          <div class="startup-brand">
            <img src={logoUrl} alt="" />
            <strong>
              <BrandName />
            </strong>
          </div>
          <span class="startup-stage">{stage}</span>
        </div>
      </div>
    </div>
  );
}
