#include "app/PasswordInput.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace korvix::PasswordInput {
namespace {

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// Reads up to a line feed or the end; false when nothing at all came.
bool readLine(int fd, QByteArray& line)
{
    line.clear();
    bool any = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return any;
}

QString takePassword(QByteArray& bytes)
{
    QString password = QString::fromUtf8(bytes);
    bytes.fill('\0');
    return password;
}

// The terminal's settings while the echo is off, for the signal handler.
int g_terminal = -1;
termios g_saved{};

void restoreAndReraise(int signal)
{
    if (g_terminal >= 0)
        ::tcsetattr(g_terminal, TCSAFLUSH, &g_saved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (::tcgetattr(fd, &g_saved) != 0)
            return;
        g_terminal = fd;
        struct sigaction action{};
        action.sa_handler = restoreAndReraise;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < kSignals; ++i)
            ::sigaction(kHandled[i], &action, &m_previous[i]);
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (g_terminal < 0)
            return;
        ::tcsetattr(m_fd, TCSAFLUSH, &g_saved);
        for (int i = 0; i < kSignals; ++i)
            ::sigaction(kHandled[i], &m_previous[i], nullptr);
        g_terminal = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return m_active; }

private:
    static constexpr int kSignals = 4;
    static constexpr int kHandled[kSignals] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int m_fd;
    bool m_active = false;
    struct sigaction m_previous[kSignals]{};
};

std::optional<QString> askOnce(int fd, const QString& prompt, QString* why)
{
    QByteArray line;
    bool read = false;
    {
        // The echo goes off before the prompt shows, so nothing typed after
        // it can appear on the screen.
        const EchoOff quiet(fd);
        if (!quiet.active()) {
            setWhy(why, QStringLiteral("the echo of the terminal cannot be turned off"));
            return std::nullopt;
        }
        const QByteArray text = prompt.toLocal8Bit();
        if (::write(fd, text.constData(), size_t(text.size())) < 0) {
            setWhy(why, QStringLiteral("the terminal cannot be written to"));
            return std::nullopt;
        }
        read = readLine(fd, line);
    }
    if (!read) {
        setWhy(why, QStringLiteral("no password was typed"));
        return std::nullopt;
    }
    return takePassword(line);
}

}  // namespace

std::optional<QString> fromStandardInput(QString* why)
{
    QByteArray line;
    if (!readLine(STDIN_FILENO, line)) {
        setWhy(why, QStringLiteral("standard input ended before a password"));
        return std::nullopt;
    }
    return takePassword(line);
}

std::optional<QString> fromTerminal(const QString& prompt, bool confirm, QString* why)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setWhy(why, QStringLiteral("there is no terminal to read the password from (use --password-stdin)"));
        return std::nullopt;
    }
    std::optional<QString> password = askOnce(fd, prompt, why);
    if (password && confirm) {
        const std::optional<QString> again = askOnce(fd, QStringLiteral("Type it again: "), why);
        if (!again) {
            password.reset();
        } else if (*again != *password) {
            setWhy(why, QStringLiteral("the two passwords differ"));
            password.reset();
        }
    }
    ::close(fd);
    return password;
}

}  // namespace korvix::PasswordInput
