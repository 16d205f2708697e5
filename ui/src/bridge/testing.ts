import { useTransport } from './bridge';
import { PLAIN_READER, type BridgeTransport } from './transport';

/** Answers one command or platform operation: return the value, throw the error text. */
export type Handler = (args: Record<string, unknown>) => unknown;

export interface BridgeCall {
  kind: 'command' | 'platform';
  name: string;
  /** The arguments as the shell sees them: byte arguments as arrays of numbers. */
  args: Record<string, unknown>;
}

export interface BridgeDoubleOptions {
  commands?: Record<string, Handler>;
  /** Window operations and the like; events are built in. */
  platform?: Record<string, Handler>;
  /** What the deep-link query answers. */
  deepLinks?: string[] | null;
}

export interface BridgeDouble {
  readonly calls: BridgeCall[];
  /** How many listeners the page has for each event, as the shell counts them. */
  readonly subscriptions: Map<string, number>;
  /** Sends an event to the page, as the shell does. */
  sendEvent(name: string, payload: unknown): void;
  /** The names of the calls of one kind, in order. */
  names(kind: BridgeCall['kind']): string[];
}

/**
 * Puts a scripted shell behind the bridge module for front-end tests. It answers as the real shell
 * does: JSON values, error texts unchanged, "Command {name} not found" for a command it does not
 * know and a refusal for a platform operation it does not know.
 */
export function installBridgeDouble(options: BridgeDoubleOptions = {}): BridgeDouble {
  const calls: BridgeCall[] = [];
  const subscriptions = new Map<string, number>();
  const eventListeners: Array<(name: string, payloadJson: string) => void> = [];
  const sendEvent = (name: string, payload: unknown) => {
    for (const listener of eventListeners) listener(name, JSON.stringify(payload ?? null));
  };
  const builtIn: Record<string, Handler> = {
    'event.listen': ({ event }) => {
      subscriptions.set(String(event), (subscriptions.get(String(event)) ?? 0) + 1);
      return null;
    },
    'event.unlisten': ({ event }) => {
      subscriptions.set(String(event), Math.max(0, (subscriptions.get(String(event)) ?? 0) - 1));
      return null;
    },
    'deep_link.get_current': () => options.deepLinks ?? null,
  };

  async function answer(handler: Handler | undefined, refusal: string, args: Record<string, unknown>): Promise<unknown> {
    if (!handler) throw refusal;
    const value = await handler(args);
    // The page gets a value of its own, as from the shell's JSON text.
    return JSON.parse(JSON.stringify(value === undefined ? null : value));
  }

  const transport: BridgeTransport = {
    async invoke(name, argsJson, reader = PLAIN_READER) {
      const args = JSON.parse(argsJson) as Record<string, unknown>;
      calls.push({ kind: 'command', name, args });
      // Every value comes as through the web channel, however large.
      return reader.small(await answer(options.commands?.[name], `Command ${name} not found`, args));
    },
    async platform(operation, argsJson) {
      const args = JSON.parse(argsJson) as Record<string, unknown>;
      calls.push({ kind: 'platform', name: operation, args });
      const handler = options.platform?.[operation] ?? builtIn[operation];
      return answer(handler, `Platform operation ${operation} is not allowed`, args);
    },
    onEvent(listener) {
      eventListeners.push(listener);
    },
  };
  useTransport(transport);
  return {
    calls,
    subscriptions,
    sendEvent,
    names: (kind) => calls.filter((call) => call.kind === kind).map((call) => call.name),
  };
}

/**
 * A stand-in for XMLHttpRequest that serves `bodies` by path (a table, or a function of the path),
 * as the shell serves the reads of a large reply: each a moment after it is asked for, a table's
 * once, and 404 for a path it does not serve. Install it with vi.stubGlobal('XMLHttpRequest',
 * server.Request).
 */
export function fakeReplyServer(bodies: Record<string, string> | ((path: string) => string | undefined)) {
  const requested: string[] = [];
  class Request {
    status = 0;
    response: unknown = null;
    responseType = '';
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onloadend: (() => void) | null = null;
    private path = '';
    open(_method: string, path: string) {
      this.path = path;
    }
    send() {
      requested.push(this.path);
      let body: string | undefined;
      if (typeof bodies === 'function') body = bodies(this.path);
      else {
        body = bodies[this.path];
        delete bodies[this.path];
      }
      setTimeout(() => {
        this.status = body === undefined ? 404 : 200;
        this.response = body ?? '';
        this.onload?.();
        this.onloadend?.();
      });
    }
  }
  return { requested, Request };
}

/** The indexes of a list of strings as the page writes it (see listOf), read as the shell reads them. */
export function indexesOf(list: string): number[] {
  return list.split(',').flatMap((item) => {
    const [first, last = first] = item.split('-').map(Number);
    return Array.from({ length: last - first + 1 }, (_, at) => first + at);
  });
}
