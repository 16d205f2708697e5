import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '../bridge/testing';
import { localPack } from './fixtures';
import {
  CATALOG_NOT_REACHED,
  installRemotePack,
  mergePacks,
  parseRemoteCatalog,
  parseRemotePackDetails,
  remotePlaceholder,
  sameOriginUrl,
  type RemotePack,
} from './catalogClient';

// The unit tests' build points the catalog at https://catalog.example.test/distribution.php.
const ORIGIN = 'https://catalog.example.test';
const digest = (char: string) => char.repeat(64);

/** A downloadable entry as a catalog server writes it, every rule met. */
function entry(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'neon-pink',
    name: 'Neon Pink',
    author: 'Tamsi Cursors',
    authorUrl: 'https://example.test/tamsi',
    family: 'Neon',
    variant: 'Pink',
    fingerprint: digest('a'),
    manifestHash: digest('b'),
    preview: 'neon-pink/arrow.png',
    linkPreview: '/neon-pink/link.png',
    downloadable: true,
    packageUrl: 'packages/neon-pink.zip',
    packageSha256: digest('c'),
    packageBytes: 2048,
    ...overrides,
  };
}

const parsedOne = (overrides: Record<string, unknown>) => parseRemoteCatalog({ packs: [entry(overrides)] })[0];

describe('sameOriginUrl', () => {
  it.each([
    ['an absolute URL on the origin', `${ORIGIN}/a/b.png`, `${ORIGIN}/a/b.png`],
    ['a host-relative path', '/previews/a.png', `${ORIGIN}/previews/a.png`],
    ['a path relative to the endpoint', 'previews/a.png', `${ORIGIN}/previews/a.png`],
    ['a path that climbs above the root', '../../x.png', `${ORIGIN}/x.png`],
    ['a query and a fragment', '?pack=x#y', `${ORIGIN}/distribution.php?pack=x#y`],
    ['an explicit default port', 'https://catalog.example.test:443/a.png', `${ORIGIN}/a.png`],
    ['another host', 'https://evil.example.test/a.png', undefined],
    ['a protocol-relative URL to another host', '//evil.example.test/a.png', undefined],
    ['plain HTTP on the same host', 'http://catalog.example.test/a.png', undefined],
    ['another port', 'https://catalog.example.test:8443/a.png', undefined],
    ['a data URL', 'data:image/png;base64,AAAA', undefined],
    ['a javascript URL', 'javascript:alert(1)', undefined],
    ['an unparsable URL', 'https://[broken/a.png', undefined],
    ['a number', 42, undefined],
    ['null', null, undefined],
  ])('%s', (_, value, expected) => {
    expect(sameOriginUrl(value)).toBe(expected);
  });
});

