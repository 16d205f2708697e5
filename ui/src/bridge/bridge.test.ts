import { afterEach, describe, expect, it, vi } from 'vitest';
import { byteArrayJson } from './byteArrayJson';
import { invoke, listen, platform, useTransport } from './bridge';
import { connectQtTransport } from './qtTransport';
import { fakeReplyServer, indexesOf, installBridgeDouble } from './testing';
import { fillReferences, listOf, readReply, REFERENCE, REPLY_UNREADABLE, STRINGS_PER_READ, type BridgeTransport, type ReplyLocation } from './transport';

// A transport that records exactly what the bridge module hands to the shell.
function recordingTransport(reply: string) {
  const sent: Array<{ name: string; argsJson: string }> = [];
  const transport: BridgeTransport = {
    invoke: async (name, argsJson) => {
      sent.push({ name, argsJson });
      return JSON.parse(reply);
    },
    platform: async () => null,
    onEvent: () => undefined,
  };
  useTransport(transport);
  return sent;
}

describe('invoke', () => {
  it('sends byte arguments as JSON arrays of their bytes among the JSON arguments', async () => {
    const sent = recordingTransport('null');
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 7) % 256);
    await invoke('install_remote_cursor_pack', { packId: 'neon', packageBytes: bytes, expectedBytes: 70_000, left: undefined });
    const args = JSON.parse(sent[0].argsJson);
    expect(Object.keys(args)).toEqual(['packId', 'packageBytes', 'expectedBytes']);
    expect(args).toMatchObject({ packId: 'neon', expectedBytes: 70_000 });
    expect(args.packageBytes).toEqual(Array.from(bytes));
  });

  it('leaves arrays of numbers as they are, for the command to judge', async () => {
    const sent = recordingTransport('null');
    await invoke('install_remote_cursor_pack', { packageBytes: [1, 256] });
    expect(sent[0].argsJson).toBe('{"packageBytes":[1,256]}');
  });

  it('answers the JSON value, and rejects with the error text unchanged', async () => {
    const double = installBridgeDouble({
      commands: {
        list_cursor_packs: () => ({ packs: [] }),
        apply_cursor_pack: () => {
          throw 'Cursor pack neon is not installed';
        },
      },
    });
    await expect(invoke('list_cursor_packs')).resolves.toEqual({ packs: [] });
    await expect(invoke('apply_cursor_pack', { packId: 'neon' })).rejects.toBe('Cursor pack neon is not installed');
    await expect(invoke('List_cursor_packs')).rejects.toBe('Command List_cursor_packs not found');
    expect(double.names('command')).toEqual(['list_cursor_packs', 'apply_cursor_pack', 'List_cursor_packs']);
  });
});

describe('events', () => {
  it('delivers events to listeners until they end, and tells the shell about each subscription', async () => {
    const double = installBridgeDouble();
    const received: unknown[] = [];
    const stop = await listen<string[]>('deep-link://new-url', (urls) => received.push(urls));
    double.sendEvent('deep-link://new-url', ['tamsicursors://apply/neon']);
    double.sendEvent('something-else', 1);
    expect(received).toEqual([['tamsicursors://apply/neon']]);
    expect(double.subscriptions.get('deep-link://new-url')).toBe(1);

    await stop();
    await stop();
    double.sendEvent('deep-link://new-url', ['tamsicursors://apply/other']);
    expect(received).toHaveLength(1);
    expect(double.subscriptions.get('deep-link://new-url')).toBe(0);
  });
});

describe('platform operations', () => {
  it('passes refusals on as errors', async () => {
    installBridgeDouble();
    await expect(platform('window.set_size', { width: 10, height: 10 })).rejects.toBe(
      'Platform operation window.set_size is not allowed',
    );
  });
});

