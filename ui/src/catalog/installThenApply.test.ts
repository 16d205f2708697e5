import { afterEach, describe, expect, it, vi } from 'vitest';
import { catalogEntry, mainViewBridge, packageReply, serveCatalog } from '../app/testing';
import { parseRemoteCatalog } from './catalogClient';
import { installThenApply, type InstallApplySteps } from './installThenApply';

afterEach(() => vi.unstubAllGlobals());

const NEON = parseRemoteCatalog({ packs: [catalogEntry('neon')] })[0];

interface Case {
  name: string;
  installed: InstallApplySteps['installed'];
  entry?: () => never;
  afterInstall?: () => never;
  /** What the caller heard, in order: phases, and the steps it was asked for. */
  heard: string[];
  commands: string[];
  error?: string;
}

describe('installThenApply', () => {
  it.each<Case>([
    { name: 'applies an installed pack without a download', installed: true, heard: ['applying', 'applied'], commands: ['apply_cursor_pack'] },
    {
      name: 'asks an asynchronous check whether the pack is installed',
      installed: async () => true,
      heard: ['applying', 'applied'],
      commands: ['apply_cursor_pack'],
    },
    {
      name: 'downloads a pack the library lacks, hears of the install, then applies it',
      installed: false,
      heard: ['downloading', 'entry', 'progress 1', 'progress 1', 'after install', 'applying', 'applied'],
      commands: ['install_remote_cursor_pack', 'apply_cursor_pack'],
    },
    {
      name: 'stops before the download when there is no entry',
      installed: false,
      entry: () => {
        throw 'Cursor pack unavailable.';
      },
      heard: ['downloading'],
      commands: [],
      error: 'Cursor pack unavailable.',
    },
    {
      name: 'stops before the apply when the check after the install fails',
      installed: false,
      afterInstall: () => {
        throw 'Downloaded cursor pack was not installed.';
      },
      heard: ['downloading', 'entry', 'progress 1', 'progress 1'],
      commands: ['install_remote_cursor_pack'],
      error: 'Downloaded cursor pack was not installed.',
    },
  ])('$name', async ({ installed, entry, afterInstall, heard, commands, error }) => {
    const back = mainViewBridge([]);
    serveCatalog({ packages: { '/neon.zip': packageReply(10, 10, 0) } });
    const seen: string[] = [];
    const done = installThenApply('neon', {
      installed,
      entry:
        entry ??
        (() => {
          seen.push('entry');
          return NEON;
        }),
      phase: (phase) => seen.push(phase),
      progress: (share) => seen.push(`progress ${share}`),
      afterInstall:
        afterInstall ??
        (async () => {
          seen.push('after install');
        }),
    });
    if (error) await expect(done).rejects.toBe(error);
    else await done;
    expect(seen).toEqual(heard);
    expect(back.commands()).toEqual(commands);
  });
});
