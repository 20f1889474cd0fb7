#include "tsdb/TestProgramCatalogue.h"

#include "app/DisplayText.h"

#include "app/Dialogs.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"

#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace korvix::tsdb {
namespace {

const QString kTempSource = QStringLiteral("KorvixTemp");

}  // namespace

bool IsProgramFolderName(const QString& name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString ProgramNameProblem(const QString& root, const QString& programName)
{
    if (!IsProgramFolderName(programName))
        return QStringLiteral("\"%1\" is not the name of a test program.").arg(escapedName(programName));
    const QString folder = ProgramFolder(root, programName);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The test program \"%1\" was not found: there is no folder %2")
            .arg(escapedName(programName), escapedName(folder));
    return QString();
}

QString SystemFolder(const QString& root)
{
    return root + QStringLiteral("/Database/Atedb/System/");
}

QString ProgramFolder(const QString& root, const QString& programName)
{
    return ProgramsFolder(root) + programName + QLatin1Char('/');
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
        if (const QString problem = ProgramNameProblem(home, programName); !problem.isEmpty()) {
            showMessage(problem, MessageIcon::Error);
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

QString ProgramsFolder(const QString& root)
{
    return root + QStringLiteral("/Database/Tpsdb/");
}

bool PickProgramFile(QString& fileBox, const QString& home)
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.filter = QStringLiteral("Database File(*.DB *.db)");
    // The file picked before, when the box still names one; else the programs' folder.
    request.initialPath = fileBox;
    request.startFolder = ProgramsFolder(home);
    const auto chosen = dialogs().openFile(request);
    if (!chosen)
        return false;
    fileBox = *chosen;
    return true;
}

}  // namespace korvix::tsdb
