import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocalPack } from '../catalog/types';
import { App } from './App';
import { APPLIED_MS, PAGE_LEAVE_MS } from './model';
import { LINK_PREVIEW_DELAY_MS } from './PackOpenButton';
import { CLOSE_FADE_MS, GOODBYE_MS, STARTUP_FADE_MS, STARTUP_GROW_MS, STARTUP_MINIMUM_MS, STARTUP_MS, STARTUP_PAUSE_MS } from './timeline';
import { catalogDetails, catalogEntry, installedPack, installedTheme, jsonReply, mainViewBridge, serveCatalog, themePreviews } from './testing';

const FRAME_MS = 16;
const frame = () => new Promise<void>((resolve) => setTimeout(resolve, FRAME_MS));
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

let root: HTMLElement;

async function mountApp(
  library: LocalPack[],
  catalogPacks: Record<string, unknown>[] = [],
  details: Record<string, Record<string, unknown>> = {},
  commands: Parameters<typeof mainViewBridge>[1] = {},
) {
  const back = mainViewBridge(library, commands);
  serveCatalog({
    catalog: jsonReply({ packs: catalogPacks }),
    details: Object.fromEntries(Object.entries(details).map(([id, value]) => [id, jsonReply(value)])),
  });
  root = document.createElement('div');
  document.body.append(root);
  await act(() => render(<App nextFrame={frame} />, root));
  return back;
}

async function mountReady(...args: Parameters<typeof mountApp>) {
  const back = await mountApp(...args);
  await advance(STARTUP_MS);
  await advance(5);
  return back;
}

const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector);
const $$ = <T extends Element = HTMLElement>(selector: string) => [...root.querySelectorAll<T>(selector)];
const text = (selector: string) => $(selector)?.textContent ?? null;
const byLabel = (label: string) => $<HTMLElement>(`[aria-label="${label}"]`)!;
const buttonNamed = (name: string) => $$<HTMLButtonElement>('button').find((button) => button.textContent === name)!;

async function click(element: Element) {
  await act(() => (element as HTMLElement).click());
}

async function openCard(title: string) {
  const card = $$('.pack-card').find((candidate) => candidate.querySelector('strong')?.textContent === title)!;
  await click(card.querySelector('.pack-open')!);
  await advance(PAGE_LEAVE_MS);
}

function pointer(element: Element, type: string, clientX = 0, clientY = 0) {
  return act(() => {
    element.dispatchEvent(new PointerEvent(type, { bubbles: type !== 'pointerenter' && type !== 'pointerleave', clientX, clientY }));
  });
}

/** Every download answers the 10 bytes of a package in chunks of `chunk` bytes, 100 ms apart. */
function serveSlowPackage(chunk: number) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      let sent = 0;
      return new Response(
        new ReadableStream<Uint8Array>({
          async pull(controller) {
            if (sent === 10) return controller.close();
            await new Promise((resolve) => setTimeout(resolve, 100));
            sent += chunk;
            controller.enqueue(new Uint8Array(chunk));
          },
        }),
      );
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.documentElement.className = '';
});

const library = [
  installedPack('neon-dark-blue', 'Neon Dark Blue', { author: 'Mara', authorUrl: 'https://example.test/mara' }),
  installedPack('neon-red', 'Neon Red', { author: 'Mara' }),
  installedPack('neon-light', 'Neon Light', { author: 'Mara' }),
  installedPack('retro', 'Retro Kit', { author: 'Tamsi Cursors' }),
];

describe('start-up and goodbye cards', () => {
  it('shows the logo and the stages in a polite status region, then the main content', async () => {
    await mountApp(library);
    const loader = $('.startup-viewport > .window-shell.startup-shell > .startup-loader')!;
    expect(loader.getAttribute('role')).toBe('status');
    expect(loader.getAttribute('aria-live')).toBe('polite');
    expect($('.startup-brand img')!.getAttribute('alt')).toBe('');
    expect(text('.startup-brand strong')).toBe('Tamsi Cursors');
    expect(text('.startup-brand .brand-accent')).toBe('Cursors');
    expect(text('.startup-stage')).toBe('Loading cursor catalog…');
    await advance(FRAME_MS);
    expect(text('.startup-stage')).toBe('Checking installed cursors…');
    await advance(STARTUP_MINIMUM_MS - FRAME_MS);
    expect(text('.startup-stage')).toBe('Ready');
    await advance(STARTUP_PAUSE_MS);
    expect($('.startup-shell')!.className).toBe('window-shell startup-shell startup-expand');
    await advance(STARTUP_GROW_MS);
    expect($('.startup-shell')!.className).toBe('window-shell startup-shell startup-expand startup-leaving');
    await advance(STARTUP_FADE_MS);
    expect($('.startup-shell')).toBeNull();
    expect($('.window-shell.app-enter .titlebar')).not.toBeNull();
  });

  it('the close button fades the content, then the goodbye card says "Cya!" and the window goes', async () => {
    const back = await mountReady(library);
    await click(byLabel('Close window'));
    expect($('.window-shell')!.className).toBe('window-shell app-enter app-closing');
    await advance(CLOSE_FADE_MS);
    expect($('.titlebar')).toBeNull();
    expect($('.startup-viewport > .window-shell.shutdown-shell > .startup-loader.shutdown-loader[role="status"]')).not.toBeNull();
    expect(text('.shutdown-brand strong')).toBe('Cya!');
    expect(text('.startup-stage')).toBe('Closing…');
    await advance(GOODBYE_MS);
    expect(back.bridge.names('platform')).toContain('window.destroy');
  });
});

