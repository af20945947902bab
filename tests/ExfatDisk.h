#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

#include "PrivateMounts.h"

namespace dunmoor::testing
{

/** The full path of a program, looked for on the search path and in the system's folders that
    a user's search path may leave out: empty when it is nowhere. */
inline juce::String findProgram (const juce::String& name)
{
    auto folders = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    folders.addArray (juce::StringArray ("/usr/local/sbin", "/usr/sbin", "/sbin", "/usr/local/bin", "/usr/bin", "/bin"));

    for (const auto& folder : folders)
    {
        const auto program = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();

        if (program.existsAsFile() && ::access (program.getFullPathName().toRawUTF8(), X_OK) == 0)
            return program.getFullPathName();
    }

    return {};
}

/** Runs a program (a full path) with those arguments, no shell between: true when it ran and
    ended with 0; otherwise false, and what it said, with its exit code, in error. */
inline bool runProgram (const juce::StringArray& arguments, juce::String& error)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        error = "'" + arguments[0] + "' could not be started";
        return false;
    }

    const auto said = process.readAllProcessOutput();
    (void) process.waitForProcessToFinish (-1);

    if (const auto code = process.getExitCode(); code != 0)
    {
        error = "'" + arguments.joinIntoString (" ") + "' ended with " + juce::String (code) + ": " + said.trim();
        return false;
    }

    return true;
}

/**
    An exFAT disk as a delivery drive is on this system: an exFAT file system in an image file,
    attached to a loop device and mounted through FUSE (mount.exfat-fuse), which gives times to the
    second and hands out inode numbers anew at every mount. It is unmounted and mounted again at
    the same folder or another, and through another loop device, so that the disk comes back with
    other inode numbers, at another path or under another device number.

    For a process of its own with private mounts (see enterPrivateMounts), mounting from its main
    thread: the FUSE daemon is a child of that thread, and ends when it ends, however it ends (it
    unmounts the disk then, and the loop device, attached to be let go when it is closed last,
    goes with the mount). Destroyed, the disk is unmounted, its daemon has ended and its loop
    device is free again.
*/
class ExfatDisk
{
public:
    /** Makes the image, of that size, with a fresh exFAT file system: see lastError when the
        mount that follows fails. */
    explicit ExfatDisk (const juce::File& imageFile, juce::int64 bytes = 64 * 1024 * 1024)
        : image (imageFile)
    {
        const auto mkfs = findProgram ("mkfs.exfat");

        if (mkfs.isEmpty())
            error = "mkfs.exfat is not installed";
        else if (! image.getParentDirectory().createDirectory().wasOk() || ! image.create().wasOk()
                 || ::truncate (image.getFullPathName().toRawUTF8(), (off_t) bytes) != 0)
            error = "the image '" + image.getFullPathName() + "' could not be made: " + juce::String (std::strerror (errno));
        else if (runProgram (juce::StringArray (mkfs, image.getFullPathName()), error))
            made = true;
    }

    ~ExfatDisk()
    {
        if (isMounted())
            (void) unmount();
    }

    ExfatDisk (const ExfatDisk&) = delete;
    ExfatDisk& operator= (const ExfatDisk&) = delete;

    /** Mounts the disk at the folder (made when missing) through a free loop device: false with
        lastError when it can't. */
    bool mount (const juce::File& at)
    {
        return mountThrough (at, -1);
    }

    /** Mounts the disk at the folder through another loop device than the one it was last
        mounted through, so that its files have another device number. */
    bool mountThroughAnotherDevice (const juce::File& at)
    {
        return mountThrough (at, loopNumber);
    }

    /** Unmounts the disk, waits until its FUSE daemon has written what it held and ended, and
        until its loop device is free: false with lastError when anything was still in use (the
        disk is then taken away all the same, without waiting for what holds it). */
    bool unmount()
    {
        if (! isMounted())
        {
            error = "the disk is not mounted";
            return false;
        }

        bool clean = true;

        // A FUSE disk on a block device is written out by its daemon before the unmount returns.
        if (::umount2 (mountPoint.getFullPathName().toRawUTF8(), 0) != 0)
        {
            error = "'" + mountPoint.getFullPathName() + "' could not be unmounted: " + juce::String (std::strerror (errno));
            clean = false;
            (void) ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        }

        // Unmounted, the daemon reads the end of its connection and ends; a few thousand looks
        // are far more than that takes, and past them it is made to end.
        bool ended = false;
        int status = 0;

        for (int look = 0; look < 5000 && ! ended; ++look)
        {
            ended = ::waitpid (daemon, &status, WNOHANG) == daemon;

            if (! ended)
                ::usleep (2000);
        }

        if (! ended)
        {
            error = "the FUSE daemon of '" + mountPoint.getFullPathName() + "' did not end when it was unmounted";
            clean = false;
            ::kill (daemon, SIGKILL);
            (void) ::waitpid (daemon, &status, 0);
        }

        daemon = -1;

        // The loop device is let go of when its last user closes it, and then is free.
        bool detached = false;

        for (int look = 0; look < 5000 && ! (detached = ! isAttached (loopNumber)); ++look)
            ::usleep (2000);

        if (! detached)
        {
            error = "/dev/loop" + juce::String (loopNumber) + " stayed attached after the disk was unmounted";
            clean = false;
        }

        mountPoint = juce::File();
        return clean;
    }

