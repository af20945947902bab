#pragma once

#include <cstdio>
#include <fstream>

#include <cstring>

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

/** Mounts a fresh btrfs, made in an image file, at the folder (made when missing), through a
    loop device that goes when it is unmounted. False where the system can't (no btrfs, no loop
    devices, no mkfs.btrfs): a test then has nothing to try. */
inline bool mountBtrfsDisk (const juce::File& image, const juce::File& at)
{
    (void) at.createDirectory();

    if (! image.create().wasOk() || ::truncate (image.getFullPathName().toRawUTF8(), 128 * 1024 * 1024) != 0)
        return false;

    juce::ChildProcess mkfs;

    if (! mkfs.start (juce::StringArray (juce::String ("mkfs.btrfs"), juce::String ("-q"), image.getFullPathName()), 0) || ! mkfs.waitForProcessToFinish (60000)
        || mkfs.getExitCode() != 0)
        return false;

    const int control = ::open ("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int backing = ::open (image.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    bool mounted = false;

    // Another process may take the free device first: the next one is tried.
    for (int attempt = 0; attempt < 20 && control >= 0 && backing >= 0 && ! mounted; ++attempt)
    {
        const int number = ::ioctl (control, LOOP_CTL_GET_FREE);
        const auto device = "/dev/loop" + juce::String (number);
        const int loop = number >= 0 ? ::open (device.toRawUTF8(), O_RDWR | O_CLOEXEC) : -1;
        struct loop_config config {};
        config.fd = (__u32) backing;
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;

        if (loop >= 0 && ::ioctl (loop, LOOP_CONFIGURE, &config) == 0)
            mounted = ::mount (device.toRawUTF8(), at.getFullPathName().toRawUTF8(), "btrfs", 0, nullptr) == 0;

        if (loop >= 0)
            ::close (loop);

        if (number < 0 || (loop >= 0 && ! mounted && errno != EBUSY))
            break;
    }

    if (control >= 0)
        ::close (control);

    if (backing >= 0)
        ::close (backing);

    return mounted;
}

/** Makes a btrfs subvolume of that name in the folder. */
inline bool makeBtrfsSubvolume (const juce::File& in, const juce::String& name)
{
    const int folder = ::open (in.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct btrfs_ioctl_vol_args args {};
    std::strncpy (args.name, name.toRawUTF8(), sizeof (args.name) - 1);
    const bool made = folder >= 0 && ::ioctl (folder, BTRFS_IOC_SUBVOL_CREATE, &args) == 0;

    if (folder >= 0)
        ::close (folder);

    return made;
}

/** Shows the folder (a disk mounted there) at another folder too (made when missing), as a disk
    that comes back shows the same files. */
inline bool bindMount (const juce::File& folder, const juce::File& at)
{
    (void) at.createDirectory();
    return ::mount (folder.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) == 0;
}

/** The device of the disk the folder is on (0 when it can't be told). */
inline dev_t deviceOf (const juce::File& folder)
{
    struct stat info {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_dev : 0;
}

/** Takes away what is mounted at the folder, as a disk that is disconnected. */
inline bool unmount (const juce::File& at)
{
    return ::umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH) == 0;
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
