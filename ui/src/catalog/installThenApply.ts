import { invoke } from '../bridge/bridge';
import { installRemotePack, type RemotePack } from './catalogClient';

/** Where an install-then-apply stands: each phase is reported as it begins. */
export type InstallApplyPhase = 'downloading' | 'applying' | 'applied';

/** What one caller of installThenApply knows and wants to hear. */
export interface InstallApplySteps {
  /** Whether the library holds the pack already. */
  installed: boolean | (() => Promise<boolean>);
  /** The catalog entry to download; throws the caller's own failure when there is none. */
  entry: () => RemotePack | Promise<RemotePack>;
  phase: (phase: InstallApplyPhase) => void;
  /** The share of the package received, 0 to 1. */
  progress: (share: number) => void;
  /** Runs once the package is installed and before the apply, such as a new listing of the library. */
  afterInstall?: () => Promise<void>;
}

/**
 * Downloads and installs the pack unless the library holds it, then applies it. Rejects with the
 * first failure, unchanged. Used by the details page's Apply, by apply links in the main view and
 * by the companion card, which differ only in what they know and show.
 */
export async function installThenApply(packId: string, steps: InstallApplySteps): Promise<void> {
  const installed = typeof steps.installed === 'boolean' ? steps.installed : await steps.installed();
  if (!installed) {
    steps.phase('downloading');
    await installRemotePack(await steps.entry(), steps.progress);
    await steps.afterInstall?.();
  }
  steps.phase('applying');
  await invoke('apply_cursor_pack', { packId });
  steps.phase('applied');
}
