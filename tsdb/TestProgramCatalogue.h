#pragma once

#include <QString>

namespace korvix::tsdb {

// The list or combo box a catalogue is read into, without widgets.
class ProgramList {
public:
    virtual ~ProgramList() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;
    virtual void selectFirstIfCombo() = 0;  // a combo selects its first entry; a list nothing
};

// Registers KorvixTemp at <root>/Database/Atedb/System/ and reads
// TPS_Manager.DB into `list`. An empty catalogue keeps the old entries;
// errors are shown through the dialog seam (error icon).
void ListTestPrograms(const QString& root, ProgramList& list);
// The same without registering first (the data source must already point
// at the system folder).
void ReadCatalogue(ProgramList& list);

// Whether a program name (from the catalogue, a box or the command line)
// names exactly one folder below Database/Tpsdb/: not blank, not "." or
// "..", and without "/", "\\" or NUL. Other dots are allowed ("ATX..2").
bool IsProgramFolderName(const QString& name);
// Why the program `programName` cannot be opened below `root` (a name that
// is not a single folder name, or a folder that does not exist), as the
// message to show; empty when it can.
QString ProgramNameProblem(const QString& root, const QString& programName);

// Points KorvixTemp at the program's folder: the parent of `fileText` when it
// is not empty, else <home>/Database/Tpsdb/<programName>/. A program name
// that is not a single folder name, or whose folder does not exist, is
// refused with a message (ProgramNameProblem). Returns the registration's
// result.
bool OpenTestProgram(const QString& fileText, const QString& programName, const QString& home);

// The file dialog for picking any table of a program's folder, opened in the
// programs' folder <home>/Database/Tpsdb/ (or at the file `fileBox` already
// names): on success `fileBox` receives the chosen file's full path and the
// result is true; on cancel nothing changes.
bool PickProgramFile(QString& fileBox, const QString& home);

// The folders below a test-system root, each ending in "/".
QString SystemFolder(const QString& root);
QString ProgramsFolder(const QString& root);  // Database/Tpsdb/, where the programs' folders are
QString ProgramFolder(const QString& root, const QString& programName);
QString LogFolder(const QString& root);

}  // namespace korvix::tsdb
