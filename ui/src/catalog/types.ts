/** One cursor of an installed pack; images are PNG data URLs. */
export interface LocalRole {
  /** The cursor file, relative to the pack's folder; empty for a catalog pack's role. */
  file: string;
  preview: string;
  hover: string;
  hotspot: [number, number];
}

/** An installed pack, as the back end stores and lists it. */
export interface LocalPack {
  id: string;
  name: string;
  folder: string;
  author: string;
  authorUrl: string;
  license: string | null;
  fingerprint: string;
  preview: string;
  roles: Record<string, LocalRole>;
  user: boolean;
}

/** The reply of `list_cursor_packs`. */
export interface LocalCatalog {
  packs: LocalPack[];
}
