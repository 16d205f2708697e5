/** When a place that keeps a cursor setting reads what was written to it. */
export type TakesEffect = 'now' | 'nextStart' | 'nextLogin';

/** Which change of the desktop's cursors a report tells of. */
export type CursorChange = 'apply' | 'size' | 'restore';

/** The reply of `cursor_change_report`: every place the last change wrote, in the order written. */
export interface ChangeReport {
  change: CursorChange;
  places: { place: string; takesEffect: TakesEffect }[];
}

const TAKES_EFFECT: readonly TakesEffect[] = ['now', 'nextStart', 'nextLogin'];
const CHANGES: readonly CursorChange[] = ['apply', 'size', 'restore'];

/** The most places a report is read with; a reply of more is no report. */
export const MAX_REPORTED_PLACES = 64;

export const isTakesEffect = (value: unknown): value is TakesEffect => TAKES_EFFECT.includes(value as TakesEffect);
export const isPlaceName = (value: unknown): value is string => typeof value === 'string' && value.length > 0 && value.length <= 80;

/** The reply as the view uses it: null for no change yet, and for a reply of another shape. */
export function readChangeReport(value: unknown): ChangeReport | null {
  if (typeof value !== 'object' || value === null) return null;
  const { change, places } = value as Record<string, unknown>;
  if (!CHANGES.includes(change as CursorChange) || !Array.isArray(places) || places.length > MAX_REPORTED_PLACES) return null;
  const read: ChangeReport['places'] = [];
  for (const entry of places) {
    if (typeof entry !== 'object' || entry === null) return null;
    const { place, takesEffect } = entry as Record<string, unknown>;
    if (!isPlaceName(place) || !isTakesEffect(takesEffect)) return null;
    read.push({ place, takesEffect });
  }
  return { change: change as CursorChange, places: read };
}

/**
 * How people know each place: the name in a line of what took effect, and on the page of where
 * the cursor is set. A place not listed is called by its own name.
 */
const PLACE_NAMES: Readonly<Record<string, { short: string; long: string }>> = {
  'Default theme': { short: 'X apps', long: 'Default theme (X apps)' },
  'X resources': { short: 'X apps', long: 'X resources' },
  'X server': { short: 'X apps', long: 'X server resources' },
  gtk2: { short: 'GTK apps', long: 'GTK 2 apps' },
  gtk3: { short: 'GTK apps', long: 'GTK 3 apps' },
  gtk4: { short: 'GTK apps', long: 'GTK 4 apps' },
  lxqt: { short: 'LXQt', long: 'LXQt' },
  wayfire: { short: 'Wayfire', long: 'Wayfire' },
  'environment.d': { short: 'your session', long: 'Session environment' },
};

/** A place's name in the line of what took effect. */
export const shortPlaceName = (place: string) => PLACE_NAMES[place]?.short ?? place;
/** A place's name on the page of where the cursor is set. */
export const placeName = (place: string) => PLACE_NAMES[place]?.long ?? place;

/** When a place reads its setting, as the user reads it. */
export const TAKES_EFFECT_TEXT: Readonly<Record<TakesEffect, string>> = {
  now: 'now',
  nextStart: 'when restarted',
  nextLogin: 'at the next login',
};

const CHANGE_TEXT: Readonly<Record<CursorChange, string>> = { apply: 'Applied', size: 'Size set', restore: 'Restored' };

/**
 * One line of what a change took effect on, grouped by when: "Applied — GNOME, GTK apps now; X apps
 * when restarted". Places that people know by one name are named once, in the group of the one
 * that takes effect last. Empty when there is no report, when it tells of another change than
 * `expected` (one made before, which a failed change leaves in place), or when it names no place.
 */
export function changeReportText(report: ChangeReport | null, expected: CursorChange): string {
  if (!report || report.change !== expected) return '';
  const latest = new Map<string, number>();
  for (const { place, takesEffect } of report.places) {
    const name = shortPlaceName(place);
    latest.set(name, Math.max(latest.get(name) ?? 0, TAKES_EFFECT.indexOf(takesEffect)));
  }
  const groups = TAKES_EFFECT.map((when, index) => {
    const names = [...latest].filter(([, at]) => at === index).map(([name]) => name);
    return names.length ? `${names.join(', ')} ${TAKES_EFFECT_TEXT[when]}` : '';
  }).filter(Boolean);
  return groups.length ? `${CHANGE_TEXT[report.change]} — ${groups.join('; ')}` : '';
}
