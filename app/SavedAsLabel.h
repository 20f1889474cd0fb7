#pragma once

#include <QLabel>

namespace korvix {

// A window's status line saying under which name its last save was written:
// "Saved as NAME", shortened in the middle to the label's width, the whole
// name in the tooltip. Empty before the first save and while one is written.
class SavedAsLabel : public QLabel {
    Q_OBJECT
public:
    explicit SavedAsLabel(QWidget* parent = nullptr);

    void showSavedAs(const QString& file);  // empty: nothing saved
    QString savedAs() const { return toolTip(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateText();
};

}  // namespace korvix
