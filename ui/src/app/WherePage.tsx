import { placeName, TAKES_EFFECT_TEXT } from './changeReport';
import type { FlatpakCursorPath, WhereReport } from './whereSet';
import { disagreementText } from './whereSet';
import './ApplyButton.css';
import './DetailsPage.css';
import './WherePage.css';

interface WherePageProps {
  /** What every place names; null when it could not be read (the status says why). */
  report: WhereReport | null;
  /** Flatpak apps' cursor search path; null where Flatpak is not installed. */
  flatpak: FlatpakCursorPath | null;
  /** What "Make them all agree" applies again, as the user reads it; empty when nothing can be. */
  agreeOn: string;
  /** This page's own action runs. */
  working: boolean;
  /** An action runs, here or on another page. */
  busy: boolean;
  /** What the last action here did, or why the page could not be read; empty when nothing. */
  status: string;
  onBack: () => void;
  onAgree: () => void;
  onFlatpak: (point: boolean) => void;
}

/**
 * Every place of this computer that keeps a cursor setting, with the theme and size it names and
 * when it reads them, the places that differ marked in words, the traps met, one action that makes
 * them all agree and, where Flatpak is installed, its apps' search path with its undo. It changes
 * nothing until the user acts.
 */
export function WherePage(props: WherePageProps) {
  const { report, flatpak } = props;
  const differing = report ? report.places.some((place) => place.disagrees) || !report.agree : false;
  return (
    <div class="where-page">
      <div class="where-header">
        <button type="button" class="back-button" onClick={props.onBack}>
          ← Back
        </button>
        <h1>Where your cursor is set</h1>
      </div>
      {report && (
        <>
          <p class="where-summary">
            In use: <strong>{report.theme ?? 'no theme named'}</strong>
            {report.size !== null && <>, {report.size} px</>}. {disagreementText(report)}
          </p>
          {report.places.length > 0 && (
            <table class="where-places">
              <thead>
                <tr>
                  <th scope="col">Place</th>
                  <th scope="col">Theme</th>
                  <th scope="col">Size</th>
                  <th scope="col">Takes effect</th>
                </tr>
              </thead>
              <tbody>
                {report.places.map((place) => (
                  <tr key={`${place.place}|${place.source}`} class={place.disagrees ? 'is-differing' : undefined}>
                    <th scope="row">
                      <span class="where-place-name">{placeName(place.place)}</span>
                      {place.disagrees && <span class="differs-mark">Differs</span>}
                      <small title={place.source}>{place.source}</small>
                    </th>
                    <td>{place.theme ?? '—'}</td>
                    <td>{place.size ?? '—'}</td>
                    <td>{TAKES_EFFECT_TEXT[place.takesEffect]}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {report.traps.length > 0 && (
            <section class="where-traps">
              <h2>Worth a look</h2>
              <ul>
                {report.traps.map((trap) => (
                  <li key={trap}>{trap}</li>
                ))}
              </ul>
            </section>
          )}
          {differing && props.agreeOn && (
            <div class="where-agree pack-actions">
              <button type="button" class="primary-button" disabled={props.busy} onClick={props.onAgree}>
                Make them all agree
              </button>
              <span>{props.agreeOn}</span>
            </div>
          )}
        </>
      )}
      {flatpak && (
        <section class="where-flatpak">
          <h2>Flatpak apps</h2>
          {flatpak.set ? (
            <p>
              Flatpak apps look for cursors in <code>{flatpak.path}</code> when they start.
            </p>
          ) : (
            <p>
              Flatpak apps do not see cursors kept in your home folder. They can be told to look in <code>{flatpak.path}</code>.
            </p>
          )}
          <div class="pack-actions">
            <button type="button" disabled={props.busy} onClick={() => props.onFlatpak(!flatpak.set)}>
              {flatpak.set ? 'Undo the Flatpak change' : 'Show my cursors to Flatpak apps'}
            </button>
          </div>
        </section>
      )}
      <p class="where-status" role="status" aria-busy={props.working}>
        {props.status}
      </p>
    </div>
  );
}
