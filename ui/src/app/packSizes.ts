import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge/bridge';
import { readRoleSizes, type RoleSizes } from './cursorSize';

/**
 * The sizes each cursor file of the installed pack `packId` holds, read once the page wants them
 * (`wanted`: the pack is installed and a cursor size is in force); none until then, or when they
 * cannot be read.
 */
export function usePackSizes(packId: string, wanted: boolean): RoleSizes {
  const [read, setRead] = useState<{ packId: string; sizes: RoleSizes } | null>(null);
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    invoke('cursor_pack_sizes', { packId }).then(
      (reply) => {
        if (current) setRead({ packId, sizes: readRoleSizes(reply) });
      },
      // Without the sizes the previews are drawn at the size in force, as before they were known.
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [packId, wanted]);
  return wanted && read?.packId === packId ? read.sizes : {};
}
