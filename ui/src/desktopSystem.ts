/** The desktop the window runs on, as far as the front end's texts differ between them. */
export type DesktopSystem = 'windows' | 'linux';

/** Read from the web view's user agent, which names the operating system it was built for. */
export function desktopSystem(userAgent: string = navigator.userAgent): DesktopSystem {
  return /\bWindows\b/.test(userAgent) ? 'windows' : 'linux';
}

/**
 * What Revert says once the desktop's own cursors are back: on Windows the Aero scheme, elsewhere
 * the desktop's default cursor theme.
 */
export function defaultRestoredText(system: DesktopSystem): string {
  return system === 'windows' ? 'Windows default restored' : 'Default cursors restored';
}
