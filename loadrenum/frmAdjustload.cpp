#include "loadrenum/frmAdjustload.h"

#include "app/Dialogs.h"
#include "app/MFunction.h"
#include "app/ObjectName.h"
#include "app/PathLineEdit.h"
#include "app/Twips.h"
#include "loadrenum/RenumberLoad.h"
#include "loadrenum/RenumberSummary.h"
#include "tsdb/ProgramListWidgets.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QComboBox>
#include <QFileInfo>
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
constexpr double kFrameRight = kWidth - 300;  // where the buttons end, in the frame
constexpr double kFrameBottom = kHeight - 240;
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
    connect(txtFile, &QLineEdit::editingFinished, this, [this] { FollowFileBox(); });
    connect(Combo1, &QComboBox::textActivated, this, [this](const QString& name) { ProgramChosen(name); });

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

    // As wide as the frame, so that the program it names shows whole.
    txtFile = named(new PathLineEdit(frame), "txtFile");
    txtFile->setGeometry(Twips::toRect(kFieldLeft, kRowTops[1], kFrameRight - kFieldLeft, kRowHeight));
    txtFile->setEmptyToolTip(QStringLiteral("A program file chosen here is the program rewritten"));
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

    const double statusLeft = kFieldLeft + kNumberWidth + 240;
    lblStatus = named(new QLabel(frame), "lblStatus");
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setGeometry(Twips::toRect(statusLeft, kRowTops[2], kFrameRight - statusLeft, kFrameBottom - kRowTops[2]));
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
    lblStatus->clear();
    const QString program = TargetProgram();
    RenumberLoad renumber(this);
    const RenumberLoad::Result result = renumber.Adjust(
        {txtFile->text(), Combo1->currentText(), m_testSystemHome, txtOldLoad->text(), txtNewLoad->text()});
    const QString summary = RenumberSummary(result);
    lblStatus->setText(program.isEmpty() || summary.isEmpty() ? summary : program + QStringLiteral(": ") + summary);
}

QString frmAdjustload::TargetProgram() const
{
    if (txtFile->text().isEmpty())
        return Combo1->currentText();
    const QString file = txtFile->text();
    const qsizetype last = file.lastIndexOf(QLatin1Char('/'));
    return last < 0 ? QString() : QFileInfo(file.left(last)).fileName();
}

void frmAdjustload::FollowFileBox()
{
    if (txtFile->text().isEmpty())
        return;
    const QString program = TargetProgram();
    if (program.isEmpty() || program == Combo1->currentText())
        return;
    const int listed = Combo1->findText(program, Qt::MatchExactly);
    if (listed >= 0)
        Combo1->setCurrentIndex(listed);
    else
        Combo1->setEditText(program);  // a program the catalogue does not list, such as a copy
}

void frmAdjustload::ProgramChosen(const QString& name)
{
    if (!txtFile->text().isEmpty() && name != TargetProgram())
        txtFile->clear();
}

void frmAdjustload::GetTestProgram()
{
    // Registering the system folder first: after a run KorvixTemp points at
    // a program folder, where the catalogue does not exist.
    tsdb::ComboProgramList list(*Combo1);
    tsdb::ListTestPrograms(m_testSystemHome, list);
    FollowFileBox();  // the list shows its first entry again
}

void frmAdjustload::PickFile()
{
    QString file = txtFile->text();
    if (tsdb::PickProgramFile(file, m_testSystemHome)) {
        txtFile->setText(file);
        FollowFileBox();
    }
}

}  // namespace korvix::loadrenum
