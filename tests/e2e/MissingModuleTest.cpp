/*
 * Builds, for each case, a private copy of the program's folders with one module left out, runs a
 * command in it and checks the outcome. The full executable first prepares a demo folder and a
 * station that the cases share. A case that needs the module must fail with a single line and
 * leave the demo files as they were, while the others must still succeed and save what they were
 * asked to. The demo folder is read before and after a refused command, so the cases can run one
 * after another on the same data.
 */
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace korvix {
namespace {

struct ProcessRun {
    int status = -1;
    QString out, err;
};

// The executable copied into `tree`, its module folder beside it as in the
// build, every module linked in but `missing`.
QString copyWithoutModule(const QString& tree, const QString& missing)
{
    // The paths come from the build's macros. The commands module serves only to locate the folder
    // that holds the modules.
    const QFileInfo executable(QStringLiteral(KORVIX_EXECUTABLE));
    const QFileInfo commands(QStringLiteral(KORVIX_COMMANDS_MODULE_FILE));
    const QString bin = QDir(tree).filePath(QStringLiteral("bin"));
    // Keeps the distance between the two folders. With the executable in /b/bin and the modules in
    // /b/lib/m, the relative path is ../lib/m, which cleanPath turns into lib/m below the tree.
    const QString modules =
        QDir::cleanPath(QDir(bin).filePath(executable.dir().relativeFilePath(commands.absolutePath())));
    EXPECT_TRUE(QDir().mkpath(bin) && QDir().mkpath(modules));
    const QString copy = QDir(bin).filePath(executable.fileName());
    // A real copy, because a program that resolves its own path through a link would end up in the
    // build's folder, where no module is missing.
    EXPECT_TRUE(QFile::copy(executable.filePath(), copy));
    for (const QFileInfo& module : commands.dir().entryInfoList(QDir::Files)) {
        // Compares whole file names, so `missing` has to include any prefix and extension.
        if (module.fileName() != missing) {
            EXPECT_TRUE(QFile::link(module.filePath(), QDir(modules).filePath(module.fileName())));
        }
    }
    return copy;
}

// With `input` on its standard input, closed after it.
ProcessRun run(const QString& executable, const QString& root, const QStringList& arguments,
               const QByteArray& input = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVIX4100_ROOT"), root);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, arguments);
    process.write(input);
    // Sends end of input once the pending bytes are written. A command that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(' ').toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Every file below `folder` with its bytes.
std::map<QString, QByteArray> contents(const QString& folder)
{
    // Keyed by full path, so comparing two maps shows added, removed and changed files alike.
    // Hidden files are not listed.
    std::map<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        files[file.fileName()] = file.readAll();
    }
    return files;
}

// Without a module loaded on first use, what needs it is refused in one
// line that names the module, and nothing is written; what does not need
// it runs as before.
TEST(MissingModule, WhatNeedsItIsRefusedInOneLineNamingIt)
{
    QTemporaryDir root(QStringLiteral("/tmp/kmod-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    const QString demo = root.filePath(QStringLiteral("demo"));
    // Setup uses the full build, so a failure here has nothing to do with a missing module.
    ASSERT_EQ(run(QStringLiteral(KORVIX_EXECUTABLE), root.path(), {QStringLiteral("demo"), demo}).status, 0);
    // Taken from the range reserved for documentation, so no real host is meant to answer.
    const QString station = QStringLiteral("192.0.2.7");
    ASSERT_EQ(run(QStringLiteral(KORVIX_EXECUTABLE), root.path(),
                  {QStringLiteral("stations"), QStringLiteral("add"), station, QStringLiteral("--label"),
                   QStringLiteral("S")})
                  .status,
              0);
    const QString programs = QDir(demo).filePath(QStringLiteral("Database/Tpsdb"));
    // adjust-load gets a program of its own, so the one that the cpk and testplan cases read is
    // not its target.
    const QString copy = QDir(programs).filePath(QStringLiteral("ATX650-COPY"));
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const QFileInfo& file : QDir(QDir(programs).filePath(QStringLiteral("ATX650-A01"))).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(file.filePath(), QDir(copy).filePath(file.fileName())));

    const QStringList cpk = {QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("ATX650-A01"),
                             QStringLiteral("--from"), QDate::currentDate().addDays(-7).toString(Qt::ISODate),
                             QStringLiteral("--to"), QDate::currentDate().toString(Qt::ISODate)};
    const QStringList testplan = {QStringLiteral("testplan"), QStringLiteral("--program"), QStringLiteral("ATX650-A01")};
    const QStringList adjustLoad = {QStringLiteral("adjust-load"), QStringLiteral("--program"),
                                    QStringLiteral("ATX650-COPY"), QStringLiteral("--old"), QStringLiteral("1"),
                                    QStringLiteral("--new"), QStringLiteral("2")};
    const QString workbooks = QStringLiteral(KORVIX_WORKBOOKS_MODULE_NAME);
    const QString hashes = QStringLiteral(KORVIX_HASHES_MODULE_NAME);
    const QString secrets = QStringLiteral(KORVIX_SECRETS_MODULE_NAME);
    const QString shares = QStringLiteral(KORVIX_SHARES_MODULE_NAME);
    const QString access = QStringLiteral(KORVIX_ACCESS_MODULE_NAME);
    const QStringList import = {QStringLiteral("import-qadata"),
                                QStringLiteral(KORVIX_FIXTURES_DIR "/QAData-sample.mdb")};
    const QStringList setPassword = {QStringLiteral("stations"), QStringLiteral("set-password"), station,
                                     QStringLiteral("--password-stdin")};
    // Puts the path last, which the loop relies on when it looks for the saved file with
    // arguments.last().
    auto saving = [&](const QStringList& arguments, const char* file) {
        return arguments + QStringList{QStringLiteral("--save"), root.filePath(QString::fromLatin1(file))};
    };
    struct Case {
        const char* name;
        QString missing;
        QStringList arguments;
        bool refused;
    };
    // The same command appears with different modules missing, to show that only the module it
    // needs stops it: cpk is refused without the workbooks module when saving .xlsx, but not when
    // saving .txt. Each saving case has its own file name, so a file left by an earlier case can't
    // count as saved.
    const std::vector<Case> cases = {
        {"cpk saving a workbook", workbooks, saving(cpk, "cpk.xlsx"), true},
        {"testplan saving a workbook", workbooks, saving(testplan, "plan.xlsx"), true},
        {"adjust-load", hashes, adjustLoad, true},
        {"stations set-password", secrets, setPassword, true},
        {"cpk without the secrets", secrets, cpk, false},
        {"cpk over a station", shares, cpk + QStringList{QStringLiteral("--station"), station}, true},
        {"cpk without the shares", shares, cpk, false},
        {"import-qadata", access, import, true},
        {"cpk saving text", workbooks, saving(cpk, "cpk.txt"), false},
        {"testplan saving text", hashes, saving(testplan, "plan.txt"), false},
        {"cpk saving a workbook without the hashes", hashes, saving(cpk, "cpk-2.xlsx"), false},
    };
    int trees = 0;
    for (const Case& c : cases) {
        // A new tree per case, tree-1, tree-2 and so on, because QFile::copy does not overwrite
        // and an older tree would still hold links to other modules.
        const QString executable = copyWithoutModule(root.filePath(QStringLiteral("tree-%1").arg(++trees)), c.missing);
        const std::map<QString, QByteArray> before = contents(demo);
        // Every case gets the same input, though only set-password is given --password-stdin.
        const ProcessRun r = run(executable, root.path(), c.arguments, "a password\n");
        const QString why = QString::fromLatin1(c.name) + QStringLiteral(": ") + r.err;
        // The test for --save must come first: import-qadata's last argument is its input file,
        // whose existence says nothing about saving.
        const bool saved = c.arguments.contains(QStringLiteral("--save")) && QFile::exists(c.arguments.last());
        if (!c.refused) {
            // cpk's status 1: an item failed the limit, as the demo's logs have it.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << why.toStdString();
            // Works both ways: a file must exist if --save was given, and `saved` is false without
            // it.
            EXPECT_EQ(saved, c.arguments.contains(QStringLiteral("--save"))) << why.toStdString();
            continue;
        }
        // Greater than 0 rules out success as well as the -1 of a crash.
        EXPECT_GT(r.status, 0) << why.toStdString();
        // Counts line ends, so the message has to finish with one: text without a newline gives 0
        // and a two-line message gives 2, and both fail.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << why.toStdString();
        EXPECT_TRUE(r.err.contains(c.missing)) << why.toStdString();
        EXPECT_FALSE(saved) << why.toStdString();
        EXPECT_TRUE(contents(demo) == before) << why.toStdString();
    }
}

}  // namespace
}  // namespace korvix
