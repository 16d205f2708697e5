import { render } from 'preact';
import { packIdFromLinks } from './applyLink';
import { appWindow, getCurrentDeepLinks } from './bridge/bridge';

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
    render(<Companion packId={packId} />, root);
  } else {
    const { App } = await import('./app/App');
    render(<App />, root);
  }
  // Preact renders synchronously, so the first frame exists now.
  await appWindow.show().catch(() => undefined);
}
