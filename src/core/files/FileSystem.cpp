#include "FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "FolderListing.h"

namespace dunmoor
{

namespace
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

    Entry::Kind kindOf (const struct stat& info)
    {
        return S_ISREG (info.st_mode)   ? Entry::Kind::file
             : S_ISDIR (info.st_mode) ? Entry::Kind::folder
             : S_ISLNK (info.st_mode) ? Entry::Kind::link
                                      : Entry::Kind::other;
    }

    /** Something tests set for every thread (an observer, a simulated disk), read where it
        matters at no cost while unset. */
    template <typename Value>
    class TestSetting
    {
    public:
        void set (std::shared_ptr<const Value> value)
        {
            const std::lock_guard<std::mutex> guard (lock);
            current = std::move (value);
            isSet = current != nullptr;
        }

        std::shared_ptr<const Value> get() const
        {
            if (! isSet.load())
                return {};

            const std::lock_guard<std::mutex> guard (lock);
            return current;
        }

    private:
        mutable std::mutex lock;
        std::shared_ptr<const Value> current;
        std::atomic<bool> isSet { false };
    };

    TestSetting<std::function<void (const struct stat&)>> syncObserver;
    TestSetting<DiskForMoves> diskForMoves;

    /** A call the simulated disk refuses is not made, and errno says what it answered. */
    bool refusedBySimulation (int answer)
    {
        if (answer == 0)
            return false;

        errno = answer;
        return true;
    }

