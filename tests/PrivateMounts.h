#pragma once

#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

namespace dunmoor::testing
{

/**
    A view of the mounts of the calling process's own, in which a test mounts file systems (a
    second disk, a read-only one) that no other process sees, and that go when it ends. The caller
    is a process of its own with one thread (the child of a death test): a mount namespace is
    given to the calling thread only. As root the namespace is had directly; otherwise through
    a namespace of users of its own, where the system allows one.
*/
inline bool enterPrivateMounts()
{
    if (::unshare (CLONE_NEWNS) != 0)
    {
        const auto uid = ::getuid();
        const auto gid = ::getgid();

        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;

        std::ofstream ("/proc/self/setgroups") << "deny";
        std::ofstream ("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream ("/proc/self/gid_map") << "0 " << gid << " 1";
    }

    return ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/** Mounts a fresh file system in memory at the folder (made when missing). */
inline bool mountMemoryDisk (const juce::File& at, bool readOnly = false)
{
    (void) at.createDirectory();
    return ::mount ("tmpfs", at.getFullPathName().toRawUTF8(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64m") == 0;
}

/** Turns a mounted file system read-only. */
inline bool remountReadOnly (const juce::File& at)
{
    return ::mount ("none", at.getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

/** True when a process may have mounts of its own here (asked in a child, which then ends). */
inline bool canMountPrivately()
{
    const auto child = ::fork();

    if (child == 0)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-mount-" + juce::Uuid().toString());
        const bool mounted = enterPrivateMounts() && mountMemoryDisk (folder);
        ::umount (folder.getFullPathName().toRawUTF8());
        (void) folder.deleteFile();
        std::_Exit (mounted ? 0 : 1);
    }

    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** What a check in a child process found wrong, said on its error output; the child ends with
    the count of them, which the test expects to be 0. */
struct ChildChecks
{
    int failed = 0;

    void expect (bool holds, const juce::String& what)
    {
        if (holds)
            return;

        ++failed;
        std::fprintf (stderr, "%s\n", what.toRawUTF8());
    }

    [[noreturn]] void end() const
    {
        std::fflush (stderr);
        std::_Exit (failed == 0 ? 0 : 1);
    }
};

} // namespace dunmoor::testing
