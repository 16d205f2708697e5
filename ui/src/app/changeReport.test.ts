import { describe, expect, it } from 'vitest';
import { changeReportText, MAX_REPORTED_PLACES, readChangeReport, type ChangeReport, type CursorChange } from './changeReport';

const report = (change: CursorChange, ...places: Array<[string, string]>): ChangeReport =>
  readChangeReport({ change, places: places.map(([place, takesEffect]) => ({ place, takesEffect })) })!;

describe('the line of what a change took effect on', () => {
  it.each([
    {
      what: 'an apply on GNOME with GTK files and X',
      report: report('apply', ['Default theme', 'nextStart'], ['GNOME', 'now'], ['gtk3', 'nextStart'], ['gtk4', 'nextStart'], ['X resources', 'nextStart']),
      line: 'Applied — GNOME now; X apps, GTK apps when restarted',
    },
    {
      what: 'a size reaching the session at the next login',
      report: report('size', ['GNOME', 'now'], ['XFCE', 'now'], ['environment.d', 'nextLogin']),
      line: 'Size set — GNOME, XFCE now; your session at the next login',
    },
    {
      // One name for places that take effect at different times: said once, when the last one does.
      what: 'X apps told now by one place and at their start by another',
      report: report('apply', ['X server', 'now'], ['sway', 'now'], ['X resources', 'nextStart']),
      line: 'Applied — sway now; X apps when restarted',
    },
    { what: 'a revert on Windows', report: report('restore', ['Windows', 'now']), line: 'Restored — Windows now' },
    { what: 'a place it has no name of its own for', report: report('apply', ['Hyprland', 'now'], ['labwc', 'nextStart']), line: 'Applied — Hyprland now; labwc when restarted' },
  ])('tells $what', ({ report: given, line }) => {
    expect(changeReportText(given, given.change)).toBe(line);
  });

  it.each([
    { what: 'no change yet', report: null, expected: 'apply' as const },
    // A failed change leaves the one before reported: it is not this one's.
    { what: 'the report of another change', report: report('size', ['GNOME', 'now']), expected: 'apply' as const },
    { what: 'a change that wrote no place', report: report('restore'), expected: 'restore' as const },
  ])('is empty for $what', ({ report: given, expected }) => {
    expect(changeReportText(given, expected)).toBe('');
  });
});

describe('the reply of cursor_change_report', () => {
  const place = { place: 'GNOME', takesEffect: 'now' };
  it('is read as it comes', () => {
    expect(readChangeReport({ change: 'size', places: [place, { place: 'gtk3', takesEffect: 'nextStart' }] })).toEqual({
      change: 'size',
      places: [place, { place: 'gtk3', takesEffect: 'nextStart' }],
    });
  });

  it.each([
    { what: 'null (no change in this run)', reply: null },
    { what: 'an unknown change', reply: { change: 'remove', places: [place] } },
    { what: 'places that are no list', reply: { change: 'apply', places: 'GNOME' } },
    { what: 'an unknown time', reply: { change: 'apply', places: [{ place: 'GNOME', takesEffect: 'later' }] } },
    { what: 'a place without a name', reply: { change: 'apply', places: [{ place: '', takesEffect: 'now' }] } },
    { what: 'a place that is no object', reply: { change: 'apply', places: ['GNOME'] } },
    { what: 'more places than any desktop has', reply: { change: 'apply', places: Array.from({ length: MAX_REPORTED_PLACES + 1 }, () => place) } },
  ])('is no report for $what', ({ reply }) => {
    expect(readChangeReport(reply)).toBeNull();
  });
});
