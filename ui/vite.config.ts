import { defineConfig } from 'vite';

// The catalog endpoint is fixed when the front end is built: the release build gets the
// deployment's HTTPS address, the end-to-end tests' build a fixture server on loopback.
function catalogUrl(): string {
  const value = process.env.TAMSI_CATALOG_URL;
  if (!value) throw new Error('TAMSI_CATALOG_URL must name the catalog endpoint (…/distribution.php)');
  const url = new URL(value);
  const loopback = url.protocol === 'http:' && url.hostname === '127.0.0.1';
  if ((url.protocol !== 'https:' && !loopback) || url.pathname !== '/distribution.php' || url.search || url.hash) {
    throw new Error(`TAMSI_CATALOG_URL ${value} is not an HTTPS (or loopback) URL with the path /distribution.php`);
  }
  return url.href;
}

export default defineConfig(({ command }) => ({
  // Every URL in the built document is absolute on the app scheme's one host.
  base: '/',
  define: {
    __TAMSI_CATALOG_URL__: JSON.stringify(command === 'build' ? catalogUrl() : 'http://127.0.0.1:0/distribution.php'),
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    target: 'chrome102',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rolldownOptions: {
      // The bridge and the catalog setting are entries of their own, so their files keep their
      // export names: the end-to-end tests load them into the running page.
      input: { index: 'index.html', bridge: 'src/bridge/bridge.ts', config: 'src/config.ts' },
      preserveEntrySignatures: 'exports-only',
      output: {
        // The files are compiled into the program, so names need no content hash.
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
}));
