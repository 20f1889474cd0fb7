/*
 * Runs the built executable's demo command as a child process, then pastes the export line it
 * prints into a bash script, as a user would, and checks that later commands find their data
 * through it. One altered copy of the environment serves both processes, so the shell learns the
 * root from that line alone. The home folder in it is made up, and a last walk through it shows
 * whether any command wrote there.
 */
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

struct ProcessRun {
    // Stays -1 for a crashed process, so it can't be taken for a real exit code.
    int status = -1;
    QString out, err;
};

ProcessRun runIn(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // one.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// `demo DIR` in a shell that has no KORVIX4100_ROOT: the line it prints is
// all the README's examples need after it, and the user's own files stay
// untouched.
TEST(DemoCommandLine, WithoutARootItPrintsTheLineEveryLaterCommandNeeds)
{
    QTemporaryDir base(QStringLiteral("/tmp/kdemo-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString user = base.filePath(QStringLiteral("user"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A root set in the developer's own shell would otherwise reach bash and hide a broken export
    // line.
    environment.remove(QStringLiteral("KORVIX4100_ROOT"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("HOME"), user);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), user + QStringLiteral("/.local/share"));
    // Passed as a variable so that the script needs no quoting of the executable's path.
    environment.insert(QStringLiteral("TOOL"), QStringLiteral(KORVIX_EXECUTABLE));
    // A quote in the folder's name must survive the printed line.
    const QString dir = base.filePath(QStringLiteral("it's demo"));

    const ProcessRun demo = runIn(environment, QStringLiteral(KORVIX_EXECUTABLE), {QStringLiteral("demo"), dir});
    ASSERT_EQ(demo.status, 0) << demo.err.toStdString();
    QString exportLine;
    for (const QString& line : demo.out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("export KORVIX4100_ROOT=")))
            exportLine = line;
    ASSERT_FALSE(exportLine.isEmpty()) << demo.out.toStdString();

    const QDate today = QDate::currentDate();
    // The script prints three lines: the root, "logs N" and "text file N", N being each command's
    // exit status. The call to arg binds to its own literal before the + joins the parts, so a
    // percent sign in exportLine or in printf's format is left alone.
    const QString script =
        exportLine + QStringLiteral("\nprintf '%s\\n' \"$KORVIX4100_ROOT\"\n")
        + QStringLiteral("\"$TOOL\" cpk --program ATX650-A01 --from %1 --to %2 >/dev/null; echo \"logs $?\"\n")
              .arg(today.addDays(-7).toString(Qt::ISODate), today.toString(Qt::ISODate))
        + QStringLiteral("\"$TOOL\" cpk --program ATX650-A01 --text-file \"$KORVIX4100_ROOT/CpkText/cpk1.txt\" --series "
                         ">/dev/null; echo \"text file $?\"\n");
    const ProcessRun after = runIn(environment, QStringLiteral("bash"), {QStringLiteral("-c"), script});
    const QStringList lines = after.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Stops here on a wrong count, since the indexing below relies on three lines.
    ASSERT_EQ(lines.size(), 3) << after.out.toStdString() << after.err.toStdString();
    EXPECT_EQ(lines[0], dir);
    // 0 or 1: a grid was computed (1 when an item fails the limit).
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(line.endsWith(QStringLiteral(" 0")) || line.endsWith(QStringLiteral(" 1")))
            << line.toStdString() << "\n" << after.err.toStdString();
    EXPECT_FALSE(after.err.contains(QStringLiteral("no test-system home"))) << after.err.toStdString();
    QStringList written;
    // Without QDir::Hidden the walk would skip .config and .local. A home folder that was never
    // created gives an empty list, which passes.
    for (QDirIterator it(user, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        written << it.next();
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace korvix
