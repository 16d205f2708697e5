import { PACK_ID_PATTERN } from './catalog/packId';

const APPLY_LINK = new RegExp(`^tamsicursors://apply/(${PACK_ID_PATTERN})$`);

/**
 * The pack id of the first apply link in `urls`: "tamsicursors://apply/" and a pack id, nothing
 * else, compared exactly. The back end sizes the window by the same rule.
 */
export function packIdFromLinks(urls: readonly string[] | null | undefined): string | undefined {
  for (const url of urls ?? []) {
    const match = typeof url === 'string' ? APPLY_LINK.exec(url) : null;
    if (match) return match[1];
  }
  return undefined;
}
