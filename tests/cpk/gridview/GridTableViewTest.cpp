#include "cpk/grid/GridModel.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/gridview/GridCellEditor.h"
#include "cpk/gridview/GridTableView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

namespace korvix {
namespace {

std::string cellName(const QModelIndex& index)
{
    return index.isValid() ? "(" + std::to_string(index.row()) + ", " + std::to_string(index.column()) + ")"
                           : "(none)";
}

// A grid larger than its view, every cell with a text of its own, in a
// window with a box before and after it.
class GridInAWindow : public testing::Test {
protected:
    void build(int fixedRows)
    {
        m_grid = std::make_unique<GridModel>(60, 30, fixedRows, 1);
        for (int r = 0; r < m_grid->rows(); ++r)
            for (int c = 0; c < m_grid->cols(); ++c)
                m_grid->setTextAt(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        m_model = std::make_unique<GridTableModel>(*m_grid);
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_before);
        layout->addWidget(m_view);
        layout->addWidget(m_after);
        m_view->setGridModel(m_model.get());
        m_window.resize(320, 260);
        m_window.show();
        QApplication::processEvents();
    }
    void TearDown() override { m_view->setGridModel(nullptr); }

    // The fixed cells' extent when nothing is scrolled.
    int bandHeight() const
    {
        int height = 0;
        for (int r = 0; r < m_grid->fixedRows(); ++r)
            height += m_view->rowHeight(r);
        return height;
    }
    int bandWidth() const { return m_view->columnWidth(0); }
    QImage band(QRect area) { return m_view->viewport()->grab(area).toImage(); }
    QRect topBand() const { return {0, 0, m_view->viewport()->width(), bandHeight()}; }
    QRect leftBand() const { return {0, 0, bandWidth(), m_view->viewport()->height()}; }
    void scrollToEnd()
    {
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->maximum());
        QApplication::processEvents();
        ASSERT_GT(m_view->verticalScrollBar()->value(), 0);
        ASSERT_GT(m_view->horizontalScrollBar()->value(), 0);
    }
    void mouse(QEvent::Type type, QPoint at)
    {
        QMouseEvent event(type, at, m_view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
    }

    std::unique_ptr<GridModel> m_grid;
    std::unique_ptr<GridTableModel> m_model;
    QWidget m_window;
    QLineEdit* m_before = new QLineEdit;
    GridTableView* m_view = new GridTableView;
    QLineEdit* m_after = new QLineEdit;
};

class FixedCells : public GridInAWindow, public testing::WithParamInterface<int> {
protected:
    void SetUp() override { build(GetParam()); }
};

class GridKeys : public GridInAWindow {
protected:
    void SetUp() override { build(1); }
};

TEST_P(FixedCells, StayInViewWhileTheOtherCellsScroll)
{
    ASSERT_GT(bandHeight(), 0);
    ASSERT_GT(bandWidth(), 0);
    const QImage top = band(topBand());
    const QImage left = band(leftBand());
    // Down: the fixed rows show the same; sideways: the fixed column does.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(m_view->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(band(topBand()) == top) << "the fixed rows scrolled away";
    EXPECT_FALSE(band(leftBand()) == left) << "the fixed column did not follow the rows";
    m_view->verticalScrollBar()->setValue(0);
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(m_view->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(band(leftBand()) == left) << "the fixed column scrolled away";
    EXPECT_FALSE(band(topBand()) == top) << "the fixed rows did not follow the columns";
}

TEST_P(FixedCells, ThePointerAndTheEditorFindTheFixedCellShown)
{
    const int fixedRows = GetParam();
    scrollToEnd();
    // Just right of and below the bands: cells partly under them.
    const int x = bandWidth() + 2;
    const int y = bandHeight() + 2;
    const int firstBodyRow = m_view->rowAt(y);
    const int firstBodyCol = m_view->columnAt(x);
    ASSERT_GT(firstBodyRow, fixedRows);
    ASSERT_GT(firstBodyCol, 1);
    struct Case {
        QPoint at;
        int row, col;
    };
    const Case cases[] = {
        {{2, 2}, 0, 0},
        {{x, 2}, 0, firstBodyCol},
        {{2, y}, firstBodyRow, 0},
        {{x, y}, firstBodyRow, firstBodyCol},
        {{x, bandHeight() - 2}, fixedRows - 1, firstBodyCol},
    };
    for (const Case& c : cases) {
        const QModelIndex index = m_view->indexAt(c.at);
        EXPECT_EQ(cellName(index), cellName(m_model->index(c.row, c.col))) << "at " << c.at.x() << ", " << c.at.y();
        EXPECT_TRUE(m_view->visualRect(index).contains(c.at)) << cellName(index);
        EXPECT_EQ(m_grid->textAt(index.row(), index.column()), QStringLiteral("r%1c%2").arg(c.row).arg(c.col));
    }

    // A click on an item's fixed cell chooses it and leaves the scroll as it was.
    const int vertical = m_view->verticalScrollBar()->value();
    mouse(QEvent::MouseButtonPress, {x, 2});
    mouse(QEvent::MouseButtonRelease, {x, 2});
    EXPECT_EQ(cellName(m_view->currentIndex()), cellName(m_model->index(0, firstBodyCol)));
    EXPECT_EQ(m_view->verticalScrollBar()->value(), vertical);

    // The editor opens over the fixed cell where it is shown.
    m_model->setEditable([](int, int) { return true; });
    auto* editor = new GridCellEditor(m_view);
    m_view->setItemDelegate(editor);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked);
    mouse(QEvent::MouseButtonDblClick, {x, 2});
    mouse(QEvent::MouseButtonRelease, {x, 2});
    auto* box = m_view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), "r0c" + std::to_string(firstBodyCol));
    EXPECT_TRUE(box->geometry().contains(QPoint(x, 2)));
}

