#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

const QStringList kWindowLibraries = {QStringLiteral("libQt6Widgets"), QStringLiteral("libQt6Charts"),
                                      QStringLiteral("libQt6Svg"), QStringLiteral("libQt6OpenGL")};

struct LoadedRun {
    int status = -1;
    QString out, err;
    QString loaded;  // the dynamic loader's account of every file it opened, dlopen included
};

// Runs the executable with the loader reporting the files it loads and
// fontconfig reporting its start (on standard output).
LoadedRun runWatched(const QString& root, const QStringList& arguments)
{
    static int runs = 0;
    const QString trace = QDir(root).filePath(QStringLiteral("ld-%1").arg(++runs));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVIX4100_ROOT"), root);
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
    environment.insert(QStringLiteral("FC_DEBUG"), QStringLiteral("1024"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVIX_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(' ').toStdString();
    LoadedRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  QString::fromLocal8Bit(process.readAllStandardOutput()),
                  QString::fromLocal8Bit(process.readAllStandardError()), {}};
    const QFileInfo traceFile(trace);
    for (const QFileInfo& file : traceFile.dir().entryInfoList({traceFile.fileName() + QStringLiteral(".*")})) {
        QFile f(file.filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        run.loaded += QString::fromLocal8Bit(f.readAll());
        f.remove();
    }
    return run;
}

// A command that draws nothing runs without the window libraries and Qt Gui
// and never starts fontconfig; a PDF report, which draws charts, loads them.
// libxlsxwriter is loaded by a workbook's save alone, libcrypto by a
// workbook's save and a rewrite; none of them asks for a password or reads
// a station's share or imports an Access file, so none loads libsecret or
// libmdb, and no command GIO.
TEST(WindowLibraries, LoadedOnlyByACommandThatDraws)
{
    QTemporaryDir root(QStringLiteral("/tmp/kwin-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    const QString demo = root.filePath(QStringLiteral("demo"));
    const LoadedRun made = runWatched(root.path(), {QStringLiteral("demo"), demo});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_FALSE(made.loaded.isEmpty()) << "the loader reported nothing: the check would see nothing";

    const QString from = QDate::currentDate().addDays(-7).toString(Qt::ISODate);
    const QString to = QDate::currentDate().toString(Qt::ISODate);
    const QStringList cpk = {QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("ATX650-A01"),
                             QStringLiteral("--from"), from, QStringLiteral("--to"), to};
    struct Case {
        const char* name;
        QStringList arguments;
        bool draws;
        bool writesWorkbook = false;
        bool hashes = false;
    };
    const std::vector<Case> cases = {
        {"version", {QStringLiteral("--version")}, false},
        {"help", {QStringLiteral("--help")}, false},
        {"cpk", cpk, false},
        {"cpk saving text", cpk + QStringList{QStringLiteral("--save"), root.filePath(QStringLiteral("cpk.txt"))}, false},
        {"testplan", {QStringLiteral("testplan"), QStringLiteral("--program"), QStringLiteral("ATX650-A01")}, false},
        {"cpk saving a workbook", cpk + QStringList{QStringLiteral("--save"), root.filePath(QStringLiteral("cpk.xlsx"))},
         false, true},
        {"adjust-load", {QStringLiteral("adjust-load"), QStringLiteral("--program"), QStringLiteral("ATX650-A01"),
                         QStringLiteral("--old"), QStringLiteral("1"), QStringLiteral("--new"), QStringLiteral("2")},
         false, false, true},
        {"testplan saving a workbook",
         {QStringLiteral("testplan"), QStringLiteral("--program"), QStringLiteral("ATX650-A01"), QStringLiteral("--save"),
          root.filePath(QStringLiteral("plan.xlsx"))},
         false, true},
        {"cpk saving a report", cpk + QStringList{QStringLiteral("--save"), root.filePath(QStringLiteral("cpk.pdf"))}, true},
        {"cpk as json", cpk + QStringList{QStringLiteral("--format"), QStringLiteral("json")}, false},
        {"cpk writing the capability report",
         cpk + QStringList{QStringLiteral("--report"), root.filePath(QStringLiteral("capability.pdf"))}, true},
        {"cpk saving the trend's pages",
         cpk + QStringList{QStringLiteral("--trend"), QStringLiteral("week"), QStringLiteral("--trend-pdf"),
                           root.filePath(QStringLiteral("trend.pdf"))},
         true},
    };
    for (const Case& c : cases) {
        const LoadedRun run = runWatched(root.path(), c.arguments);
        // cpk's status 1: an item failed the limit, as the demo's logs have it.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.loaded.contains(QStringLiteral("libQt6Core"))) << c.name;
        for (const QString& library : kWindowLibraries)
            EXPECT_EQ(run.loaded.contains(library), c.draws) << c.name << ": " << library.toStdString();
        // Qt Gui only where a report is drawn.
        EXPECT_EQ(run.loaded.contains(QStringLiteral("libQt6Gui")), c.draws) << c.name;
        EXPECT_EQ(run.loaded.contains(QStringLiteral("libxlsxwriter")), c.writesWorkbook) << c.name;
        EXPECT_EQ(run.loaded.contains(QStringLiteral("libcrypto")), c.writesWorkbook || c.hashes) << c.name;
        EXPECT_FALSE(run.loaded.contains(QStringLiteral("libsecret"))) << c.name;
        EXPECT_FALSE(run.loaded.contains(QStringLiteral("libmdb"))) << c.name;
        if (!c.draws) {
            EXPECT_FALSE(run.loaded.contains(QStringLiteral("libgio"))) << c.name;
            EXPECT_FALSE(run.out.contains(QStringLiteral("Loading config file"))) << c.name << ": fontconfig started";
        }
    }
}

}  // namespace
}  // namespace korvix
