#include "ProgramFiles.h"

#include "PxlibOracle.h"
#include "app/IniFile.h"
#include "app/MFunction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <stdexcept>

namespace korvix::test {

std::map<QString, QByteArray> folderBytes(const QString& folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.fileName().toStdString());
        files[name] = file.readAll();
    }
    return files;
}

QStringList subfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

std::vector<std::vector<std::string>> tableRows(const QString& programFolder, const QString& table)
{
    return pxlib::readAll(QDir(programFolder).filePath(table).toStdString());
}

void setTestSystemHome(const QString& home)
{
    IniFile ini;
    const QString file = GetWindowsFolder() + QStringLiteral("/win.ini");
    QDir().mkpath(GetWindowsFolder());
    ini.load(file);
    ini.setValue(QStringLiteral("Korvix"), QStringLiteral("Home"), home);
    if (!ini.save(file))
        throw std::runtime_error("cannot write win.ini");
}

namespace {

// Points one standard stream at a temporary file while it lives.
class Redirect {
public:
    Redirect(std::FILE* stream, int fd) : m_stream(stream), m_fd(fd)
    {
        if (!m_file.open())
            throw std::runtime_error("cannot create a temporary file");
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~Redirect() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_stream;
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};

}  // namespace

QString capturedOutput(const std::function<int()>& run, int* status, QString* errors)
{
    Redirect out(stdout, STDOUT_FILENO);
    std::optional<Redirect> err;
    if (errors)
        err.emplace(stderr, STDERR_FILENO);
    *status = run();
    if (errors)
        *errors = err->text();
    return out.text();
}

int runCommand(const CliCommand& command, const QStringList& arguments, QString* out, QString* err)
{
    QStringList all = arguments;
    all.prepend(QStringLiteral("korvix4100tools ") + command.name);
    int status = -1;
    QString errors;
    const QString printed = capturedOutput([&] { return command.run(all); }, &status, &errors);
    if (out)
        *out = printed;
    if (err)
        *err = errors;
    return status;
}

ScopedRewriteFailure::ScopedRewriteFailure(tsdb::AtomicRewrite::Stage stage, std::string table)
{
    auto hits = m_hits;
    tsdb::AtomicRewrite::setStageHook([=](tsdb::AtomicRewrite::Stage at, const std::filesystem::path& db) {
        if (at == stage && (table.empty() || db.filename().string() == table)) {
            ++*hits;
            throw std::runtime_error("injected failure");
        }
    });
}

ScopedRewriteFailure::~ScopedRewriteFailure()
{
    tsdb::AtomicRewrite::setStageHook({});
}

tsdb::ProgramDescription loadProgram(const QString& name, int steps, int loads, int places)
{
    tsdb::ProgramDescription program;
    program.name = name;
    QStringList loadNames;
    for (int l = 1; l <= loads; ++l)
        loadNames << QStringLiteral("LOAD%1").arg(l);
    program.parameters = tsdb::ProgramLevelRows(QStringLiteral("MODEL-%1").arg(name), loadNames);
    for (int s = 1; s <= steps; ++s) {
        program.steps.push_back(tsdb::StepDescription{QStringLiteral("S%1").arg(s), QStringLiteral("note %1").arg(s)});
        program.parameters.push_back({s, 1, 0, 0, QStringLiteral("Vin"), 0, QStringLiteral("230")});
        for (int p = 1; p <= places; ++p)
            for (int l = 1; l <= loads; ++l)
                program.parameters.push_back({s, 1, p, 0, QStringLiteral("I%1L%2").arg(p).arg(l), l,
                                              QStringLiteral("L%1S%2P%3").arg(l).arg(s).arg(p)});
    }
    return program;
}

}  // namespace korvix::test