describe('title bar', () => {
  it('has the brand, the peek handle, the tabs and the window buttons, named for assistive technology', async () => {
    const back = await mountReady(library);
    expect(text('.window-brand')).toBe('Tamsi Cursors');
    expect(byLabel('Show navigation').tagName).toBe('BUTTON');
    // It does nothing of its own, so it is no tab stop.
    expect(byLabel('Show navigation').tabIndex).toBe(-1);
    const tabs = $$('nav.title-tabs[aria-label="Main menu"] button');
    expect(tabs.map((tab) => [tab.textContent, tab.className, tab.getAttribute('aria-current')])).toEqual([
      ['Browse', 'active', 'page'],
      ['Settings', '', null],
    ]);
    expect([byLabel('Minimize window').textContent, byLabel('Close window').textContent]).toEqual(['—', '×']);
    await click(byLabel('Minimize window'));
    expect(back.bridge.names('platform')).toContain('window.minimize');
    await click(tabs[1]);
    expect($('.page-content')!.className).toBe('page-content is-leaving');
    await advance(PAGE_LEAVE_MS);
    expect(text('.settings-page h1')).toBe('Settings');
    expect($$('nav.title-tabs button').map((tab) => tab.getAttribute('aria-current'))).toEqual([null, 'page']);
  });
});

