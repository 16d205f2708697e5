import { defineConfig } from 'vitest/config';

// The end-to-end tests drive the real program: one at a time, each with its own display server.
export default defineConfig({
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