describe('parseRemoteCatalog', () => {
  it('keeps a valid entry with its URLs resolved on the catalog origin', () => {
    // Everything is kept as written but the three URLs, which are resolved.
    expect(parseRemoteCatalog({ packs: [entry()], other: true })).toEqual<RemotePack[]>([
      {
        ...(entry() as unknown as RemotePack),
        preview: `${ORIGIN}/neon-pink/arrow.png`,
        linkPreview: `${ORIGIN}/neon-pink/link.png`,
        packageUrl: `${ORIGIN}/packages/neon-pink.zip`,
      },
    ]);
  });

  it.each([
    ['no object', null],
    ['an array', []],
    ['packs missing', {}],
    ['packs not an array', { packs: { 0: entry() } }],
  ])('reads a document with %s as an empty catalog', (_, document) => {
    expect(parseRemoteCatalog(document)).toEqual([]);
  });

  it.each<[string, Record<string, unknown>]>([
    ['id missing', { id: undefined }],
    ['id with an upper-case letter', { id: 'Neon' }],
    ['id starting with "-"', { id: '-neon' }],
    ['id of 129 characters', { id: 'a'.repeat(129) }],
    ['id with a space', { id: 'neon pink' }],
    ['name not a text', { name: 7 }],
    ['author missing', { author: undefined }],
    ['family missing', { family: undefined }],
    ['variant null', { variant: null }],
    ['fingerprint with upper-case digits', { fingerprint: digest('A') }],
    ['fingerprint of 63 digits', { fingerprint: 'a'.repeat(63) }],
    ['manifestHash missing', { manifestHash: undefined }],
    ['preview on another host', { preview: 'https://cdn.example.test/a.png' }],
    ['preview missing', { preview: undefined }],
    ['preview a data URL', { preview: 'data:image/png;base64,AAAA' }],
    ['downloadable without packageUrl', { packageUrl: undefined }],
    ['downloadable with packageUrl on another host', { packageUrl: 'https://evil.example.test/p.zip' }],
    ['downloadable with an upper-case packageSha256', { packageSha256: digest('C') }],
    ['downloadable without packageSha256', { packageSha256: undefined }],
    ['downloadable with packageBytes 8388609', { packageBytes: 8_388_609 }],
    ['downloadable with packageBytes 0', { packageBytes: 0 }],
    ['downloadable with packageBytes absent', { packageBytes: undefined }],
    ['downloadable with negative packageBytes', { packageBytes: -5 }],
    ['downloadable with fractional packageBytes', { packageBytes: 10.5 }],
    ['downloadable with packageBytes as a non-numeric text', { packageBytes: '2k' }],
    ['downloadable with packageBytes as an empty text', { packageBytes: '' }],
    ['downloadable with packageBytes as a boolean', { packageBytes: true }],
  ])('drops an entry with %s and keeps the others', (_, overrides) => {
    const ids = parseRemoteCatalog({ packs: [entry({ id: 'first' }), entry(overrides), entry({ id: 'last' })] }).map((pack) => pack.id);
    expect(ids).toEqual(['first', 'last']);
  });

  it.each([['a string', 'pack'], ['a number', 3], ['null', null], ['an array', [entry()]]])('skips an element that is %s', (_, element) => {
    expect(parseRemoteCatalog({ packs: [element, entry()] }).map((pack) => pack.id)).toEqual(['neon-pink']);
  });

  it.each<[string, Record<string, unknown>, Partial<RemotePack>]>([
    ['packageBytes 8388608 (the limit)', { packageBytes: 8_388_608 }, { packageBytes: 8_388_608 }],
    ['packageBytes as a numeric text', { packageBytes: '2048' }, { packageBytes: 2048 }],
    ['a numeric id, taken in its text form', { id: 42 }, { id: '42' }],
    ['an empty family and variant', { family: '', variant: '' }, { family: '', variant: '' }],
    ['authorUrl over plain HTTP, made empty', { authorUrl: 'http://example.test/tamsi' }, { authorUrl: '' }],
    ['authorUrl with another scheme, made empty', { authorUrl: 'javascript:alert(1)' }, { authorUrl: '' }],
    ['authorUrl absent', { authorUrl: undefined }, { authorUrl: '' }],
    ['linkPreview on another host, replaced by preview', { linkPreview: 'https://cdn.example.test/l.png' }, { linkPreview: `${ORIGIN}/neon-pink/arrow.png` }],
    ['linkPreview absent, replaced by preview', { linkPreview: undefined }, { linkPreview: `${ORIGIN}/neon-pink/arrow.png` }],
    ['an absolute preview on the origin', { preview: `${ORIGIN}/p.png` }, { preview: `${ORIGIN}/p.png` }],
    [
      'downloadable as the text "true": not downloadable, size and digest ignored',
      { downloadable: 'true', packageBytes: 99_999_999, packageSha256: 'bad' },
      { downloadable: false, packageBytes: 0, packageSha256: '', packageUrl: `${ORIGIN}/packages/neon-pink.zip` },
    ],
    [
      'downloadable absent, with a packageUrl elsewhere',
      { downloadable: undefined, packageUrl: 'https://evil.example.test/p.zip', packageBytes: -1 },
      { downloadable: false, packageUrl: '', packageBytes: 0 },
    ],
  ])('keeps an entry with %s', (_, overrides, expected) => {
    expect(parsedOne(overrides)).toMatchObject(expected);
  });
});

/** A details document: the entry with `roles`. */
const details = (roles: unknown, overrides: Record<string, unknown> = {}) => ({ ...entry(overrides), roles });
const role = (name: string, extra: Record<string, unknown> = {}) => ({ preview: `${name}.png`, hover: `${name}-hover.png`, hotspot: [4, 5], ...extra });

