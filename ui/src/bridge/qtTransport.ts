import { PLAIN_READER, REPLY_UNREADABLE, type BridgeTransport, type ReplyReader } from './transport';

interface QtSignal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void;
}

/** The object the shell registers on the web channel as "tamsi". */
interface ShellObject {
  invoke(callId: number, name: string, argsJson: string): void;
  platform(callId: number, operation: string, argsJson: string): void;
  replied: QtSignal<[number, boolean, string]>;
  /** A large value waits at this path of the app's own origin, its outline referring to this many strings (see ReplyLocation). */
  replyReady: QtSignal<[number, string, number]>;
  eventSent: QtSignal<[string, string]>;
}

interface QWebChannelConstructor {
  new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void): unknown;
}

interface QtGlobals {
  qt?: { webChannelTransport?: unknown };
  QWebChannel?: QWebChannelConstructor;
}

/**
 * The transport over Qt's web channel. The shell puts qwebchannel.js into the page before the
 * page's scripts run. Calls carry an id; the shell answers each through its `replied` signal, or,
 * for a large value, through `replyReady` with a location that the page reads once as response
 * bodies and parses itself: so a value of 100 MB is never escaped into a channel message.
 */
export function connectQtTransport(globals: QtGlobals = globalThis as QtGlobals, plainReader: ReplyReader = PLAIN_READER): BridgeTransport {
  const pending = new Map<number, { reader: ReplyReader; resolve: (value: unknown) => void; reject: (error: string) => void }>();
  const listeners: Array<(name: string, payloadJson: string) => void> = [];
  let nextCallId = 1;

  const shell = new Promise<ShellObject>((resolve, reject) => {
    const Channel = globals.QWebChannel;
    const transport = globals.qt?.webChannelTransport;
    if (!Channel || !transport) {
      reject('The desktop shell is not available');
      return;
    }
    new Channel(transport, (channel) => {
      const object = channel.objects.tamsi as ShellObject;
      const take = (callId: number) => {
        const call = pending.get(callId);
        pending.delete(callId);
        return call;
      };
      object.replied.connect((callId, ok, value) => {
        const call = take(callId);
        if (!call) return;
        if (!ok) return call.reject(value);
        try {
          call.resolve(call.reader.small(JSON.parse(value)));
        } catch {
          call.reject(REPLY_UNREADABLE);
        }
      });
      object.replyReady.connect((callId, path, strings) => {
        const call = take(callId);
        if (!call) return;
        call.reader.large({ path, strings }).then(call.resolve, () => call.reject(REPLY_UNREADABLE));
      });
      object.eventSent.connect((name, payloadJson) => {
        for (const listener of listeners) listener(name, payloadJson);
      });
      resolve(object);
    });
  });

  function call(send: (object: ShellObject, callId: number) => void, reader = plainReader): Promise<unknown> {
    return shell.then(
      (object) =>
        new Promise<unknown>((resolve, reject) => {
          const callId = nextCallId++;
          pending.set(callId, { reader, resolve, reject });
          send(object, callId);
        }),
    );
  }

  return {
    invoke: (name, argsJson, reader) => call((object, id) => object.invoke(id, name, argsJson), reader),
    platform: (operation, argsJson) => call((object, id) => object.platform(id, operation, argsJson)),
    onEvent: (listener) => {
      listeners.push(listener);
    },
  };
}
