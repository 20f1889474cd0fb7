#include "app/ProcessTag.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace korvix {

std::optional<std::string> hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::nullopt;
    return std::string(name);
}

std::string fileNameSafe(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text)
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    return safe;
}

namespace {

std::string makeProcessTag()
{
    return fileNameSafe(hostName().value_or(std::string())) + "-" + std::to_string(::getpid());
}

std::string& processTagStorage()
{
    static std::string tag = [] {
        // A forked child is another process and gets a tag of its own; it
        // runs one thread then, so the tag is made again safely.
        ::pthread_atfork(nullptr, nullptr, [] { processTagStorage() = makeProcessTag(); });
        return makeProcessTag();
    }();
    return tag;
}

}  // namespace

const std::string& processTag()
{
    return processTagStorage();
}

bool processHasEnded(long pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace korvix
