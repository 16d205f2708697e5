/*
 * Converts points and rectangles between logical and physical pixels by scaling the distance from
 * a screen's top-left corner.
 */
#include "screen_geometry.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tamsi::shell {

namespace {

int scaled(int value, double factor)
{
    // Rounds to the nearest pixel, halves away from zero: at ratio 1.5 an offset of 101 gives 152
    // and -101 gives -152.
    return static_cast<int>(std::lround(value * factor));
}

}

QRect physical_geometry(QScreen const& screen)
{
    QRect const logical = screen.geometry();
    double const ratio = screen.devicePixelRatio();
    return QRect(logical.topLeft(), QSize(scaled(logical.width(), ratio), scaled(logical.height(), ratio)));
}

QPoint to_physical(QPoint logical, QScreen const& screen)
{
    QPoint const origin = screen.geometry().topLeft();
    double const ratio = screen.devicePixelRatio();
    QPoint const offset = logical - origin;
    return origin + QPoint(scaled(offset.x(), ratio), scaled(offset.y(), ratio));
}

QPoint from_physical(QPoint physical)
{
    // Stays the holder when no screen's physical rectangle contains the point; it is null when
    // there is no screen, and the point then returns unchanged.
    QScreen const* holder = QGuiApplication::primaryScreen();
    for (QScreen const* screen : QGuiApplication::screens()) {
        if (physical_geometry(*screen).contains(physical)) {
            holder = screen;
            break;
        }
    }
    if (!holder)
        return physical;
    QPoint const origin = holder->geometry().topLeft();
    double const ratio = holder->devicePixelRatio();
    QPoint const offset = physical - origin;
    return origin + QPoint(scaled(offset.x(), 1.0 / ratio), scaled(offset.y(), 1.0 / ratio));
}

}