    bool isMounted() const noexcept { return daemon > 0; }

    /** Where the disk is mounted (none when it is not). */
    juce::File getMountPoint() const { return mountPoint; }

    /** The device number the disk's files have while it is mounted (that of its loop device). */
    dev_t getDevice() const noexcept { return device; }

    /** The loop device it is (or was last) mounted through. */
    juce::String getLoopDevice() const { return "/dev/loop" + juce::String (loopNumber); }

    /** What the last step that failed said. */
    const juce::String& lastError() const noexcept { return error; }

private:
    /** True while the loop device of that number is attached to a file. */
    static bool isAttached (int number)
    {
        const auto state = juce::File ("/sys/block/loop" + juce::String (number));

        if (state.isDirectory())
            return state.getChildFile ("loop/backing_file").exists();

        const int loop = ::open (("/dev/loop" + juce::String (number)).toRawUTF8(), O_RDONLY | O_CLOEXEC);
        struct loop_info64 info {};
        const bool attached = loop >= 0 && ::ioctl (loop, LOOP_GET_STATUS64, &info) == 0;

        if (loop >= 0)
            ::close (loop);

        return attached;
    }

    /** Attaches the image to a free loop device other than avoid, to be let go of when it is
        closed last: the device open (-1 on failure, error says why), its number in number. */
    int attach (int avoid, int& number)
    {
        const int control = ::open ("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open (image.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        int loop = -1;
        error = control < 0 ? "/dev/loop-control can't be opened: " + juce::String (std::strerror (errno))
              : backing < 0 ? "the image can't be opened: " + juce::String (std::strerror (errno))
                            : juce::String();

        // From the first free device on: one that another process takes meanwhile is passed
        // over, and so is the one to avoid.
        const int first = control >= 0 && backing >= 0 ? ::ioctl (control, LOOP_CTL_GET_FREE) : -1;

        if (first < 0 && error.isEmpty())
            error = "no loop device is free: " + juce::String (std::strerror (errno));

        for (int candidate = first; first >= 0 && candidate < first + 64 && loop < 0; ++candidate)
        {
            if (candidate == avoid)
                continue;

            const auto path = "/dev/loop" + juce::String (candidate);
            int opened = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC);

            if (opened < 0 && errno == ENOENT && ::ioctl (control, LOOP_CTL_ADD, candidate) >= 0)
                opened = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC);

            if (opened < 0)
                continue;

            struct loop_config config {};
            config.fd = (__u32) backing;
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;

            if (::ioctl (opened, LOOP_CONFIGURE, &config) == 0)
            {
                loop = opened;
                number = candidate;
                break;
            }

            const auto failure = errno;
            ::close (opened);

            if (failure != EBUSY)
            {
                error = path + " could not be attached to the image: " + juce::String (std::strerror (failure));
                break;
            }
        }

        if (loop < 0 && error.isEmpty())
            error = "no loop device could be attached to the image";

        if (control >= 0)
            ::close (control);

        if (backing >= 0)
            ::close (backing);

        return loop;
    }

    bool mountThrough (const juce::File& at, int avoid)
    {
        if (! made)
            return false;

        if (isMounted())
        {
            error = "the disk is already mounted at '" + mountPoint.getFullPathName() + "'";
            return false;
        }

        const auto program = findProgram ("mount.exfat-fuse");

        if (program.isEmpty())
        {
            error = "mount.exfat-fuse is not installed";
            return false;
        }

        if (! at.createDirectory().wasOk())
        {
            error = "the mount point '" + at.getFullPathName() + "' could not be made";
            return false;
        }

        int number = -1;
        const int loop = attach (avoid, number);

        if (loop < 0)
            return false;

        struct stat loopInfo {};
        (void) ::fstat (loop, &loopInfo);
        const auto devicePath = "/dev/loop" + juce::String (number);

        // What the daemon says goes to a file beside the image, quoted when it fails.
        const auto log = image.getSiblingFile (image.getFileName() + ".mount-" + juce::String (++mounts) + ".log");
        const int logHandle = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const auto parent = ::getpid();
        const auto programText = program.toStdString();
        const auto deviceText = devicePath.toStdString();
        const auto atText = at.getFullPathName().toStdString();

        // In the foreground (-d), as a child that the system tells to end when this thread ends.
        // Told, not killed: a FUSE daemon killed outright as the last process of its mount
        // namespace never ends (the namespace's unmount waits in the kernel for the daemon's own
        // answer). Asked to end, it closes its connection and unmounts first. In a session of its
        // own, a kill of this process's group leaves it to end so.
        const auto child = ::fork();

        if (child == 0)
        {
            ::setsid();
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);

            if (::getppid() != parent)
                ::_exit (127);

            if (logHandle >= 0)
            {
                ::dup2 (logHandle, STDOUT_FILENO);
                ::dup2 (logHandle, STDERR_FILENO);
            }

            ::close_range (3, ~0U, 0);
            const char* const arguments[] = { "mount.exfat-fuse", "-d", deviceText.c_str(), atText.c_str(), nullptr };
            ::execv (programText.c_str(), const_cast<char* const*> (arguments));
            ::_exit (127);
        }

        if (logHandle >= 0)
            ::close (logHandle);

        if (child < 0)
        {
            error = "mount.exfat-fuse could not be started: " + juce::String (std::strerror (errno));
            ::close (loop);
            return false;
        }

        // Mounted once the folder shows the loop device's files; a daemon that ends first failed.
        bool mounted = false;
        bool ended = false;
        int status = 0;

        for (int look = 0; look < 10000 && ! mounted && ! ended; ++look)
        {
            struct stat there {};
            mounted = ::stat (at.getFullPathName().toRawUTF8(), &there) == 0 && there.st_dev == loopInfo.st_rdev;
            ended = ! mounted && ::waitpid (child, &status, WNOHANG) == child;

            if (! mounted && ! ended)
                ::usleep (1000);
        }

        // The mount holds the device now: closed here, it is let go of with the mount.
        ::close (loop);

        if (! mounted)
        {
            if (! ended)
            {
                ::kill (child, SIGKILL);
                (void) ::waitpid (child, &status, 0);
            }

            error = "mount.exfat-fuse could not mount " + devicePath + " at '" + at.getFullPathName() + "': "
                  + log.loadFileAsString().trim().substring (0, 2000);
            return false;
        }

        daemon = child;
        device = loopInfo.st_rdev;
        loopNumber = number;
        mountPoint = at;
        return true;
    }

    juce::File image, mountPoint;
    bool made = false;
    pid_t daemon = -1;
    dev_t device = 0;
    int loopNumber = -1;
    int mounts = 0;
    juce::String error;
};

