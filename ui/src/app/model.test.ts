import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cardRecord } from '../catalog/cardRecords';
import type { DesktopSystem } from '../desktopSystem';
import type { DroppedItem } from '../bridge/bridge';
import { DROP_ACCEPTED_TEXT } from './dropImport';
import { AppModel, APPLIED_MS, CATALOG_CHECKING, CATALOG_OFFLINE, CATALOG_ONLINE, CATALOG_TIMEOUT_MS, importedText, PAGE_LEAVE_MS, type AppState } from './model';
import {
  CLOSE_FADE_MS,
  GOODBYE_MS,
  STARTUP_END_MS,
  STARTUP_FADE_MS,
  STARTUP_GROW_MS,
  STARTUP_MS,
  STARTUP_PAUSE_MS,
  type TimelineState,
} from './timeline';
import { catalogDetails, catalogEntry, ENDPOINT, installedPack, installedTheme, jsonReply, mainViewBridge, packageReply, serveCatalog, themePreviews } from './testing';
import type { Handler } from '../bridge/testing';

const FRAME_MS = 16;
const frame = () => new Promise<void>((resolve) => setTimeout(resolve, FRAME_MS));
const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);
/** Lets answers that are due arrive: reading a response body takes the test DOM 1 ms. */
const settle = async () => {
  for (let i = 0; i < 5; i++) await advance(1);
};

let model: AppModel;
type ViewState = AppState & TimelineState;
/** Every state the view drew, in order: the library's and the timeline's. */
let drawn: ViewState[];
/** What the view draws now. */
const view = (): ViewState => ({ ...model.state, ...model.timeline.state });

function mountModel(system: DesktopSystem = 'linux') {
  model = new AppModel(frame, system);
  drawn = [];
  model.subscribe(() => drawn.push(view()));
  model.mount();
  return model;
}

/** Mounts the model and runs its start-up and first catalog check to their end. */
async function readyModel(system: DesktopSystem = 'linux') {
  mountModel(system);
  await advance(STARTUP_MS);
  expect(model.timeline.state.ready).toBe(true);
  await settle();
  return model;
}

