import { invoke } from '../bridge/bridge';
import { catalogUrl } from '../config';
import { PACK_ID_PATTERN } from './packId';
import { ROLE_ORDER } from './roles';
import type { LocalPack, LocalRole } from './types';

export { ROLE_ORDER } from './roles';

/** The largest package the client downloads and hands to the back end: 8 MiB. */
export const PACKAGE_SIZE_LIMIT = 8_388_608;

export const NOT_DOWNLOADABLE = 'This cursor pack is not downloadable.';
export const DOWNLOAD_FAILED = 'Could not download this cursor pack.';
export const WRONG_SIZE = 'Downloaded cursor package has the wrong size.';
/** A request the network refused outright (the engine's bare "Failed to fetch"), in the product's words. */
export const CATALOG_NOT_REACHED = 'The online catalog could not be reached. Check the connection and try again.';

/** A validated entry of the online catalog. */
export interface RemotePack {
  id: string;
  name: string;
  author: string;
  /** An HTTPS link to the author's page, or empty text. */
  authorUrl: string;
  family: string;
  variant: string;
  fingerprint: string;
  /** Absolute URLs on the catalog's origin. */
  preview: string;
  linkPreview: string;
  downloadable: boolean;
  manifestHash: string;
  /** Empty text when the entry names no package on the catalog's origin. */
  packageUrl: string;
  /** Empty text unless downloadable. */
  packageSha256: string;
  /** 0 unless downloadable. */
  packageBytes: number;
  /** The role previews, once the pack's details have been read. */
  roles?: Record<string, LocalRole>;
}

/** An installed pack as the views see it. */
export type InstalledPackView = LocalPack & { installed: true; remote: false };

/** A catalog pack that is not installed, as the views see it. */
export type RemotePackView = RemotePack & {
  folder: string;
  roles: Record<string, LocalRole>;
  installed: false;
  remote: true;
};

/** Any pack the front end knows, installed or from the catalog. */
export type PackView = InstalledPackView | RemotePackView;

const PACK_ID = new RegExp(`^${PACK_ID_PATTERN}$`);
const DIGEST = /^[0-9a-f]{64}$/;

/** 1 to 128 characters of a–z, 0–9 and "-", the first not "-". */
export function isPackId(value: string): boolean {
  return PACK_ID.test(value);
}

/** The SHA-256 hex form: 64 lower-case hexadecimal digits. */
export function isDigest(value: string): boolean {
  return DIGEST.test(value);
}

/**
 * `value` resolved against the catalog endpoint, when it is a text that names a URL on the
 * catalog's own origin. Absolute, host-relative and directory-relative references are all allowed;
 * anything on another origin, or on none (a data URL), gives undefined.
 */
