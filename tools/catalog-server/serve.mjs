#!/usr/bin/env node
// A catalog server for a folder made by `tamsi-cursors-cli pack build --out FOLDER`:
//
//   node tools/catalog-server/serve.mjs FOLDER [--port 8080] [--host 127.0.0.1] [--log]
//
// GET /distribution.php            the catalog: {"packs": [...]}, every FOLDER/{id}.json without its roles
// GET /distribution.php?pack={id}  that pack's details: FOLDER/{id}.json as the builder wrote it
// GET /{path}                      the packages and previews below FOLDER
//
// Every answer carries CORS headers, since the program's page has an origin of its own. The folder is
// read on every request, so a pack built while the server runs shows up at once. Other scripts can
// import serveCatalogFolder, as the end-to-end tests do.

import { createReadStream } from 'node:fs';
import { readdir, readFile, realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

export const CATALOG_PATH = '/distribution.php';

// The pack id rule: 1 to 128 of a-z, 0-9 and "-", not starting with "-".
const PACK_ID = /^[a-z0-9][a-z0-9-]{0,127}$/;

const CONTENT_TYPES = {
  '.json': 'application/json',
  '.png': 'image/png',
  '.zip': 'application/zip',
  '.cur': 'application/octet-stream',
  '.ani': 'application/octet-stream',
};

const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, HEAD, OPTIONS',
  'Access-Control-Allow-Headers': '*',
  // Chromium asks before a page reaches a loopback address.
  'Access-Control-Allow-Private-Network': 'true',
};

/** A pack's details as the builder wrote them to FOLDER/{id}.json, or nothing when it has none. */
async function readDetails(root, id) {
  let text;
  try {
    text = await readFile(join(root, `${id}.json`), 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'EISDIR') return undefined;
    throw error;
  }
  const details = JSON.parse(text);
  if (details === null || typeof details !== 'object' || Array.isArray(details) || details.id !== id)
    throw new Error(`${id}.json is not the details of the pack ${id}`);
  return details;
}

/** The catalog document: the details of every pack in the folder, in id order, without roles. */
async function readCatalog(root, warn) {
  const names = (await readdir(root, { withFileTypes: true }))
    .filter((entry) => entry.isFile() && entry.name.endsWith('.json') && PACK_ID.test(entry.name.slice(0, -5)))
    .map((entry) => entry.name)
    .sort();
  const packs = [];
  for (const name of names) {
    try {
      const details = await readDetails(root, name.slice(0, -5));
      if (!details) continue;
      const { roles: _roles, ...entry } = details;
      packs.push(entry);
    } catch (error) {
      warn(`catalog server: left out ${name}: ${error.message}`);
    }
  }
  return { packs };
}

/** The real path of a file below the root that the URL path names, or nothing. */
async function fileBelow(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return undefined;
  }
  const segments = decoded.split('/').filter((segment) => segment !== '');
  if (segments.some((segment) => segment === '.' || segment === '..' || segment.startsWith('.') || /[\\\0]/.test(segment)))
    return undefined;
  try {
    const path = await realpath(join(root, ...segments));
    if (!path.startsWith(root + sep)) return undefined;
    const info = await stat(path);
    return info.isFile() ? { path, size: info.size } : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Serves the catalog folder on host:port (port 0 picks a free one) and resolves once it listens.
 * @param {string} folder a folder made by `tamsi-cursors-cli pack build --out`
 * @param {{ port?: number, host?: string, log?: (line: string) => void, warn?: (line: string) => void }} [options]
 */
export async function serveCatalogFolder(folder, { port = 8080, host = '127.0.0.1', log = () => {}, warn = console.error } = {}) {
  const root = await realpath(resolve(folder));
  if (!(await stat(root)).isDirectory()) throw new Error(`${folder} is not a folder`);

  const server = createServer(async (request, response) => {
    const send = (status, contentType, body, extra = {}) => {
      response.writeHead(status, { ...CORS_HEADERS, 'Content-Type': contentType, 'Cache-Control': 'no-cache', ...extra });
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    const sendJson = (status, value) => send(status, 'application/json', JSON.stringify(value));
    response.on('finish', () => log(`${request.method} ${request.url} ${response.statusCode}`));
    try {
      if (request.method === 'OPTIONS') return response.writeHead(204, CORS_HEADERS).end();
      if (request.method !== 'GET' && request.method !== 'HEAD')
        return send(405, 'text/plain', 'method not allowed', { Allow: 'GET, HEAD, OPTIONS' });
      const url = new URL(request.url ?? '/', 'http://catalog.invalid');
      if (url.pathname === CATALOG_PATH) {
        const id = url.searchParams.get('pack');
        if (id === null) return sendJson(200, await readCatalog(root, warn));
        const details = PACK_ID.test(id) ? await readDetails(root, id) : undefined;
        return details ? sendJson(200, details) : sendJson(404, { error: 'unknown pack' });
      }
      const file = await fileBelow(root, url.pathname);
      if (!file) return send(404, 'text/plain', 'not found');
      response.writeHead(200, {
        ...CORS_HEADERS,
        'Content-Type': CONTENT_TYPES[extname(file.path).toLowerCase()] ?? 'application/octet-stream',
        'Content-Length': file.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') return response.end();
      createReadStream(file.path)
        .on('error', () => response.destroy())
        .pipe(response);
    } catch (error) {
      warn(`catalog server: ${request.method} ${request.url}: ${error.message}`);
      if (!response.headersSent) send(500, 'text/plain', 'the catalog folder could not be read');
      else response.destroy();
    }
  });

  await new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolveListen();
    });
  });
  const address = server.address();
  const origin = `http://${address.family === 'IPv6' ? `[${address.address}]` : address.address}:${address.port}`;
  return {
    server,
    origin,
    catalogUrl: origin + CATALOG_PATH,
    port: address.port,
    close: () =>
      new Promise((resolveClose) => {
        server.closeAllConnections();
        server.close(() => resolveClose());
      }),
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const usage = 'usage: serve.mjs FOLDER [--port N] [--host ADDRESS] [--log]';
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: { port: { type: 'string', default: '8080' }, host: { type: 'string', default: '127.0.0.1' }, log: { type: 'boolean' } },
    });
  } catch (error) {
    console.error(`${error.message}\n${usage}`);
    process.exit(2);
  }
  const { values, positionals } = parsed;
  const port = Number(values.port);
  if (positionals.length !== 1 || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(usage);
    process.exit(2);
  }
  try {
    const running = await serveCatalogFolder(positionals[0], {
      port,
      host: values.host,
      log: values.log ? (line) => console.error(line) : undefined,
    });
    const stop = () => running.close().then(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
    console.log(`Serving ${positionals[0]} at ${running.catalogUrl}`);
  } catch (error) {
    console.error(`catalog server: ${error.code === 'EADDRINUSE' ? `port ${port} on ${values.host} is in use` : error.message}`);
    process.exit(1);
  }
}
