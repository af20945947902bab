#include "ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dunmoor::ui
{

namespace
{
    /** The state letter and parent of a process from its /proc stat line; false when it cannot
        be read (the process went meanwhile). The command name in brackets may hold spaces and
        brackets of its own: the fields follow the last closing bracket. */
    bool readStat (int processId, char& state, int& parentId)
    {
        const auto path = "/proc/" + std::to_string (processId) + "/stat";
        const auto descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        char text[1024] = {};
        const auto length = ::read (descriptor, text, sizeof (text) - 1);
        ::close (descriptor);

        if (length <= 0)
            return false;

        const std::string line (text, (size_t) length);
        const auto afterName = line.rfind (')');

        if (afterName == std::string::npos || afterName + 4 >= line.size())
            return false;

        state = line[afterName + 2];
        char* end = nullptr;
        parentId = (int) std::strtol (line.c_str() + afterName + 4, &end, 10);
        return end != line.c_str() + afterName + 4;
    }
} // namespace

std::vector<ChildProcessState> listChildProcesses()
{
    std::vector<ChildProcessState> children;
    auto* folder = ::opendir ("/proc");

    if (folder == nullptr)
        return children;

    const auto self = (int) ::getpid();

    while (const auto* entry = ::readdir (folder))
    {
        const std::string name (entry->d_name);

        if (name.empty() || ! std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            continue;

        const auto id = std::atoi (name.c_str());
        char state = 0;
        int parentId = 0;

        if (readStat (id, state, parentId) && parentId == self)
            children.push_back ({ id, state == 'Z' });
    }

    ::closedir (folder);
    return children;
}

ChildReaper::~ChildReaper()
{
    // What was handed over was told to end: it gets a moment to do so.
    for (int i = 0; i < 200 && ! waiting.empty(); ++i)
    {
        reapEnded();

        if (! waiting.empty())
            juce::Thread::sleep (5);
    }
}

void ChildReaper::reap (int processId)
{
    if (processId <= 0)
        return;

    waiting.push_back (processId);
    reapEnded();

    if (! waiting.empty())
        startTimer (100);
}

void ChildReaper::timerCallback()
{
    reapEnded();

    if (waiting.empty())
        stopTimer();
}

void ChildReaper::reapEnded()
{
    waiting.erase (std::remove_if (waiting.begin(), waiting.end(),
                                   [] (int id)
                                   {
                                       int status = 0;
                                       const auto result = ::waitpid (id, &status, WNOHANG);

                                       // Reaped now, or not ours to wait for (any more).
                                       return result == id || (result < 0 && errno != EINTR);
                                   }),
                   waiting.end());
}

} // namespace dunmoor::ui