describe('Qt transport', () => {
  // A stand-in for qwebchannel.js: it hands over an object whose calls answer as `answer` says,
  // through `replied` or, for a large value, through `replyReady` and a one-time read of its location.
  type Answer = { ok: boolean; value: string } | { path: string; strings: number };
  function fakeChannel(answer: (name: string) => Answer, bodies: Record<string, { status: number; body: string }> = {}) {
    const replied: Array<(id: number, ok: boolean, value: string) => void> = [];
    const ready: Array<(id: number, path: string, strings: number) => void> = [];
    const events: Array<(name: string, payload: string) => void> = [];
    const reads: string[] = [];
    const send = (id: number, name: string) =>
      queueMicrotask(() => {
        const reply = answer(name);
        if ('path' in reply) ready.forEach((handler) => handler(id, reply.path, reply.strings));
        else replied.forEach((handler) => handler(id, reply.ok, reply.value));
      });
    const shellObject = {
      invoke: send,
      platform: (id: number, operation: string) => send(id, operation),
      replied: { connect: (handler: (id: number, ok: boolean, value: string) => void) => replied.push(handler) },
      replyReady: { connect: (handler: (id: number, path: string, strings: number) => void) => ready.push(handler) },
      eventSent: { connect: (handler: (name: string, payload: string) => void) => events.push(handler) },
    };
    class QWebChannel {
      constructor(_transport: unknown, onReady: (channel: { objects: Record<string, unknown> }) => void) {
        onReady({ objects: { tamsi: shellObject } });
      }
    }
    // Each body can be read once, as the shell serves it.
    const reader = {
      small: (value: unknown) => value,
      large: async ({ path, strings }: ReplyLocation) => {
        reads.push(`${path} with ${strings}`);
        const found = bodies[path];
        delete bodies[path];
        if (found?.status !== 200) throw new Error('not found');
        return JSON.parse(found.body);
      },
    };
    return { globals: { qt: { webChannelTransport: {} }, QWebChannel }, reader, events, reads };
  }

  const settle = (promise: Promise<unknown>) => promise.catch((error) => `rejected: ${error}`);

  it('matches each answer to its call, by whichever way it comes', async () => {
    const large = JSON.stringify({ packs: [{ id: 'neon', preview: 'data:image/png;base64,AAAA' }] });
    const { globals, reader, events, reads } = fakeChannel(
      (name) =>
        ({
          good: { ok: true, value: '[1]' },
          bad: { ok: false, value: 'it failed' },
          list: { path: '/reply/0123', strings: 3 },
          gone: { path: '/reply/4567', strings: 1 },
          broken: { path: '/reply/89ab', strings: 2 },
        })[name] ?? { ok: false, value: `Command ${name} not found` },
      { '/reply/0123': { status: 200, body: large }, '/reply/89ab': { status: 200, body: '{"packs": [' } },
    );
    const transport = connectQtTransport(globals, reader);
    const seen: string[] = [];
    transport.onEvent((name) => seen.push(name));
    const calls = ['good', 'bad', 'list', 'gone', 'broken'].map((name) => settle(transport.invoke(name, '{}')));
    await expect(Promise.all(calls)).resolves.toEqual([
      [1],
      'rejected: it failed',
      JSON.parse(large),
      `rejected: ${REPLY_UNREADABLE}`,
      `rejected: ${REPLY_UNREADABLE}`,
    ]);
    expect(reads).toEqual(['/reply/0123 with 3', '/reply/4567 with 1', '/reply/89ab with 2']);
    events.forEach((handler) => handler('deep-link://new-url', '[]'));
    expect(seen).toEqual(['deep-link://new-url']);
  });

  it('rejects every call when the page runs outside the shell', async () => {
    const transport = connectQtTransport({});
    await expect(transport.invoke('list_cursor_packs', '{}')).rejects.toBe('The desktop shell is not available');
  });
});

