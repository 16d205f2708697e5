import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge/bridge';
import type { LocalCatalog, LocalPack } from './types';

export type InstalledPacks =
  | { status: 'loading' }
  | { status: 'ready'; packs: LocalPack[] }
  | { status: 'failed'; error: string };

/** The library as the back end lists it, read once when the component mounts. */
export function useInstalledPacks(): InstalledPacks {
  const [state, setState] = useState<InstalledPacks>({ status: 'loading' });
  useEffect(() => {
    let current = true;
    invoke<LocalCatalog>('list_cursor_packs').then(
      (catalog) => current && setState({ status: 'ready', packs: catalog.packs }),
      (error: unknown) => current && setState({ status: 'failed', error: String(error) }),
    );
    return () => {
      current = false;
    };
  }, []);
  return state;
}
