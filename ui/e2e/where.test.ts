import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './harness/accessibility';
import type { RunningApp } from './harness/app';
import { poll } from './harness/processes';
import { captureScreen } from './harness/screenshot';
import { useEndToEnd } from './harness/suite';
import { writeCursorTheme } from './harness/xcursor';

const e2e = useEndToEnd();

/** Polls `probe` in the page until it answers something other than null or undefined. */
function until<T, A = undefined>(page: Page, what: string, probe: (arg: A) => T | null | undefined, arg?: A, ms = 15_000): Promise<T> {
  const evaluate = page.evaluate.bind(page) as (body: (arg: A) => T | null | undefined, arg: A) => Promise<T | null | undefined>;
  return poll(what, async () => (await evaluate(probe, arg as A)) ?? undefined, ms, 50);
}

/** Clicks the first button under `scope` whose text is `label`, once it is there and enabled. */
async function press(page: Page, scope: string, label: string) {
  await until(page, `the button ${label}`, ([within, text]) => {
    const button = [...document.querySelectorAll<HTMLButtonElement>(`${within} button`)].find((candidate) => candidate.textContent === text);
    if (!button || button.disabled) return null;
    button.click();
    return true;
  }, [scope, label] as const);
}

/** The places as the page lists them: name, the mark of one that differs, theme, size and when. */
const placeRows = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.where-places tbody tr')].map((row) => [
      row.querySelector('.where-place-name')!.textContent,
      row.querySelector('.differs-mark')?.textContent ?? null,
      ...[...row.querySelectorAll('td')].map((cell) => cell.textContent),
    ]),
  );

const fileText = (path: string) => (existsSync(path) ? readFileSync(path, 'utf8') : null);
const settingsLine = (path: string, key: string) => new RegExp(`^${key}=(.*)$`, 'm').exec(fileText(path) ?? '')?.[1];

/** Opens Slate's page from Browse. */
async function openSlate(app: RunningApp) {
  await until(app.page, 'the theme card', () => {
    const card = [...document.querySelectorAll('.theme-card')].find((candidate) => candidate.querySelector('strong')?.textContent === 'Slate Test');
    card?.querySelector<HTMLElement>('.pack-open')?.click();
    return card ? true : null;
  });
  await until(app.page, 'the theme page', () => document.querySelector('.theme-details'));
}

/** Opens Slate's page from Browse and applies it, as the user does. */
async function applySlate(app: RunningApp) {
  await openSlate(app);
  await press(app.page, '.pack-header-actions', 'Apply');
  await until(app.page, 'the active mark', () => document.querySelector('.theme-details .in-use-badge'));
}

/**
 * Installs the Slate theme in the system's folder and a GTK 3 settings file of the user's that names
 * Adwaita, starts the program and applies Slate from its page.
 */
async function startWithSlateApplied() {
  writeCursorTheme(join(e2e.folders.dataDirs, 'icons'), 'tamsi-test-slate', 'Slate Test', [32, 64], [70, 90, 120]);
  const gtk3 = join(e2e.folders.configHome, 'gtk-3.0', 'settings.ini');
  mkdirSync(dirname(gtk3), { recursive: true });
  writeFileSync(gtk3, '[Settings]\ngtk-cursor-theme-name=Adwaita\n');
  const app = await e2e.start();
  await until(app.page, 'the main content', () => (document.querySelector('.titlebar') ? true : null));
  await applySlate(app);
  return { app, gtk3 };
}

