import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from './bridge/testing';
import { bootstrap } from './bootstrap';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('bootstrap', () => {
  it.each<[string, string, { deepLinks?: string[] | null; linkQueryFails?: boolean }]>([
    ['an apply link', 'companion-viewport is-applying', { deepLinks: ['tamsicursors://apply/my-pack'] }],
    ['the apply link after another URL', 'companion-viewport is-applying', { deepLinks: ['https://example.test/', 'tamsicursors://apply/my-pack'] }],
    ['a link with an upper-case id', 'startup-viewport', { deepLinks: ['tamsicursors://apply/My-pack'] }],
    ['a link with a trailing "/"', 'startup-viewport', { deepLinks: ['tamsicursors://apply/my-pack/'] }],
    ['no links', 'startup-viewport', { deepLinks: null }],
    ['a failing link query', 'startup-viewport', { linkQueryFails: true }],
  ])('with %s draws %s, then shows the window', async (_, drawn, { deepLinks, linkQueryFails }) => {
    const root = document.createElement('div');
    document.body.append(root);
    const drawnWhenShown: string[] = [];
    const bridge = installBridgeDouble({
      deepLinks,
      commands: { list_cursor_packs: () => new Promise(() => undefined) },
      platform: {
        'window.show': () => {
          drawnWhenShown.push(root.firstElementChild?.className ?? 'nothing');
          return null;
        },
        ...(linkQueryFails ? { 'deep_link.get_current': () => { throw 'no deep-link service'; } } : {}),
      },
    });
    await bootstrap(root);
    expect(drawnWhenShown).toEqual([drawn]);
    // The main view subscribes to close requests and links as it mounts; those are not the bootstrap's.
    const operations = bridge.names('platform').filter((name) => !name.startsWith('event.'));
    expect(operations).toEqual(['deep_link.get_current', 'window.show']);
    render(null, root);
  });

  it('finishes when the window cannot be shown', async () => {
    const root = document.createElement('div');
    installBridgeDouble({ deepLinks: null, commands: { list_cursor_packs: () => ({ packs: [] }) } });
    // The double refuses the unknown operation "window.show", as the shell refuses operations.
    await expect(bootstrap(root)).resolves.toBeUndefined();
    expect(root.querySelector('.window-shell')).not.toBeNull();
    render(null, root);
  });
});
