#include "TestPrograms.h"

#include "app/IniFile.h"
#include "app/MFunction.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace korvix::test {

TestProgram::TestProgram(const QString& name, const QString& model, const QStringList& loadNames)
{
    m_spec.name = name;
    m_spec.parameters = tsdb::ProgramLevelRows(model, loadNames);
}

TestProgram& TestProgram::step(const QString& name, const QString& note)
{
    m_spec.steps.push_back(tsdb::StepSpec{name, note});
    ++m_step;
    m_place = 0;
    return *this;
}

TestProgram& TestProgram::nullStep()
{
    m_spec.steps.push_back(std::nullopt);
    return *this;
}

TestProgram& TestProgram::row(const QString& name, const QVariant& value)
{
    m_spec.parameters.push_back({m_step, 1, ++m_place, 0, name, 0, value});
    return *this;
}

TestProgram& TestProgram::perLoad(const QString& name, const QStringList& values)
{
    ++m_place;
    for (int k = 0; k < values.size(); ++k)
        m_spec.parameters.push_back({m_step, 1, m_place, 0, name, k + 1, values[k]});
    return *this;
}

TestProgram& TestProgram::raw(int step, const QString& name, int loadNo, const QVariant& value)
{
    m_spec.parameters.push_back({step, 1, ++m_place, 0, name, loadNo, value});
    return *this;
}

TestProgram& TestProgram::generic(const QString& name, const QString& note, const QString& hz,
                                  const QStringList& currents, const QStringList& max, const QStringList& min,
                                  const QString& acv)
{
    step(name, note);
    row(QStringLiteral("Fin"), hz);
    perLoad(QStringLiteral("IR1"), currents);
    perLoad(QStringLiteral("Vdc_Max"), max);
    perLoad(QStringLiteral("Vdc_Min"), min);
    row(QStringLiteral("Vin"), acv);
    return *this;
}

void useTestSystemHome(const QString& home)
{
    const QString file = GetWindowsFolder() + QStringLiteral("/win.ini");
    QDir().mkpath(GetWindowsFolder());
    IniFile ini;
    ini.load(file);
    ini.setValue(QStringLiteral("Korvix"), QStringLiteral("Home"), home);
    if (!ini.save(file))
        throw std::runtime_error("cannot write win.ini");
}

namespace {

// One standard stream into a temporary file while it lives.
class Capture {
public:
    Capture(std::FILE* stream, int fd) : m_stream(stream), m_fd(fd)
    {
        if (!m_file.open())
            throw std::runtime_error("cannot create a temporary file");
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~Capture() { release(); }
    QString text()
    {
        release();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void release()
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

CommandRun runCapturing(const CliCommand& command, const QStringList& arguments)
{
    QStringList all = arguments;
    all.prepend(QStringLiteral("korvix4100tools ") + command.name);
    CommandRun run;
    Capture out(stdout, STDOUT_FILENO);
    Capture err(stderr, STDERR_FILENO);
    run.status = command.run(all);
    run.err = err.text();
    run.out = out.text();
    return run;
}

}  // namespace korvix::test
