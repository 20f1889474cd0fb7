#pragma once

#include <QObject>

namespace korvix {

// The busy state of a window: while an object of this class lives, every
// mouse event of the application is swallowed and the wait cursor shows.
// Leaving the scope in any way (return, exception) restores both. Keyboard
// input still arrives, so a Stop key keeps working. Scopes may nest.
class BusyScope : public QObject {
    Q_OBJECT
public:
    BusyScope();
    ~BusyScope() override;
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    static bool isMouseEvent(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_cursorSet = false;
};

}  // namespace korvix
