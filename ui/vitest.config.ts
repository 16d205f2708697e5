import { defineConfig } from 'vitest/config';

export default defineConfig({
  define: { __TAMSI_CATALOG_URL__: JSON.stringify('https://catalog.example.test/distribution.php') },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'happy-dom',
  },
});
