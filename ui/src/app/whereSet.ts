import { isPlaceName, isTakesEffect, MAX_REPORTED_PLACES, type TakesEffect } from './changeReport';
import type { CursorsInUse } from './modelState';

/** One place of this computer that keeps a cursor setting, with what it names. */
export interface WherePlace {
  place: string;
  /** The settings key, file or tool it is read from. */
  source: string;
  theme: string | null;
  size: string | null;
  takesEffect: TakesEffect;
  disagrees: boolean;
}

/** The reply of `where_cursor_is_set`: the cursors in force, each place, and the usual traps met. */
export interface WhereReport {
  theme: string | null;
  size: number | null;
  places: WherePlace[];
  agree: boolean;
  traps: string[];
}

/** The reply of `flatpak_cursor_path`, where Flatpak is installed. */
export interface FlatpakCursorPath {
  /** Whether Flatpak apps are pointed at the cursors' folders now. */
  set: boolean;
  /** The search path they are (or would be) given. */
  path: string;
}

const MAX_TEXT = 4096;
const MAX_TRAPS = 64;
const isText = (value: unknown): value is string => typeof value === 'string' && value.length <= MAX_TEXT;
const isOptionalText = (value: unknown): value is string | null => value === null || isText(value);
const isSize = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value > 0;

function readPlace(value: unknown): WherePlace | null {
  if (typeof value !== 'object' || value === null) return null;
  const { place, source, theme, size, takesEffect, disagrees } = value as Record<string, unknown>;
  if (!isPlaceName(place) || !isText(source) || !isOptionalText(theme) || !isOptionalText(size) || !isTakesEffect(takesEffect) || typeof disagrees !== 'boolean') {
    return null;
  }
  return { place, source, theme, size, takesEffect, disagrees };
}

/** The reply as the page uses it; a reply of another shape, or past the bounds, is none. */
export function readWhereReport(value: unknown): WhereReport | null {
  if (typeof value !== 'object' || value === null) return null;
  const { theme, size, places, agree, traps } = value as Record<string, unknown>;
  if (!isOptionalText(theme) || !(size === null || isSize(size)) || typeof agree !== 'boolean') return null;
  if (!Array.isArray(places) || places.length > MAX_REPORTED_PLACES || !Array.isArray(traps) || traps.length > MAX_TRAPS || !traps.every(isText)) return null;
  const read = places.map(readPlace);
  if (read.some((place) => place === null)) return null;
  return { theme, size, places: read as WherePlace[], agree, traps };
}

/** The reply as the page uses it: null where Flatpak is not installed, or the reply has another shape. */
export function readFlatpakCursorPath(value: unknown): FlatpakCursorPath | null {
  if (typeof value !== 'object' || value === null) return null;
  const { set, path } = value as Record<string, unknown>;
  return typeof set === 'boolean' && isText(path) && path.length > 0 ? { set, path } : null;
}

/** One command of the action that makes every place agree. */
export interface AgreeStep {
  command: 'apply_cursor_pack' | 'apply_cursor_theme' | 'set_cursor_size';
  args: Record<string, string | number>;
}

/**
 * What makes every place name the cursors in use: the library's pack in use applied again, else the
 * installed theme the report names, then the size the report names, when the cursors have it
 * (`offered`, the sizes of the cursors in use; null when unknown, and the size is then tried, to be
 * refused if they lack it). Nothing when neither is known.
 */
export function agreeSteps(report: WhereReport, inUse: CursorsInUse | null, offered: readonly number[] | null): AgreeStep[] {
  const steps: AgreeStep[] = [];
  if (inUse?.packId) steps.push({ command: 'apply_cursor_pack', args: { packId: inUse.packId } });
  else if (report.theme) steps.push({ command: 'apply_cursor_theme', args: { themeId: report.theme } });
  if (report.size !== null && (offered === null || offered.includes(report.size))) steps.push({ command: 'set_cursor_size', args: { size: report.size } });
  return steps;
}

/** How many places name other cursors than those in use, as the page says it. */
export function disagreementText(report: WhereReport): string {
  if (report.places.length === 0) return 'No place on this computer names a cursor theme or size.';
  const differing = report.places.filter((place) => place.disagrees).length;
  if (differing === 0) return 'Every place agrees.';
  return differing === 1 ? '1 place names other cursors.' : `${differing} places name other cursors.`;
}

/**
 * What "Make them all agree" does, as the user reads it: "Applies Neon Pink again, at 32 px,
 * wherever a cursor is set." `packName` names the pack that the first step applies.
 */
export function agreeText(steps: readonly AgreeStep[], packName: string): string {
  if (steps.length === 0) return '';
  const apply = steps.find((step) => step.command !== 'set_cursor_size');
  const size = steps.find((step) => step.command === 'set_cursor_size')?.args.size;
  const what = apply?.command === 'apply_cursor_pack' ? packName : apply ? `the ${apply.args.themeId} theme` : '';
  const at = size !== undefined ? `${size} px` : '';
  if (!what) return `Sets ${at} wherever a cursor size is set.`;
  return `Applies ${what} again${at ? `, at ${at},` : ''} wherever a cursor is set.`;
}