describe('Browse', () => {
  it('lists Featured packs with authors and every family with its count', async () => {
    await mountReady(library, [catalogEntry('glow', { name: 'Glow', author: 'Tamsi Cursors', family: 'Glow', variant: 'Pink', authorUrl: 'https://example.test/t' })]);
    expect(text('.installed-heading h1')).toBe('Browse');
    expect($$('.pack-section h2').map((heading) => heading.textContent)).toEqual(['Featured', 'All cursors']);
    const [featured, all] = $$('.pack-section');
    const cards = (section: Element) =>
      [...section.querySelectorAll('.pack-card')].map((card) => ({
        title: card.querySelector('strong')!.textContent,
        alt: card.querySelector('.pack-normal-preview')!.getAttribute('alt'),
        extra: (card.querySelector('.variant-count') ?? card.querySelector('.pack-author, .pack-author-link'))!.textContent,
        installed: card.querySelector('.installed-marker[role="img"][aria-label="Installed"]')?.textContent ?? null,
      }));
    expect(cards(featured)).toEqual([
      { title: 'Retro Kit', alt: 'Retro Kit arrow cursor preview', extra: 'by Tamsi Cursors', installed: '✓' },
      { title: 'Glow', alt: 'Glow arrow cursor preview', extra: 'by Tamsi Cursors', installed: null },
    ]);
    expect(cards(all)).toEqual([
      { title: 'Glow', alt: 'Glow cursor preview', extra: '1 pack', installed: null },
      { title: 'Neon', alt: 'Neon cursor preview', extra: '3 variants', installed: '✓' },
      { title: 'Retro Kit', alt: 'Retro Kit cursor preview', extra: '1 pack', installed: '✓' },
    ]);
    // The catalog pack's author is a link of its own; the installed pack without a link is text.
    const link = featured.querySelectorAll('.pack-card')[1].querySelector('a')!;
    expect([link.getAttribute('href'), link.getAttribute('target'), link.getAttribute('rel')]).toEqual(['https://example.test/t', '_blank', 'noreferrer']);
  });

  it('has no Featured section without featured packs; a search shows its matches first, or says that none match', async () => {
    await mountReady(library.slice(0, 3));
    expect($$('.pack-section h2').map((heading) => heading.textContent)).toEqual(['All cursors']);

    await mountReady(library);
    const toggle = byLabel('Search cursors');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    await click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    const field = $<HTMLInputElement>('input.installed-search')!;
    expect([field.type, field.placeholder, field.getAttribute('aria-label')]).toEqual(['search', 'Search cursors', 'Search cursors']);
    await advance(FRAME_MS);
    expect(document.activeElement).toBe(field);
    field.value = 'retro';
    await act(() => {
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const sections = () =>
      $$('.pack-section').map((section) => [section.querySelector('h2')!.textContent, ...[...section.querySelectorAll('.pack-card strong, .search-empty')].map((title) => title.textContent)]);
    const type = (value: string) =>
      act(() => {
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    // The matches come first: Featured steps aside while the search is in force.
    expect(sections()).toEqual([['All cursors', 'Retro Kit']]);
    // Closing the field keeps the filter.
    await click(toggle);
    expect($('input.installed-search')).toBeNull();
    expect(sections()).toEqual([['All cursors', 'Retro Kit']]);
    await click(toggle);
    await type('  Zebra ');
    expect(sections()).toEqual([['All cursors', 'No packs match "Zebra"']]);
    await type('   ');
    expect(sections()).toEqual([['Featured', 'Retro Kit'], ['All cursors', 'Neon', 'Retro Kit']]);
  });

  it(`swaps the thumbnail to the link cursor after ${LINK_PREVIEW_DELAY_MS} ms of hovering`, async () => {
    await mountReady([installedPack('retro', 'Retro Kit', { author: 'Tamsi Cursors', roles: { linkSelect: { file: 'l.cur', preview: 'data:image/png;base64,link', hover: '', hotspot: [0, 0] } } })]);
    const button = $$('.pack-open')[0];
    const thumbnail = button.querySelector('.pack-thumbnail')!;
    expect(button.querySelector('.pack-link-preview')!.getAttribute('src')).toBe('data:image/png;base64,link');
    await pointer(button, 'pointerenter');
    expect(thumbnail.className).toBe('pack-thumbnail is-switching');
    await advance(LINK_PREVIEW_DELAY_MS - 1);
    expect(thumbnail.className).toBe('pack-thumbnail is-switching');
    await advance(1);
    expect(thumbnail.className).toBe('pack-thumbnail is-link-preview');
    await pointer(button, 'pointerleave');
    expect(thumbnail.className).toBe('pack-thumbnail');
    // A leave before the delay cancels the swap.
    await pointer(button, 'pointerenter');
    await advance(LINK_PREVIEW_DELAY_MS - 100);
    await pointer(button, 'pointerleave');
    await advance(LINK_PREVIEW_DELAY_MS - 100);
    expect(thumbnail.className).toBe('pack-thumbnail');
    await pointer(button, 'pointerenter');
    expect(thumbnail.className).toBe('pack-thumbnail is-switching');
  });

  it('opens an installed creator page through the back end, and leaves a catalog author link alone', async () => {
    const back = await mountReady(
      [installedPack('retro', 'Retro Kit', { author: 'Tamsi Cursors', authorUrl: 'https://example.test/r' })],
      [catalogEntry('glow', { name: 'Glow', author: 'Tamsi Cursors', authorUrl: 'https://example.test/t' })],
    );
    const outcomes: Array<[string | null, boolean]> = [];
    // Whether the view cancelled the click, read after the link's own handler; then the test DOM
    // is kept from following the link.
    const record = (event: Event) => {
      outcomes.push([(event.target as Element).getAttribute('href'), event.defaultPrevented]);
      event.preventDefault();
    };
    document.addEventListener('click', record);
    for (const link of $$<HTMLAnchorElement>('.pack-section a')) {
      await act(() => {
        link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      });
    }
    document.removeEventListener('click', record);
    expect(outcomes).toEqual([
      ['https://example.test/r', true],
      ['https://example.test/t', false],
    ]);
    expect(back.bridge.calls.filter((call) => call.name === 'open_creator_profile').map((call) => call.args)).toEqual([{ packId: 'retro' }]);
  });

  it('says on the page when an author link could not be opened, through the back end or by the shell', async () => {
    const missing = 'Could not open creator profile: xdg-open is not installed (the package xdg-utils brings it), no desktop portal answered, and no web browser was found';
    const back = await mountReady([installedPack('retro', 'Retro Kit', { author: 'Tamsi Cursors', authorUrl: 'https://example.test/r' })], [], {}, {
      open_creator_profile: () => {
        throw missing;
      },
    });
    expect(text('.page-status')).toBe('');
    await act(() => {
      $('.pack-section a')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    });
    await advance(1);
    expect(text('.page-status')).toBe(missing);
    expect($('.page-status')!.getAttribute('role')).toBe('status');
    await act(() => back.bridge.sendEvent('shell://link-not-opened', { url: 'https://example.test/t', error: 'no web browser was found' }));
    expect(text('.page-status')).toBe('Could not open https://example.test/t: no web browser was found');
    // Another page starts without it.
    await click(buttonNamed('Settings'));
    await advance(PAGE_LEAVE_MS);
    await click(buttonNamed('Browse'));
    await advance(PAGE_LEAVE_MS);
    expect(text('.page-status')).toBe('');
  });
});

describe('details page', () => {
  it('titles a family by its name, offers its variants, and draws a tile per role in role order', async () => {
    await mountReady(library);
    await openCard('Neon');
    // The card opens the variant whose label sorts first.
    expect(text('.pack-identity h1')).toBe('Neon');
    const choice = () => $<HTMLButtonElement>('button[aria-label="Cursor variant"]')!;
    const options = () => $$('[role="listbox"][aria-label="Cursor variant"] [role="option"]').map((option) => [option.textContent, option.getAttribute('aria-selected')]);
    expect([choice().textContent, choice().getAttribute('role'), choice().getAttribute('aria-expanded')]).toEqual(['Dark Blue', 'combobox', 'false']);
    expect(options()).toEqual([]);
    expect(text('.pack-identity a')).toBe('by Mara');
    expect(text('.back-button')).toBe('← Back');
    expect($$('.pack-header-actions button').map((button) => button.textContent)).toEqual(['Apply', 'Revert', 'Remove']);
    expect($$('.cursor-state .state-label').map((label) => label.textContent)).toEqual(['Normal Select']);

    // The list opens under the button, the chosen variant marked.
    await click(choice());
    expect(choice().getAttribute('aria-expanded')).toBe('true');
    expect(options()).toEqual([
      ['Dark Blue', 'true'],
      ['Light', 'false'],
      ['Red', 'false'],
    ]);
    await click($$('[role="option"]')[2]);
    await advance(PAGE_LEAVE_MS);
    expect([choice().textContent, choice().getAttribute('aria-expanded')]).toEqual(['Red', 'false']);
    expect(text('.pack-identity h1')).toBe('Neon');

    // From the keyboard: Down opens it on the chosen one, Up moves, Enter chooses; Escape closes without choosing.
    const key = (name: string) =>
      act(() => {
        choice().dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
      });
    await key('ArrowDown');
    expect($('[role="option"].is-active')!.textContent).toBe('Red');
    await key('ArrowUp');
    expect(choice().getAttribute('aria-activedescendant')).toBe($('[role="option"].is-active')!.id);
    await key('Escape');
    expect(options()).toEqual([]);
    await key('ArrowDown');
    await key('ArrowUp');
    await key('Enter');
    await advance(PAGE_LEAVE_MS);
    expect(choice().textContent).toBe('Light');
    // A press elsewhere closes it.
    await click(choice());
    await act(() => {
      document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    });
    expect(options()).toEqual([]);
    await click($('.back-button')!);
    await advance(PAGE_LEAVE_MS);
    expect(text('.installed-heading h1')).toBe('Browse');
  });

  it('keeps the focus on the page it opens, and goes back on Escape or Alt+Left', async () => {
    await mountReady(library);
    for (const key of [{ key: 'Escape' }, { key: 'ArrowLeft', altKey: true }]) {
      const card = $$('.pack-card').find((candidate) => candidate.querySelector('strong')?.textContent === 'Retro Kit')!;
      const open = card.querySelector<HTMLButtonElement>('.pack-open')!;
      open.focus();
      await click(open);
      await advance(PAGE_LEAVE_MS);
      expect(text('.pack-details h1')).toBe('Retro Kit');
      expect(document.activeElement).toBe($('main.page'));
      // A key the page does not take leaves it.
      await act(() => {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft' }));
      });
      await advance(PAGE_LEAVE_MS);
      expect($('.pack-details')).not.toBeNull();
      await act(() => {
        window.dispatchEvent(new KeyboardEvent('keydown', key));
      });
      await advance(PAGE_LEAVE_MS);
      expect($('.pack-details')).toBeNull();
    }
  });

  it('titles a single pack by its name, without a variant choice', async () => {
    await mountReady(library);
    await openCard('Retro Kit');
    expect(text('.pack-identity h1')).toBe('Retro Kit');
    expect($('[aria-label="Cursor variant"]')).toBeNull();
    expect(text('.pack-identity .pack-author')).toBe('by Tamsi Cursors');
  });

  it('draws the pack’s own cursor under the pointer, hotspot first, for installed packs only', async () => {
    const roles = {
      busy: { file: 'busy.ani', preview: 'data:image/png;base64,busy', hover: 'data:image/png;base64,busy-hover', hotspot: [5, 9] as [number, number] },
      arrow: { file: 'arrow.cur', preview: 'data:image/png;base64,arrow', hover: '', hotspot: [0, 0] as [number, number] },
    };
    const neon = catalogEntry('neon', { name: 'Neon Cloud' });
    await mountReady([installedPack('retro', 'Retro Kit', { roles })], [neon], { neon: catalogDetails(neon) });
    await openCard('Retro Kit');
    const tiles = $$('.cursor-state');
    expect(tiles.map((tile) => [tile.querySelector('.state-label')!.textContent, tile.className])).toEqual([
      ['Normal Select', 'cursor-state'],
      ['Busy', 'cursor-state has-live-hover'],
    ]);
    await pointer(tiles[1], 'pointerenter', 100, 200);
    await pointer(tiles[1], 'pointermove', 110, 230);
    const overlay = $<HTMLImageElement>('img.cursor-overlay')!;
    expect([overlay.getAttribute('src'), overlay.style.left, overlay.style.top]).toEqual(['data:image/png;base64,busy-hover', '105px', '221px']);
    await pointer(tiles[1], 'pointerleave');
    expect($('img.cursor-overlay')).toBeNull();

    // Whatever ends the hover without the tile's own leave takes the image away too.
    const endings: Array<[string, () => void]> = [
      ['the window loses the focus', () => window.dispatchEvent(new FocusEvent('blur'))],
      ['the pointer leaves the document', () => document.documentElement.dispatchEvent(new MouseEvent('mouseleave'))],
      ['the pointer goes out of the window', () => tiles[1].dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: null }))],
    ];
    for (const [ending, end] of endings) {
      await pointer(tiles[1], 'pointermove', 110, 230);
      expect($('img.cursor-overlay'), ending).not.toBeNull();
      await act(() => {
        end();
      });
      expect($('img.cursor-overlay'), ending).toBeNull();
    }
    // Moving between elements inside the window keeps it.
    await pointer(tiles[1], 'pointermove', 110, 230);
    await act(() => {
      tiles[1].dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: tiles[1].querySelector('img') }));
    });
    expect($('img.cursor-overlay')).not.toBeNull();
    await pointer(tiles[1], 'pointerleave');

    // A catalog pack's details carry hover images, yet it gets no live hover.
    await click($('.back-button')!);
    await advance(PAGE_LEAVE_MS);
    await openCard('Neon Cloud');
    await advance(5);
    const remoteTiles = $$('.cursor-state');
    expect(remoteTiles.map((tile) => tile.querySelector('.state-label')!.textContent)).toEqual(['Normal Select', 'Busy', 'Link Select']);
    expect(remoteTiles.every((tile) => tile.className === 'cursor-state')).toBe(true);
    await pointer(remoteTiles[0], 'pointerenter', 50, 50);
    expect($('img.cursor-overlay')).toBeNull();
  });

  it('shows the download on the Apply button, then the installed marker', async () => {
    await mountReady([], [catalogEntry('neon', { name: 'Neon Cloud' })]);
    serveSlowPackage(5);
    await openCard('Neon Cloud');
    expect($$('.cursor-state .state-label').map((label) => label.textContent)).toEqual(['Normal Select', 'Link Select']);
    const apply = () => $<HTMLButtonElement>('.apply-button')!;
    expect([apply().className, apply().disabled, apply().style.getPropertyValue('--download-progress')]).toEqual(['primary-button apply-button idle', false, '0%']);
    await click(apply());
    await advance(101);
    expect([apply().className, apply().disabled, apply().textContent, apply().style.getPropertyValue('--download-progress')]).toEqual([
      'primary-button apply-button downloading',
      true,
      'Downloading 50%',
      '50%',
    ]);
    await advance(100);
    expect(apply().className).toBe('primary-button apply-button applied');
    expect(apply().textContent).toBe('Applied');
    await advance(APPLIED_MS);
    expect(apply().textContent).toBe('Apply');
    await click($('.back-button')!);
    await advance(PAGE_LEAVE_MS);
    expect($$('.installed-marker').length).toBe(1);
  });
});