/** The values `key` took, in order, without repeats. */
function history<K extends keyof ViewState>(key: K): ViewState[K][] {
  return drawn.map((state) => state[key]).filter((value, index, all) => index === 0 || value !== all[index - 1]);
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  model?.dispose();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('start-up', () => {
  it.each([
    { library: 'answers at once', delayMs: 0, readyAt: STARTUP_MS },
    // Two frames, 3000 ms of listing and the pause after it, then the card's end.
    { library: 'takes 3 s', delayMs: 3000, readyAt: 2 * FRAME_MS + 3000 + STARTUP_PAUSE_MS + STARTUP_END_MS },
  ])('when the library $library, shows the main content at $readyAt ms', async ({ delayMs, readyAt }) => {
    const packs = [installedPack('amber', 'Amber')];
    const back = mainViewBridge([], {
      list_cursor_packs: () => new Promise((resolve) => setTimeout(() => resolve({ packs }), delayMs)),
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    mountModel();
    expect(view().startupStage).toBe('Loading cursor catalog…');
    await advance(FRAME_MS);
    expect(view().startupStage).toBe('Checking installed cursors…');
    await advance(readyAt - FRAME_MS - STARTUP_END_MS - 1);
    expect(view()).toMatchObject({ startupStage: 'Checking installed cursors…', ready: false });
    await advance(1);
    expect(view().startupStage).toBe('Ready');
    await advance(STARTUP_PAUSE_MS);
    expect(view()).toMatchObject({ startupExpanding: true, startupLeaving: false });
    expect(back.bridge.names('platform')).not.toContain('window.set_always_on_top');
    await advance(STARTUP_GROW_MS);
    // Always on top ends with the card's growth, before its contents fade.
    expect(back.bridge.calls.filter((call) => call.name === 'window.set_always_on_top').map((call) => call.args)).toEqual([{ alwaysOnTop: false }]);
    expect(view()).toMatchObject({ startupLeaving: true, ready: false });
    await advance(STARTUP_FADE_MS - 1);
    expect(view().ready).toBe(false);
    await advance(1);
    expect(view()).toMatchObject({ ready: true, installedPacks: packs.map(cardRecord) });
    expect(history('startupStage')).toEqual(['Checking installed cursors…', 'Ready']);
  });

  it('goes on with an empty library when listing fails, and when always-on-top cannot be released', async () => {
    mainViewBridge([], { list_cursor_packs: () => { throw 'Invalid imported cursor catalog: x'; } }, {
      platform: { 'window.set_always_on_top': () => { throw 'refused'; } },
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    await readyModel();
    expect(model.state.installedPacks).toEqual([]);
  });

  it('does nothing more once the view is taken down', async () => {
    const back = mainViewBridge([]);
    serveCatalog({});
    mountModel();
    await advance(FRAME_MS);
    model.dispose();
    await advance(5000);
    expect(back.commands()).toEqual([]);
    expect(back.bridge.names('platform')).not.toContain('window.set_always_on_top');
  });
});

describe('catalog check', () => {
  it('reads the catalog when the main content is ready and on every refresh', async () => {
    mainViewBridge([]);
    const catalog = serveCatalog({ catalog: jsonReply({ packs: [catalogEntry('neon'), { id: 'Bad Id' }] }, { delayMs: 50 }) });
    await readyModel();
    expect(model.state.catalogStatus).toBe(CATALOG_CHECKING);
    await advance(50);
    expect(model.state.catalogStatus).toBe(CATALOG_ONLINE);
    expect(model.state.remotePacks.map((pack) => pack.id)).toEqual(['neon']);
    expect(model.state.remotePacks[0].preview).toBe('https://catalog.example.test/neon/arrow.png');

    void model.refreshCatalog();
    expect(model.state.catalogStatus).toBe(CATALOG_CHECKING);
    await advance(50);
    expect(catalog.urls()).toEqual([ENDPOINT, ENDPOINT]);
  });

  it.each([
    ['a failure status', jsonReply({ packs: [catalogEntry('neon')] }, { status: 503 })],
    ['a body that is no JSON', () => new Response('<html>')],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('is offline after %s, and lists no catalog packs', async (_, reply) => {
    mainViewBridge([]);
    serveCatalog({ catalog: jsonReply({ packs: [catalogEntry('neon')] }) });
    await readyModel();
    expect(model.state.remotePacks).toHaveLength(1);
    serveCatalog({ catalog: reply });
    void model.refreshCatalog();
    await settle();
    expect(model.state).toMatchObject({ catalogStatus: CATALOG_OFFLINE, remotePacks: [] });
  });

  it(`gives up after ${CATALOG_TIMEOUT_MS} ms, reading the body included`, async () => {
    mainViewBridge([]);
    let bodyAborted = false;
    serveCatalog({
      catalog: (signal) =>
        ({
          ok: true,
          // The headers came; the body never ends until the request is aborted.
          json: () =>
            new Promise((_, reject) =>
              signal?.addEventListener('abort', () => {
                bodyAborted = true;
                reject(new DOMException('aborted', 'AbortError'));
              }),
            ),
        }) as unknown as Response,
    });
    await readyModel();
    // The check started when the content was ready, 5 ms ago.
    await advance(CATALOG_TIMEOUT_MS - 5 - 1);
    expect(model.state.catalogStatus).toBe(CATALOG_CHECKING);
    await advance(1);
    expect(model.state.catalogStatus).toBe(CATALOG_OFFLINE);
    expect(bodyAborted).toBe(true);
  });
});

describe('remote details', () => {
  it('are fetched when a catalog pack is opened, replace its placeholder roles, and are not fetched again', async () => {
    mainViewBridge([]);
    const entry = catalogEntry('neon');
    const catalog = serveCatalog({
      catalog: jsonReply({ packs: [entry, catalogEntry('amber')] }),
      details: { neon: jsonReply(catalogDetails(entry), { delayMs: 40 }) },
    });
    await readyModel();
    void model.navigate('Browse', 'neon');
    await advance(PAGE_LEAVE_MS);
    expect(Object.keys(model.packs().find((pack) => pack.id === 'neon')!.roles)).toEqual(['arrow', 'linkSelect']);
    await advance(40);
    const neon = model.packs().find((pack) => pack.id === 'neon')!;
    expect(Object.keys(neon.roles)).toEqual(['arrow', 'busy', 'linkSelect']);
    expect(neon.roles.arrow).toEqual({ file: '', preview: 'https://catalog.example.test/neon/arrow.png', hover: 'https://catalog.example.test/neon/arrow-hover.png', hotspot: [1, 2] });

    void model.navigate('Browse', null);
    await advance(PAGE_LEAVE_MS);
    void model.navigate('Browse', 'neon');
    await advance(400);
    expect(catalog.urls().filter((url) => url.includes('?pack='))).toEqual([`${ENDPOINT}?pack=neon`]);
  });

  it('are abandoned when the selection changes before they arrive', async () => {
    mainViewBridge([]);
    const neon = catalogEntry('neon');
    const catalog = serveCatalog({
      catalog: jsonReply({ packs: [neon, catalogEntry('amber')] }),
      details: { neon: jsonReply(catalogDetails(neon), { delayMs: 500 }), amber: jsonReply({ broken: true }) },
    });
    await readyModel();
    void model.navigate('Browse', 'neon');
    await advance(PAGE_LEAVE_MS);
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    expect(catalog.signals.get(`${ENDPOINT}?pack=neon`)?.aborted).toBe(true);
    await advance(600);
    expect(model.state.remotePacks.every((pack) => pack.roles === undefined)).toBe(true);
  });
});

describe('navigate', () => {
  it(`fades the page for ${PAGE_LEAVE_MS} ms, ignores calls meanwhile, and clears the status line`, async () => {
    mainViewBridge([installedPack('amber', 'Amber')], { open_cursor_library: () => { throw 'Could not open the library folder'; } });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    await readyModel();
    await model.openLibraryFolder();
    expect(model.state.statusMessage).toBe('Could not open the library folder');

    void model.navigate('Settings', null);
    expect(model.state.pageLeaving).toBe(true);
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS - 1);
    expect(model.state).toMatchObject({ activeTab: 'Browse', pageLeaving: true });
    await advance(1);
    expect(model.state).toMatchObject({ activeTab: 'Settings', selectedPackId: null, pageLeaving: false, statusMessage: '' });
    // The page already shown: nothing happens.
    void model.navigate('Settings', null);
    expect(model.state.pageLeaving).toBe(false);
  });
});

describe('cards and whole records', () => {
  // Installed packs with a hover image on each of three roles, as the back end lists them.
  const whole = (id: string) => {
    const base = installedPack(id, id);
    const arrow = base.roles.arrow;
    return { ...base, roles: { arrow, busy: { ...arrow, file: 'busy.cur' }, linkSelect: { ...arrow, file: 'link.cur' } } };
  };
  const record = (id: string) => model.state.installedPacks.find((pack) => pack.id === id);
  const listings = (back: ReturnType<typeof mainViewBridge>) => back.commands().filter((name) => name === 'list_cursor_packs').length;

  it('keeps cards, and reads the whole record of an installed pack while its page is being opened', async () => {
    const back = mainViewBridge([whole('amber'), whole('breeze')], {
      list_cursor_packs: () => new Promise((resolve) => setTimeout(() => resolve({ packs: [whole('amber'), whole('breeze')] }), 50)),
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    await readyModel();
    expect(model.state.installedPacks).toEqual([cardRecord(whole('amber')), cardRecord(whole('breeze'))]);

    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    expect(model.state).toMatchObject({ selectedPackId: 'amber', pageLeaving: false });
    expect(record('amber')).toEqual(whole('amber'));
    expect(record('breeze')).toEqual(cardRecord(whole('breeze')));
    expect(listings(back)).toBe(2);

    // A variant whose listing answers after the page's fade: the page changes once it has the record.
    const slow = mainViewBridge([whole('amber'), whole('breeze')], {
      list_cursor_packs: () => new Promise((resolve) => setTimeout(() => resolve({ packs: [whole('amber'), whole('breeze')] }), 400)),
    });
    void model.navigate('Browse', 'breeze');
    await advance(399);
    expect(model.state).toMatchObject({ selectedPackId: 'amber', pageLeaving: true });
    await advance(1);
    expect(model.state).toMatchObject({ selectedPackId: 'breeze', pageLeaving: false });
    // The page that was open and the page that opens both stay whole in the listing.
    expect(record('breeze')).toEqual(whole('breeze'));
    expect(record('amber')).toEqual(whole('amber'));
    expect(listings(slow)).toBe(1);

    // Back to Browse: the cards stay as they are, and nothing is listed.
    void model.navigate('Browse', null);
    await advance(PAGE_LEAVE_MS);
    expect(listings(slow)).toBe(1);
  });

  it('opens the page with the card when the listing fails', async () => {
    const back = mainViewBridge([whole('amber')]);
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    await readyModel();
    mainViewBridge([], { list_cursor_packs: () => { throw 'Invalid imported cursor catalog: x'; } });
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    expect(model.state).toMatchObject({ selectedPackId: 'amber', statusMessage: '' });
    expect(record('amber')).toEqual(cardRecord(whole('amber')));
    expect(back.commands()).toEqual(['list_cursor_packs']);
  });

  it('reads the whole record of a pack that an apply link opens, and of a downloaded pack', async () => {
    const back = mainViewBridge([whole('amber')], {
      install_remote_cursor_pack: () => {
        back.setLibrary([whole('amber'), whole('neon')]);
        return null;
      },
    });
    serveCatalog({ catalog: jsonReply({ packs: [catalogEntry('neon')] }), packages: { '/neon.zip': packageReply() } });
    await readyModel();
    back.bridge.sendEvent('deep-link://new-url', ['tamsicursors://apply/amber']);
    await advance(APPLIED_MS + 100);
    expect(model.state).toMatchObject({ selectedPackId: 'amber', applyState: 'idle' });
    expect(record('amber')).toEqual(whole('amber'));

    back.bridge.sendEvent('deep-link://new-url', ['tamsicursors://apply/neon']);
    await advance(APPLIED_MS + 200);
    expect(model.state).toMatchObject({ selectedPackId: 'neon', applyState: 'idle' });
    expect(record('neon')).toEqual(whole('neon'));
  });
});

describe('Apply', () => {
  async function detailsOf(id: string, library = [installedPack('amber', 'Amber')], overrides = {}) {
    const back = mainViewBridge(library, overrides);
    serveCatalog({
      catalog: jsonReply({ packs: [catalogEntry('neon'), catalogEntry('plain', { downloadable: false })] }),
      details: {},
      packages: { '/neon.zip': packageReply(10, 4, 10) },
    });
    await readyModel();
    void model.navigate('Browse', id);
    await advance(PAGE_LEAVE_MS);
    drawn = [];
    return back;
  }

  it(`applies an installed pack once, however often it is pressed, and shows "Applied" for ${APPLIED_MS} ms`, async () => {
    const back = await detailsOf('amber');
    void model.apply();
    void model.apply();
    expect(model.state.applyState).toBe('applying');
    await advance(0);
    expect(model.state.applyState).toBe('applied');
    await advance(APPLIED_MS - 1);
    expect(model.state.applyState).toBe('applied');
    await advance(1);
    expect(model.state.applyState).toBe('idle');
    expect(back.bridge.calls.filter((call) => call.name === 'apply_cursor_pack').map((call) => call.args)).toEqual([{ packId: 'amber' }]);
  });

  it('downloads a catalog pack with progress, lists the library, then applies it', async () => {
    const back = await detailsOf('neon');
    void model.apply();
    expect(model.state).toMatchObject({ applyState: 'downloading', downloadProgress: 0 });
    await advance(30);
    await advance(APPLIED_MS);
    expect(history('downloadProgress')).toEqual([0, 0.4, 0.8, 1, 0]);
    expect(history('applyState')).toEqual(['downloading', 'applying', 'applied', 'idle']);
    expect(back.commands().slice(-3)).toEqual(['install_remote_cursor_pack', 'list_cursor_packs', 'apply_cursor_pack']);
    // The same id now names the installed pack.
    expect(model.packs().find((pack) => pack.id === 'neon')?.installed).toBe(true);
  });

  it.each([
    { pack: 'amber', failing: { apply_cursor_pack: () => { throw 'Cursor file is missing: C:\\x\\arrow.cur'; } }, message: 'Cursor file is missing: C:\\x\\arrow.cur' },
    { pack: 'neon', failing: { install_remote_cursor_pack: () => { throw 'Package SHA-256 mismatch'; } }, message: 'Package SHA-256 mismatch' },
    { pack: 'plain', failing: {}, message: 'Error: This cursor pack is not downloadable.' },
  ])('shows the failure of $pack as "$message" beside the actions and goes back to idle', async ({ pack, failing, message }) => {
    await detailsOf(pack, [installedPack('amber', 'Amber')], failing);
    void model.apply();
    await advance(100);
    expect(model.state).toMatchObject({ applyState: 'idle', downloadProgress: 0, pageStatus: message });
  });

  it('keeps a status beside the actions until the next action there, and a success clears a refusal', async () => {
    let refuse = true;
    await detailsOf('amber', [installedPack('amber', 'Amber')], {
      remove_cursor_pack: () => {
        throw 'Cursor pack Amber is in use; apply another pack or revert to the default first';
      },
      apply_cursor_pack: () => {
        if (refuse) throw 'Could not apply cursor theme: disk full';
        return null;
      },
    });
    await model.remove();
    expect(model.state.pageStatus).toBe('Cursor pack Amber is in use; apply another pack or revert to the default first');
    // The refusal stays while nothing else happens on the page.
    await advance(5000);
    expect(model.state.pageStatus).toMatch(/in use/);
    void model.apply();
    expect(model.state.pageStatus).toBe('');
    await advance(10);
    expect(model.state.pageStatus).toBe('Could not apply cursor theme: disk full');
    refuse = false;
    void model.apply();
    await advance(APPLIED_MS + 100);
    expect(model.state).toMatchObject({ applyState: 'idle', pageStatus: '' });
    await model.revert();
    expect(model.state.pageStatus).toBe('Default cursors restored');
    // Another page starts without it.
    void model.navigate('Settings', null);
    await advance(PAGE_LEAVE_MS);
    expect(model.state.pageStatus).toBe('');
  });
});

describe('Revert, import and the library folder', () => {
  it.each<{ outcome: string; system: DesktopSystem; handler: () => null; message: string }>([
    { outcome: 'succeeds on Linux', system: 'linux', handler: () => null, message: 'Default cursors restored' },
    { outcome: 'succeeds on Windows', system: 'windows', handler: () => null, message: 'Windows default restored' },
    { outcome: 'fails', system: 'windows', handler: () => { throw 'Could not restore: reg.exe failed'; }, message: 'Could not restore: reg.exe failed' },
  ])('Revert shows "Working…" beside the actions, then what it did when it $outcome', async ({ system, handler, message }) => {
    mainViewBridge([installedPack('amber', 'Amber')], { restore_windows_default_cursors: handler });
    serveCatalog({});
    await readyModel(system);
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    const done = model.revert();
    expect(model.state.pageStatus).toBe('Working…');
    await done;
    expect(model.state).toMatchObject({ pageStatus: message, statusMessage: '' });
  });

  it('imports the folder chosen in the picker, and a cancelled picker changes nothing', async () => {
    const imported = [installedPack('amber', 'Amber'), installedPack('breeze', 'Breeze')];
    let chosen: string | null = null;
    const back = mainViewBridge([installedPack('amber', 'Amber')], {
      import_cursor_folder: () => new Promise((resolve) => setTimeout(() => resolve({ packs: imported }), 50)),
    }, {
      platform: { 'dialog.open': () => chosen },
    });
    serveCatalog({});
    await readyModel();
    await model.importFolder();
    expect(model.state.statusMessage).toBe('');
    expect(back.commands()).not.toContain('import_cursor_folder');

    chosen = '/home/me/Breeze';
    const done = model.importFolder();
    await settle();
    expect(model.state.statusMessage).toBe('Importing…');
    await advance(50);
    await done;
    expect(model.state).toMatchObject({ statusMessage: 'Imported', installedPacks: imported.map(cardRecord) });
    const pickers = back.bridge.calls.filter((call) => call.name === 'dialog.open').map((call) => call.args);
    expect(pickers[0]).toEqual({ title: 'Import cursor folder', directory: true, multiple: false });
    expect(back.bridge.calls.find((call) => call.name === 'import_cursor_folder')?.args).toEqual({ path: '/home/me/Breeze' });
  });

  it('shows an import failure and keeps the library', async () => {
    const library = [installedPack('amber', 'Amber')];
    mainViewBridge(library, { import_cursor_folder: () => { throw 'No Install.inf cursor scheme found in /tmp/x'; } }, {
      platform: { 'dialog.open': () => '/tmp/x' },
    });
    serveCatalog({});
    await readyModel();
    await model.importFolder();
    expect(model.state).toMatchObject({ statusMessage: 'No Install.inf cursor scheme found in /tmp/x', installedPacks: library.map(cardRecord) });
  });

  it('offers the archive types in the archive picker and imports the archive chosen', async () => {
    const back = mainViewBridge([], { import_cursor_folder: () => ({ packs: [installedPack('neon', 'Neon')] }) }, {
      platform: { 'dialog.open': () => '/home/me/Neon.tar.xz' },
    });
    serveCatalog({});
    await readyModel();
    await model.importArchive();
    const picker = back.bridge.calls.find((call) => call.name === 'dialog.open')?.args as { directory: boolean; filters: { extensions: string[] }[] };
    expect(picker.directory).toBe(false);
    expect(picker.filters[0].extensions).toEqual(expect.arrayContaining(['zip', 'tar.gz', 'tar.xz', 'tar.bz2']));
    expect(back.bridge.calls.find((call) => call.name === 'import_cursor_folder')?.args).toEqual({ path: '/home/me/Neon.tar.xz' });
    expect(model.state.statusMessage).toBe('Imported');
  });

  it.each<{ drop: string; items: DroppedItem[]; imports: string | null }>([
    { drop: 'a folder', items: [{ path: '/home/me/Neon', folder: true }], imports: '/home/me/Neon' },
    { drop: 'a .zip archive', items: [{ path: '/home/me/Neon.zip', folder: false }], imports: '/home/me/Neon.zip' },
    { drop: 'a .TAR.XZ archive', items: [{ path: '/home/me/Neon.TAR.XZ', folder: false }], imports: '/home/me/Neon.TAR.XZ' },
    { drop: 'an image', items: [{ path: '/home/me/neon.png', folder: false }], imports: null },
    { drop: 'a file named like a folder of archives', items: [{ path: '/home/me/zip', folder: false }], imports: null },
    { drop: 'two folders', items: [{ path: '/a', folder: true }, { path: '/b', folder: true }], imports: null },
    { drop: 'text or a web link', items: [], imports: null },
  ])('a drop of $drop onto the window imports it as the picker does, or says what a drop takes', async ({ items, imports }) => {
    const imported = [installedPack('neon', 'Neon')];
    const back = mainViewBridge([], { import_cursor_folder: () => new Promise((resolve) => setTimeout(() => resolve({ packs: imported }), 50)) });
    serveCatalog({});
    await readyModel();
    back.bridge.sendEvent('window://items-dropped', items);
    await settle();
    expect(model.state.activeTab).toBe('Settings');
    if (!imports) {
      expect(model.state.statusMessage).toBe(DROP_ACCEPTED_TEXT);
      expect(back.commands()).not.toContain('import_cursor_folder');
      return;
    }
    expect(model.state.statusMessage).toBe('Importing…');
    await advance(50);
    await settle();
    expect(model.state).toMatchObject({ statusMessage: 'Imported', installedPacks: imported.map(cardRecord) });
    expect(back.bridge.calls.find((call) => call.name === 'import_cursor_folder')?.args).toEqual({ path: imports });
  });
});

describe('apply links while running', () => {
  const sendLink = (back: ReturnType<typeof mainViewBridge>, ...urls: string[]) => back.bridge.sendEvent('deep-link://new-url', urls);

  it('waits for the main content and the first catalog check, then applies and opens the pack', async () => {
    const back = mainViewBridge([installedPack('amber', 'Amber')]);
    serveCatalog({ catalog: jsonReply({ packs: [] }, { delayMs: 300 }) });
    mountModel();
    await advance(100);
    sendLink(back, 'https://example.test/', 'tamsicursors://apply/amber');
    expect(model.state.pendingLinkPackId).toBe('amber');
    await advance(STARTUP_MS - 100);
    expect(view()).toMatchObject({ ready: true, catalogStatus: CATALOG_CHECKING, applyState: 'idle' });
    await advance(300);
    expect(model.state).toMatchObject({ pendingLinkPackId: null, applyState: 'applied' });
    await advance(APPLIED_MS);
    expect(model.state).toMatchObject({ applyState: 'idle', activeTab: 'Browse', selectedPackId: 'amber', pageLeaving: false });
    expect(back.bridge.calls.filter((call) => call.name === 'apply_cursor_pack').map((call) => call.args)).toEqual([{ packId: 'amber' }]);
  });

  it('holds only the newest link, waits while a refresh runs, and downloads a catalog pack first', async () => {
    const back = mainViewBridge([installedPack('amber', 'Amber')]);
    serveCatalog({
      catalog: jsonReply({ packs: [catalogEntry('neon')] }, { delayMs: 200 }),
      packages: { '/neon.zip': packageReply(10, 10, 5) },
    });
    await readyModel();
    await advance(200);
    void model.refreshCatalog();
    sendLink(back, 'tamsicursors://apply/amber');
    sendLink(back, 'tamsicursors://apply/neon');
    sendLink(back, 'tamsicursors://apply/Not-A-Pack');
    await advance(199);
    expect(model.state).toMatchObject({ pendingLinkPackId: 'neon', applyState: 'idle' });
    await advance(1);
    expect(model.state.applyState).toBe('downloading');
    await advance(APPLIED_MS + 100);
    expect(back.bridge.calls.filter((call) => call.name === 'apply_cursor_pack').map((call) => call.args)).toEqual([{ packId: 'neon' }]);
    expect(model.state).toMatchObject({ selectedPackId: 'neon', applyState: 'idle' });
  });

  it('drops a link that arrives while a pack is being applied', async () => {
    const back = mainViewBridge([installedPack('amber', 'Amber'), installedPack('breeze', 'Breeze')], {
      apply_cursor_pack: () => new Promise((resolve) => setTimeout(() => resolve(null), 100)),
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    await readyModel();
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    void model.apply();
    sendLink(back, 'tamsicursors://apply/breeze');
    await advance(2000);
    expect(model.state.pendingLinkPackId).toBeNull();
    expect(back.bridge.calls.filter((call) => call.name === 'apply_cursor_pack').map((call) => call.args)).toEqual([{ packId: 'amber' }]);
    expect(model.state.selectedPackId).toBe('amber');
  });

  it.each([
    { link: 'a pack neither installed nor in the catalog', id: 'ghost', message: 'Error: That cursor pack is unavailable.', install: undefined },
    {
      link: 'a download the library does not list afterwards',
      id: 'neon',
      message: 'Error: Downloaded cursor pack was not installed.',
      install: () => null,
    },
  ])('reports $link and leaves the page alone', async ({ id, message, install }) => {
    const back = mainViewBridge([installedPack('amber', 'Amber')], install ? { install_remote_cursor_pack: install } : {});
    serveCatalog({ catalog: jsonReply({ packs: [catalogEntry('neon')] }), packages: { '/neon.zip': packageReply() } });
    await readyModel();
    sendLink(back, `tamsicursors://apply/${id}`);
    await advance(500);
    expect(model.state).toMatchObject({ applyState: 'idle', downloadProgress: 0, statusMessage: message, selectedPackId: null });
    expect(back.commands()).not.toContain('apply_cursor_pack');
  });
});

describe('close sequence', () => {
  it(`fades, shows the goodbye card after ${CLOSE_FADE_MS} ms and destroys the window after ${CLOSE_FADE_MS + GOODBYE_MS} ms, once`, async () => {
    const back = mainViewBridge([installedPack('amber', 'Amber')]);
    serveCatalog({ catalog: jsonReply({ packs: [catalogEntry('neon')] }), packages: { '/neon.zip': packageReply(10, 1, 100) } });
    await readyModel();
    void model.navigate('Browse', 'neon');
    await advance(PAGE_LEAVE_MS);
    // A download is under way; closing does not wait for it.
    void model.apply();
    await advance(50);
    back.bridge.sendEvent('window://close-requested', null);
    void model.timeline.close();
    expect(view()).toMatchObject({ appClosing: true, goodbyeShown: false, applyState: 'downloading' });
    await advance(CLOSE_FADE_MS);
    expect(view().goodbyeShown).toBe(true);
    await advance(GOODBYE_MS - 1);
    expect(back.bridge.names('platform')).not.toContain('window.destroy');
    await advance(1);
    expect(back.bridge.names('platform').filter((name) => name === 'window.destroy')).toHaveLength(1);
  });

  it('runs from the start-up card too, and every close request is the page’s', async () => {
    const back = mainViewBridge([]);
    serveCatalog({});
    mountModel();
    await advance(10);
    expect(back.bridge.subscriptions.get('window://close-requested')).toBe(1);
    back.bridge.sendEvent('window://close-requested', null);
    expect(view()).toMatchObject({ appClosing: true, ready: false });
    await advance(CLOSE_FADE_MS);
    expect(view().goodbyeShown).toBe(true);
    await advance(GOODBYE_MS);
    expect(back.bridge.names('platform')).toContain('window.destroy');
    model.dispose();
    await advance(0);
    expect(back.bridge.subscriptions.get('window://close-requested')).toBe(0);
    expect(back.bridge.subscriptions.get('deep-link://new-url')).toBe(0);
  });
});

describe('installed themes', () => {
  const adwaita = installedTheme('Adwaita', 'Adwaita', true);
  const breeze = installedTheme('breeze_cursors', 'Breeze');
  /** A bridge whose listing says which theme is active now; `applied` changes that. */
  function themesBridge(overrides: Record<string, Handler> = {}, library = [installedPack('amber', 'Amber')]) {
    let active = adwaita.id;
    const back = mainViewBridge(library, {
      list_cursor_themes: () => [adwaita, breeze].map((theme) => ({ ...theme, active: theme.id === active })),
      cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId)),
      apply_cursor_theme: ({ themeId }) => {
        active = String(themeId);
        return null;
      },
      ...overrides,
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    return back;
  }
  const calls = (back: ReturnType<typeof mainViewBridge>, name: string) => back.bridge.calls.filter((call) => call.name === name).map((call) => call.args);
  const activeIds = () => model.state.themes.filter((theme) => theme.active).map((theme) => theme.id);

  it('are listed once the main content is up, and a failed listing shows none', async () => {
    const back = themesBridge();
    mountModel();
    await advance(STARTUP_MS - 1);
    expect(back.bridge.names('command')).not.toContain('list_cursor_themes');
    await advance(1);
    await settle();
    expect(model.state.themes).toEqual([adwaita, breeze]);
    model.dispose();

    themesBridge({ list_cursor_themes: () => { throw 'Could not read /usr/share/icons: permission denied'; } });
    await readyModel();
    expect(model.state.themes).toEqual([]);
  });

  it('read the cards\' previews a few at a time, in the order asked, once each; a card that goes leaves the queue', async () => {
    const themes = ['a', 'b', 'c', 'd', 'e'].map((id) => installedTheme(id));
    const answers: Array<() => void> = [];
    const back = themesBridge({
      list_cursor_themes: () => themes,
      cursor_theme_previews: ({ themeId }) =>
        themeId === 'c' ? Promise.reject('Cursor theme c is not installed') : new Promise((resolve) => answers.push(() => resolve(themePreviews(String(themeId))))),
    });
    await readyModel();
    const asked = () => calls(back, 'cursor_theme_previews').map((args) => args.themeId);
    for (const theme of themes) model.wantThemeArrow(theme.id);
    model.wantThemeArrow('a');
    expect(asked()).toEqual(['a', 'b']);
    model.dropThemeArrow('d');
    answers.shift()!();
    await settle();
    // "c" fails at once, so "e" follows; "d" was dropped before its turn.
    expect(asked()).toEqual(['a', 'b', 'c', 'e']);
    expect(model.state.themeArrows).toEqual({ a: 'data:image/png;base64,a-arrow', c: null });
    for (const answer of answers.splice(0)) answer();
    await settle();
    expect(model.state.themeArrows).toEqual({ a: 'data:image/png;base64,a-arrow', b: 'data:image/png;base64,b-arrow', c: null, e: 'data:image/png;base64,e-arrow' });
    // Known previews are not read again; a dropped card that comes back is.
    for (const theme of themes) model.wantThemeArrow(theme.id);
    await settle();
    expect(asked()).toEqual(['a', 'b', 'c', 'e', 'd']);
  });

  it('open on a page of their own with every role’s preview, read while the page fades; a failed read is said there', async () => {
    const back = themesBridge({
      cursor_theme_previews: ({ themeId }) => {
        if (themeId === 'Adwaita') throw 'Could not convert /usr/share/icons/Adwaita/cursors/left_ptr_watch: the cursor is larger than a cursor file may be';
        return themePreviews(String(themeId), ['arrow', 'busy', 'move']);
      },
    });
    await readyModel();
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    model.openTheme('breeze_cursors');
    await advance(PAGE_LEAVE_MS);
    expect(model.state).toMatchObject({ selectedThemeId: 'breeze_cursors', selectedPackId: null, pageStatus: '' });
    expect(model.selectedTheme()).toEqual(breeze);
    expect(Object.keys(model.state.themeRoles!.roles)).toEqual(['arrow', 'busy', 'move']);
    expect(model.state.themeArrows.breeze_cursors).toBe('data:image/png;base64,breeze_cursors-arrow');

    // Back and again: the previews at hand are not read again.
    void model.navigate('Browse', null);
    await advance(PAGE_LEAVE_MS);
    expect(model.selectedTheme()).toBeUndefined();
    model.openTheme('breeze_cursors');
    await advance(PAGE_LEAVE_MS);
    expect(calls(back, 'cursor_theme_previews')).toEqual([{ themeId: 'breeze_cursors' }]);

    model.openTheme('Adwaita');
    await advance(PAGE_LEAVE_MS);
    expect(model.state).toMatchObject({ selectedThemeId: 'Adwaita', themeArrows: { Adwaita: null } });
    expect(model.state.themeRoles?.themeId).toBe('breeze_cursors');
    expect(model.state.pageStatus).toMatch(/^Could not convert .*left_ptr_watch/);
    // A drop opens Settings, wherever the user was.
    back.bridge.sendEvent('window://items-dropped', []);
    await settle();
    expect(model.state).toMatchObject({ activeTab: 'Settings', selectedThemeId: null });
  });

  it.each<{ outcome: string; failing: Record<string, Handler>; states: string[]; status: string; active: string[] }>([
    { outcome: 'works', failing: {}, states: ['applying', 'applied', 'idle'], status: '', active: ['breeze_cursors'] },
    {
      outcome: 'fails',
      failing: { apply_cursor_theme: () => { throw 'Could not apply cursor theme: xfconf-query failed'; } },
      states: ['applying', 'idle'],
      status: 'Could not apply cursor theme: xfconf-query failed',
      active: ['Adwaita'],
    },
  ])('Apply on a theme\'s page, when it $outcome, shows its states and lists the themes again', async ({ failing, states, status, active }) => {
    const back = themesBridge(failing);
    await readyModel();
    model.openTheme('breeze_cursors');
    await advance(PAGE_LEAVE_MS);
    drawn = [];
    void model.applyTheme();
    void model.applyTheme();
    await advance(APPLIED_MS + 10);
    expect(history('applyState')).toEqual(states);
    expect(model.state.pageStatus).toBe(status);
    expect(calls(back, 'apply_cursor_theme')).toEqual([{ themeId: 'breeze_cursors' }]);
    expect(activeIds()).toEqual(active);
    // The start-up's reads and the ones after the apply (a failed apply may have changed something too).
    expect(back.bridge.names('command').filter((name) => name === 'list_cursor_themes').length).toBe(failing.apply_cursor_theme ? 1 : 2);
  });

  it.each([
    { outcome: 'works', handler: () => ({ packs: [installedPack('amber', 'Amber'), installedPack('breeze', 'Breeze')] }), status: 'Imported', packs: ['amber', 'breeze'] },
    { outcome: 'fails', handler: () => { throw 'Theme Breeze has no left_ptr cursor'; }, status: 'Theme Breeze has no left_ptr cursor', packs: ['amber'] },
  ])('"Add to library" imports the theme\'s folder with its progress beside the actions, when it $outcome', async ({ handler, status, packs }) => {
    let finish = () => {};
    const back = themesBridge({
      import_cursor_folder: () => new Promise((resolve) => (finish = () => resolve(undefined))).then(handler),
    });
    await readyModel();
    model.openTheme('breeze_cursors');
    await advance(PAGE_LEAVE_MS);
    void model.addThemeToLibrary();
    expect(model.state.pageStatus).toBe('Importing…');
    // Pressed again while it runs: nothing more.
    void model.addThemeToLibrary();
    finish();
    await settle();
    expect(model.state).toMatchObject({ pageStatus: status, statusMessage: '', selectedThemeId: 'breeze_cursors' });
    expect(model.state.installedPacks.map((pack) => pack.id)).toEqual(packs);
    expect(calls(back, 'import_cursor_folder')).toEqual([{ path: '/usr/share/icons/breeze_cursors' }]);
  });

  it('are listed again with the cursor size after a pack is applied and after a revert', async () => {
    const back = themesBridge();
    await readyModel();
    const reads = () => back.bridge.names('command').filter((name) => name === 'list_cursor_themes' || name === 'get_cursor_size');
    expect(reads()).toEqual(['list_cursor_themes', 'get_cursor_size']);
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
    void model.apply();
    await advance(APPLIED_MS + 10);
    expect(reads().length).toBe(4);
    await model.revert();
    expect(reads().length).toBe(6);
  });
});

describe('cursor size', () => {
  it.each([
    { reply: { size: 32, sizes: [24, 32, 48] }, read: { size: 32, sizes: [24, 32, 48] } },
    { reply: { size: null, sizes: [24, 48] }, read: { size: null, sizes: [24, 48] } },
    { reply: { size: 0, sizes: [24] }, read: { size: null, sizes: [24] } },
    { reply: { size: 32, sizes: ['32'] }, read: null },
    { reply: null, read: null },
  ])('reads $reply as $read', async ({ reply, read }) => {
    mainViewBridge([], { get_cursor_size: () => reply });
    serveCatalog({});
    await readyModel();
    expect(model.state.cursorSize).toEqual(read);
  });

  it.each([
    { outcome: 'works', failure: null, status: 'Cursor size set to 48', size: 48 },
    { outcome: 'is refused', failure: 'The active cursors have no size 48', status: 'The active cursors have no size 48', size: 32 },
  ])('a choice sets it, says what came of it, and reads the size again, when it $outcome', async ({ failure, status, size }) => {
    let current = 32;
    const back = mainViewBridge([], {
      get_cursor_size: () => ({ size: current, sizes: [24, 32, 48] }),
      set_cursor_size: (args) => {
        if (failure) throw failure;
        current = Number(args.size);
        return null;
      },
    });
    serveCatalog({});
    await readyModel();
    const done = model.chooseCursorSize(48);
    expect(model.state.statusMessage).toBe('Working…');
    await done;
    expect(model.state.statusMessage).toBe(status);
    expect(model.state.cursorSize).toEqual({ size, sizes: [24, 32, 48] });
    expect(back.bridge.calls.filter((call) => call.name === 'set_cursor_size').map((call) => call.args)).toEqual([{ size: 48 }]);
  });

  it('is read again after a revert, which puts the previous size back', async () => {
    let size = 48;
    mainViewBridge([installedPack('amber', 'Amber')], {
      get_cursor_size: () => ({ size, sizes: [24, 32, 48] }),
      restore_windows_default_cursors: () => {
        size = 24;
        return null;
      },
    });
    serveCatalog({});
    await readyModel();
    expect(model.state.cursorSize?.size).toBe(48);
    await model.revert();
    expect(model.state.cursorSize?.size).toBe(24);
  });
});

describe('what a change took effect on', () => {
  const PLACES = [
    { place: 'GNOME', takesEffect: 'now' },
    { place: 'gtk3', takesEffect: 'nextStart' },
    { place: 'environment.d', takesEffect: 'nextLogin' },
  ];
  const WHERE = 'GNOME now; GTK apps when restarted; your session at the next login';
  /** A back end that reports each change it makes, as the desktop's places take it; `changes` may leave one unreported. */
  function reportingBridge(overrides: Record<string, Handler> = {}, reports: Array<'apply' | 'size' | 'restore'> = ['apply', 'size', 'restore']) {
    let last: unknown = null;
    const change = (kind: 'apply' | 'size' | 'restore') => () => {
      if (reports.includes(kind)) last = { change: kind, places: PLACES };
      return null;
    };
    const back = mainViewBridge([installedPack('amber', 'Amber')], {
      list_cursor_themes: () => [installedTheme('slate', 'Slate')],
      cursor_theme_previews: ({ themeId }) => themePreviews(String(themeId)),
      get_cursor_size: () => ({ size: 32, sizes: [32, 48] }),
      apply_cursor_pack: change('apply'),
      apply_cursor_theme: change('apply'),
      set_cursor_size: change('size'),
      restore_windows_default_cursors: change('restore'),
      cursor_change_report: () => last,
      ...overrides,
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    return back;
  }
  const onPack = async () => {
    void model.navigate('Browse', 'amber');
    await advance(PAGE_LEAVE_MS);
  };
  const onTheme = async () => {
    model.openTheme('slate');
    await advance(PAGE_LEAVE_MS);
  };
  const onSettings = async () => {
    void model.navigate('Settings', null);
    await advance(PAGE_LEAVE_MS);
  };

  it.each([
    { change: 'Apply of a pack', open: onPack, act: () => model.apply(), line: `Applied — ${WHERE}`, status: { pageStatus: '' } },
    { change: 'Apply of a theme', open: onTheme, act: () => model.applyTheme(), line: `Applied — ${WHERE}`, status: { pageStatus: '' } },
    { change: 'Revert', open: onPack, act: () => model.revert(), line: `Restored — ${WHERE}`, status: { pageStatus: 'Default cursors restored' } },
    { change: 'a size', open: onSettings, act: () => model.chooseCursorSize(48), line: `Size set — ${WHERE}`, status: { statusMessage: 'Cursor size set to 48' } },
  ])('is said in one line after $change, beside the status it always had', async ({ open, act, line, status }) => {
    reportingBridge();
    await readyModel();
    await open();
    const done = act();
    expect(model.state.changeReport).toBe('');
    await advance(APPLIED_MS);
    await done;
    expect(model.state).toMatchObject({ changeReport: line, ...status });
    // The next page starts without it.
    void model.navigate('Browse', null);
    await advance(PAGE_LEAVE_MS);
    expect(model.state.changeReport).toBe('');
  });

  it.each<{ backEnd: string; overrides: Record<string, Handler>; reports?: Array<'apply' | 'size' | 'restore'> }>([
    { backEnd: 'has no such command', overrides: { cursor_change_report: () => { throw 'Command cursor_change_report not found'; } } },
    { backEnd: 'answers null', overrides: { cursor_change_report: () => null } },
    { backEnd: 'still reports an earlier change', overrides: {}, reports: ['size'] },
  ])('is left out when the back end $backEnd, and the window shows what it showed before', async ({ overrides, reports }) => {
    reportingBridge(overrides, reports);
    await readyModel();
    if (reports) await model.chooseCursorSize(48);
    await onPack();
    void model.apply();
    await advance(APPLIED_MS + 10);
    await model.revert();
    expect(model.state).toMatchObject({ changeReport: '', pageStatus: 'Default cursors restored', applyState: 'idle' });
  });

  it('goes when a change fails, and is said only on the page where the change began', async () => {
    let refuse = false;
    reportingBridge({
      apply_cursor_pack: () => {
        if (refuse) throw 'Could not apply cursor theme: disk full';
        return null;
      },
      cursor_change_report: () => new Promise((resolve) => setTimeout(() => resolve({ change: 'apply', places: PLACES }), 300)),
    });
    await readyModel();
    await onPack();
    void model.apply();
    await advance(APPLIED_MS + 10);
    expect(model.state.changeReport).toBe(`Applied — ${WHERE}`);
    refuse = true;
    void model.apply();
    await advance(10);
    expect(model.state).toMatchObject({ changeReport: '', pageStatus: 'Could not apply cursor theme: disk full' });
    // The user leaves the page before the report comes: Settings does not say it.
    refuse = false;
    void model.apply();
    await advance(10);
    void model.navigate('Settings', null);
    await advance(APPLIED_MS + 400);
    expect(model.state).toMatchObject({ activeTab: 'Settings', changeReport: '', applyState: 'idle' });
  });

  it('is said on the pack page that an apply link opens at its end', async () => {
    const back = reportingBridge();
    await readyModel();
    await onSettings();
    back.bridge.sendEvent('deep-link://new-url', ['tamsicursors://apply/amber']);
    await advance(APPLIED_MS + 10);
    expect(model.state).toMatchObject({ selectedPackId: 'amber', changeReport: `Applied — ${WHERE}` });
  });
});

describe('where the cursor is set', () => {
  const place = (name: string, theme: string | null, disagrees: boolean) => ({ place: name, source: `${name} source`, theme, size: '32', takesEffect: 'now', disagrees });
  const differing = { theme: 'Slate', size: 32, places: [place('GNOME', 'Slate', false), place('gtk3', 'Amber', true)], agree: false, traps: ['The theme folder Slate calls itself Slate Test: settings name the folder'] };
  const agreeing = { ...differing, places: [place('GNOME', 'Slate', false), place('gtk3', 'Slate', false)], agree: true };
  const READS = ['where_cursor_is_set', 'flatpak_cursor_path', 'cursors_in_use'];

  /** A back end where applying the cursors again makes every place agree; `inUse` names the pack in use. */
  function whereBridge(overrides: Record<string, Handler> = {}, inUse: string | null = null) {
    let report: unknown = differing;
    const agree = () => {
      report = agreeing;
      return null;
    };
    const back = mainViewBridge([installedPack('neon', 'Neon')], {
      cursors_in_use: () => ({ packId: inUse, revertTo: null }),
      get_cursor_size: () => ({ size: 32, sizes: [24, 32] }),
      where_cursor_is_set: () => report,
      apply_cursor_pack: agree,
      apply_cursor_theme: agree,
      set_cursor_size: () => null,
      ...overrides,
    });
    serveCatalog({ catalog: jsonReply({ packs: [] }) });
    return back;
  }
  const called = (back: ReturnType<typeof mainViewBridge>, from: number) => back.bridge.calls.slice(from).filter((call) => call.kind === 'command');
  async function openWhere(back: ReturnType<typeof mainViewBridge>) {
    await readyModel();
    void model.navigate('Settings', null);
    await advance(PAGE_LEAVE_MS);
    const from = back.bridge.calls.length;
    model.openWhere();
    await advance(PAGE_LEAVE_MS);
    return from;
  }

  it('opens from Settings with reads only, and goes back to Settings', async () => {
    const back = whereBridge();
    const from = await openWhere(back);
    expect(model.state).toMatchObject({ activeTab: 'Settings', whereOpen: true, whereReport: differing, flatpakCursorPath: null, pageStatus: '' });
    expect(new Set(called(back, from).map((call) => call.name))).toEqual(new Set(READS));
    expect(model.agreeOn()).toBe('Applies the Slate theme again, at 32 px, wherever a cursor is set.');
    void model.navigate('Settings', null);
    await advance(PAGE_LEAVE_MS);
    expect(model.state).toMatchObject({ whereOpen: false, activeTab: 'Settings' });
  });

  it.each([
    { inUse: 'neon', apply: { name: 'apply_cursor_pack', args: { packId: 'neon' } }, says: 'Applies Neon again, at 32 px, wherever a cursor is set.' },
    { inUse: null, apply: { name: 'apply_cursor_theme', args: { themeId: 'Slate' } }, says: 'Applies the Slate theme again, at 32 px, wherever a cursor is set.' },
  ])('makes every place agree by applying again the cursors in use ($inUse) and the size, then reads the page again', async ({ inUse, apply, says }) => {
    const back = whereBridge({}, inUse);
    await openWhere(back);
    expect(model.agreeOn()).toBe(says);
    const from = back.bridge.calls.length;
    const done = model.makeCursorsAgree();
    void model.makeCursorsAgree();
    expect(model.state).toMatchObject({ applyState: 'applying', pageStatus: 'Working…' });
    await done;
    const changes = called(back, from).filter((call) => !READS.includes(call.name) && !['list_cursor_themes', 'get_cursor_size'].includes(call.name));
    expect(changes.map(({ name, args }) => ({ name, args }))).toEqual([apply, { name: 'set_cursor_size', args: { size: 32 } }]);
    expect(called(back, from).filter((call) => call.name === 'where_cursor_is_set').length).toBe(1);
    expect(model.state).toMatchObject({ whereReport: agreeing, applyState: 'idle', pageStatus: '', whereOpen: true });
  });

  it('says a refusal, stops there, and shows what every place names afterwards', async () => {
    const back = whereBridge({ apply_cursor_theme: () => { throw 'Could not apply cursor theme: xfconf-query failed'; } });
    await openWhere(back);
    const from = back.bridge.calls.length;
    await model.makeCursorsAgree();
    expect(called(back, from).map((call) => call.name)).not.toContain('set_cursor_size');
    expect(called(back, from).map((call) => call.name)).toContain('where_cursor_is_set');
    expect(model.state).toMatchObject({ whereReport: differing, applyState: 'idle', pageStatus: 'Could not apply cursor theme: xfconf-query failed' });
  });

  it.each([
    { reply: () => { throw 'Where the cursor is set is reported on Linux only'; }, status: 'Where the cursor is set is reported on Linux only' },
    { reply: () => ({ places: 'everywhere' }), status: 'Error: Where the cursor is set could not be read.' },
  ])('says why it cannot be read: $status', async ({ reply, status }) => {
    const back = whereBridge({ where_cursor_is_set: reply });
    await openWhere(back);
    expect(model.state).toMatchObject({ whereOpen: true, whereReport: null, pageStatus: status });
    expect(model.agreeOn()).toBe('');
  });

  it('offers Flatpak apps the cursors’ folders and takes it back, each time reading the override again', async () => {
    let set = false;
    const back = whereBridge({
      flatpak_cursor_path: () => ({ set, path: '/home/mara/.local/share/icons' }),
      set_flatpak_cursor_path: () => ((set = true), null),
      undo_flatpak_cursor_path: () => ((set = false), null),
    });
    await openWhere(back);
    expect(model.state.flatpakCursorPath).toEqual({ set: false, path: '/home/mara/.local/share/icons' });
    await model.pointFlatpakApps(true);
    expect(model.state).toMatchObject({ flatpakCursorPath: { set: true }, pageStatus: '', applyState: 'idle' });
    await model.pointFlatpakApps(false);
    expect(model.state.flatpakCursorPath?.set).toBe(false);
    expect(back.commands().filter((name) => name.includes('flatpak_cursor_path') && name !== 'flatpak_cursor_path')).toEqual(['set_flatpak_cursor_path', 'undo_flatpak_cursor_path']);
  });

  it.each<{ system: DesktopSystem; offered: boolean }>([
    { system: 'linux', offered: true },
    { system: 'windows', offered: false },
  ])('is offered from Settings on $system: $offered', async ({ system, offered }) => {
    whereBridge();
    await readyModel(system);
    expect(model.offersWhere()).toBe(offered);
  });
});

describe('importedText', () => {
  it.each<[string, string[] | undefined, string[] | undefined, string]>([
    ['an older reply that says nothing', undefined, undefined, 'Imported'],
    ['one pack', ['Neon'], [], 'Imported Neon'],
    ['a family', ['Modern Inverted Blue', 'Modern Inverted Red', 'Modern Inverted Green', 'Modern Inverted'], [], 'Imported Modern Inverted (4 schemes)'],
    ['packs of no one family', ['Neon', 'Amber'], [], 'Imported 2 schemes: Neon, Amber'],
    ['a pack and a skipped scheme', ['Neon'], ['/home/me/Cursors.zip/Broken/Install.inf is missing arrow'], 'Imported Neon. Skipped /home/me/Cursors.zip/Broken/Install.inf is missing arrow'],
  ])('says what came of %s', (_case, imported, skipped, text) => {
    expect(importedText(imported, skipped)).toBe(text);
  });
});
