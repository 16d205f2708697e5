import type { BridgeTransport } from './transport';

interface QtSignal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void;
}

/** The object the shell registers on the web channel as "tamsi". */
interface ShellObject {
  invoke(callId: number, name: string, argsJson: string, byteArgs: Record<string, string>): void;
  platform(callId: number, operation: string, argsJson: string): void;
  replied: QtSignal<[number, boolean, string]>;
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
 * page's scripts run. Calls carry an id; the shell answers each through its `replied` signal.
 */
export function connectQtTransport(globals: QtGlobals = globalThis as QtGlobals): BridgeTransport {
  const pending = new Map<number, { resolve: (value: string) => void; reject: (error: string) => void }>();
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
      object.replied.connect((callId, ok, value) => {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        if (ok) call.resolve(value);
        else call.reject(value);
      });
      object.eventSent.connect((name, payloadJson) => {
        for (const listener of listeners) listener(name, payloadJson);
      });
      resolve(object);
    });
  });

  function call(send: (object: ShellObject, callId: number) => void): Promise<string> {
    return shell.then(
      (object) =>
        new Promise<string>((resolve, reject) => {
          const callId = nextCallId++;
          pending.set(callId, { resolve, reject });
          send(object, callId);
        }),
    );
  }

  return {
    invoke: (name, argsJson, byteArgs) => call((object, id) => object.invoke(id, name, argsJson, byteArgs)),
    platform: (operation, argsJson) => call((object, id) => object.platform(id, operation, argsJson)),
    onEvent: (listener) => {
      listeners.push(listener);
    },
  };
}
