import { render } from 'preact';
import { packIdFromLinks } from './applyLink';
import { appWindow, getCurrentDeepLinks } from './bridge/bridge';

/** The longest the first frame waits for the view's font. */
export const FONT_WAIT_MS = 300;

/**
 * The view's font where the desktop lacks it (the style sheet brings it along), so that the first
 * frame is drawn with the text's final widths. A font that does not come in time is drawn when it
 * does.
 */
async function fontsLoaded(): Promise<void> {
  const fonts = document.fonts as FontFaceSet | undefined;
  if (!fonts) return;
  const font = getComputedStyle(document.documentElement).fontFamily;
  await Promise.race([
    Promise.all(['400', '600'].map((weight) => fonts.load(`${weight} 16px ${font}`))).catch(() => undefined),
    new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS)),
  ]);
}

/**
 * Chooses the view once per process: the companion card for a start by an apply link, the main
 * view otherwise. Only the chosen view's script and style sheet are loaded. The window, created
 * hidden, is shown once the view's first frame is drawn.
 */
export async function bootstrap(root: HTMLElement): Promise<void> {
  const links = await getCurrentDeepLinks().catch(() => null);
  const packId = packIdFromLinks(links);
  if (packId !== undefined) {
    const { Companion } = await import('./companion/Companion');
    await fontsLoaded();
    render(<Companion packId={packId} />, root);
  } else {
    const { App } = await import('./app/App');
    await fontsLoaded();
    render(<App />, root);
  }
  // Preact renders synchronously, so the first frame exists now.
  await appWindow.show().catch(() => undefined);
}
