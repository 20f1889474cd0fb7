#include "tsdb/TestProgramCatalogue.h"

#include "app/Dialogs.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"

#include <QStringList>
#include <stdexcept>

namespace korvix::tsdb {
namespace {

const QString kTempSource = QStringLiteral("KorvixTemp");

// A name from the catalogue or a combo box becomes a folder name: it must not
// lead anywhere but to one folder below Database/Tpsdb/.
bool isSingleFolderName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QStringLiteral("..")) && !name.contains(QChar(0)) && name != QLatin1String(".");
}

}  // namespace

QString SystemFolder(const QString& root)
{
    return root + QStringLiteral("/Database/Atedb/System/");
}

QString ProgramFolder(const QString& root, const QString& programName)
{
    return root + QStringLiteral("/Database/Tpsdb/") + programName + QLatin1Char('/');
}

QString LogFolder(const QString& root)
{
    return root + QStringLiteral("/Database/Log/");
}

void ListTestPrograms(const QString& root, ProgramList& list)
{
    if (!RegisterParadoxDsn(kTempSource, SystemFolder(root), QString()))
        return;
    ReadCatalogue(list);
}

void ReadCatalogue(ProgramList& list)
{
    try {
        Connection connection;
        connection.open(kTempSource);
        RecordSet records;
        records.open(QStringLiteral("Select * from [TPS_Manager.DB]"), connection);
        if (records.recordCount() <= 0)
            return;
        // Every name is read before the list changes, so a bad row leaves it whole.
        QStringList names;
        for (; !records.eof(); records.moveNext())
            names << records.field(0).toText();
        records.close();
        connection.close();
        list.clear();
        for (const QString& name : names)
            list.addItem(name);
        list.selectFirstIfCombo();
    } catch (const DataError& e) {
        showMessage(e.description(), MessageIcon::Error);
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), MessageIcon::Error);
    }
}

bool OpenTestProgram(const QString& fileText, const QString& programName, const QString& home)
{
    QString folder;
    if (!fileText.isEmpty()) {
        try {
            folder = GetParentFolder(fileText) + QLatin1Char('/');
        } catch (const std::invalid_argument&) {
            folder = QStringLiteral("/");
        }
    } else {
        if (!isSingleFolderName(programName)) {
            showMessage(QStringLiteral("\"%1\" is not the name of a test program.").arg(programName), MessageIcon::Error);
            return false;
        }
        folder = ProgramFolder(home, programName);
    }
    try {
        return RegisterParadoxDsn(kTempSource, folder, QString());
    } catch (const std::exception&) {
        return false;
    }
}

bool PickProgramFile(QString& fileBox, const QString& initialPath)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Database File(*.DB *.db)");
    request.initialPath = initialPath;
    const auto chosen = dialogs().openFile(request);
    if (!chosen)
        return false;
    fileBox = *chosen;
    return true;
}

}  // namespace korvix::tsdb
