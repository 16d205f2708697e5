import { appWindow } from '../bridge/bridge';
import { parseRemoteCatalog } from '../catalog/catalogClient';
import { installThenApply } from '../catalog/installThenApply';
import { invokeForCatalog } from '../catalog/libraryListing';
import { catalogUrl } from '../config';

export type CompanionPhase = 'applying' | 'downloading' | 'applied' | 'failed';

export interface CompanionState {
  phase: CompanionPhase;
  /** The share of the package received, 0 to 1; drawn only while downloading. */
  progress: number;
  /** The exit animation runs. */
  closing: boolean;
}

export const INITIAL_COMPANION_STATE: CompanionState = { phase: 'applying', progress: 0, closing: false };

/** How long the outcome stays on the card before it leaves. */
export const APPLIED_DELAY_MS = 1200;
export const FAILED_DELAY_MS = 2000;
/** The card's exit animation; the window goes when it ends. */
export const EXIT_MS = 420;

const UNAVAILABLE = 'Cursor pack unavailable.';

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Only the ids are used: the card keeps nothing else of the library.
async function isInstalled(packId: string): Promise<boolean> {
  const library = await invokeForCatalog('list_cursor_packs');
  return library.packs.some((pack) => pack.id === packId);
}

// The catalog's entry for the pack, checked like any catalog entry; a reply for another id is no
// answer for this one.
async function fetchEntry(packId: string) {
  const response = await fetch(`${catalogUrl}?pack=${encodeURIComponent(packId)}`, { cache: 'no-store' });
  if (!response.ok) throw UNAVAILABLE;
  const [entry] = parseRemoteCatalog({ packs: [await response.json()] });
  if (!entry || entry.id !== packId) throw UNAVAILABLE;
  return entry;
}

/**
 * The whole life of the companion card: download the pack unless it is installed, apply it, show
 * the outcome for a moment, play the exit and destroy the window, which ends the program.
 * `update` receives each change of state. The reason of a failure is not shown.
 */
export async function runCompanionFlow(packId: string, update: (change: Partial<CompanionState>) => void): Promise<void> {
  let delay = APPLIED_DELAY_MS;
  try {
    await installThenApply(packId, {
      installed: () => isInstalled(packId),
      entry: () => fetchEntry(packId),
      phase: (phase) => update({ phase }),
      progress: (progress) => update({ progress }),
    });
  } catch {
    update({ phase: 'failed' });
    delay = FAILED_DELAY_MS;
  }
  await wait(delay);
  update({ closing: true });
  await wait(EXIT_MS);
  await appWindow.destroy().catch(() => undefined);
}

/** The percentage shown while downloading: rounded to the nearest integer, halves upward. */
export function downloadPercent(progress: number): number {
  // Rounding to 12 significant digits first undoes binary fractions such as 0.285 × 100 =
  // 28.499999999999996, which would otherwise round down.
  return Math.round(Number((progress * 100).toPrecision(12)));
}

/** The card's one-line status for a state. */
export function companionStatus({ phase, progress }: CompanionState): string {
  switch (phase) {
    case 'downloading':
      return `Downloading ${downloadPercent(progress)}%`;
    case 'applied':
      return 'Applied';
    case 'failed':
      return 'Could not apply cursor';
    case 'applying':
      return 'Applying';
  }
}
