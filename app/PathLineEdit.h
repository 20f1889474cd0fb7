#pragma once

#include <QLineEdit>

class QFontMetrics;

namespace korvix {

// `path` fitted into `width` pixels: whole when it fits; otherwise elided in
// the middle, keeping its last two parts (a program's folder and file) whole
// as long as they fit with an ellipsis before them.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width);

// A file box that shows which file it names: while it is not being edited it
// draws its path elided in the middle, and its tooltip is the full path.
class PathLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathLineEdit(QWidget* parent = nullptr);

    // The tooltip while the box is empty.
    void setEmptyToolTip(const QString& tip);
    // What the box shows while it is not being edited.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textArea() const;
    void updateToolTip();

    QString m_emptyToolTip;
};

}  // namespace korvix
