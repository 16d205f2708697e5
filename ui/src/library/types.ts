export type { LocalCatalog, LocalPack, LocalRole } from '../catalog/types';
