import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import { makeFolders, startApp, type AppFolders, type RunningApp } from './app';
import { startCatalogServer, type CatalogServer } from './catalogServer';
import { startDisplay, type Display } from './display';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set (ctest sets it; see tests/shell/CMakeLists.txt)`);
  return value;
}

/**
 * The shared set-up of an end-to-end test file: one virtual display and one fixture catalog server
 * for the file, a fresh app data folder for each test, and at most one running program per test,
 * stopped after it. A failing test leaves a screenshot of its page in TAMSI_E2E_ARTIFACTS.
 */
export function useEndToEnd() {
  const executable = required('TAMSI_SHELL_EXECUTABLE');
  const cli = required('TAMSI_CLI_EXECUTABLE');
  const realPacks = required('TAMSI_REAL_PACKS');
  const catalogPort = Number(required('TAMSI_TEST_CATALOG_PORT'));
  const artifacts = process.env.TAMSI_E2E_ARTIFACTS ?? join(tmpdir(), 'tamsi-e2e-artifacts');
  const state: { display?: Display; catalog?: CatalogServer; folders?: AppFolders; apps: RunningApp[] } = { apps: [] };

  beforeAll(async () => {
    state.display = await startDisplay();
    state.catalog = await startCatalogServer(catalogPort);
  }, 660_000);
  afterAll(async () => {
    await state.catalog?.stop();
    await state.display?.stop();
  });
  beforeEach(() => {
    state.folders = makeFolders();
  });
  afterEach(async (context) => {
    if (context.task.result?.state === 'fail') await saveScreenshot(context.task.name);
    for (const app of state.apps.splice(0)) await app.stop();
    state.folders?.remove();
  });

  async function saveScreenshot(testName: string) {
    const app = state.apps.at(-1);
    if (!app) return;
    mkdirSync(artifacts, { recursive: true });
    const name = testName.replace(/[^a-z0-9]+/gi, '-').toLowerCase();
    writeFileSync(join(artifacts, `${name}.log`), app.output());
    try {
      const session = await app.page.context().newCDPSession(app.page);
      const shot = (await session.send('Page.captureScreenshot', { format: 'png' })) as { data: string };
      writeFileSync(join(artifacts, `${name}.png`), Buffer.from(shot.data, 'base64'));
    } catch (error) {
      writeFileSync(join(artifacts, `${name}.screenshot-failed.txt`), String(error));
    }
  }

  return {
    executable,
    /** The command-line tool, whose "pack build" makes the catalog's packages. */
    cli,
    /** The folder of real cursor packs, read where they lie. */
    realPacks,
    catalogPort,
    get display(): Display {
      return state.display!;
    },
    get catalog(): CatalogServer {
      return state.catalog!;
    },
    get folders(): AppFolders {
      return state.folders!;
    },
    /** Where failing tests leave their screenshots; the screen tests leave theirs here too. */
    artifacts,
    /**
     * Starts the program with `args` (and `env` beside the test's own) and waits for its first page
     * to draw `readySelector`.
     */
    async start(args: string[] = [], readySelector?: string, env: Record<string, string> = {}): Promise<RunningApp> {
      const app = await startApp(executable, state.display!, state.folders!, args, readySelector, env);
      state.apps.push(app);
      return app;
    },
  };
}
