/** One cursor of an installed pack; images are PNG data URLs. */
export interface LocalRole {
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

export interface LocalCatalog {
  packs: LocalPack[];
}