TEST_P(FixedCells, CellsMovedToComeOutFromUnderTheBands)
{
    const int fixedRows = GetParam();
    scrollToEnd();
    // Up and left from the first cells below and right of the bands.
    const QModelIndex first = m_view->indexAt({bandWidth() + 1, bandHeight() + 1});
    ASSERT_TRUE(first.isValid());
    const QModelIndex above = m_model->index(first.row() - 1, first.column() - 1);
    ASSERT_GE(above.row(), fixedRows);
    ASSERT_GE(above.column(), 1);
    m_view->scrollTo(above);
    EXPECT_GE(m_view->visualRect(above).top(), bandHeight()) << cellName(above);
    EXPECT_GE(m_view->visualRect(above).left(), bandWidth()) << cellName(above);
    EXPECT_EQ(cellName(m_view->indexAt(m_view->visualRect(above).center())), cellName(above));
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoFixedRows, FixedCells, testing::Values(1, 2));

TEST_F(GridKeys, TabLeavesTheGridAndCtrlTabMovesWithinIt)
{
    m_view->setFocus();
    ASSERT_TRUE(m_view->hasFocus());
    m_view->setCurrentIndex(m_model->index(3, 4));
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(m_view, &ctrlTab);
    EXPECT_EQ(cellName(m_view->currentIndex()), cellName(m_model->index(3, 5)));
    EXPECT_TRUE(m_view->hasFocus());
    QKeyEvent ctrlBack(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(m_view, &ctrlBack);
    EXPECT_EQ(cellName(m_view->currentIndex()), cellName(m_model->index(3, 4)));

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(m_view, &tab);
    EXPECT_TRUE(m_after->hasFocus());
    EXPECT_EQ(cellName(m_view->currentIndex()), cellName(m_model->index(3, 4)));
    m_view->setFocus();
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(m_view, &back);
    EXPECT_TRUE(m_before->hasFocus());
}

}  // namespace
}  // namespace korvix
