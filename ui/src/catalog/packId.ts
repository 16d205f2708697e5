/**
 * The form of every pack id, as the back end holds packages and apply links to it: 1 to 128
 * characters of a–z, 0–9 and "-", the first not "-". Lower case only, so that no two ids share a
 * library folder where folder names ignore case.
 */
export const PACK_ID_PATTERN = '[a-z0-9][a-z0-9-]{0,127}';