describe('which pack an action and the cursors belong to', () => {
  it('shows a download on its own pack\'s page only; once applied, the pack is marked in use and Settings says what Revert brings back', async () => {
    let inUse: string | null = null;
    await mountReady([], [catalogEntry('neon', { name: 'Neon Cloud' }), catalogEntry('ember', { name: 'Ember' })], {}, {
      apply_cursor_pack: ({ packId }) => {
        inUse = String(packId);
        return null;
      },
      cursors_in_use: () => ({ packId: inUse, revertTo: inUse ? 'Adwaita' : null }),
    });
    serveSlowPackage(1);
    const apply = () => $<HTMLButtonElement>('.apply-button')!;
    const back = async () => {
      await click($('.back-button')!);
      await advance(PAGE_LEAVE_MS);
    };
    await openCard('Neon Cloud');
    await click(apply());
    await advance(101);
    expect(apply().textContent).toBe('Downloading 10%');
    await back();
    await openCard('Ember');
    // Ember's own state: nothing under way for it, and Apply waits for Neon Cloud's.
    expect([apply().textContent, apply().disabled, apply().className]).toEqual(['Apply', true, 'primary-button apply-button idle']);
    expect(text('.pack-details .in-use-badge')).toBeNull();
    await back();
    expect($$('.in-use-badge')).toEqual([]);
    await openCard('Neon Cloud');
    expect(apply().textContent).toMatch(/^Downloading [0-9]+%$/);
    await advance(1000);
    expect(apply().textContent).toBe('Applied');
    await advance(APPLIED_MS);
    expect([apply().textContent, apply().disabled]).toEqual(['In use', true]);
    expect(text('.pack-details .in-use-badge')).toBe('In use');
    await back();
    // The card of the installed pack (the scripted install names it by its id).
    const marked = $$('.pack-card').filter((card) => card.querySelector('.in-use-badge'));
    expect(marked.map((card) => card.querySelector('strong')?.textContent)).toEqual(['neon']);
    await openCard('Ember');
    expect([apply().textContent, apply().disabled]).toEqual(['Apply', false]);
    await click(buttonNamed('Settings'));
    await advance(PAGE_LEAVE_MS);
    expect(text('.revert-note')).toBe('Revert brings back the Adwaita cursors.');
  });
});