export function sameOriginUrl(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  let url: URL;
  try {
    url = new URL(value, catalogUrl);
  } catch {
    return undefined;
  }
  // A data URL's origin is opaque ("null") and so equals no catalog origin.
  return url.origin === new URL(catalogUrl).origin ? url.href : undefined;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// Ids and digests are tested in their text form, so a catalog that writes a numeric id still works;
// an absent member has no text form and fails the test.
function textForm(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}

// Sizes may come as numbers or numeric texts; anything else is not a number.
function numericValue(value: unknown): number {
  if (value === undefined) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

/** One catalog entry checked against the catalog's rules; undefined when any rule drops it. */
function parseEntry(entry: unknown): RemotePack | undefined {
  if (!isRecord(entry)) return undefined;
  const id = textForm(entry.id);
  const { name, author, family, variant } = entry;
  const fingerprint = textForm(entry.fingerprint);
  const manifestHash = textForm(entry.manifestHash);
  const preview = sameOriginUrl(entry.preview);
  const downloadable = entry.downloadable === true;
  const packageUrl = sameOriginUrl(entry.packageUrl) ?? '';
  const packageSha256 = textForm(entry.packageSha256);
  const packageBytes = numericValue(entry.packageBytes);

  if (!isPackId(id)) return undefined;
  if (typeof name !== 'string' || typeof author !== 'string') return undefined;
  if (typeof family !== 'string' || typeof variant !== 'string') return undefined;
  if (!isDigest(fingerprint) || !isDigest(manifestHash)) return undefined;
  if (preview === undefined) return undefined;
  if (downloadable) {
    if (!packageUrl || !isDigest(packageSha256)) return undefined;
    if (!Number.isSafeInteger(packageBytes) || packageBytes < 1 || packageBytes > PACKAGE_SIZE_LIMIT) return undefined;
  }
  return {
    id,
    name,
    author,
    authorUrl: typeof entry.authorUrl === 'string' && entry.authorUrl.startsWith('https://') ? entry.authorUrl : '',
    family,
    variant,
    fingerprint,
    preview,
    linkPreview: sameOriginUrl(entry.linkPreview) ?? preview,
    downloadable,
    manifestHash,
    packageUrl,
    packageSha256: downloadable ? packageSha256 : '',
    packageBytes: downloadable ? packageBytes : 0,
  };
}

/** The valid entries of a catalog document, in its order. Bad entries are left out silently. */
export function parseRemoteCatalog(document: unknown): RemotePack[] {
  const packs = isRecord(document) ? document.packs : undefined;
  if (!Array.isArray(packs)) return [];
  return packs.map(parseEntry).filter((entry): entry is RemotePack => entry !== undefined);
}

function parseHotspot(value: unknown): [number, number] {
  const inRange = (n: unknown) => Number.isInteger(n) && (n as number) >= 0 && (n as number) <= 31;
  return Array.isArray(value) && value.length === 2 && value.every(inRange) ? [value[0], value[1]] : [0, 0];
}

/**
 * A pack's details: its entry with the previews of its roles. Undefined when the entry is invalid,
 * `roles` is no object, or the arrow role has no valid preview.
 */
export function parseRemotePackDetails(document: unknown): RemotePack | undefined {
  const entry = parseEntry(document);
  const roles = isRecord(document) ? document.roles : undefined;
  if (!entry || !isRecord(roles)) return undefined;
  const kept: Record<string, LocalRole> = {};
  for (const key of ROLE_ORDER) {
    const role = roles[key];
    if (!isRecord(role)) continue;
    const preview = sameOriginUrl(role.preview);
    if (preview === undefined) continue;
    kept[key] = { file: '', preview, hover: sameOriginUrl(role.hover) ?? '', hotspot: parseHotspot(role.hotspot) };
  }
  if (!kept.arrow) return undefined;
  return { ...entry, roles: kept };
}

/**
 * The view of a catalog pack that is not installed. Without its details it carries two roles made
 * from the entry's own previews, enough for a card.
 */
export function remotePlaceholder(entry: RemotePack): RemotePackView {
  const placeholderRole = (preview: string): LocalRole => ({ file: '', preview, hover: '', hotspot: [0, 0] });
  return {
    ...entry,
    folder: '',
    roles: entry.roles ?? { arrow: placeholderRole(entry.preview), linkSelect: placeholderRole(entry.linkPreview) },
    installed: false,
    remote: true,
  };
}

/**
 * The installed packs, then the catalog packs that are not installed. A catalog pack counts as
 * installed when a pack has its id, or its content under another id (the same fingerprint).
 */
export function mergePacks(installed: readonly LocalPack[], remote: readonly RemotePack[]): PackView[] {
  const fingerprints = new Set(installed.map((pack) => pack.fingerprint).filter((fingerprint) => fingerprint !== ''));
  const ids = new Set(installed.map((pack) => pack.id));
  return [
    ...installed.map((pack): InstalledPackView => ({ ...pack, installed: true, remote: false })),
    ...remote.filter((entry) => !fingerprints.has(entry.fingerprint) && !ids.has(entry.id)).map(remotePlaceholder),
  ];
}

/** Receives the share of the package downloaded so far, from 0 to 1. */
export type ProgressCallback = (share: number) => void;

function joinChunks(chunks: readonly Uint8Array[], total: number): Uint8Array {
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

// Reads the body chunk by chunk and cancels it at the first chunk that takes it past the size
// it may have, so a runaway server is cut off instead of filling memory.
async function readPackage(response: Response, expected: number, progress: ProgressCallback): Promise<Uint8Array> {
  const limit = Math.min(expected, PACKAGE_SIZE_LIMIT);
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel().catch(() => undefined);
      throw WRONG_SIZE;
    }
    chunks.push(value);
    progress(total / expected);
  }
  return joinChunks(chunks, total);
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * Downloads a catalog pack's package and has the back end verify and install it. Rejects with one
 * text: one of the three messages above, a failed request's error, or the back end's error
 * unchanged. The back end checks every digest; this checks only the size.
 */
export async function installRemotePack(entry: RemotePack, progress: ProgressCallback = () => undefined): Promise<void> {
  const { packageUrl, packageSha256, manifestHash, fingerprint, packageBytes } = entry;
  if (!entry.downloadable || !packageUrl || !packageSha256 || !manifestHash || !fingerprint || !packageBytes) {
    throw NOT_DOWNLOADABLE;
  }
  let bytes: Uint8Array;
  try {
    const response = await fetch(packageUrl, { cache: 'no-store' });
    if (!response.ok) throw DOWNLOAD_FAILED;
    bytes = await readPackage(response, packageBytes, progress);
  } catch (error) {
    // fetch rejects with a TypeError only when no answer came at all.
    throw error instanceof TypeError ? CATALOG_NOT_REACHED : errorText(error);
  }
  if (bytes.length !== packageBytes || bytes.length > PACKAGE_SIZE_LIMIT) throw WRONG_SIZE;
  progress(1);
  try {
    await invoke('install_remote_cursor_pack', {
      packId: entry.id,
      // The bridge writes the bytes as a JSON array of numbers, the form the command takes them in.
      packageBytes: bytes,
      expectedBytes: packageBytes,
      packageSha256,
      manifestHash,
      fingerprint,
    });
  } catch (error) {
    throw errorText(error);
  }
}