    /** Whether the name still holds the file made to reserve it: the same device and number. */
    bool stillHoldsReservation (int folder, const char* name, const struct stat& reserved)
    {
        struct stat there {};
        return ::fstatat (folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (there.st_mode) && there.st_dev == reserved.st_dev
            && there.st_ino == reserved.st_ino;
    }

    /**
        The move on a disk that can neither rename only to a free name nor give a file a second
        name. The new name is reserved first by an empty file made only where nothing is, so that
        nothing else can take it, and the entry is then renamed over that file. This rename
        replaces, but not in the sense that matters: the only entry it may replace is the empty
        file made an instant before, and it is made only while the name still holds that very
        file (looked at just before; its number is the open file's, which no other file can have
        while it is open). A file another program put at the name instead is left as it is.

        The reservation is closed before the rename: a disk through FUSE keeps an open file that
        is replaced as a hidden file, which would keep its folder from being removed.
    */
    int moveOverReservation (int fromFolder, const char* from, int toFolder, const char* to, const DiskForMoves* disk)
    {
        struct stat source {};

        if (::fstatat (fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;

        // A folder can't be renamed over a file.
        if (S_ISDIR (source.st_mode))
            return cannotMoveSafely;

        // A reservation that another program removed is made again; one it replaced is its file.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            int reservation;

            do
                reservation = ::openat (toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            while (reservation < 0 && errno == EINTR);

            if (reservation < 0)
                return errno == EOPNOTSUPP || errno == ENOSYS ? cannotMoveSafely : errno;

            struct stat reserved {};
            const bool known = ::fstat (reservation, &reserved) == 0;

            if (disk != nullptr && disk->afterReserving != nullptr)
                disk->afterReserving (toFolder, to);

            const bool ours = known && stillHoldsReservation (toFolder, to, reserved);
            ::close (reservation);

            if (! ours)
            {
                struct stat there {};

                if (::fstatat (toFolder, to, &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                    continue;

                return EEXIST;
            }

            if (! refusedBySimulation (disk != nullptr ? disk->renameOverReservation : 0) && ::renameat (fromFolder, from, toFolder, to) == 0)
                return 0;

            const auto failure = errno;

            if (stillHoldsReservation (toFolder, to, reserved))
                (void) ::unlinkat (toFolder, to, 0);

            // A disk that won't rename over a file can't move this way at all.
            return failure == EEXIST || failure == ENOTEMPTY || failure == EOPNOTSUPP || failure == ENOSYS ? cannotMoveSafely : failure;
        }

        return EAGAIN;
    }

    /** Reads an open regular file whole from its start, at most limit bytes. */
    ReadableFile::Read readWhole (int fd, const struct stat& info, size_t limit, juce::MemoryBlock& bytes)
    {
        using Read = ReadableFile::Read;

        // Room for what it says it holds, and one byte more to find that it ends there.
        const auto reported = info.st_size > 0 ? (size_t) info.st_size : (size_t) 0;

        if (reported > limit)
            return Read::tooLarge;

        bytes.setSize (reported + 1);
        size_t filled = 0;

        for (;;)
        {
            if (filled == bytes.getSize())
            {
                if (filled > limit)
                {
                    bytes.reset();
                    return Read::tooLarge;
                }

                bytes.setSize (std::min (std::max (filled * 2, (size_t) 65536), limit + 1));
            }

            const auto got = ::pread (fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled, (off_t) filled);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
            {
                const auto failure = errno;
                bytes.reset();
                errno = failure;
                return Read::failed;
            }

            if (got == 0)
                break;

            filled += (size_t) got;
        }

        if (filled > limit)
        {
            bytes.reset();
            return Read::tooLarge;
        }

        bytes.setSize (filled);
        return Read::read;
    }

    SmallFileRead toSmallFileRead (ReadableFile::Read read)
    {
        return read == ReadableFile::Read::read     ? SmallFileRead::read
             : read == ReadableFile::Read::tooLarge ? SmallFileRead::tooLarge
                                                    : SmallFileRead::failed;
    }
} // namespace

//==============================================================================
FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close (fd);
}

FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : fd (std::exchange (other.fd, -1))
{
}

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    if (this != &other)
    {
        if (fd >= 0)
            ::close (fd);

        fd = std::exchange (other.fd, -1);
    }

    return *this;
}

FolderHandle FolderHandle::open (const juce::File& folder)
{
    return FolderHandle (::open (folder.getFullPathName().toRawUTF8(), folderFlags));
}

FolderHandle FolderHandle::openIn (int folder, const char* name)
{
    return FolderHandle (folder < 0 ? -1 : ::openat (folder, name, folderFlags | O_NOFOLLOW));
}

FolderHandle FolderHandle::duplicate() const
{
    return FolderHandle (fd < 0 ? -1 : ::fcntl (fd, F_DUPFD_CLOEXEC, 0));
}

//==============================================================================
bool Entry::isSameAs (const Entry& other) const noexcept
{
    return kind != Kind::nothing && other.kind != Kind::nothing && info.st_dev == other.info.st_dev && info.st_ino == other.info.st_ino;
}

Entry lookAtEntry (int folder, const char* name)
{
    Entry entry;

    if (folder < 0 && folder != AT_FDCWD)
        return entry;

    if (::fstatat (folder, name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0)
    {
        entry.kind = errno == ENOENT ? Entry::Kind::nothing : Entry::Kind::other;
        return entry;
    }

    entry.kind = kindOf (entry.info);
    return entry;
}

bool isAnythingAt (const juce::File& place)
{
    return lookAtEntry (AT_FDCWD, place.getFullPathName().toRawUTF8()).kind != Entry::Kind::nothing;
}

Entry lookAtOpen (int handle)
{
    Entry entry;

    if (handle >= 0 && ::fstat (handle, &entry.info) == 0)
        entry.kind = kindOf (entry.info);
    else
        entry.kind = Entry::Kind::other;

    return entry;
}

Mount mountOf (int handle)
{
    Mount mount;
    mount.device = (juce::uint64) lookAtOpen (handle).info.st_dev;

   #if defined(STATX_MNT_ID)
    struct statx info {};

    if (::statx (handle, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
        mount.id = (juce::uint64) info.stx_mnt_id;
   #endif

    return mount;
}

//==============================================================================
ReadableFile::~ReadableFile()
{
    if (fd >= 0)
        ::close (fd);
}

bool ReadableFile::open (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
    {
        failure = Failure::missing;
        return false;
    }

    if (::stat (path.toRawUTF8(), &info) == 0 && (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode)))
    {
        failure = Failure::notAFile;
        return false;
    }

    do
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    return judgeOpen();
}

bool ReadableFile::openIn (int folder, const char* name)
{
    if (folder < 0)
    {
        failure = Failure::failed;
        failureErrno = EBADF;
        return false;
    }

    do
        fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0 && errno == ELOOP)
    {
        // The name itself is a link, not followed: it is no file of ours.
        (void) ::fstatat (folder, name, &info, AT_SYMLINK_NOFOLLOW);
        failure = Failure::notAFile;
        return false;
    }

    return judgeOpen();
}

bool ReadableFile::judgeOpen()
{
    if (fd < 0)
    {
        failureErrno = errno;
        failure = failureErrno == ENOENT || failureErrno == ENOTDIR ? Failure::missing
                : failureErrno == ELOOP                             ? Failure::linkLoop
                : failureErrno == ENXIO                             ? Failure::notAFile     // a socket
                                                                    : Failure::failed;
        return false;
    }

    failure = Failure::failed;

    if (::fstat (fd, &info) != 0)
    {
        failureErrno = errno;
        ::close (std::exchange (fd, -1));
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        failure = Failure::notAFile;
        ::close (std::exchange (fd, -1));
        return false;
    }

    // Reads of a regular file wait for the disk as reads should.
    const auto flags = ::fcntl (fd, F_GETFL);

    if (flags < 0 || ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        failureErrno = errno;
        ::close (std::exchange (fd, -1));
        return false;
    }

    failure = Failure::none;
    return true;
}

std::unique_ptr<OpenFileStream> ReadableFile::toStream()
{
    if (fd < 0)
        return {};

    return std::make_unique<OpenFileStream> (std::exchange (fd, -1));
}

//==============================================================================
OpenFileStream::~OpenFileStream()
{
    ::close (fd);
}

juce::int64 OpenFileStream::getTotalLength()
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

bool OpenFileStream::isExhausted()
{
    return position >= getTotalLength();
}

bool OpenFileStream::setPosition (juce::int64 newPosition)
{
    position = std::max<juce::int64> (0, newPosition);
    return true;
}

int OpenFileStream::read (void* destination, int maxBytes)
{
    auto* bytes = static_cast<char*> (destination);
    int filled = 0;

    while (filled < maxBytes)
    {
        const auto got = ::pread (fd, bytes + filled, (size_t) (maxBytes - filled), (off_t) position);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            failed = true;

        if (got <= 0)
            break;

        filled += (int) got;
        position += got;
    }

    return filled;
}

juce::File ReadableFile::getPathOfOpenFile() const
{
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}

ReadableFile::Read ReadableFile::readAll (size_t limit, juce::MemoryBlock& bytes) const
{
    bytes.reset();

    if (fd < 0)
    {
        errno = EBADF;
        return Read::failed;
    }

    return readWhole (fd, info, limit, bytes);
}

SmallFileRead readSmallFile (int folder, const char* name, size_t limit, juce::MemoryBlock& bytes)
{
    bytes.reset();
    ReadableFile file;

    if (! file.openIn (folder, name))
        return file.getFailure() == ReadableFile::Failure::missing ? SmallFileRead::missing
             : file.getFailure() == ReadableFile::Failure::failed  ? SmallFileRead::failed
                                                                    : SmallFileRead::notAFile;

    return toSmallFileRead (file.readAll (limit, bytes));
}

SmallFileRead readSmallFile (int handle, size_t limit, juce::MemoryBlock& bytes)
{
    bytes.reset();
    struct stat info {};

    if (handle < 0 || ::fstat (handle, &info) != 0)
        return SmallFileRead::failed;

    if (! S_ISREG (info.st_mode))
        return SmallFileRead::notAFile;

    return toSmallFileRead (readWhole (handle, info, limit, bytes));
}

//==============================================================================
int moveWithoutReplacing (int fromFolder, const char* from, int toFolder, const char* to, MoveWay* madeBy)
{
    const auto disk = diskForMoves.get();
    MoveWay ignored;
    auto& way = madeBy != nullptr ? *madeBy : ignored;
    way = MoveWay::renameToAFreeName;

   #if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (! refusedBySimulation (disk != nullptr ? disk->noReplaceRename : 0) && ::renameat2 (fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;

    // A disk that can't rename this way says so (network disks and most FUSE disks say EINVAL).
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
   #endif

    way = MoveWay::secondName;

    if (! refusedBySimulation (disk != nullptr ? disk->secondName : 0) && ::linkat (fromFolder, from, toFolder, to, 0) == 0)
    {
        if (::unlinkat (fromFolder, from, 0) == 0)
            return 0;

        // The move is not made while the entry has both names: the second one goes again.
        const auto failure = errno;
        (void) ::unlinkat (toFolder, to, 0);
        return failure;
    }

    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
    {
        way = MoveWay::overAReservation;
        return moveOverReservation (fromFolder, from, toFolder, to, disk.get());
    }

    return errno;
}

int moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return moveWithoutReplacing (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8());
}

juce::String describeFileSystemError (int failure)
{
    if (failure == cannotMoveSafely)
        return "the disk can't move a file without the risk of replacing another one put at its new name meanwhile";

    return std::generic_category().message (failure);
}

//==============================================================================
bool syncFolder (int folder)
{
    if (folder < 0)
        return true;

    if (const auto observer = syncObserver.get())
    {
        struct stat info {};

        if (::fstat (folder, &info) == 0)
            (*observer) (info);
    }

    if (::fsync (folder) == 0)
        return true;

    return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EOPNOTSUPP;
}

bool syncFolderAt (const juce::File& folder)
{
    const auto handle = FolderHandle::open (folder);
    return handle.isOpen() && syncFolder (handle.get());
}

juce::String resolveLinks (const juce::File& path)
{
    char* resolved = ::realpath (path.getFullPathName().toRawUTF8(), nullptr);

    if (resolved == nullptr)
        return {};

    const bool readable = isWellFormedBytes (resolved, std::strlen (resolved));
    const auto text = readable ? juce::String::fromUTF8 (resolved) : juce::String();
    std::free (resolved);
    errno = readable ? 0 : EILSEQ;
    return text;
}

bool createFolder (const juce::File& folder, juce::String& error)
{
    const auto made = folder.createDirectory();

    if (! made.failed() && folder.isDirectory())
        return true;

    error = "Could not create '" + folder.getFullPathName() + "': " + (made.failed() ? made.getErrorMessage() : juce::String ("a file is in the way"));
    return false;
}

void setFolderSyncObserver (std::function<void (const struct stat& folder)> observer)
{
    syncObserver.set (observer != nullptr ? std::make_shared<const std::function<void (const struct stat&)>> (std::move (observer)) : nullptr);
}

void setDiskForMoves (DiskForMoves disk)
{
    const bool asItIs = disk.noReplaceRename == 0 && disk.secondName == 0 && disk.renameOverReservation == 0 && disk.afterReserving == nullptr;
    diskForMoves.set (asItIs ? nullptr : std::make_shared<const DiskForMoves> (std::move (disk)));
}

} // namespace dunmoor