describe('removing a pack', () => {
  const installedMarkers = () => $$('.installed-marker').length;
  const removeButton = () => $$<HTMLButtonElement>('.pack-header-actions button').find((button) => button.textContent === 'Remove');

  it('asks in the page, removes on Remove, lists the library again and returns to Browse; the catalog pack stays', async () => {
    const back = await mountReady([installedPack('retro', 'Retro Kit'), installedPack('neon', 'Neon Cloud')], [catalogEntry('neon', { name: 'Neon Cloud' })]);
    expect(installedMarkers()).toBe(2);
    await openCard('Neon Cloud');
    expect($('.remove-confirmation')).toBeNull();

    await click(removeButton()!);
    expect(text('.remove-confirmation p')).toBe('Remove Neon Cloud from your library?');
    expect(removeButton()!.disabled).toBe(true);
    await click(buttonNamed('Cancel'));
    expect($('.remove-confirmation')).toBeNull();
    expect(back.commands()).not.toContain('remove_cursor_pack');

    await click(removeButton()!);
    await click($('.remove-confirmation .primary-button')!);
    await advance(PAGE_LEAVE_MS);
    expect(back.bridge.calls.filter((call) => call.name === 'remove_cursor_pack').map((call) => call.args)).toEqual([{ packId: 'neon' }]);
    expect($('.pack-details')).toBeNull();
    // The catalog still offers the pack, now as one to download.
    expect(installedMarkers()).toBe(1);
    await openCard('Neon Cloud');
    expect(removeButton()).toBeUndefined();
  });

  it('shows a refusal beside the actions and stays on the page; Remove waits while an apply runs; later results replace it', async () => {
    const inUse = 'Cursor pack Retro Kit is in use; apply another pack or revert to the default first';
    let finishApply = () => {};
    await mountReady([installedPack('retro', 'Retro Kit')], [], {}, {
      remove_cursor_pack: () => {
        throw inUse;
      },
      apply_cursor_pack: () => new Promise<null>((resolve) => (finishApply = () => resolve(null))),
    });
    await openCard('Retro Kit');
    await click(removeButton()!);
    await click($('.remove-confirmation .primary-button')!);
    await advance(PAGE_LEAVE_MS);
    expect(text('.pack-status')).toBe(inUse);
    expect(text('.pack-identity h1')).toBe('Retro Kit');

    await click(removeButton()!);
    await click($<HTMLButtonElement>('.apply-button')!);
    expect(removeButton()!.disabled).toBe(true);
    expect($('.remove-confirmation')).toBeNull();
    finishApply();
    await advance(APPLIED_MS + 100);
    expect(removeButton()!.disabled).toBe(false);
    // The apply that worked took the refusal's place; Revert reports in the same line.
    expect(text('.pack-status')).toBe('');
    await click(buttonNamed('Revert'));
    await advance(1);
    expect($('.pack-status')!.getAttribute('role')).toBe('status');
    expect(text('.pack-status')).toBe('Default cursors restored');
  });
});

describe('Settings', () => {
  it('shows its buttons, the catalog status, the status line and the version', async () => {
    const back = await mountReady(library);
    await click(buttonNamed('Settings'));
    await advance(PAGE_LEAVE_MS);
    expect($$('.settings-list button').map((button) => button.textContent)).toEqual(['▣ Import folder', '▣ Import archive', 'Open library folder', 'Refresh catalog', 'Where your cursor is set']);
    expect(text('.settings-page p')).toBe('Online catalog: Online');
    expect(text('.settings-page small')).toBe('Tamsi Cursors · 1.2');
    await click(buttonNamed('Open library folder'));
    expect(back.commands()).toContain('open_cursor_library');
    await click(buttonNamed('Refresh catalog'));
    expect(text('.settings-page p strong')).toBe('Checking…');
    await advance(5);
    expect(text('.settings-page p strong')).toBe('Online');
    expect($('.settings-page [role="status"]')!.textContent).toBe('');
  });
});