describe('parseRemotePackDetails', () => {
  it('reads the roles in role order with resolved previews and empty files; unknown keys and non-objects are left out', () => {
    const parsed = parseRemotePackDetails(
      details({ linkSelect: role('link'), Arrow: role('capital'), extra: role('extra'), help: 'help.png', arrow: role('arrow') }),
    );
    expect(Object.keys(parsed!.roles!)).toEqual(['arrow', 'linkSelect']);
    expect(parsed!.roles!.arrow).toEqual({ file: '', preview: `${ORIGIN}/arrow.png`, hover: `${ORIGIN}/arrow-hover.png`, hotspot: [4, 5] });
    expect(parsed).toMatchObject({ id: 'neon-pink', packageBytes: 2048 });
  });

  it.each<[string, unknown, [number, number]]>([
    ['[0, 31] kept', [0, 31], [0, 31]],
    ['[3, 40] out of range', [3, 40], [0, 0]],
    ['[1.5, 2] fractional', [1.5, 2], [0, 0]],
    ['[1, 2, 3] too long', [1, 2, 3], [0, 0]],
    ['[-1, 2] negative', [-1, 2], [0, 0]],
    ['["1", 2] a text', ['1', 2], [0, 0]],
    ['absent', undefined, [0, 0]],
  ])('hotspot %s', (_, hotspot, expected) => {
    expect(parseRemotePackDetails(details({ arrow: role('arrow', { hotspot }) }))!.roles!.arrow.hotspot).toEqual(expected);
  });

  it.each([
    ['a hover on another host', { hover: 'https://cdn.example.test/h.png' }],
    ['no hover', { hover: undefined }],
  ])('keeps a role with %s, with an empty hover', (_, extra) => {
    expect(parseRemotePackDetails(details({ arrow: role('arrow', extra) }))!.roles!.arrow).toMatchObject({ preview: `${ORIGIN}/arrow.png`, hover: '' });
  });

  it('leaves out a role whose preview is on another host', () => {
    const parsed = parseRemotePackDetails(details({ arrow: role('arrow'), help: role('help', { preview: 'https://cdn.example.test/h.png' }) }));
    expect(Object.keys(parsed!.roles!)).toEqual(['arrow']);
  });

  it.each([
    ['the arrow preview is on another host', details({ arrow: role('arrow', { preview: 'https://cdn.example.test/a.png' }), help: role('help') })],
    ['the arrow role is missing', details({ help: role('help'), linkSelect: role('link') })],
    ['the arrow role is a text', details({ arrow: 'arrow.png' })],
    ['roles is missing', details(undefined)],
    ['roles is an array', details([role('arrow')])],
    ['the entry itself is invalid', details({ arrow: role('arrow') }, { fingerprint: digest('F') })],
    ['the document is no object', 'nothing'],
  ])('rejects the details when %s', (_, document) => {
    expect(parseRemotePackDetails(document)).toBeUndefined();
  });
});

describe('remotePlaceholder and mergePacks', () => {
  const remote = (id: string, fingerprint: string) => parsedOne({ id, fingerprint, preview: `${id}.png`, linkPreview: `${id}-link.png` });
  const installed = (id: string, fingerprint: string) => ({ ...localPack(id, id, 'data:image/png;base64,AAAA'), fingerprint });

  it('gives a catalog pack without details two roles made from its previews', () => {
    expect(remotePlaceholder(remote('neon', digest('1')))).toMatchObject({
      id: 'neon',
      folder: '',
      installed: false,
      remote: true,
      roles: {
        arrow: { file: '', preview: `${ORIGIN}/neon.png`, hover: '', hotspot: [0, 0] },
        linkSelect: { file: '', preview: `${ORIGIN}/neon-link.png`, hover: '', hotspot: [0, 0] },
      },
    });
  });

  it('gives a catalog pack with details its own roles', () => {
    const withDetails = parseRemotePackDetails(details({ arrow: role('arrow'), busy: role('busy') }))!;
    expect(Object.keys(remotePlaceholder(withDetails).roles)).toEqual(['arrow', 'busy']);
  });

  it('lists installed packs first, then the catalog packs installed under neither their id nor their content', () => {
    const merged = mergePacks(
      [installed('zeta', digest('1')), installed('imported', '')],
      [
        remote('alpha', digest('2')),
        remote('zeta', digest('9')), // same id as an installed pack, other content
        remote('renamed', digest('1')), // same content as "zeta" under another id
        remote('other', digest('3')),
      ],
    );
    expect(merged.map((pack) => [pack.id, pack.installed, pack.remote])).toEqual([
      ['zeta', true, false],
      ['imported', true, false],
      ['alpha', false, true],
      ['other', false, true],
    ]);
    // An installed pack keeps its record whole.
    expect(merged[0]).toMatchObject({ folder: 'zeta', preview: 'data:image/png;base64,AAAA' });
  });

  it('does not match catalog packs on the empty fingerprint of an imported pack', () => {
    // Entries cannot have an empty fingerprint, but the merge must not rely on that.
    const entryWithout = { ...remote('alpha', digest('2')), fingerprint: '' };
    expect(mergePacks([installed('imported', '')], [entryWithout]).map((pack) => pack.id)).toEqual(['imported', 'alpha']);
  });
});

/** A response whose body arrives in the given chunks, counting how far it was read. */
function streamedResponse(chunkSizes: number[], status = 200) {
  const state = { pulled: 0, cancelled: false };
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (state.pulled === chunkSizes.length) return controller.close();
      controller.enqueue(new Uint8Array(chunkSizes[state.pulled]).fill(state.pulled + 1));
      state.pulled++;
    },
    cancel() {
      state.cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { response: new Response(body, { status }), state };
}

