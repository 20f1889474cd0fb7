#include "cpk/window/frmAutoCpkKorvix.h"

#include "app/Dialogs.h"
#include "app/ObjectName.h"
#include "app/SavedAsLabel.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "cpk/window/CapabilityChartLauncher.h"
#include "cpk/window/StationChooser.h"
#include "cpk/window/TrendWindow.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/gridview/GridCellEditor.h"
#include "cpk/gridview/GridTableView.h"
#include "cpk/grid/NumberText.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace korvix {
namespace {

QLabel* caption(const char* text, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(buddy);
    return label;
}

// List2 and List1 as the catalogue reader sees them.
class ListBoxAdapter : public tsdb::ProgramList {
public:
    explicit ListBoxAdapter(QListWidget* list) : m_list(list) {}
    void clear() override { m_list->clear(); }
    void addItem(const QString& text) override { m_list->addItem(text); }
    void selectFirstIfCombo() override {}

private:
    QListWidget* m_list;
};

}  // namespace

frmAutoCpkKorvix::frmAutoCpkKorvix(QWidget* parent)
    : QWidget(parent, Qt::Window), m_workspace(new CpkWorkspace(static_cast<CpkControls&>(*this)))
{
    setObjectName(QStringLiteral("frmAutoCpkKorvix"));
    setWindowTitle(QStringLiteral("Cpk---Korvix"));
    setFont(QFont(QStringLiteral("Arial"), 9));
    buildControls();
    // Key preview: Esc is seen before the control that has the focus.
    qApp->installEventFilter(this);
    m_workspace->OpenWorkspace();
    updateActionButtons();
}

frmAutoCpkKorvix::~frmAutoCpkKorvix()
{
    m_background->drop();  // nothing of an analysis under way reaches the widgets going now
    qApp->removeEventFilter(this);
    DataShow->setGridModel(nullptr);
    DataInput->setGridModel(nullptr);
}

