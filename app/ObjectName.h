#pragma once

#include <QObject>
#include <QString>

namespace korvix {

// Returns `widget` with its object name set: controls are found by name, in
// tests as by the engineers who know the windows.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace korvix