describe('On this computer', () => {
  const themes = [installedTheme('Adwaita', 'Adwaita', true), installedTheme('breeze_cursors', 'Breeze')];
  const sections = () => $$('.pack-section').map((section) => [section.querySelector('h2')!.textContent, ...[...section.querySelectorAll('.pack-card strong')].map((title) => title.textContent)]);
  const themeCards = () =>
    $$('.theme-card').map((card) => ({
      title: card.querySelector('strong')!.textContent,
      image: card.querySelector('img')?.getAttribute('src') ?? null,
      busy: card.querySelector('.pack-thumbnail')!.getAttribute('aria-busy'),
      active: card.querySelector('.in-use-badge')?.textContent ?? null,
    }));
  async function openTheme(title: string) {
    const card = $$('.theme-card').find((candidate) => candidate.querySelector('strong')?.textContent === title)!;
    await click(card.querySelector('.pack-open')!);
    await advance(PAGE_LEAVE_MS);
  }

  it('comes after the library and the catalog, and is left out when no theme is installed', async () => {
    await mountReady(library, [catalogEntry('glow', { name: 'Glow', author: 'Tamsi Cursors' })], {}, { list_cursor_themes: () => themes });
    expect(sections()).toEqual([
      ['Featured', 'Retro Kit', 'Glow'],
      ['All cursors', 'Glow', 'Neon', 'Retro Kit'],
      ['On this computer', 'Adwaita', 'Breeze'],
    ]);
    // A search narrows the themes too, and a section without matches goes.
    await click(byLabel('Search cursors'));
    const field = $<HTMLInputElement>('input.installed-search')!;
    for (const [query, expected] of [['breeze', [['All cursors', 'No packs match "breeze"'], ['On this computer', 'Breeze']]], ['neon', [['All cursors', 'Neon']]]] as const) {
      await act(() => {
        field.value = query;
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
      expect($$('.pack-section').map((section) => [section.querySelector('h2')!.textContent, ...[...section.querySelectorAll('.pack-card strong, .search-empty')].map((title) => title.textContent)])).toEqual(expected);
    }
    render(null, root);
    root.remove();

    await mountReady(library, [], {}, { list_cursor_themes: () => [] });
    expect($$('.pack-section h2').map((heading) => heading.textContent)).toEqual(['Featured', 'All cursors']);
    expect($('.theme-card')).toBeNull();
  });

  it('shows a placeholder on each card until its own arrow arrives, and marks the active theme', async () => {
    const answers: Array<() => void> = [];
    await mountReady([], [], {}, {
      list_cursor_themes: () => themes,
      cursor_theme_previews: ({ themeId }) =>
        themeId === 'Adwaita' ? Promise.reject('Cursor theme Adwaita has no cursors') : new Promise((resolve) => answers.push(() => resolve(themePreviews(String(themeId))))),
    });
    expect(themeCards()).toEqual([
      { title: 'Adwaita', image: null, busy: null, active: 'In use' },
      { title: 'Breeze', image: null, busy: 'true', active: null },
    ]);
    await act(() => answers.shift()!());
    await advance(1);
    expect(themeCards()[1]).toEqual({ title: 'Breeze', image: 'data:image/png;base64,breeze_cursors-arrow', busy: null, active: null });
    expect($('.theme-card img')!.getAttribute('alt')).toBe('Breeze arrow cursor preview');
  });

  it('opens a theme like a pack: its name and folder, Apply, Revert and "Add to library", and every role with its live hover', async () => {
    const back = await mountReady(library, [], {}, {
      list_cursor_themes: () => themes,
      cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId), ['move', 'arrow', 'busy']),
    });
    await openTheme('Breeze');
    expect(text('.pack-identity h1')).toBe('Breeze');
    expect(text('.pack-identity .theme-folder')).toBe('/usr/share/icons/breeze_cursors');
    expect($('.pack-details .in-use-badge')).toBeNull();
    expect($$('.pack-header-actions button').map((button) => button.textContent)).toEqual(['Apply', 'Revert', 'Add to library']);
    const tiles = $$('.cursor-state');
    expect(tiles.map((tile) => [tile.querySelector('.state-label')!.textContent, tile.className, tile.querySelector('img')!.getAttribute('src')])).toEqual([
      ['Normal Select', 'cursor-state has-live-hover', 'data:image/png;base64,breeze_cursors-arrow'],
      ['Busy', 'cursor-state has-live-hover', 'data:image/png;base64,breeze_cursors-busy'],
      ['Move', 'cursor-state has-live-hover', 'data:image/png;base64,breeze_cursors-move'],
    ]);
    await pointer(tiles[1], 'pointerenter', 100, 200);
    const overlay = $<HTMLImageElement>('img.cursor-overlay')!;
    expect([overlay.getAttribute('src'), overlay.style.left, overlay.style.top]).toEqual(['data:image/png;base64,breeze_cursors-busy-hover', '97px', '196px']);
    await pointer(tiles[1], 'pointerleave');
    // The active theme's page says so.
    await click($('.back-button')!);
    await advance(PAGE_LEAVE_MS);
    await openTheme('Adwaita');
    expect(text('.pack-details .in-use-badge')).toBe('In use');
    expect(back.bridge.calls.filter((call) => call.name === 'cursor_theme_previews').map((call) => call.args.themeId).sort()).toEqual(['Adwaita', 'breeze_cursors']);
  });

  it.each([
    {
      action: 'Apply',
      command: 'apply_cursor_theme',
      args: { themeId: 'breeze_cursors' },
      works: { applyLabel: 'Applied', status: '', active: ['Breeze'] },
      fails: { error: 'Could not apply cursor theme: gsettings failed', applyLabel: 'Apply', status: 'Could not apply cursor theme: gsettings failed', active: ['Adwaita'] },
    },
    {
      action: 'Add to library',
      command: 'import_cursor_folder',
      args: { path: '/usr/share/icons/breeze_cursors' },
      works: { applyLabel: 'Apply', status: 'Imported', active: ['Adwaita'] },
      fails: { error: 'Theme Breeze has no left_ptr cursor', applyLabel: 'Apply', status: 'Theme Breeze has no left_ptr cursor', active: ['Adwaita'] },
    },
  ])('$action calls $command, says what came of it beside the actions, and lists what changed', async ({ action, command, args, works, fails }) => {
    for (const outcome of [works, fails]) {
      let active = 'Adwaita';
      const back = await mountReady([], [], {}, {
        list_cursor_themes: () => themes.map((theme) => ({ ...theme, active: theme.id === active })),
        cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId)),
        apply_cursor_theme: ({ themeId }) => {
          if (outcome === fails) throw fails.error;
          active = String(themeId);
          return null;
        },
        import_cursor_folder: () => {
          if (outcome === fails) throw fails.error;
          return { packs: [installedPack('breeze', 'Breeze Cursors')] };
        },
      });
      await openTheme('Breeze');
      await click(buttonNamed(action));
      await advance(1);
      expect(text('.apply-button')).toBe(outcome.applyLabel);
      expect(text('.pack-status')).toBe(outcome.status);
      expect(back.bridge.calls.filter((call) => call.name === command).map((call) => call.args)).toEqual([args]);
      await advance(APPLIED_MS);
      await click($('.back-button')!);
      await advance(PAGE_LEAVE_MS);
      expect(themeCards().filter((card) => card.active).map((card) => card.title)).toEqual(outcome.active);
      // An added theme is a pack of the library from now on.
      expect($$('.installed-marker').length).toBe(command === 'import_cursor_folder' && outcome === works ? 1 : 0);
      render(null, root);
      root.remove();
    }
  });

  it('"Add to library" waits while an import runs, with "Importing…" beside the actions', async () => {
    let finish = () => {};
    await mountReady([], [], {}, {
      list_cursor_themes: () => themes,
      cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId)),
      import_cursor_folder: () => new Promise((resolve) => (finish = () => resolve({ packs: [] }))),
    });
    await openTheme('Breeze');
    await click(buttonNamed('Add to library'));
    expect(text('.pack-status')).toBe('Importing…');
    expect(buttonNamed('Add to library').disabled).toBe(true);
    await act(() => finish());
    await advance(1);
    expect(text('.pack-status')).toBe('Imported');
    expect(buttonNamed('Add to library').disabled).toBe(false);
  });
});

