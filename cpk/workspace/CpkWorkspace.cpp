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

#include <stdexcept>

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
    const QString text = m_controls.sampleSizeText();
    bool whole = false;
    const int size = text.trimmed().toInt(&whole);
    if (!whole)
        throw std::invalid_argument(
            QStringLiteral("Type mismatch: the Sample size \"%1\" is not a whole number").arg(text).toStdString());
    return size;
}

double CpkWorkspace::cpkLimit() const
{
    const QString text = m_controls.cpkLimitText();
    if (!NumberText::isNumber(text))
        throw std::invalid_argument(
            QStringLiteral("Type mismatch: the Cpk Limit \"%1\" is not a number").arg(text).toStdString());
    return NumberText::toNumber(text);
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
        OpenWithoutStations();
    } catch (const std::exception& e) {
        showMessage(ErrorDescription(e), MessageIcon::Error);
    }
}

void CpkWorkspace::OpenWithoutStations()
{
    try {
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