/** Makes the calling process, a child that mounts disks of its own, end with the process that
    started it, however that ends (a test stopped for taking too long, for one): its FUSE daemons
    end with it, and its mounts and loop devices go. */
inline void endWithParent()
{
    const auto parent = ::getppid();
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (::getppid() != parent)
        std::_Exit (1);
}

/** The reason for whyNoExfatDisk, tried in a child process: empty when there is none. */
inline juce::String findReasonWhyNoExfatDisk()
{
    for (const auto* program : { "mkfs.exfat", "mount.exfat-fuse" })
        if (findProgram (program).isEmpty())
            return juce::String (program) + " is not installed (exfatprogs, exfat-fuse)";

    if (::access ("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse can't be used: " + juce::String (std::strerror (errno));

    if (::access ("/dev/loop-control", R_OK | W_OK) != 0)
        return "/dev/loop-control can't be used: " + juce::String (std::strerror (errno));

    if (! canMountPrivately())
        return "this system gives no process mounts of its own";

    // Made, mounted, written, unmounted and read again through another loop device.
    int said[2] = { -1, -1 };

    if (::pipe2 (said, O_CLOEXEC) != 0)
        return "no pipe: " + juce::String (std::strerror (errno));

    const auto child = ::fork();

    if (child == 0)
    {
        endWithParent();
        ::close (said[0]);
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-exfat-" + juce::Uuid().toString());
        juce::String failure;

        {
            ExfatDisk disk (folder.getChildFile ("trial.img"), 16 * 1024 * 1024);
            const auto at = folder.getChildFile ("disk");

            if (! enterPrivateMounts())
                failure = "no mounts of its own";
            else if (! disk.mount (at))
                failure = disk.lastError();
            else if (! at.getChildFile ("trial").replaceWithText ("trial"))
                failure = "a file could not be written on the mounted disk";
            else if (const auto device = disk.getDevice(); ! disk.unmount() || ! disk.mountThroughAnotherDevice (at))
                failure = disk.lastError();
            else if (disk.getDevice() == device || at.getChildFile ("trial").loadFileAsString() != "trial")
                failure = "the disk came back without its file, or through another loop device under the same device number";
            else if (! disk.unmount())
                failure = disk.lastError();
        }

        (void) folder.deleteRecursively();
        const auto text = failure.toStdString();
        (void) ! ::write (said[1], text.data(), text.size());
        std::_Exit (failure.isEmpty() ? 0 : 1);
    }

    ::close (said[1]);
    juce::MemoryOutputStream text;
    char buffer[512];

    for (ssize_t got; (got = ::read (said[0], buffer, sizeof (buffer))) > 0;)
        text.write (buffer, (size_t) got);

    ::close (said[0]);
    int status = 0;
    const bool ran = child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return ran ? juce::String() : text.getDataSize() > 0 ? text.toString() : juce::String ("a trial mount failed");
}

/** Why this system can't give a process an exFAT disk through FUSE (the tools, /dev/fuse, loop
    devices, mounts of its own), tried once in a child process: empty when it can. */
inline juce::String whyNoExfatDisk()
{
    static const juce::String why = []() -> juce::String
    {
        const auto reason = findReasonWhyNoExfatDisk();
        return reason.isEmpty() ? reason : "This system can't give a test an exFAT disk through FUSE: " + reason + ".";
    }();

    return why;
}

} // namespace dunmoor::testing