describe('installRemotePack', () => {
  const pack = (overrides: Record<string, unknown> = {}) => parsedOne({ packageBytes: 10, ...overrides });
  let fetchMock: ReturnType<typeof vi.fn>;
  const serve = (response: Response | Promise<Response>) => {
    fetchMock = vi.fn(() => response);
    vi.stubGlobal('fetch', fetchMock);
  };
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('streams the package with progress and hands the bytes and the catalog values to the back end', async () => {
    const { response } = streamedResponse([4, 4, 2]);
    serve(response);
    const bridge = installBridgeDouble({ commands: { install_remote_cursor_pack: () => ({ id: 'neon-pink' }) } });
    const progress: number[] = [];
    await installRemotePack(pack(), (share) => progress.push(share));

    expect(fetchMock).toHaveBeenCalledWith(`${ORIGIN}/packages/neon-pink.zip`, { cache: 'no-store' });
    expect(progress).toEqual([0.4, 0.8, 1, 1]);
    expect(bridge.calls).toEqual([
      {
        kind: 'command',
        name: 'install_remote_cursor_pack',
        args: {
          packId: 'neon-pink',
          packageBytes: [1, 1, 1, 1, 2, 2, 2, 2, 3, 3],
          expectedBytes: 10,
          packageSha256: digest('c'),
          manifestHash: digest('b'),
          fingerprint: digest('a'),
        },
      },
    ]);
  });

  it('cancels the stream at the first chunk past the announced size', async () => {
    const { response, state } = streamedResponse([6, 6, 6, 6]);
    serve(response);
    const bridge = installBridgeDouble();
    const progress: number[] = [];
    await expect(installRemotePack(pack(), (share) => progress.push(share))).rejects.toBe('Downloaded cursor package has the wrong size.');
    expect(state).toEqual({ pulled: 2, cancelled: true });
    expect(progress).toEqual([0.6]);
    expect(bridge.calls).toEqual([]);
  });

  it('cancels the stream past 8 MiB even when the announced size were larger', async () => {
    // The catalog rules never let such an entry through; the download holds the limit on its own.
    const { response, state } = streamedResponse([8_388_608, 1, 1]);
    serve(response);
    installBridgeDouble();
    await expect(installRemotePack({ ...pack(), packageBytes: 8_388_610 })).rejects.toBe('Downloaded cursor package has the wrong size.');
    expect(state).toEqual({ pulled: 2, cancelled: true });
  });

  it.each([
    ['fewer bytes than announced, streamed', () => streamedResponse([4, 4]).response],
    ['fewer bytes than announced, read whole', () => ({ ok: true, body: null, arrayBuffer: async () => new ArrayBuffer(9) }) as unknown as Response],
    ['more bytes than announced, read whole', () => ({ ok: true, body: null, arrayBuffer: async () => new ArrayBuffer(11) }) as unknown as Response],
  ])('refuses %s', async (_, response) => {
    serve(response());
    const bridge = installBridgeDouble();
    await expect(installRemotePack(pack())).rejects.toBe('Downloaded cursor package has the wrong size.');
    expect(bridge.calls).toEqual([]);
  });

  it('reads a body that cannot stream whole, reporting only the end', async () => {
    serve({ ok: true, body: null, arrayBuffer: async () => new Uint8Array(10).fill(7).buffer } as unknown as Response);
    const bridge = installBridgeDouble({ commands: { install_remote_cursor_pack: () => null } });
    const progress: number[] = [];
    await installRemotePack(pack(), (share) => progress.push(share));
    expect(progress).toEqual([1]);
    expect(bridge.calls[0].args.packageBytes).toEqual(Array(10).fill(7));
  });

  it.each<[string, Record<string, unknown>]>([
    ['not downloadable', { downloadable: false }],
    ['without a package URL', { packageUrl: '' }],
    ['without a package digest', { packageSha256: '' }],
    ['without a manifest hash', { manifestHash: '' }],
    ['without a fingerprint', { fingerprint: '' }],
    ['with no size', { packageBytes: 0 }],
  ])('refuses a pack %s before any request', async (_, overrides) => {
    serve(streamedResponse([10]).response);
    await expect(installRemotePack({ ...pack(), ...overrides })).rejects.toBe('This cursor pack is not downloadable.');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([404, 500])('fails on status %i', async (status) => {
    serve(streamedResponse([10], status).response);
    await expect(installRemotePack(pack())).rejects.toBe('Could not download this cursor pack.');
  });

  it('fails with the network error as the request reports it', async () => {
    serve(Promise.reject(new TypeError('Failed to fetch')));
    await expect(installRemotePack(pack())).rejects.toBe(CATALOG_NOT_REACHED);
  });

  it("passes the back end's error on unchanged", async () => {
    serve(streamedResponse([10]).response);
    installBridgeDouble({
      commands: {
        install_remote_cursor_pack: () => {
          throw 'Downloaded cursor package does not match the catalog.';
        },
      },
    });
    await expect(installRemotePack(pack())).rejects.toBe('Downloaded cursor package does not match the catalog.');
  });
});