void frmAutoCpkKorvix::buildControls()
{
    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPointSizeF(8.25);
    auto ownerDrawn = [&](const char* name, const char* text) {
        auto* b = named(new QPushButton(QString::fromLatin1(text)), name);
        b->setFont(buttonFont);
        return b;
    };
    auto check = [](const char* name, const char* text, bool checked) {
        auto* c = named(new QCheckBox(QString::fromLatin1(text)), name);
        c->setChecked(checked);
        return c;
    };
    auto box = [](const char* name, const char* text, double widthTwips) {
        auto* e = named(new QLineEdit(QString::fromLatin1(text)), name);
        e->setFixedWidth(Twips::toPixelsX(widthTwips));
        return e;
    };

    // ---- "Setting" frame ----
    fraSetting = named(new QGroupBox(QStringLiteral("Setting")), "fraSetting");
    Combo3 = named(new QComboBox, "Combo3");
    Combo3->setMinimumWidth(Twips::toPixelsX(2400));
    cmdStations = new StationChooser;
    cmdTrend = named(new QToolButton, "cmdTrend");
    cmdTrend->setText(QStringLiteral("Trend"));
    cmdTrend->setPopupMode(QToolButton::InstantPopup);
    auto* trendMenu = new QMenu(cmdTrend);
    trendMenu->addAction(QStringLiteral("Cpk per week"), this, [this] { guarded([this] { Trend_Click(TrendPeriod::Week); }); });
    trendMenu->addAction(QStringLiteral("Cpk per month"), this, [this] { guarded([this] { Trend_Click(TrendPeriod::Month); }); });
    cmdTrend->setMenu(trendMenu);
    Combo1 = named(new QComboBox, "Combo1");
    Combo1->setEditable(true);
    Combo1->setMinimumWidth(Twips::toPixelsX(2400));
    Text1 = box("Text1", "", 1300);
    Text2 = box("Text2", "", 1300);
    for (int i = 0; i < 2; ++i) {
        CmdDate[i] = named(new QToolButton, i == 0 ? "CmdDate(0)" : "CmdDate(1)");
        CmdDate[i]->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        CmdDate[i]->setProperty("index", i);
    }
    Text4 = box("Text4", "30", 700);
    Text5 = box("Text5", "1.33", 700);

    Picture2 = named(new QFrame, "Picture2");
    Picture2->setFrameShape(QFrame::NoFrame);
    Check1 = check("Check1", "Adjust all items", true);
    Check2 = check("Check2", "Check all test program", true);
    Check4 = check("Check4", "Cpk From Text File", false);
    Check3 = check("Check3", "Save Cpk as Value", true);
    auto* checks = new QGridLayout(Picture2);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->addWidget(Check1, 0, 0);
    checks->addWidget(Check2, 0, 1);
    checks->addWidget(Check4, 0, 2);
    checks->addWidget(Check3, 0, 3);

    Command2 = ownerDrawn("Command2", "Run");
    setRunTag(QStringLiteral("1"));
    cmdSave = ownerDrawn("cmdSave", "Save");
    cmdAdjust = ownerDrawn("cmdAdjust", "Adjust");
    cmdScreening = ownerDrawn("cmdScreening", "Screening");
    Check5 = check("Check5", "Test setting from local", true);
    Check6 = check("Check6", "Add Folder", true);
    Check7 = check("Check7", "Using Copy to save", true);
    for (QCheckBox* c : {Check5, Check6, Check7})
        c->setVisible(false);

    Label3 = named(new QLabel(QStringLiteral("Information")), "Label3");
    lblStationFolder = named(new QLabel, "lblStationFolder");
    lblStationFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSavedAs = new SavedAsLabel;
    progressBar = named(new QProgressBar, "progressBar");
    progressBar->setVisible(false);
    progressBar->setMaximumWidth(Twips::toPixelsX(3000));
    Image1 = named(new QLabel, "Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    Image1->setToolTip(QStringLiteral("Double-click: program cache"));

    // The cache panel.
    fraCache = named(new QFrame, "fraCache");
    fraCache->setFrameShape(QFrame::StyledPanel);
    List1 = named(new QListWidget, "List1");
    List2 = named(new QListWidget, "List2");
    cmdGetTP = ownerDrawn("cmdGetTP", "&Get TP");
    cmdDelTP = ownerDrawn("cmdDelTP", "&Del TP");
    cmdUpdateTP = ownerDrawn("cmdUpdateTP", "&Update TP");
    auto* cacheButtons = new QVBoxLayout;
    cacheButtons->addWidget(cmdGetTP);
    cacheButtons->addWidget(cmdDelTP);
    cacheButtons->addWidget(cmdUpdateTP);
    cacheButtons->addStretch();
    lblList1Source = named(new QLabel, "lblList1Source");
    auto* listed = new QVBoxLayout;
    listed->addWidget(lblList1Source);
    listed->addWidget(List1);
    auto* cacheLayout = new QHBoxLayout(fraCache);
    cacheLayout->addLayout(listed);
    cacheLayout->addLayout(cacheButtons);
    cacheLayout->addWidget(List2);
    fraCache->setMaximumHeight(Twips::toPixelsY(2400));
    fraCache->setVisible(false);

    // Two lines, so that the frame fits a laptop screen: the program and dates
    // with the buttons, then the run's numbers with the check boxes.
    auto* settings = new QVBoxLayout(fraSetting);
    auto addAll = [](QHBoxLayout* line, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets)
            line->addWidget(w);
    };
    auto* line = new QHBoxLayout;
    addAll(line, {caption("Computer", Combo3), Combo3, cmdStations, caption("TP", Combo1), Combo1, caption("Data", Text1), Text1,
                  CmdDate[0], caption("To", Text2), Text2, CmdDate[1]});
    line->addStretch(1);
    addAll(line, {Command2, cmdSave, cmdAdjust, cmdScreening, cmdTrend, Image1});
    settings->addLayout(line);
    line = new QHBoxLayout;
    line->addWidget(caption("Sample size", Text4));
    line->addWidget(Text4);
    line->addSpacing(Twips::toPixelsX(240));
    line->addWidget(caption("Cpk Limit", Text5));
    line->addWidget(Text5);
    line->addSpacing(Twips::toPixelsX(240));
    line->addWidget(Picture2);
    line->addStretch(1);
    settings->addLayout(line);
    auto* status = new QHBoxLayout;
    status->addWidget(Label3, 1);
    status->addWidget(lblSavedAs, 1);
    status->addWidget(lblStationFolder);
    status->addWidget(progressBar);
    for (QCheckBox* c : {Check5, Check6, Check7})
        status->addWidget(c);
    settings->addLayout(status);
    settings->addWidget(fraCache);

    // ---- "From File" frame ----
    fraFromFile = named(new QGroupBox(QStringLiteral("From File")), "fraFromFile");
    Combo2 = named(new QComboBox, "Combo2");
    Combo2->setEditable(true);
    Combo2->setEditText(QStringLiteral("Combo2"));
    Command1 = named(new QToolButton, "Command1");
    Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Text3 = named(new QLineEdit, "Text3");
    auto* fromFile = new QHBoxLayout(fraFromFile);
    fromFile->addWidget(caption("Computer", Combo2));
    fromFile->addWidget(Combo2);
    fromFile->addWidget(caption("File Name", Text3));
    fromFile->addWidget(Text3, 1);
    fromFile->addWidget(Command1);
    fraFromFile->setVisible(false);

    // ---- grids ----
    DataShow = named(new GridTableView, "DataShow");
    m_showModel = new GridTableModel(m_workspace->dataShow(), this);
    DataShow->setGridModel(m_showModel);
    m_chartLauncher = new CapabilityChartLauncher(*DataShow, *m_workspace, this);
    m_showModel->setNotes([this](int row, int col) { return gridNote(row, col); });
    m_background = new BackgroundScreening(this);
    connect(m_background, &BackgroundScreening::finished, this,
            [this](std::shared_ptr<const CapabilityScreening> screening) { acceptScreening(std::move(screening)); });
    connect(m_background, &BackgroundScreening::failed, this, [this](const QString& why) { withholdScreening(why); });
    // After the view's own handlers, which give column 0 its width in twips.
    connect(m_showModel, &GridTableModel::layoutRefreshed, this, [this] { FitCaptionColumn(0, -1); });
    connect(m_showModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
        if (GridTableModel::changesText(roles) && from.column() == 0)
            FitCaptionColumn(from.row(), to.row());
    });
    DataInput = named(new GridTableView(this), "DataInput");
    m_inputModel = new GridTableModel(m_workspace->dataInput(), this);
    DataInput->setGridModel(m_inputModel);
    DataInput->setVisible(false);

    // ---- floating and hidden controls ----
    Calendar = named(new QCalendarWidget(this), "Calendar");
    Calendar->setVisible(false);
    Picture1 = named(new QLabel(this), "Picture1");
    Picture1->setVisible(false);
    mnuAction = named(new QMenu(QStringLiteral("Action"), this), "mnuAction");
    mnuAction->addAction(QStringLiteral("&Select all"), this, &frmAutoCpkKorvix::SelectAll_Click);
    mnuRemoveAction = named(new QMenu(QStringLiteral("RemoveAction"), this), "mnuRemoveAction");
    mnuRemoveAction->addAction(QStringLiteral("Remove all"), this, &frmAutoCpkKorvix::RemoveAll_Click);

    auto* window = new QVBoxLayout(this);
    window->addWidget(fraSetting);
    window->addWidget(fraFromFile);
    window->addWidget(DataShow, 1);

    // ---- events ----
    connect(Command2, &QPushButton::clicked, this, &frmAutoCpkKorvix::Command2_Click);
    connect(cmdGetTP, &QPushButton::clicked, this, &frmAutoCpkKorvix::GetTP_Click);
    connect(cmdDelTP, &QPushButton::clicked, this, &frmAutoCpkKorvix::DelTP_Click);
    connect(cmdUpdateTP, &QPushButton::clicked, this, &frmAutoCpkKorvix::UpdateTP_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &frmAutoCpkKorvix::List1_DblClick);
    connect(List2, &QListWidget::itemDoubleClicked, this, &frmAutoCpkKorvix::List2_DblClick);
    connect(Combo3, &QComboBox::activated, this,
            [this](int index) { m_workspace->ConnectStation(Combo3->itemText(index)); });
    connect(Combo2, &QComboBox::activated, this,
            [this](int index) { m_workspace->ConnectQaShare(Combo2->itemText(index)); });
    for (int i = 0; i < 2; ++i)
        connect(CmdDate[i], &QToolButton::clicked, this, [this, i] { CmdDate_Click(i); });
    connect(Calendar, &QCalendarWidget::clicked, this, &frmAutoCpkKorvix::Calendar_Click);
    connect(Check4, &QCheckBox::toggled, this, &frmAutoCpkKorvix::Check4_Click);
    connect(cmdSave, &QPushButton::clicked, this, [this] { guarded([this] { SaveToFile(); }); });
    connect(cmdAdjust, &QPushButton::clicked, this, [this] { guarded([this] { cmdAdjust_Click(); }); });
    connect(cmdScreening, &QPushButton::clicked, this, [this] { guarded([this] { Screening_Click(); }); });
    DataShow->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // The floating editor: double-click edits an item column's cell, but not
    // while a run writes the grid.
    m_showModel->setEditable([this](int, int col) { return col >= 1 && !m_workspace->isRunning(); });
    auto* editor = new GridCellEditor(DataShow);
    DataShow->setItemDelegate(editor);
    DataShow->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(editor, &GridCellEditor::opened, this,
            [this](int row, int col) { m_workspace->BeginCellEdit(row, col); });
    // Esc closes the editor with a revert: the cell gets back what it held.
    connect(editor, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
        guarded([this, hint] { EditorClosed(hint != QAbstractItemDelegate::RevertModelCache); });
    });
    auto* copy = new QShortcut(QKeySequence::Copy, DataShow, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { guarded([this] { CopySelection(); }); });
    connect(Command1, &QToolButton::clicked, this, [this] { guarded([this] { Command1_Click(); }); });
    // The controls' mouse and focus events reach eventFilter through the
    // application-wide filter of the key preview; a filter of their own
    // would run every handler twice.
}

