import type { LocalPack } from './types';

/** An installed pack record for tests, with `preview` as every image of its one role. */
export function localPack(id: string, name: string, preview: string): LocalPack {
  return {
    id,
    name,
    folder: id,
    author: 'Imported',
    authorUrl: '',
    license: null,
    fingerprint: '',
    preview,
    roles: { arrow: { file: 'arrow.cur', preview, hover: preview, hotspot: [0, 0] } },
    user: true,
  };
}