describe('where your cursor is set', () => {
  it('lists every place from Settings without changing one, marks the place that differs, names the traps, and makes them all agree', async () => {
    const { app, gtk3 } = await startWithSlateApplied();
    expect(settingsLine(gtk3, 'gtk-cursor-theme-name')).toBe('tamsi-test-slate');
    // Another program names a theme of its own in GTK 3's file since.
    writeFileSync(gtk3, '[Settings]\ngtk-cursor-theme-name=tamsi-test-elsewhere\n');
    const keyfile = join(e2e.folders.configHome, 'glib-2.0', 'settings', 'keyfile');
    const defaultTheme = join(e2e.folders.home, '.icons', 'default', 'index.theme');
    const before = [gtk3, keyfile, defaultTheme].map(fileText);

    await press(app.page, '.title-tabs', 'Settings');
    await press(app.page, '.settings-list', 'Where your cursor is set');
    expect(await until(app.page, 'the page', () => document.querySelector('.where-page h1')?.textContent)).toBe('Where your cursor is set');
    const rows = await poll('the places', async () => ((await placeRows(app.page)).length ? placeRows(app.page) : undefined));
    expect(rows).toContainEqual(['GTK 3 apps', 'Differs', 'tamsi-test-elsewhere', '—', 'when restarted']);
    expect(rows.find(([name]) => name === 'GNOME')?.slice(0, 3)).toEqual(['GNOME', null, 'tamsi-test-slate']);
    expect(rows.find(([name]) => name === 'Default theme (X apps)')?.slice(0, 3)).toEqual(['Default theme (X apps)', null, 'tamsi-test-slate']);
    expect(await app.page.evaluate(() => document.querySelector('.where-summary')?.textContent)).toMatch(/^In use: tamsi-test-slate(, \d+ px)?\. 1 place names other cursors\.$/);
    expect(await app.page.evaluate(() => [...document.querySelectorAll('.where-traps li')].map((item) => item.textContent))).toEqual(
      expect.arrayContaining(['gtk3 names the theme tamsi-test-elsewhere, which is not installed', 'The theme folder tamsi-test-slate calls itself Slate Test: settings name the folder']),
    );
    // Opening the page changed nothing.
    expect([gtk3, keyfile, defaultTheme].map(fileText)).toEqual(before);
    expect(await seriousViolations(app.page)).toEqual([]);
    await captureScreen(app, e2e.artifacts, 'where-differs');

    await press(app.page, '.where-agree', 'Make them all agree');
    // Done once the page is read again and the action is over.
    expect(
      await until(app.page, 'every place to agree', () =>
        document.querySelector('.where-summary')?.textContent?.endsWith('Every place agrees.') && document.querySelector('.where-status')?.getAttribute('aria-busy') === 'false'
          ? document.querySelector('.where-status')!.textContent
          : null,
      ),
    ).toBe('');
    expect(await app.page.evaluate(() => document.querySelectorAll('.differs-mark').length)).toBe(0);
    expect(settingsLine(gtk3, 'gtk-cursor-theme-name')).toBe('tamsi-test-slate');
    await captureScreen(app, e2e.artifacts, 'where-agrees');
  });
});

/** The line of what took effect, as a table of each name to when: "GNOME" → "now". */
function takenEffect(line: string, verb: string): Record<string, string> {
  const prefix = `${verb} — `;
  if (!line.startsWith(prefix)) throw new Error(`not a line of ${verb}: ${line}`);
  const when = ['now', 'when restarted', 'at the next login'];
  return Object.fromEntries(
    line
      .slice(prefix.length)
      .split('; ')
      .flatMap((group) => {
        const time = when.find((candidate) => group.endsWith(` ${candidate}`));
        if (!time) throw new Error(`a group without its time: ${group}`);
        return group.slice(0, -time.length - 1).split(', ').map((name) => [name, time]);
      }),
  );
}

const reportLine = (page: Page) => until(page, 'the line of what took effect', () => document.querySelector('.change-report')?.textContent || null);

describe('what a change took effect on', () => {
  it('is said after Apply, a size and Revert, beside the status each always had', async () => {
    const { app, gtk3 } = await startWithSlateApplied();
    // GNOME's settings are read at once; the GTK 3 file and X programs' default theme when programs start.
    expect(takenEffect(await reportLine(app.page), 'Applied')).toMatchObject({ GNOME: 'now', 'GTK apps': 'when restarted', 'X apps': 'when restarted' });
    expect(await app.page.evaluate(() => document.querySelector('.pack-status')?.textContent)).toBe('');
    await captureScreen(app, e2e.artifacts, 'change-report-applied');

    await press(app.page, '.title-tabs', 'Settings');
    await press(app.page, '.cursor-size-choices', '64');
    expect(await until(app.page, 'the size to be set', () => (document.querySelector('.settings-status')?.textContent === 'Cursor size set to 64' ? true : null))).toBe(true);
    expect(takenEffect(await reportLine(app.page), 'Size set')).toMatchObject({ GNOME: 'now', 'GTK apps': 'when restarted' });

    await press(app.page, '.title-tabs', 'Browse');
    await openSlate(app);
    await press(app.page, '.pack-header-actions', 'Revert');
    expect(await until(app.page, 'the revert', () => (document.querySelector('.pack-status')?.textContent === 'Default cursors restored' ? true : null))).toBe(true);
    expect(takenEffect(await reportLine(app.page), 'Restored')).toMatchObject({ GNOME: 'now', 'GTK apps': 'when restarted' });
    expect(settingsLine(gtk3, 'gtk-cursor-theme-name')).toBe('Adwaita');
  });
});

