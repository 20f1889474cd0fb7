#include "cpk/workspace/CpkWorkspace.h"

#include "app/BusyScope.h"
#include "app/Dialogs.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/DriveLinks.h"
#include "app/DsnRegistry.h"
#include "app/shares/SharePath.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationAccess.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QFileInfo>

// The Cpk window's station connections: the test-system share as J:, the
// QA data share as L:, and the log source of the chosen station.
namespace korvix {

using namespace workspace;

namespace {

QString shareText(const QString& address, const char* share)
{
    return QStringLiteral("//") + address + QLatin1Char('/') + QString::fromLatin1(share);
}

}  // namespace

QString CpkWorkspace::connectDrive(char letter, const SharePath& share, const QString& passwordAddress)
{
    QString passwordFault;
    QString reason;
    {
        const ActivityScope connecting(*this, WorkspaceActivity::Connecting);
        if (!connecting)
            return WaitForActivityText(m_activity);
        const BusyScope busy;
        // A store that cannot be read gives an empty password, as a station
        // without one has; its fault is shown once the mouse works again.
        auto password = [&] {
            try {
                return StationAccess::LookUpStationPassword(passwordAddress);
            } catch (const std::exception& e) {
                passwordFault = ErrorDescription(e);
                return QString();
            }
        };
        reason = DriveConnection::connect(letter, share, password, DriveConnection::kDeadline,
                                          [this] { return m_state.stopRequested; })
                     .reason;
    }
    if (!passwordFault.isEmpty())
        showMessage(passwordFault, MessageIcon::Error);
    return reason;
}

void CpkWorkspace::showStationFolder()
{
    if (m_stationOnJ == kLocalhost)
        m_controls.setStationFolder(QStringLiteral("Localhost: ") + m_state.testSystemHome);
    else
        m_controls.setStationFolder(m_stationOnJ + QStringLiteral(" on J: ") + m_jTarget);
}

QString CpkWorkspace::connectStationShare(char letter, const QString& entry, const char* shareName)
{
    const QString address = QaDatabase::stationAddress(entry);
    QString why;
    const auto share = SharePath::forStation(address, QString::fromLatin1(shareName), &why);
    return share ? connectDrive(letter, *share, address) : why;
}

void CpkWorkspace::ConnectStation(const QString& entry)
{
    // Connecting while another connection, a run or a refresh is under way
    // would change the folders under it.
    if (!isIdle()) {
        m_controls.selectStation(m_stationOnJ);
        return;
    }
    if (entry == kLocalhost) {
        // Without a home there is no system folder to point at.
        if (!m_state.testSystemHome.isEmpty())
            RegisterParadoxDsn(QStringLiteral("KorvixTemp"), tsdb::SystemFolder(m_state.testSystemHome), QString());
        m_stationOnJ = kLocalhost;
        m_jTarget.clear();
        showStationFolder();
        return;
    }
    if (const QString why = connectStationShare('J', entry, StationAccess::kTestSystemShare); !why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to %1 of station %2: %3")
                        .arg(shareText(QaDatabase::stationAddress(entry), StationAccess::kTestSystemShare), entry, why),
                    MessageIcon::Error);
        m_controls.selectStation(m_stationOnJ);
        return;
    }
    m_stationOnJ = entry;
    m_jTarget = DriveConnection::targetOf('J');
    showStationFolder();
    RegisterParadoxDsn(QStringLiteral("KorvixTemp"), tsdb::SystemFolder(DriveLinks::linkPath('J')), QString());
}

void CpkWorkspace::ConnectQaShare(const QString& entry)
{
    if (entry == kLocalhost || !isIdle())
        return;
    const QString share = entry + QLatin1Char('/') + QString::fromLatin1(StationAccess::kQaDataShare);
    if (const QString why = connectStationShare('L', entry, StationAccess::kQaDataShare); !why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to %1: %2").arg(share, why), MessageIcon::Error);
        return;
    }
    m_qaShareFolder = DriveLinks::linkPath('L');
    m_controls.setInformation(QStringLiteral("L: is %1").arg(share));
}

// KorvixData at the chosen station's log folder: the local home's, or
// drive J:'s when it holds the chosen station's share.
bool CpkWorkspace::registerStationLogs()
{
    const QString station = m_controls.stationText();
    if (station == kLocalhost)
        return RegisterParadoxDsn(QStringLiteral("KorvixData"), tsdb::LogFolder(m_state.testSystemHome), QString());
    const auto refuse = [&station] {
        showMessage(QStringLiteral("Drive J: does not hold the test system of station %1; choose the station "
                                   "under Computer to connect it")
                        .arg(station),
                    MessageIcon::Error);
        return false;
    };
    if (m_stationOnJ != station || m_jTarget.isEmpty() || DriveConnection::targetOf('J') != m_jTarget)
        return refuse();
    if (!RegisterParadoxDsn(QStringLiteral("KorvixData"), tsdb::LogFolder(DriveLinks::linkPath('J')), QString()))
        return false;
    // The registration resolved J: again; another window may have given it
    // to another share since the check. The run reads what was resolved, so
    // that must be the station's folder.
    const auto registered = LookUpDataSource(QStringLiteral("KorvixData"));
    const QString checked = QFileInfo(tsdb::LogFolder(m_jTarget)).canonicalFilePath();
    if (!registered || QFileInfo(registered->location).canonicalFilePath() != checked)
        return refuse();
    return true;
}

}  // namespace korvix
