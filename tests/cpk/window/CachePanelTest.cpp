#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/window/frmAutoCpkKorvix.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The cache panel says where the programs it lists come from and what
// Del TP removed.
class CachePanel : public testing::Test {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 2, 2);
        system.addProgram(QStringLiteral("PS-2"), 1, 1);
        system.build();
        system.cache({QStringLiteral("PS-1")});
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-02', 'L2', 'Bay 2', 'BAY2', NULL)"));
        window = std::make_unique<frmAutoCpkKorvix>();
        window->show();
        window->Image1_DblClick();
    }
    template <typename W>
    W* child(const char* name)
    {
        return window->findChild<W*>(QString::fromLatin1(name));
    }
    QString information() { return child<QLabel>("Label3")->text(); }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<frmAutoCpkKorvix> window;
};

TEST_F(CachePanel, ANameThatIsNoShareListsThisComputerAndSaysSo)
{
    struct Case {
        const char* typed;
        const char* information;
    };
    const Case cases[] = {
        {"ats-02", "ats-02 is a station: its programs are on \\\\ats-02\\Ventrelo; these are this computer's."},
        {"ATS-02", "ATS-02 is a station: its programs are on \\\\ats-02\\Ventrelo; these are this computer's."},
        {"bay2", "bay2 is a station: its programs are on \\\\ats-02\\Ventrelo; these are this computer's."},
        {"this-pc", ""},
    };
    auto* heading = child<QLabel>("lblList1Source");
    ASSERT_NE(heading, nullptr);
    for (const Case& c : cases) {
        child<QListWidget>("List1")->clear();
        heading->clear();
        dialogs.inputs.push_back(QString::fromLatin1(c.typed));
        child<QPushButton>("cmdGetTP")->click();
        EXPECT_EQ(texts(child<QListWidget>("List1")), (QStringList{"PS-1", "PS-2"})) << c.typed;
        EXPECT_EQ(heading->text().toStdString(), "Programs of this computer") << c.typed;
        EXPECT_TRUE(heading->isVisible());
        EXPECT_EQ(information().toStdString(), c.information) << c.typed;
    }
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(window->workspace().programSource(), CpkWorkspace::ProgramSource::Local);
}

TEST_F(CachePanel, DelTpSaysWhichProgramsItRemoved)
{
    auto* list2 = child<QListWidget>("List2");
    struct Case {
        QStringList chosen;
        const char* information;
    };
    const Case cases[] = {
        {{"PS-1", "PS-2"}, "Removed from the cache: PS-1. Not in the cache: PS-2."},
        {{"PS-1"}, "Not in the cache: PS-1; nothing was removed."},
    };
    for (const Case& c : cases) {
        list2->clear();
        list2->addItems(c.chosen);
        child<QPushButton>("cmdDelTP")->click();
        EXPECT_EQ(information().toStdString(), c.information) << c.chosen.join(',').toStdString();
    }
    system.cache({QStringLiteral("PS-1"), QStringLiteral("PS-2")});
    list2->clear();
    list2->addItems({"PS-2", "PS-1"});
    child<QPushButton>("cmdDelTP")->click();
    EXPECT_EQ(information().toStdString(), "Removed from the cache: PS-2, PS-1.");
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
}

}  // namespace
}  // namespace korvix
