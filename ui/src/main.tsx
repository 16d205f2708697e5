import { render } from 'preact';
import { appWindow } from './bridge/bridge';
import { LibraryPage } from './library/LibraryPage';

// The first render completes synchronously, so the window shows with its first frame drawn.
render(<LibraryPage />, document.getElementById('root')!);
appWindow.show().catch(() => undefined);
