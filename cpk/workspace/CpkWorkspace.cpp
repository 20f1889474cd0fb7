#include "cpk/workspace/CpkWorkspace.h"

#include "app/BusyScope.h"
#include "app/Dialogs.h"
#include "app/MFunction.h"
#include "app/Settings.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"
#include "cpk/qa/QaDatabase.h"

#include <QDate>

// The Cpk window's state without its widgets and what it does on opening.
namespace korvix {

using namespace workspace;

CpkWorkspace::CpkWorkspace(CpkControls& controls)
    : m_controls(controls), m_loads(ElectronicLoads::instance())
{
}

CpkWorkspace::~CpkWorkspace() = default;

int CpkWorkspace::sampleSizeBox() const
{
    return NumberText::toInteger(m_controls.sampleSizeText());
}

void CpkWorkspace::OpenWorkspace()
{
    try {
        m_state.testSystemHome = GetTestSystemHome();
        // "Localhost" first: it stays offered when the station list cannot be read.
        m_controls.setStations({});
        m_controls.setStations(QaDatabase::stationEntries());
        ConnectStation(kLocalhost);
        ListCachedPrograms();
        const QString today = DateText::format(QDate::currentDate());
        m_controls.setDateTexts(today, today);
        m_loads.resetToDefaults();
        m_state.numberFormat = QStringLiteral("0.000");
        m_controls.setSampleSizeText(Settings::get(QStringLiteral("SampleSize"), 30));
        m_controls.setCpkLimitText(Settings::get(QStringLiteral("CpkTarget"), QStringLiteral("1.33")));
        LayOutResultGrid();
    } catch (const std::exception& e) {
        showMessage(ErrorDescription(e), MessageIcon::Error);
    }
}

}  // namespace korvix