describe('cursor size', () => {
  const sizeButtons = () => $$<HTMLButtonElement>('.cursor-size-choices button').map((button) => [button.textContent, button.getAttribute('aria-pressed')]);
  async function openSettings() {
    await click(buttonNamed('Settings'));
    await advance(PAGE_LEAVE_MS);
  }

  it('offers the active cursors\' sizes in Settings, the current one marked; a choice sets it or says why not', async () => {
    let size = 32;
    const back = await mountReady(library, [], {}, {
      get_cursor_size: () => ({ size, sizes: [24, 32, 48, 64, 96] }),
      set_cursor_size: (args) => {
        if (args.size === 96) throw 'The active cursors have no size 96';
        size = Number(args.size);
        return null;
      },
    });
    await openSettings();
    expect(text('.cursor-size h2')).toBe('Cursor size');
    expect($('.cursor-size-choices')!.getAttribute('role')).toBe('group');
    expect(sizeButtons()).toEqual([['24', 'false'], ['32', 'true'], ['48', 'false'], ['64', 'false'], ['96', 'false']]);
    await click(buttonNamed('48'));
    expect(text('.settings-status')).toBe('Working…');
    await advance(1);
    expect(text('.settings-status')).toBe('Cursor size set to 48');
    expect(sizeButtons().find(([, pressed]) => pressed === 'true')).toEqual(['48', 'true']);
    await click(buttonNamed('96'));
    await advance(1);
    expect(text('.settings-status')).toBe('The active cursors have no size 96');
    expect(sizeButtons().find(([, pressed]) => pressed === 'true')).toEqual(['48', 'true']);
    expect(back.bridge.calls.filter((call) => call.name === 'set_cursor_size').map((call) => call.args)).toEqual([{ size: 48 }, { size: 96 }]);
  });

  it.each([
    { when: 'the active cursors have no sizes', handler: () => ({ size: null, sizes: [] }) },
    { when: 'the size cannot be read', handler: () => { throw 'Command get_cursor_size not found'; } },
  ])('is left out of Settings when $when', async ({ handler }) => {
    await mountReady(library, [], {}, { get_cursor_size: handler });
    await openSettings();
    expect($('.cursor-size')).toBeNull();
    expect($$('.settings-list button').length).toBe(5);
  });

  it.each([
    { size: null, page: 'pack', width: '' },
    { size: 48, page: 'pack', width: '48px' },
    { size: 96, page: 'theme', width: '96px' },
    { size: null, page: 'theme', width: '' },
  ])('draws the previews of a $page page at $size px', async ({ size, page, width }) => {
    await mountReady([installedPack('retro', 'Retro Kit')], [], {}, {
      get_cursor_size: () => ({ size, sizes: [24, 48, 96] }),
      list_cursor_themes: () => [installedTheme('breeze_cursors', 'Breeze')],
      cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId)),
    });
    if (page === 'pack') await openCard('Retro Kit');
    else {
      await click($('.theme-card .pack-open')!);
      await advance(PAGE_LEAVE_MS);
    }
    const images = $$<HTMLImageElement>('.cursor-state img');
    expect(images.length).toBeGreaterThan(0);
    expect(images.map((image) => [image.style.width, image.style.height])).toEqual(images.map(() => [width, width]));
    expect($('.cursor-grid')!.className).toBe(size === null ? 'cursor-grid' : 'cursor-grid is-sized');
  });

  it.each([
    {
      when: 'a 32 px only pack at 48',
      page: 'pack',
      size: 48,
      sizes: { arrow: [32], busy: [32] },
      widths: ['32px', '32px'],
      note: 'This pack has no size larger than 32 px: its cursors are shown at 32 px, as the desktop draws them at 48 px.',
      hover: ['97px', '196px', '32px'],
    },
    {
      when: 'a theme whose busy cursor has the size and whose arrow has only nearer ones',
      page: 'theme',
      size: 48,
      sizes: { arrow: [24, 64], busy: [24, 48] },
      widths: ['64px', '48px'],
      note: 'Not every cursor of this theme has a 48 px size: those are shown at the size the desktop draws them (64 px).',
      hover: ['94px', '192px', '64px'],
    },
    {
      // Of two as near, the first the file lists, as libXcursor keeps; 48 is there in another role.
      when: 'a size halfway between two of the theme',
      page: 'theme',
      size: 36,
      sizes: { arrow: [24, 48], busy: [48] },
      widths: ['24px', '48px'],
      note: 'Not every cursor of this theme has a 36 px size: those are shown at the size the desktop draws them (24 or 48 px).',
      hover: ['97.75px', '197px', '24px'],
    },
    { when: 'every role at the size in force', page: 'pack', size: 48, sizes: { arrow: [32, 48], busy: [48, 64] }, widths: ['48px', '48px'], note: null, hover: ['95.5px', '194px', '48px'] },
  ])('draws $when at the size the desktop picks, the hover image as large', async ({ page, size, sizes, widths, note, hover }) => {
    const back = await mountReady([installedPack('retro', 'Retro Kit', { roles: themePreviews('retro').roles })], [], {}, {
      get_cursor_size: () => ({ size, sizes: [24, 36, 48] }),
      cursor_pack_sizes: () => sizes,
      list_cursor_themes: () => [installedTheme('breeze_cursors', 'Breeze')],
      cursor_theme_previews: ({ themeId }) => ({ ...themePreviews(String(themeId)), sizes }),
    });
    if (page === 'pack') await openCard('Retro Kit');
    else {
      await click($('.theme-card .pack-open')!);
      await advance(PAGE_LEAVE_MS);
    }
    await advance(1);
    const tiles = $$('.cursor-state');
    expect(tiles.map((tile) => tile.querySelector('img')!.style.width)).toEqual(widths);
    expect($('.size-note')?.textContent ?? null).toBe(note);
    // The first tile's hover image sits with its hotspot (3, 4 at 32 px) under the pointer, at the tile's size.
    await pointer(tiles[0], 'pointerenter', 100, 200);
    const overlay = $<HTMLImageElement>('img.cursor-overlay')!;
    expect([overlay.style.left, overlay.style.top, overlay.style.width]).toEqual(hover);
    expect(back.bridge.calls.filter((call) => call.name === 'cursor_pack_sizes').map((call) => call.args)).toEqual(page === 'pack' ? [{ packId: 'retro' }] : []);
  });

  it('says under a role of a theme that it comes from the theme inherited', async () => {
    await mountReady([], [], {}, {
      list_cursor_themes: () => [installedTheme('partial', 'Partial')],
      cursor_theme_previews: ({ themeId }) => ({ ...themePreviews(String(themeId), ['arrow', 'busy', 'move']), inheritedFrom: { arrow: 'Adwaita', move: 'DMZ-White' } }),
    });
    await click($('.theme-card .pack-open')!);
    await advance(PAGE_LEAVE_MS);
    expect($$('.cursor-state').map((tile) => [tile.querySelector('.state-label')!.textContent, tile.querySelector('.role-source')?.textContent ?? null])).toEqual([
      ['Normal Select', 'from Adwaita'],
      ['Busy', null],
      ['Move', 'from DMZ-White'],
    ]);
  });
});