void frmAutoCpkKorvix::exec()
{
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    showMaximized();
    QEventLoop loop;
    QPointer<frmAutoCpkKorvix> self(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_closedLoop = &loop;
    loop.exec();
    if (self)
        m_closedLoop = nullptr;
}

// ---- handlers ----------------------------------------------------------------

void frmAutoCpkKorvix::Command2_Click()
{
    const bool starting = runTag() == QLatin1String("1");
    if (starting)
        lblSavedAs->showSavedAs(QString());  // the last save was of the results this run replaces
    changeGrid(QString::fromLatin1(kWhileRunning), [this] { m_workspace->OnRunClicked(); });
    // The grid, not the box that had the focus: stray keys after a run must
    // not replace the sample size.
    if (starting)
        DataShow->setFocus(Qt::OtherFocusReason);
}

TrendWindow* frmAutoCpkKorvix::Trend_Click(TrendPeriod period)
{
    // The Run button runs each period; while it shows Stop, a run is under way.
    if (runTag() != QLatin1String("1") || !m_workspace->isIdle())
        return nullptr;
    lblSavedAs->showSavedAs(QString());
    TrendSettings settings{period};
    settings.minimumSamples = std::max(2, int(Settings::getNumber(QStringLiteral("TrendMinimumSamples"), 5)));
    settings.drop = Settings::getNumber(QStringLiteral("TrendDrop"), settings.drop);
    // Each period's run replaces the grid; it is the last period's afterwards,
    // whether or not the trend ended.
    std::optional<CpkTrend> trend;
    changeGrid(QString::fromLatin1(kWhileRunning), [&] { trend = RunCpkTrend(*m_workspace, settings); });
    if (!trend)
        return nullptr;
    auto* window = new TrendWindow(*trend,
                                   QStringLiteral("Cpk per %1 of %2, %3 to %4")
                                       .arg(period == TrendPeriod::Week ? QStringLiteral("week") : QStringLiteral("month"),
                                            programText(), fromDateText(), toDateText()),
                                   this);
    window->show();
    return window;
}

void frmAutoCpkKorvix::Check4_Click()
{
    fraFromFile->setVisible(Check4->isChecked());
    Picture1->setVisible(Check4->isChecked());
}

void frmAutoCpkKorvix::Command1_Click()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Cpk text file");
    request.filter = QStringLiteral("Text File(*.TXT *.txt);;Excel File(*.XLS *.xls)");
    // Once the QA box has connected a station's share, the dialog opens there.
    const QString qaShare = m_workspace->qaShareFolder();
    request.initialPath = !qaShare.isEmpty() && !Text3->text().startsWith(qaShare + QLatin1Char('/')) ? qaShare
                                                                                                       : Text3->text();
    if (const auto file = dialogs().openFile(request))
        Text3->setText(*file);
}

