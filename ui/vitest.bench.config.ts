import { defineConfig } from 'vitest/config';

// The window's benchmarks drive the real program, like the end-to-end tests, one at a time.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 660_000,
  },
});
