#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace korvix {

// Window and control sizes are given in twips (1440 per inch). They are
// converted with the screen's logical DPI, so a size means on every screen
// what it meant on the original. Without a screen (headless) 96 DPI applies.
class Twips {
public:
    static constexpr double kPerInch = 1440.0;

    static int toPixelsX(double twips, const QScreen* screen = nullptr);
    static int toPixelsY(double twips, const QScreen* screen = nullptr);
    static double fromPixelsX(int pixels, const QScreen* screen = nullptr);
    static double fromPixelsY(int pixels, const QScreen* screen = nullptr);

    static QSize toSize(double width, double height, const QScreen* screen = nullptr);
    static QPoint toPoint(double left, double top, const QScreen* screen = nullptr);
    static QRect toRect(double left, double top, double width, double height,
                        const QScreen* screen = nullptr);

    // The logical DPI used; `screen` null means the primary screen.
    static double dpiX(const QScreen* screen = nullptr);
    static double dpiY(const QScreen* screen = nullptr);
};

}  // namespace korvix