void frmAutoCpkKorvix::Image1_DblClick()
{
    fraCache->setVisible(!fraCache->isVisible());
}

void frmAutoCpkKorvix::CmdDate_Click(int index)
{
    m_calendarTarget = index;
    QLineEdit* target = index == 0 ? Text1 : Text2;
    const QPoint below = target->mapTo(this, QPoint(0, target->height()));
    Calendar->adjustSize();
    Calendar->move(below.x(), Calendar->isVisible() ? Calendar->y() : below.y());
    Calendar->show();
    Calendar->raise();
}

void frmAutoCpkKorvix::Calendar_Click()
{
    const QString text = DateText::format(Calendar->selectedDate());
    (m_calendarTarget != 0 ? Text2 : Text1)->setText(text);
}

void frmAutoCpkKorvix::Text4_LostFocus()
{
    bool ok = false;
    const int size = Text4->text().trimmed().toInt(&ok);
    if (ok && size <= 1)
        Text4->setText(QStringLiteral("2"));
}

void frmAutoCpkKorvix::List1_DblClick()
{
    QListWidgetItem* item = List1->currentItem();
    if (!item)
        return;
    if (List2->findItems(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        List2->addItem(item->text());
}

void frmAutoCpkKorvix::List2_DblClick()
{
    delete List2->takeItem(List2->currentRow());
}

void frmAutoCpkKorvix::SelectAll_Click()
{
    List2->clear();
    for (int i = 0; i < List1->count(); ++i)
        List2->addItem(List1->item(i)->text());
}

void frmAutoCpkKorvix::RemoveAll_Click()
{
    List2->clear();
}

void frmAutoCpkKorvix::GetTP_Click()
{
    ListBoxAdapter list(List1);
    m_workspace->GetTestPrograms(list);
}

void frmAutoCpkKorvix::DelTP_Click()
{
    m_workspace->DeleteCachedPrograms(list2Items());
}

void frmAutoCpkKorvix::UpdateTP_Click()
{
    m_workspace->UpdateCachedPrograms(list2Items());
}

void frmAutoCpkKorvix::FitCaptionColumn(int fromRow, int toRow)
{
    // 600 twips is narrower than captions such as "Sigma" or "+12VA" in the
    // fonts found here; the column widens to show them, never narrows below.
    const GridModel& grid = m_workspace->dataShow();
    if (grid.cols() < 1)
        return;
    if (toRow < 0 || toRow >= grid.rows())
        toRow = grid.rows() - 1;
    const QFontMetrics metrics(DataShow->font());
    const int padding = 2 * (DataShow->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DataShow) + 1) + 2;
    int width = DataShow->columnWidth(0);
    for (int row = std::max(fromRow, 0); row <= toRow; ++row)
        width = std::max(width, metrics.horizontalAdvance(grid.textAt(row, 0)) + padding);
    if (width != DataShow->columnWidth(0))
        DataShow->setColumnWidth(0, width);
}

QStringList frmAutoCpkKorvix::list2Items() const
{
    QStringList items;
    for (int i = 0; i < List2->count(); ++i)
        items << List2->item(i)->text();
    return items;
}

bool frmAutoCpkKorvix::eventFilter(QObject* watched, QEvent* event)
{
    try {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && widget && widget->window() == this)
                m_workspace->RequestStop();
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (watched == Image1)
                Image1_DblClick();
            break;
        case QEvent::MouseButtonRelease:
            if (watched == DataShow->viewport())
                m_workspace->setMouseUp(gridTwips(static_cast<QMouseEvent*>(event)->position().toPoint()));
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (watched == List1->viewport())
                    mnuAction->popup(at);
                else if (watched == List2->viewport())
                    mnuRemoveAction->popup(at);
            } else if (watched == Picture1) {
                showMessage(QStringLiteral("A"), MessageIcon::None);
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched == fraSetting || watched == this)
                Calendar->hide();
            if (watched == DataShow->viewport())
                m_workspace->setMouseDown(gridTwips(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::FocusIn:
            if (watched == Text1)
                m_calendarTarget = 0;
            else if (watched == Text2)
                m_calendarTarget = 1;
            break;
        case QEvent::FocusOut:
            if (watched == Text4)
                Text4_LostFocus();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        showMessage(QString::fromLocal8Bit(e.what()), MessageIcon::Error);
    }
    return QWidget::eventFilter(watched, event);
}

void frmAutoCpkKorvix::closeEvent(QCloseEvent* event)
{
    // A run, a cache refresh, a save or an adjustment is on the stack below
    // this event: the window stays until it has ended (Stop or Esc end a run).
    if (!m_workspace->isIdle()) {
        event->ignore();
        return;
    }
    // Each setting on its own; a failure to store one changes nothing else.
    // A box that holds no number keeps the stored value, so the next window
    // does not open with a sample size it cannot use.
    try {
        bool whole = false;
        Text4->text().trimmed().toInt(&whole);
        if (whole)
            Settings::set(QStringLiteral("SampleSize"), Text4->text());
    } catch (...) {
    }
    try {
        if (NumberText::isNumber(Text5->text()))
            Settings::set(QStringLiteral("CpkTarget"), Text5->text());
    } catch (...) {
    }
    if (m_closedLoop)
        m_closedLoop->quit();
    QWidget::closeEvent(event);
}

}  // namespace korvix
