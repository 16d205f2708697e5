import { describe, expect, it } from 'vitest';
import { agreeSteps, agreeText, disagreementText, readFlatpakCursorPath, readWhereReport, type WherePlace, type WhereReport } from './whereSet';

const place = (name: string, fields: Partial<WherePlace> = {}): WherePlace => ({
  place: name,
  source: `/home/mara/.config/${name}`,
  theme: 'Slate',
  size: '32',
  takesEffect: 'nextStart',
  disagrees: false,
  ...fields,
});
const where = (fields: Partial<WhereReport> = {}): WhereReport => ({ theme: 'Slate', size: 32, places: [place('gtk3')], agree: true, traps: [], ...fields });

describe('making every place agree', () => {
  it.each([
    {
      what: 'the library pack in use, then the size',
      report: where(),
      inUse: { packId: 'neon-pink', revertTo: null },
      offered: [24, 32],
      steps: [
        { command: 'apply_cursor_pack', args: { packId: 'neon-pink' } },
        { command: 'set_cursor_size', args: { size: 32 } },
      ],
      text: 'Applies Neon Pink again, at 32 px, wherever a cursor is set.',
    },
    {
      what: 'the installed theme the report names when no pack is in use',
      report: where({ size: null }),
      inUse: { packId: null, revertTo: 'Adwaita' },
      offered: null,
      steps: [{ command: 'apply_cursor_theme', args: { themeId: 'Slate' } }],
      text: 'Applies the Slate theme again wherever a cursor is set.',
    },
    {
      // The back end refuses a size the cursors lack.
      what: 'the pack in use without a size its cursors lack',
      report: where({ size: 40 }),
      inUse: { packId: 'neon-pink', revertTo: null },
      offered: [24, 32],
      steps: [{ command: 'apply_cursor_pack', args: { packId: 'neon-pink' } }],
      text: 'Applies Neon Pink again wherever a cursor is set.',
    },
    {
      what: 'only the size when no theme is named',
      report: where({ theme: null, size: 48 }),
      inUse: null,
      offered: null,
      steps: [{ command: 'set_cursor_size', args: { size: 48 } }],
      text: 'Sets 48 px wherever a cursor size is set.',
    },
    { what: 'nothing when neither is known', report: where({ theme: null, size: null }), inUse: null, offered: null, steps: [], text: '' },
  ])('applies $what', ({ report, inUse, offered, steps, text }) => {
    const planned = agreeSteps(report, inUse, offered);
    expect(planned).toEqual(steps);
    expect(agreeText(planned, 'Neon Pink')).toBe(text);
  });

  it.each([
    { places: [], text: 'No place on this computer names a cursor theme or size.' },
    { places: [place('gtk3'), place('GNOME')], text: 'Every place agrees.' },
    { places: [place('gtk3', { disagrees: true }), place('GNOME')], text: '1 place names other cursors.' },
    { places: [place('gtk3', { disagrees: true }), place('GNOME', { disagrees: true })], text: '2 places name other cursors.' },
  ])('says how many of $places.length places differ', ({ places, text }) => {
    expect(disagreementText(where({ places }))).toBe(text);
  });
});

describe('the replies of where the cursor is set and of Flatpak', () => {
  const reply = {
    theme: 'Slate',
    size: 32,
    places: [{ place: 'GNOME', source: 'org.gnome.desktop.interface', theme: 'Amber', size: null, takesEffect: 'now', disagrees: true }],
    agree: false,
    traps: ['GNOME names the theme Amber, which is not installed'],
  };

  it('reads a report as it comes', () => {
    expect(readWhereReport(reply)).toEqual(reply);
  });

  it.each([
    { what: 'a size in words', change: { size: '32' } },
    { what: 'a place without its mark', change: { places: [{ ...reply.places[0], disagrees: undefined }] } },
    { what: 'a place with an unknown time', change: { places: [{ ...reply.places[0], takesEffect: 'soon' }] } },
    { what: 'a trap that is no text', change: { traps: [3] } },
    { what: 'no agreement', change: { agree: 'yes' } },
  ])('refuses a report with $what', ({ change }) => {
    expect(readWhereReport({ ...reply, ...change })).toBeNull();
  });

  it.each([
    { reply: { set: false, path: '/home/mara/.local/share/icons:/usr/share/icons' }, read: { set: false, path: '/home/mara/.local/share/icons:/usr/share/icons' } },
    { reply: null, read: null },
    { reply: { set: 'no', path: '/x' }, read: null },
    { reply: { set: true, path: '' }, read: null },
  ])('reads Flatpak’s search path $reply', ({ reply: given, read }) => {
    expect(readFlatpakCursorPath(given)).toEqual(read);
  });
});