/**
 * A stand-in for flatpak on PATH that keeps the user's global overrides as the real one does:
 * `override --user --show` prints the keyfile, `override --user --env=NAME=VALUE` sets the key in its
 * [Environment] group (the line edited, else added to the group, else the group added at the end).
 */
function fakeFlatpak(root: string) {
  const bin = join(root, 'flatpak-bin');
  mkdirSync(bin, { recursive: true });
  writeFileSync(
    join(bin, 'flatpak'),
    `#!/bin/sh
file="$XDG_DATA_HOME/flatpak/overrides/global"
case "$*" in
  'override --user --show') [ ! -f "$file" ] || cat "$file"; exit 0 ;;
  'override --user --env='*) ;;
  *) echo "unexpected: $*" >&2; exit 2 ;;
esac
pair="\${3#--env=}"; key="\${pair%%=*}"
mkdir -p "$(dirname "$file")"; [ -f "$file" ] || : > "$file"
awk -v key="$key" -v pair="$pair" '
  /^\\[/ { if (env && !done) { print pair; done = 1 } env = $0 == "[Environment]"; print; next }
  env && index($0, key "=") == 1 { if (!done) print pair; done = 1; next }
  { print }
  END { if (env && !done) { print pair; done = 1 } if (!done) { print "[Environment]"; print pair } }
' "$file" > "$file.new" && mv "$file.new" "$file"
`,
  );
  chmodSync(join(bin, 'flatpak'), 0o755);
  return { PATH: `${bin}:${process.env.PATH}` };
}

describe('Flatpak apps', () => {
  it('are pointed at the cursors’ folders from the page, and the undo puts the user’s overrides back byte for byte', async () => {
    const overrides = join(e2e.folders.dataHome, 'flatpak', 'overrides', 'global');
    mkdirSync(dirname(overrides), { recursive: true });
    const own = '[Context]\nfilesystems=xdg-music;\n\n[Environment]\nGTK_THEME=Adwaita:dark\n';
    writeFileSync(overrides, own);
    const app = await e2e.start([], undefined, fakeFlatpak(e2e.folders.root));
    await until(app.page, 'the main content', () => (document.querySelector('.titlebar') ? true : null));
    await press(app.page, '.title-tabs', 'Settings');
    await press(app.page, '.settings-list', 'Where your cursor is set');
    const section = () => until(app.page, 'the Flatpak section', () => document.querySelector('.where-flatpak p')?.textContent);
    expect(await section()).toMatch(/^Flatpak apps do not see cursors kept in your home folder\. They can be told to look in \/run\/host\/user-share\/icons:/);
    expect(fileText(overrides)).toBe(own);

    await press(app.page, '.where-flatpak', 'Show my cursors to Flatpak apps');
    // Done once the page is read again and its actions are free.
    const offered = (label: string) => until(app.page, label, (text) => {
      const button = document.querySelector<HTMLButtonElement>('.where-flatpak button');
      return button?.textContent === text && !button.disabled ? true : null;
    }, label);
    expect(await offered('Undo the Flatpak change')).toBe(true);
    expect(await section()).toMatch(/^Flatpak apps look for cursors in \/run\/host\/user-share\/icons:.* when they start\.$/);
    expect(settingsLine(overrides, 'XCURSOR_PATH')).toMatch(/^\/run\/host\/user-share\/icons:/);
    expect(await app.page.evaluate(() => document.querySelector('.where-status')?.textContent)).toBe('');
    await captureScreen(app, e2e.artifacts, 'where-flatpak');

    await press(app.page, '.where-flatpak', 'Undo the Flatpak change');
    expect(await offered('Show my cursors to Flatpak apps')).toBe(true);
    expect(fileText(overrides)).toBe(own);
  });
});
