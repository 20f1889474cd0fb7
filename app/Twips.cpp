#include "app/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace korvix {
namespace {

constexpr double kFallbackDpi = 96.0;

const QScreen* resolved(const QScreen* screen)
{
    if (screen)
        return screen;
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::primaryScreen()
               : nullptr;
}

double usable(double dpi)
{
    return dpi > 0 && std::isfinite(dpi) ? dpi : kFallbackDpi;
}

int toPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / Twips::kPerInch));
}

}  // namespace

double Twips::dpiX(const QScreen* screen)
{
    const QScreen* s = resolved(screen);
    return usable(s ? s->logicalDotsPerInchX() : kFallbackDpi);
}

double Twips::dpiY(const QScreen* screen)
{
    const QScreen* s = resolved(screen);
    return usable(s ? s->logicalDotsPerInchY() : kFallbackDpi);
}

int Twips::toPixelsX(double twips, const QScreen* screen)
{
    return toPixels(twips, dpiX(screen));
}

int Twips::toPixelsY(double twips, const QScreen* screen)
{
    return toPixels(twips, dpiY(screen));
}

double Twips::fromPixelsX(int pixels, const QScreen* screen)
{
    return pixels * kPerInch / dpiX(screen);
}

double Twips::fromPixelsY(int pixels, const QScreen* screen)
{
    return pixels * kPerInch / dpiY(screen);
}

QSize Twips::toSize(double width, double height, const QScreen* screen)
{
    return {toPixelsX(width, screen), toPixelsY(height, screen)};
}

QPoint Twips::toPoint(double left, double top, const QScreen* screen)
{
    return {toPixelsX(left, screen), toPixelsY(top, screen)};
}

QRect Twips::toRect(double left, double top, double width, double height, const QScreen* screen)
{
    return {toPoint(left, top, screen), toSize(width, height, screen)};
}

}  // namespace korvix