describe('reading a large value', () => {
  function serveBodies(bodies: Record<string, string>) {
    const server = fakeReplyServer(bodies);
    vi.stubGlobal('XMLHttpRequest', server.Request);
    return server.requested;
  }
  afterEach(() => vi.unstubAllGlobals());

  // A reference as the shell writes it in an outline's JSON text.
  const reference = (index: number) => `"\\u0000${index}"`;

  it.each([
    ['references inside it', `{"packs":[{"id":"neon","name":"Néon ✓","preview":${reference(1)}}],"other":[${reference(0)}]}`, 2],
    ['a value that is one reference', `${reference(0)}`, 1],
    ['no reference', '{"packs":[]}', 0],
  ])('reads a value with %s in outline, its strings asked for at once, then releases it', async (_case, outline, strings) => {
    const table = ['data:image/png;base64,Tkéon', 'data:image/png;base64,AAAA'];
    const requested = serveBodies({
      '/reply/ab/outline': outline,
      '/reply/ab/strings/0-1': JSON.stringify(table),
      '/reply/ab/strings/0': JSON.stringify(table.slice(0, 1)),
      '/reply/ab/release': '',
    });
    const expected = JSON.parse(outline.replaceAll(reference(0), JSON.stringify(table[0])).replaceAll(reference(1), JSON.stringify(table[1])));
    await expect(readReply({ path: '/reply/ab', strings })).resolves.toEqual(expected);
    const list = ['', '0', '0-1'][strings];
    expect(requested).toEqual([...(list ? [`/reply/ab/strings/${list}`] : []), '/reply/ab/outline', '/reply/ab/release']);
  });

  it('asks for the strings of a large value in batches', async () => {
    const strings = STRINGS_PER_READ + 2;
    const table = Array.from({ length: strings }, (_, index) => `string ${index}`);
    const outline = JSON.stringify({ all: table.map((_, index) => `${REFERENCE}${index}`) });
    const requested = serveBodies({
      '/reply/ef/outline': outline,
      [`/reply/ef/strings/0-${STRINGS_PER_READ - 1}`]: JSON.stringify(table.slice(0, STRINGS_PER_READ)),
      [`/reply/ef/strings/${STRINGS_PER_READ}-${strings - 1}`]: JSON.stringify(table.slice(STRINGS_PER_READ)),
      '/reply/ef/release': '',
    });
    await expect(readReply({ path: '/reply/ef', strings })).resolves.toEqual({ all: table });
    expect(requested).toHaveLength(4);
  });

  it.each([
    [[0], '0'],
    [[3, 4, 5, 9, 2, 3], '3-5,9,2-3'],
    [[7, 6, 5], '7,6,5'],
  ])('asks for the strings %j as %s', (indexes, list) => {
    expect(listOf(indexes)).toBe(list);
    expect(indexesOf(list)).toEqual(indexes);
  });

  it('fills every reference of an outline in place, reading the strings in batches', async () => {
    const many = Array.from({ length: STRINGS_PER_READ + 10 }, (_, i) => `${REFERENCE}${i + 3}`);
    const value = { a: `${REFERENCE}2`, b: ['x', `${REFERENCE}0`, { c: `${REFERENCE}1`, d: null, e: 7 }], many, plain: 'y' };
    const reads: number[][] = [];
    await fillReferences(value, async (indexes) => {
      reads.push(indexes);
      return indexes.map((index) => `string ${index}`);
    });
    expect(value).toEqual({
      a: 'string 2',
      b: ['x', 'string 0', { c: 'string 1', d: null, e: 7 }],
      many: Array.from({ length: STRINGS_PER_READ + 10 }, (_, i) => `string ${i + 3}`),
      plain: 'y',
    });
    expect(reads.map((indexes) => indexes.length)).toEqual([STRINGS_PER_READ, 13]);
  });

  it.each([
    ['a missing outline', {}, 0],
    ['an outline cut short', { '/reply/cd/outline': '{"packs":' }, 0],
    ['missing strings', { '/reply/cd/outline': `[${reference(0)}]` }, 1],
    ['too few strings', { '/reply/cd/outline': `[${reference(0)},${reference(1)}]`, '/reply/cd/strings/0-1': '["a"]' }, 2],
    ['a reference beyond the strings', { '/reply/cd/outline': `[${reference(0)},${reference(1)}]`, '/reply/cd/strings/0': '["a"]' }, 1],
  ])('rejects %s, and releases the value all the same', async (_case, bodies: Record<string, string>, strings) => {
    const requested = serveBodies(bodies);
    await expect(readReply({ path: '/reply/cd', strings })).rejects.toBeInstanceOf(Error);
    expect(requested.at(-1)).toBe('/reply/cd/release');
  });
});

describe('byteArrayJson', () => {
  it.each<[string, number[], string]>([
    ['no bytes', [], '[]'],
    ['one byte', [0], '[0]'],
    ['one, two and three digits', [7, 42, 255, 100, 9, 10, 99], '[7,42,255,100,9,10,99]'],
  ])('writes %s', (_case, bytes, text) => {
    expect(byteArrayJson(Uint8Array.from(bytes))).toBe(text);
  });

  it('writes every byte value as JSON reads it back', () => {
    const bytes = Uint8Array.from({ length: 256 * 3 + 1 }, (_, i) => (i * 37) % 256);
    expect(JSON.parse(byteArrayJson(bytes))).toEqual(Array.from(bytes));
  });
});
