#pragma once

#include <QPoint>
#include <QRect>

class QScreen;

namespace tamsi::shell {

// Qt places windows in logical pixels; the page and the move command speak physical screen pixels.
// Each screen keeps its top-left corner in both systems and scales the rest by its pixel ratio.
QRect physical_geometry(QScreen const& screen);
QPoint to_physical(QPoint logical, QScreen const& screen);
// The logical point for a physical one, scaled by the screen that holds it (or the primary screen
// when none does, as for a position off every screen).
QPoint from_physical(QPoint physical);

}
