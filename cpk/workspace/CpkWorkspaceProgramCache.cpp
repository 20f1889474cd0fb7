#include "cpk/workspace/CpkWorkspace.h"

#include "app/BusyScope.h"
#include "app/Dialogs.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/DriveLinks.h"
#include "app/MFunction.h"
#include "app/shares/SharePath.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/StationAccess.h"
#include "cpk/qa/StationList.h"
#include "tsdb/DataError.h"
#include "tsdb/TestProgramCatalogue.h"

// The Cpk window's program cache panel: Get TP lists a station's programs,
// Update TP and Del TP change the cache, the program box shows it.
namespace korvix {

using tsdb::DataError;
using namespace workspace;

namespace {

// The list Get TP fills, noting whether the catalogue replaced its entries:
// an empty catalogue leaves the old ones, and with them their source.
class RefilledList : public tsdb::ProgramList {
public:
    explicit RefilledList(tsdb::ProgramList& list) : m_list(list) {}
    void clear() override
    {
        m_refilled = true;
        m_list.clear();
    }
    void addItem(const QString& text) override { m_list.addItem(text); }
    void selectFirstIfCombo() override { m_list.selectFirstIfCombo(); }
    bool refilled() const { return m_refilled; }

private:
    tsdb::ProgramList& m_list;
    bool m_refilled = false;
};

// For a plain name that a station of the QA database goes by (its address
// or its label): where that station's programs are, since the name alone
// lists this computer's. Empty for any other name.
QString stationShareHint(const QString& name)
{
    try {
        for (const StationList::Station& station : StationList::stations()) {
            if (station.address.compare(name, Qt::CaseInsensitive) != 0
                && (station.label.isEmpty() || station.label.compare(name, Qt::CaseInsensitive) != 0))
                continue;
            return QStringLiteral("%1 is a station: its programs are on \\\\%2\\%3; these are this computer's.")
                .arg(name, station.address, QString::fromLatin1(StationAccess::kTestSystemShare));
        }
    } catch (const std::exception&) {
        // Without the station list there is nothing to point at.
    }
    return {};
}

}  // namespace

void CpkWorkspace::ListCachedPrograms()
{
    m_controls.clearPrograms();
    try {
        const QStringList names = ProgramCache::ListCachedPrograms();
        for (const QString& name : names)
            m_controls.addProgram(name);
        if (!names.isEmpty())
            m_controls.selectFirstProgram();
    } catch (const std::exception&) {
        // The program box stays as far as it was filled.
    }
}

void CpkWorkspace::GetTestPrograms(tsdb::ProgramList& list1)
{
    const auto answer = dialogs().inputBox(QStringLiteral("Please input the computer name"),
                                           QString::fromLatin1(kApplicationTitle), QString());
    if (!answer || answer->isEmpty())
        return;
    m_controls.setInformation(QString());
    RefilledList list(list1);
    // Only a share path reaches a station; any other answer, a computer
    // name included, lists this computer's programs, and the heading says so.
    if (!SharePath::looksLikeSharePath(*answer)) {
        tsdb::ListTestPrograms(m_state.testSystemHome, list);
        if (!list.refilled())
            return;
        m_programSource = ProgramSource::Local;
        m_controls.setListedProgramsSource(QStringLiteral("Programs of this computer"));
        m_controls.setInformation(stationShareHint(answer->trimmed()));
        return;
    }
    if (!isIdle())
        return;
    QString why;
    const auto share = SharePath::parse(*answer, &why);
    // A station registered under the typed address has its password used,
    // as its share connection would carry it; any other share gets none.
    if (share)
        why = connectDrive('M', *share, share->address());
    if (!why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to ") + *answer + QStringLiteral(": ") + why, MessageIcon::Error);
        return;
    }
    tsdb::ListTestPrograms(DriveLinks::linkPath('M'), list);
    if (!list.refilled())
        return;  // Update TP refuses while M: holds a share other than the listed one
    m_programSource = ProgramSource::Remote;
    m_mTarget = DriveConnection::targetOf('M');
    m_controls.setListedProgramsSource(QStringLiteral("Programs of ") + share->displayText());
    m_controls.setInformation(QString());
}

void CpkWorkspace::DeleteCachedPrograms(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return;
    m_controls.setInformation(QString());
    try {
        const QStringList cached = ProgramCache::ListCachedPrograms();
        QStringList removed, absent;
        for (const QString& name : chosen)
            (cached.contains(name) ? removed : absent) << name;
        ProgramCache::Delete(chosen);
        const QString comma = QStringLiteral(", ");
        QString said;
        if (!removed.isEmpty())
            said = QStringLiteral("Removed from the cache: ") + removed.join(comma) + QLatin1Char('.');
        if (!absent.isEmpty())
            said += (said.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("Not in the cache: ")
                    + absent.join(comma) + (removed.isEmpty() ? QStringLiteral("; nothing was removed.") : QStringLiteral("."));
        m_controls.setInformation(said);
    } catch (const std::exception& e) {
        showMessage(ErrorDescription(e), MessageIcon::Error);
    }
}

void CpkWorkspace::UpdateCachedPrograms(const QStringList& chosen)
{
    RefreshProgramCache(chosen);
}

void CpkWorkspace::RefreshProgramCache(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return;
    const ActivityScope refreshing(*this, WorkspaceActivity::RefreshingCache);
    if (!refreshing)
        return;
    SetBusy(true);
    // The busy state ends with the refresh, however it ends.
    struct BusyOff {
        CpkWorkspace* self;
        ~BusyOff()
        {
            self->m_controls.setProgress(0, 0);
            self->SetBusy(false);
        }
    } busyOff{this};
    // The window says what the refresh changed: a stop or a failure leaves
    // the programs not reached as they were, and the user should know which.
    QStringList refreshed;
    const auto report = [&](const char* how) {
        m_controls.setInformation(QStringLiteral("Update TP %1: %2")
                                      .arg(QLatin1String(how), ProgramCache::RefreshSummary(chosen, refreshed)));
    };
    try {
        QString root = m_state.testSystemHome;
        if (m_programSource == ProgramSource::Remote) {
            if (m_mTarget.isEmpty())
                throw DataError(QStringLiteral("No station share is connected; list the programs with Get TP first"));
            // Another window may have given M: to another share since Get TP.
            if (DriveConnection::targetOf('M') != m_mTarget)
                throw DataError(QStringLiteral("Drive M: no longer holds the share Get TP listed; list the "
                                               "programs with Get TP again"));
            // The share itself, not the link: another run re-pointing M:
            // during the refresh cannot hand it another station's programs.
            root = m_mTarget;
        }
        ProgramCache::Hooks hooks;
        hooks.stopRequested = [this] {
            if (!m_state.stopRequested)
                return false;
            m_state.stopRequested = false;
            return true;
        };
        hooks.programDone = [this, &refreshed](const QString& program) {
            refreshed << program;
            m_controls.addProgram(program);
        };
        hooks.progress = [this](int done, int total) { m_controls.setProgress(done, total); };
        switch (ProgramCache::Refresh(root, chosen, hooks)) {
        case ProgramCache::Outcome::Done:
            report("done");
            break;
        case ProgramCache::Outcome::Stopped:
            report("stopped");
            break;
        case ProgramCache::Outcome::RegistrationFailed:
            report("failed");
            break;
        }
    } catch (const std::exception& e) {
        report("failed");
        showMessage(ErrorDescription(e), MessageIcon::Error);
    }
}

void CpkWorkspace::SetBusy(bool on)
{
    try {
        if (on) {
            if (!m_busy)
                m_busy = std::make_unique<BusyScope>();
        } else {
            m_busy.reset();
        }
    } catch (...) {
        // The busy state is a convenience; failing to show it changes nothing.
    }
}

}  // namespace korvix
