import { parseRemoteCatalog, parseRemotePackDetails, type RemotePack } from '../catalog/catalogClient';
import { catalogUrl } from '../config';
import { CATALOG_CHECKING, type ModelStore } from './modelState';

export { CATALOG_CHECKING };
export const CATALOG_ONLINE = 'Online';
export const CATALOG_OFFLINE = 'Offline — local library only';
/** What Browse says while the catalog cannot be reached, and what a download that cannot reach it says. */
export const CATALOG_UNREACHABLE = 'The online catalog could not be reached: only the packs in your library are shown.';

/** The catalog check gives up after this long, reading the body included. */
export const CATALOG_TIMEOUT_MS = 6000;

/** The online catalog: its entries, the open entry's details, and reading it again. */
export class CatalogModel {
  // The details request belongs to one catalog read and one selection.
  private detailsFor: { remotePacks: RemotePack[]; selectedPackId: string | null } | null = null;
  private detailsRequest: AbortController | null = null;

  constructor(private readonly store: ModelStore) {}

  /** Reads the online catalog, at most 6000 ms including its body. Overlapping checks each report. */
  async refresh() {
    const request = new AbortController();
    const timer = setTimeout(() => request.abort(), CATALOG_TIMEOUT_MS);
    // A later action's outcome takes the place of an earlier one's.
    this.store.set({ catalogStatus: CATALOG_CHECKING, statusMessage: '' });
    try {
      const response = await fetch(catalogUrl, { signal: request.signal, cache: 'no-store' });
      if (!response.ok) throw new Error('Remote catalog unavailable');
      const remotePacks = parseRemoteCatalog(await response.json());
      this.store.set({ remotePacks, catalogStatus: CATALOG_ONLINE });
    } catch {
      this.store.set({ remotePacks: [], catalogStatus: CATALOG_OFFLINE });
    } finally {
      clearTimeout(timer);
    }
    // A new catalog read asks for the open pack's details anew.
    this.followDetails();
  }

  /** The catalog's entry for `packId`, if it has one. */
  entry(packId: string): RemotePack | undefined {
    return this.store.state.remotePacks.find((candidate) => candidate.id === packId);
  }

  /**
   * The role previews of an opened catalog pack, fetched once per catalog read and given up as
   * soon as the catalog or the selection changes. Called after every change of either.
   */
  followDetails() {
    const { remotePacks, selectedPackId } = this.store.state;
    if (this.store.disposed || (this.detailsFor?.remotePacks === remotePacks && this.detailsFor.selectedPackId === selectedPackId)) return;
    this.detailsFor = { remotePacks, selectedPackId };
    this.detailsRequest?.abort();
    this.detailsRequest = null;
    const entry = remotePacks.find((pack) => pack.id === selectedPackId);
    if (!entry || entry.roles) return;
    const request = new AbortController();
    this.detailsRequest = request;
    void this.fetchDetails(entry.id, request.signal);
  }

  dispose() {
    this.detailsRequest?.abort();
  }

  private async fetchDetails(id: string, signal: AbortSignal) {
    try {
      const response = await fetch(`${catalogUrl}?pack=${encodeURIComponent(id)}`, { signal });
      if (!response.ok) throw new Error('Cursor previews unavailable');
      const details = parseRemotePackDetails(await response.json());
      if (!details || signal.aborted) return;
      this.store.set({ remotePacks: this.store.state.remotePacks.map((pack) => (pack.id === details.id ? details : pack)) });
    } catch {
      // The pack keeps its placeholder roles.
    }
  }
}
