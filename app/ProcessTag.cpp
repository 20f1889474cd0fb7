#include "app/ProcessTag.h"

#include <cctype>
#include <cerrno>
#include <csignal>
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

const std::string& processTag()
{
    static const std::string tag = fileNameSafe(hostName().value_or(std::string())) + "-" + std::to_string(::getpid());
    return tag;
}

bool processHasEnded(long pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace korvix
