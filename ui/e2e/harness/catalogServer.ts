import { createServer, type Server } from 'node:http';

export interface FixtureFile {
  body: Buffer;
  contentType: string;
}

/** What the fixture catalog serves, on one loopback origin like the real catalog. */
export interface CatalogFixture {
  /** The reply to GET /distribution.php. */
  catalog: unknown;
  /** The replies to GET /distribution.php?pack={id}. */
  details: Record<string, unknown>;
  /** Previews, packages and other files by path, such as "/packages/neon.zip". */
  files: Record<string, FixtureFile>;
  /** Holds every details reply back this long, as a slow catalog would. */
  detailsDelayMs?: number;
  /** Files sent slowly, by path: `chunkBytes` at a time, `delayMs` apart. */
  slowFiles?: Record<string, { chunkBytes: number; delayMs: number }>;
}

export interface CatalogServer {
  origin: string;
  /** The paths with queries of the requests since the fixture was set, in order. */
  requests: string[];
  setFixture(fixture: CatalogFixture): void;
  /**
   * Holds back the reply to `path` (with its query, as in `requests`) after its first `afterBytes`
   * bytes, until the returned function releases it, so a test can watch a download midway. With
   * several stops (byte counts in rising order) the reply halts at each in turn: every call of the
   * returned function lets it on to the next stop, and the call after the last stop to its end.
   */
  hold(path: string, afterBytes?: number | number[]): () => void;
  stop(): Promise<void>;
}

// The page's origin is app://tamsi, so every answer carries CORS headers; preflights are answered
// too, with the private-network permission the engine may ask for on loopback.
const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, OPTIONS',
  'Access-Control-Allow-Headers': '*',
  'Access-Control-Allow-Private-Network': 'true',
};

/**
 * Serves the catalog on 127.0.0.1:`port`. The front end under test is built with this port, so it
 * is fixed; when another test run holds it, this waits for the port (at most `waitMs`).
 */
export async function startCatalogServer(port: number, waitMs = 600_000): Promise<CatalogServer> {
  let fixture: CatalogFixture = { catalog: { packs: [] }, details: {}, files: {} };
  const requests: string[] = [];
  const holds = new Map<string, { stops: number[]; gates: Array<Promise<void>>; releaseAll: () => void }>();
  const server: Server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', `http://127.0.0.1:${port}`);
    requests.push(url.pathname + url.search);
    if (request.method === 'OPTIONS') {
      response.writeHead(204, CORS_HEADERS).end();
      return;
    }
    const send = (status: number, contentType: string, text: Buffer | string) => {
      const body = Buffer.from(text);
      response.writeHead(status, { ...CORS_HEADERS, 'Content-Type': contentType, 'Cache-Control': 'no-store', 'Content-Length': body.length });
      const held = holds.get(url.pathname + url.search);
      if (!held) return void response.end(body);
      void (async () => {
        let sent = 0;
        for (const [index, stop] of held.stops.entries()) {
          if (stop > sent) response.write(body.subarray(sent, stop));
          sent = Math.max(sent, stop);
          await held.gates[index];
        }
        response.end(body.subarray(sent));
      })();
    };
    if (request.method !== 'GET') return send(405, 'text/plain', 'method not allowed');
    if (url.pathname === '/distribution.php') {
      const pack = url.searchParams.get('pack');
      if (pack === null) return send(200, 'application/json', JSON.stringify(fixture.catalog));
      const reply = () =>
        pack in fixture.details
          ? send(200, 'application/json', JSON.stringify(fixture.details[pack]))
          : send(404, 'application/json', JSON.stringify({ error: 'unknown pack' }));
      if (fixture.detailsDelayMs) setTimeout(reply, fixture.detailsDelayMs);
      else reply();
      return;
    }
    const file = fixture.files[url.pathname];
    if (!file) return send(404, 'text/plain', 'not found');
    const slow = fixture.slowFiles?.[url.pathname];
    if (!slow) return send(200, file.contentType, file.body);
    response.writeHead(200, { ...CORS_HEADERS, 'Content-Type': file.contentType, 'Content-Length': file.body.length, 'Cache-Control': 'no-store' });
    let offset = 0;
    const sendChunk = () => {
      if (response.destroyed) return;
      if (offset >= file.body.length) return void response.end();
      response.write(file.body.subarray(offset, offset + slow.chunkBytes));
      offset += slow.chunkBytes;
      setTimeout(sendChunk, slow.delayMs);
    };
    sendChunk();
  });

  const deadline = Date.now() + waitMs;
  for (;;) {
    // Each attempt removes its own listeners, so waiting long for the port adds none up.
    const error = await new Promise<NodeJS.ErrnoException | undefined>((resolve) => {
      const onError = (failure: NodeJS.ErrnoException) => {
        server.off('listening', onListening);
        resolve(failure);
      };
      const onListening = () => {
        server.off('error', onError);
        resolve(undefined);
      };
      server.once('error', onError);
      server.once('listening', onListening);
      server.listen(port, '127.0.0.1');
    });
    if (!error) break;
    if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    setFixture(next) {
      fixture = next;
      requests.length = 0;
      for (const { releaseAll } of holds.values()) releaseAll();
      holds.clear();
    },
    hold(path, afterBytes = 0) {
      const stops = Array.isArray(afterBytes) ? afterBytes : [afterBytes];
      const opens: Array<() => void> = [];
      const gates = stops.map(() => new Promise<void>((resolve) => opens.push(resolve)));
      holds.set(path, { stops, gates, releaseAll: () => opens.forEach((open) => open()) });
      let next = 0;
      return () => {
        opens[next++]?.();
        if (next >= opens.length) holds.delete(path);
      };
    },
    stop: () =>
      new Promise((resolve) => {
        for (const { releaseAll } of holds.values()) releaseAll();
        holds.clear();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
