#include "loadrenum/frmAdjustload.h"

#include "app/Dialogs.h"
#include "app/MFunction.h"
#include "app/ObjectName.h"
#include "app/Twips.h"
#include "loadrenum/RenumberLoad.h"
#include "tsdb/ProgramListWidgets.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace korvix::loadrenum {
namespace {

// Sizes in twips, as the window was laid out.
constexpr double kWidth = 7140;
constexpr double kHeight = 2640;
constexpr double kLabelLeft = 240;
constexpr double kLabelWidth = 1440;
constexpr double kFieldLeft = 1740;
constexpr double kFieldWidth = 2160;
constexpr double kRowHeight = 315;
constexpr double kRowTops[] = {420, 900, 1380, 1860};
constexpr double kNumberWidth = 540;
constexpr double kButtonHeight = 420;

}  // namespace

frmAdjustload::frmAdjustload(QWidget* parent) : JobDialog(parent)
{
    setObjectName(QStringLiteral("frmAdjustload"));
    setWindowTitle(QStringLiteral("Test Plan"));
    LayOutControls();

    connect(cmdAdjust, &QPushButton::clicked, this, [this] { guarded([this] { Adjust(); }); });
    connect(cmdGetTestProgram, &QPushButton::clicked, this, [this] { guarded([this] { GetTestProgram(); }); });
    connect(cmdPickFile, &QToolButton::clicked, this, [this] { guarded([this] { PickFile(); }); });

    guarded([this] {
        m_testSystemHome = GetTestSystemHome();
        tsdb::ComboProgramList list(*Combo1);
        tsdb::ListTestPrograms(m_testSystemHome, list);
    });
}

void frmAdjustload::LayOutControls()
{
    setFixedSize(Twips::toSize(kWidth, kHeight));
    auto* frame = named(new QGroupBox(QStringLiteral("Program"), this), "fraProgram");
    frame->setGeometry(Twips::toRect(120, 60, kWidth - 240, kHeight - 180));

    const char* labelNames[] = {"lblTestProgram", "lblFile", "lblOldLoad", "lblNewLoad"};
    const char* labelTexts[] = {"Test Program", "", "Old Load NO#", "New Load NO#"};
    for (int i = 0; i < 4; ++i) {
        auto* label = named(new QLabel(QString::fromLatin1(labelTexts[i]), frame), labelNames[i]);
        label->setGeometry(Twips::toRect(kLabelLeft, kRowTops[i], kLabelWidth, kRowHeight));
    }

    Combo1 = named(new QComboBox(frame), "Combo1");
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setGeometry(Twips::toRect(kFieldLeft, kRowTops[0], kFieldWidth, kRowHeight));

    txtFile = named(new QLineEdit(frame), "txtFile");
    txtFile->setGeometry(Twips::toRect(kFieldLeft, kRowTops[1], kFieldWidth, kRowHeight));
    cmdPickFile = named(new QToolButton(txtFile), "cmdPickFile");
    cmdPickFile->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdPickFile->setToolTip(QStringLiteral("Choose a program file"));
    const QSize box = txtFile->size();
    cmdPickFile->setGeometry(box.width() - box.height(), 0, box.height(), box.height());
    txtFile->setTextMargins(0, 0, box.height(), 0);

    txtOldLoad = named(new QLineEdit(frame), "txtOldLoad");
    txtOldLoad->setMaxLength(2);
    txtOldLoad->setGeometry(Twips::toRect(kFieldLeft, kRowTops[2], kNumberWidth, kRowHeight));
    txtNewLoad = named(new QLineEdit(frame), "txtNewLoad");
    txtNewLoad->setMaxLength(2);
    txtNewLoad->setGeometry(Twips::toRect(kFieldLeft, kRowTops[3], kNumberWidth, kRowHeight));

    const double buttonTop = kRowTops[0] - (kButtonHeight - kRowHeight) / 2;
    cmdAdjust = named(new QPushButton(QStringLiteral("Adjust"), frame), "cmdAdjust");
    cmdAdjust->setGeometry(Twips::toRect(4020, buttonTop, 900, kButtonHeight));
    cmdGetTestProgram = named(new QPushButton(QStringLiteral("Get Test Program"), frame), "cmdGetTestProgram");
    cmdGetTestProgram->setGeometry(Twips::toRect(5040, buttonTop, 1800, kButtonHeight));
    cmdAdjust->setAutoDefault(false);
    cmdGetTestProgram->setAutoDefault(false);
}

void frmAdjustload::setRunning(bool running)
{
    setRunningState(running);
    cmdAdjust->setEnabled(!running);
    cmdGetTestProgram->setEnabled(!running);
}

void frmAdjustload::Adjust()
{
    if (isRunning())
        return;
    RenumberLoad renumber(this);
    renumber.Adjust({txtFile->text(), Combo1->currentText(), m_testSystemHome, txtOldLoad->text(),
                     txtNewLoad->text()});
}

void frmAdjustload::GetTestProgram()
{
    // Registering the system folder first: after a run KorvixTemp points at
    // a program folder, where the catalogue does not exist.
    tsdb::ComboProgramList list(*Combo1);
    tsdb::ListTestPrograms(m_testSystemHome, list);
}

void frmAdjustload::PickFile()
{
    QString file = txtFile->text();
    if (tsdb::PickProgramFile(file, file))
        txtFile->setText(file);
}

}  // namespace korvix::loadrenum
