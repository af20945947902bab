#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PrivateMounts.h"

namespace dunmoor::testing
{

/** How the checks run as another user went. */
enum class AnotherUserRun
{
    held,           // every check held
    failed,         // a check failed (said on the error output) or the child ended otherwise
    cannotSwitch    // the child could not become another user
};

/** A run as its name where a comparison fails (gtest shows an enum class as its raw bytes). */
inline void PrintTo (AnotherUserRun run, std::ostream* os)
{
    switch (run)
    {
        case AnotherUserRun::held:         *os << "held"; return;
        case AnotherUserRun::failed:       *os << "failed"; return;
        case AnotherUserRun::cannotSwitch: *os << "cannotSwitch"; return;
    }

    *os << "run " << (int) run;
}

/** Runs the checks in a child process that permissions apply to as they do to a user's program:
    as root, who passes by every permission, the child first becomes the user and group "nobody"
    (65534), so that a folder closed to others (mode 0) is closed to it; as anyone else it stays
    who it is, and a folder of mode 0 is closed to its owner too. */
inline AnotherUserRun runAsAnotherUser (const std::function<void (ChildChecks&)>& checks)
{
    constexpr int cannotSwitchCode = 77;
    std::fflush (nullptr);
    const auto child = ::fork();

    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            std::_Exit (cannotSwitchCode);

        ChildChecks check;
        checks (check);
        check.end();
    }

    int status = 0;

    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return AnotherUserRun::failed;

    return WEXITSTATUS (status) == 0                  ? AnotherUserRun::held
         : WEXITSTATUS (status) == cannotSwitchCode ? AnotherUserRun::cannotSwitch
                                                    : AnotherUserRun::failed;
}

} // namespace dunmoor::testing
