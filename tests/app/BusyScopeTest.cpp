#include "app/BusyScope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace korvix {
namespace {

// A full click through QApplication::notify, so application event filters see it.
void click(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

class BusyScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button.resize(80, 30);
        button.show();
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QPushButton button{"Run"};
    int clicks = 0;
};

TEST_F(BusyScopeTest, SwallowsClicksAndShowsTheWaitCursorWhileAlive)
{
    click(&button);
    ASSERT_EQ(clicks, 1) << "the click must work without the scope";
    {
        BusyScope busy;
        click(&button);
        EXPECT_EQ(clicks, 1);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            BusyScope nested;
            click(&button);
        }
        click(&button);  // the outer scope still holds
        EXPECT_EQ(clicks, 1);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    click(&button);
    EXPECT_EQ(clicks, 2);
}

TEST_F(BusyScopeTest, RemovedWhenLeftByAnException)
{
    try {
        BusyScope busy;
        click(&button);
        throw std::runtime_error("failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    click(&button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(BusyScopeTest, KeyboardStillArrives)
{
    QLineEdit edit;
    edit.show();
    BusyScope busy;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&edit, &key);
    EXPECT_EQ(edit.text(), "a");
}

}  // namespace
}  // namespace korvix
