declare const __TAMSI_CATALOG_URL__: string;

/** The online catalog's endpoint, fixed when the front end is built. */
export const catalogUrl: string = __TAMSI_CATALOG_URL__;