describe('the line of what took effect', () => {
  it('stands under the status line of the page where the pack was applied', async () => {
    await mountReady([installedPack('retro', 'Retro Kit')], [], {}, {
      cursor_change_report: () => ({ change: 'apply', places: [{ place: 'GNOME', takesEffect: 'now' }, { place: 'X resources', takesEffect: 'nextStart' }] }),
    });
    await openCard('Retro Kit');
    await click(buttonNamed('Apply'));
    await advance(APPLIED_MS);
    expect($$('.pack-details [role="status"]').map((line) => [line.className, line.textContent])).toEqual([
      ['pack-status', ''],
      ['change-report', 'Applied — GNOME now; X apps when restarted'],
    ]);
  });
});

describe('the page of where the cursor is set', () => {
  const place = (name: string, theme: string | null, size: string | null, takesEffect: string, disagrees: boolean) => ({ place: name, source: `${name} file`, theme, size, takesEffect, disagrees });
  const differing = {
    theme: 'Slate',
    size: 32,
    places: [place('GNOME', 'Slate', '32', 'now', false), place('gtk3', 'Amber', null, 'nextStart', true), place('environment.d', 'Slate', '48', 'nextLogin', true)],
    agree: false,
    traps: ['GTK 3 apps name the theme Amber, which is not installed'],
  };
  const agreeing = { ...differing, places: differing.places.map((entry) => ({ ...entry, theme: 'Slate', size: '32', disagrees: false })), agree: true, traps: [] };
  const rows = () =>
    $$('.where-places tbody tr').map((row) => [
      row.querySelector('.where-place-name')!.textContent,
      row.querySelector('.differs-mark')?.textContent ?? null,
      ...[...row.querySelectorAll('td')].map((cell) => cell.textContent),
    ]);

  async function openWhere(commands: Parameters<typeof mainViewBridge>[1]) {
    const back = await mountReady(library, [], {}, commands);
    await click(buttonNamed('Settings'));
    await advance(PAGE_LEAVE_MS);
    await click(buttonNamed('Where your cursor is set'));
    await advance(PAGE_LEAVE_MS);
    return back;
  }

  it('lists every place with what it names, marks in words those that differ, names the traps, and makes them agree when asked', async () => {
    let report: unknown = differing;
    const back = await openWhere({
      get_cursor_size: () => ({ size: 24, sizes: [24, 32] }),
      where_cursor_is_set: () => report,
      apply_cursor_theme: () => ((report = agreeing), null),
      set_cursor_size: () => null,
    });
    expect(text('.where-page h1')).toBe('Where your cursor is set');
    expect(text('.where-summary')).toBe('In use: Slate, 32 px. 2 places name other cursors.');
    expect(rows()).toEqual([
      ['GNOME', null, 'Slate', '32', 'now'],
      ['GTK 3 apps', 'Differs', 'Amber', '—', 'when restarted'],
      ['Session environment', 'Differs', 'Slate', '48', 'at the next login'],
    ]);
    expect($$('.where-traps li').map((item) => item.textContent)).toEqual(differing.traps);
    // Only read so far; no Flatpak without its command.
    expect(back.commands()).not.toContain('apply_cursor_theme');
    expect($('.where-flatpak')).toBeNull();
    expect(text('.where-agree span')).toBe('Applies the Slate theme again, at 32 px, wherever a cursor is set.');
    await click(buttonNamed('Make them all agree'));
    await advance(5);
    expect(rows().map((row) => row[1])).toEqual([null, null, null]);
    expect(text('.where-summary')).toBe('In use: Slate, 32 px. Every place agrees.');
    expect($('.where-agree')).toBeNull();
    expect($('.where-traps')).toBeNull();
    // Escape goes back to Settings.
    await act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    await advance(PAGE_LEAVE_MS);
    expect(text('.settings-page h1')).toBe('Settings');
  });

  it.each([
    { set: false, says: 'Flatpak apps do not see cursors kept in your home folder. They can be told to look in /home/mara/.local/share/icons.', button: 'Show my cursors to Flatpak apps' },
    { set: true, says: 'Flatpak apps look for cursors in /home/mara/.local/share/icons when they start.', button: 'Undo the Flatpak change' },
  ])('offers Flatpak apps the cursors’ folder, or its undo, when it is set: $set', async ({ set, says, button }) => {
    const back = await openWhere({ where_cursor_is_set: () => agreeing, flatpak_cursor_path: () => ({ set, path: '/home/mara/.local/share/icons' }), set_flatpak_cursor_path: () => null, undo_flatpak_cursor_path: () => null });
    expect(text('.where-flatpak p')).toBe(says);
    await click(buttonNamed(button));
    await advance(5);
    expect(back.commands()).toContain(set ? 'undo_flatpak_cursor_path' : 'set_flatpak_cursor_path');
  });
});
