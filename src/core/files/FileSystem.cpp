#include "FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "FolderListing.h"

namespace dunmoor
{

static int moveOnce (int fromFolder, const char* from, int toFolder, const char* to, MoveWay* madeBy, const BeforeMovePart& beforePart);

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
    TestSetting<std::function<std::optional<PlaceLook> (const juce::File&)>> placeLookSeam;

    /** A call the simulated disk refuses is not made, and errno says what it answered. */
    bool refusedBySimulation (int answer)
    {
        if (answer == 0)
            return false;

        errno = answer;
        return true;
    }

    /** Whether the entry is the very one looked at, unchanged since: the same device and number
        (which a new file may take once the other is gone) and the same time of its last change. */
    bool isUnchanged (const struct stat& there, const struct stat& lookedAt)
    {
        return there.st_dev == lookedAt.st_dev && there.st_ino == lookedAt.st_ino && there.st_ctim.tv_sec == lookedAt.st_ctim.tv_sec
            && there.st_ctim.tv_nsec == lookedAt.st_ctim.tv_nsec;
    }

    /** Whether the name still holds the file made to reserve it. */
    bool stillHoldsReservation (int folder, const char* name, const struct stat& reserved)
    {
        struct stat there {};
        return ::fstatat (folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (there.st_mode) && isUnchanged (there, reserved);
    }

    //==============================================================================
    /** What a reservation says: that this program holds the name, and which process does, so
        that one left by a process that is gone can be told from one still in use. */
    constexpr const char* reservationWords = "Brackenfold holds this name for a file it is moving here.\n";
    constexpr size_t maxReservationBytes = 256;

    /** A line of a small file of the system's, trimmed ("" when it can't be read). */
    std::string readSystemLine (const char* path)
    {
        char text[512] = {};
        const int handle = ::open (path, O_RDONLY | O_CLOEXEC);

        if (handle < 0)
            return {};

        const auto got = ::read (handle, text, sizeof (text) - 1);
        ::close (handle);
        std::string line (text, got > 0 ? (size_t) got : 0);

        while (! line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();

        return line;
    }

    /** When the process started, in the system's ticks since it started: with the process's
        number, it tells a process from a later one that got the same number. 0 when unknown. */
    unsigned long long startOfProcess (long pid)
    {
        const auto stat = readSystemLine (("/proc/" + std::to_string (pid) + "/stat").c_str());

        // The name in brackets may hold spaces; the start time is the 20th field after it (the
        // 22nd of the line).
        const auto close = stat.rfind (')');

        if (close == std::string::npos)
            return 0;

        const char* at = stat.c_str() + close + 1;

        for (int field = 0; field < 19 && *at != 0; ++field)
        {
            while (*at == ' ')
                ++at;

            while (*at != ' ' && *at != 0)
                ++at;
        }

        return std::strtoull (at, nullptr, 10);
    }

    /** The computer this is, for as long as it is installed: its machine id, cut to 12 of its
        hexadecimal digits (or, where there is none, a hash of its name), so that a holder named
        on a disk two computers share tells them apart. */
    std::string thisComputer()
    {
        for (const auto* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
        {
            const auto id = readSystemLine (path);

            if (id.size() >= 12 && id.find_first_not_of ("0123456789abcdef") == std::string::npos)
                return id.substr (0, 12);
        }

        char name[256] = {};

        if (::gethostname (name, sizeof (name) - 1) != 0 || name[0] == 0)
            return {};

        juce::uint64 hash = 14695981039346656037ull;

        for (const auto* c = name; *c != 0; ++c)
            hash = (hash ^ (unsigned char) *c) * 1099511628211ull;

        char digits[17] = {};
        (void) std::snprintf (digits, sizeof (digits), "%016llx", (unsigned long long) hash);
        return std::string (digits, 12);
    }

    /** The system's start, whole (as holders of earlier versions named it) and cut to 16 of its
        hexadecimal digits (as this one does). */
    std::string thisBoot() { return readSystemLine ("/proc/sys/kernel/random/boot_id"); }

    std::string shortBoot (const std::string& boot)
    {
        std::string digits;

        for (const auto c : boot)
            if (c != '-' && digits.size() < 16)
                digits += c;

        return digits;
    }

    /** Who this process is: the computer, the system's start (its boot id), the process's number
        and when it started. Empty when the system does not say. Asked again in a child process,
        which a fork gives the parent's memory. */
    std::string thisProcess()
    {
        static std::mutex lock;
        static pid_t known = 0;
        static std::string who;
        const std::lock_guard<std::mutex> guard (lock);

        if (known != ::getpid())
        {
            known = ::getpid();
            const auto computer = thisComputer();
            const auto boot = shortBoot (thisBoot());
            const auto start = startOfProcess ((long) known);
            who = computer.empty() || boot.size() != 16 || start == 0
                    ? std::string()
                    : computer + " " + boot + " " + std::to_string ((long) known) + " " + std::to_string (start);
        }

        return who;
    }

    /** The reservation's text: our words and who holds it. */
    std::string reservationText()
    {
        return std::string (reservationWords) + thisProcess() + "\n";
    }

    /** A holder as named: by this version "<computer> <boot> <pid> <start>", by earlier ones
        "<boot id> <pid> <start>" (no computer). */
    struct Holder
    {
        std::string computer, boot;
        long pid = 0;
        unsigned long long start = 0;
        bool named = false;
    };

    Holder parseHolder (const std::string& text)
    {
        Holder holder;
        std::vector<std::string> fields;

        for (size_t at = 0; at < text.size();)
        {
            const auto space = text.find (' ', at);
            fields.push_back (text.substr (at, space == std::string::npos ? std::string::npos : space - at));
            at = space == std::string::npos ? text.size() : space + 1;
        }

        if (fields.size() != 3 && fields.size() != 4)
            return holder;

        const auto first = fields.size() - 3;
        char* end = nullptr;
        holder.computer = first == 1 ? fields[0] : std::string();
        holder.boot = fields[first];
        holder.pid = std::strtol (fields[first + 1].c_str(), &end, 10);
        holder.named = end != fields[first + 1].c_str() && *end == 0 && holder.pid > 0;
        holder.start = std::strtoull (fields[first + 2].c_str(), nullptr, 10);
        return holder;
    }

    /** Whether the process a holder names is gone: of an earlier start of this computer, or no
        longer running (or another process under its number). A process of another computer can't
        be told from here, and is taken to be running; so is every one where this process can't
        tell who it is. */
    bool isGone (const std::string& described)
    {
        const auto self = thisProcess();

        if (self.empty())
            return false;

        const auto holder = parseHolder (described);
        const auto computer = thisComputer();

        if (holder.named && ! holder.computer.empty() && holder.computer != computer)
            return false;

        if (! holder.named || holder.boot != (holder.computer.empty() ? thisBoot() : shortBoot (thisBoot())))
            return true;

        return startOfProcess (holder.pid) != holder.start;
    }

    /** Whether the part may be made: the caller is told of it first, and may stop the move there. */
    int mayMake (const BeforeMovePart& beforePart, MovePart part)
    {
        return beforePart != nullptr ? beforePart (part) : 0;
    }

    /** Removes what reserve made while it is still that file. */
    void removeReservation (int folder, const char* name, const struct stat& reserved, const BeforeMovePart& beforePart)
    {
        Entry made;
        made.kind = Entry::Kind::file;
        made.info = reserved;

        if (mayMake (beforePart, MovePart::removeAgain) == 0)
            (void) removeIfStillThere (folder, name, made);
    }

    /** Takes the name with a reservation, made only where nothing is (or where a reservation of
        a stopped move is, which goes first): 0 with what was made, or why not. */
    int reserve (int folder, const char* name, struct stat& reserved, const BeforeMovePart& beforePart)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (const auto refused = mayMake (beforePart, MovePart::reserve); refused != 0)
                return refused;

            int handle;

            do
                handle = ::openat (folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            while (handle < 0 && errno == EINTR);

            if (handle < 0)
            {
                const auto failure = errno;

                if (failure == EEXIST)
                {
                    const auto there = lookAtEntry (folder, name);

                    if (there.kind == Entry::Kind::nothing)
                        continue;

                    if (isLeftOverReservation (folder, name, there))
                    {
                        if (const auto refused = mayMake (beforePart, MovePart::removeAgain); refused != 0)
                            return refused;

                        if (removeIfStillThere (folder, name, there) == 0)
                            continue;
                    }
                }

                return failure == EOPNOTSUPP || failure == ENOSYS ? cannotMoveSafely : failure;
            }

            // Looked at again once written: the words change the time of its last change, by
            // which it is told from a file put in its place.
            bool known = ::fstat (handle, &reserved) == 0;
            auto failure = mayMake (beforePart, MovePart::reserveWords);

            if (failure == 0)
            {
                const auto text = reservationText();
                const auto written = ::pwrite (handle, text.data(), text.size(), 0);
                failure = written == (ssize_t) text.size() ? 0 : written < 0 ? errno : EIO;
                known = ::fstat (handle, &reserved) == 0 && known;
            }

            ::close (handle);

            if (known && failure == 0)
                return 0;

            if (known)
                removeReservation (folder, name, reserved, beforePart);

            return failure != 0 ? failure : EIO;
        }

        return EEXIST;
    }

    /**
        The move on a disk that can neither rename only to a free name nor give a file a second
        name: the new name is reserved first (see reserve), and the entry renamed over the
        reservation while the name still holds it, looked at last thing before the rename. The
        reservation is closed before that look: a disk through FUSE keeps an open file that is
        replaced as a hidden file, which would keep its folder from being removed.
    */
    int moveOverReservation (int fromFolder, const char* from, int toFolder, const char* to, const DiskForMoves* disk,
                             const BeforeMovePart& beforePart)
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
            struct stat reserved {};

            if (const auto failure = reserve (toFolder, to, reserved, beforePart); failure != 0)
                return failure;

            if (disk != nullptr && disk->afterReserving != nullptr)
                disk->afterReserving (toFolder, to);

            if (! stillHoldsReservation (toFolder, to, reserved))
            {
                if (lookAtEntry (toFolder, to).kind == Entry::Kind::nothing)
                    continue;

                return EEXIST;
            }

            if (const auto refused = mayMake (beforePart, MovePart::rename); refused != 0)
            {
                removeReservation (toFolder, to, reserved, {});
                return refused;
            }

            if (! refusedBySimulation (disk != nullptr ? disk->renameOverReservation : 0) && ::renameat (fromFolder, from, toFolder, to) == 0)
                return 0;

            const auto failure = errno;
            removeReservation (toFolder, to, reserved, beforePart);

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

FolderHandle FolderHandle::openBelow (int folder, const char* relativePath)
{
    return FolderHandle (folder < 0 ? -1 : ::openat (folder, relativePath, folderFlags));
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

std::vector<std::string> listNames (int folder)
{
    std::vector<std::string> names;
    const int copy = folder < 0 ? -1 : ::fcntl (folder, F_DUPFD_CLOEXEC, 0);

    if (auto* listing = copy >= 0 ? ::fdopendir (copy) : nullptr)
    {
        // The copy shares its place in the listing with the folder's handle: from the start.
        ::rewinddir (listing);

        while (const auto* entry = ::readdir (listing))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);

        ::closedir (listing);
    }
    else if (copy >= 0)
    {
        ::close (copy);
    }

    return names;
}

PlaceLook lookAtPlace (const juce::File& place)
{
    if (const auto seam = placeLookSeam.get())
        if (const auto answer = (*seam) (place))
            return *answer;

    const auto path = place.getFullPathName().toRawUTF8();
    Entry entry;

    if (::fstatat (AT_FDCWD, path, &entry.info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? PlaceLook {} : PlaceLook { PlaceLook::State::cannotLook, errno };

    entry.kind = kindOf (entry.info);
    return { isLeftOverReservation (AT_FDCWD, path, entry) ? PlaceLook::State::free : PlaceLook::State::taken, 0 };
}

bool isAnythingAt (const juce::File& place)
{
    return lookAtPlace (place).state != PlaceLook::State::free;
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
    if (folder < 0 && folder != AT_FDCWD)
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

int writeAll (int handle, const void* bytes, size_t length)
{
    size_t written = 0;

    while (written < length)
    {
        const auto put = ::write (handle, static_cast<const char*> (bytes) + written, length - written);

        if (put < 0 && errno == EINTR)
            continue;

        if (put <= 0)
            return put < 0 ? errno : EIO;

        written += (size_t) put;
    }

    return 0;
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
int moveWithoutReplacing (int fromFolder, const char* from, int toFolder, const char* to, MoveWay* madeBy, const BeforeMovePart& beforePart)
{
    const auto moved = moveOnce (fromFolder, from, toFolder, to, madeBy, beforePart);

    // A reservation a stopped move left at the name is no one's: it goes, and the move is made.
    if (moved == EEXIST)
    {
        const auto there = lookAtEntry (toFolder, to);

        if (isLeftOverReservation (toFolder, to, there) && mayMake (beforePart, MovePart::removeAgain) == 0 && removeIfStillThere (toFolder, to, there) == 0)
            return moveOnce (fromFolder, from, toFolder, to, madeBy, beforePart);
    }

    return moved;
}

static int moveOnce (int fromFolder, const char* from, int toFolder, const char* to, MoveWay* madeBy, const BeforeMovePart& beforePart)
{
    const auto disk = diskForMoves.get();

    if (disk != nullptr && disk->beforeMove != nullptr)
        disk->beforeMove (toFolder, to);

    MoveWay ignored;
    auto& way = madeBy != nullptr ? *madeBy : ignored;
    way = MoveWay::renameToAFreeName;

   #if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (const auto refused = mayMake (beforePart, MovePart::rename); refused != 0)
        return refused;

    if (! refusedBySimulation (disk != nullptr ? disk->noReplaceRename : 0) && ::renameat2 (fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;

    // A disk that can't rename this way says so (network disks and most FUSE disks say EINVAL).
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
   #endif

    way = MoveWay::secondName;

    if (const auto refused = mayMake (beforePart, MovePart::secondName); refused != 0)
        return refused;

    if (! refusedBySimulation (disk != nullptr ? disk->secondName : 0) && ::linkat (fromFolder, from, toFolder, to, 0) == 0)
    {
        const auto moved = lookAtEntry (toFolder, to);

        if (disk != nullptr && disk->afterSecondName != nullptr)
            disk->afterSecondName (fromFolder, from);

        // The first name goes only while it still names what got the second one: what another
        // program put there meanwhile stays, and so does the entry under its new name.
        auto removed = mayMake (beforePart, MovePart::firstNameOff);

        if (removed == 0)
            removed = removeIfStillThere (fromFolder, from, moved);

        if (removed == 0 || removed == entryChanged)
            return removed;

        // The move is not made while the entry has both names: the second one goes again.
        if (mayMake (beforePart, MovePart::removeAgain) == 0)
            (void) removeIfStillThere (toFolder, to, moved);

        return removed;
    }

    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
    {
        way = MoveWay::overAReservation;
        return moveOverReservation (fromFolder, from, toFolder, to, disk.get(), beforePart);
    }

    return errno;
}

int moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return moveWithoutReplacing (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8());
}

const char* const acrossDisksCopyName = ".bf-moving";

namespace
{
    /** Copies the file or link behind source (looked at as that) to a new name in the folder,
        made only where nothing is, with its permissions and times, and puts it on the disk: 0, or
        why not (the copy, whole or not, is then left for the caller to remove). */
    int copyEntry (int fromFolder, const char* from, const Entry& source, int toFolder, const char* to)
    {
        const struct timespec times[2] = { source.info.st_atim, source.info.st_mtim };

        if (source.kind == Entry::Kind::link)
        {
            std::vector<char> target ((size_t) PATH_MAX + 1);
            const auto length = ::readlinkat (fromFolder, from, target.data(), target.size() - 1);

            if (length < 0)
                return errno;

            target[(size_t) length] = 0;

            if (::symlinkat (target.data(), toFolder, to) != 0)
                return errno;

            (void) ::utimensat (toFolder, to, times, AT_SYMLINK_NOFOLLOW);
            return 0;
        }

        const int in = ::openat (fromFolder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (in < 0)
            return errno;

        struct stat opened {};
        int failure = ::fstat (in, &opened) != 0 ? errno : ! isUnchanged (opened, source.info) ? entryChanged : 0;
        const int out = failure != 0 ? -1 : ::openat (toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (failure == 0 && out < 0)
            failure = errno;

        std::vector<char> block (failure == 0 ? (size_t) 1 << 20 : 0);

        for (off_t at = 0; failure == 0;)
        {
            const auto got = ::pread (in, block.data(), block.size(), at);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
            {
                failure = got < 0 ? errno : 0;
                break;
            }

            failure = writeAll (out, block.data(), (size_t) got);
            at += got;
        }

        if (failure == 0)
        {
            (void) ::fchown (out, opened.st_uid, opened.st_gid);
            (void) ::fchmod (out, opened.st_mode & 07777);
            failure = ::futimens (out, times) == 0 && ::fsync (out) == 0 ? 0 : errno;
        }

        if (out >= 0)
            ::close (out);

        ::close (in);
        return failure;
    }
} // namespace

int moveAcrossDisks (int fromFolder, const char* from, int toFolder, const char* to, const BeforeMovePart& beforePart)
{
    const auto source = lookAtEntry (fromFolder, from);

    if (source.kind == Entry::Kind::nothing)
        return ENOENT;

    // A folder is never moved between disks.
    if (source.kind != Entry::Kind::file && source.kind != Entry::Kind::link)
        return EXDEV;

    const auto removeCopy = [&]
    {
        const auto copy = lookAtEntry (toFolder, acrossDisksCopyName);

        if (copy.kind != Entry::Kind::nothing && mayMake (beforePart, MovePart::removeAgain) == 0)
            (void) removeIfStillThere (toFolder, acrossDisksCopyName, copy);
    };

    if (const auto refused = mayMake (beforePart, MovePart::copy); refused != 0)
        return refused;

    if (const auto failure = copyEntry (fromFolder, from, source, toFolder, acrossDisksCopyName); failure != 0)
    {
        if (failure != EEXIST)
            removeCopy();

        return failure;
    }

    if (const auto failure = moveWithoutReplacing (toFolder, acrossDisksCopyName, toFolder, to, nullptr, beforePart); failure != 0)
    {
        if (failure != entryChanged)
            removeCopy();

        return failure;
    }

    // The copy's new name is on the disk before the source goes.
    if (! syncFolder (toFolder))
        return errno;

    if (const auto refused = mayMake (beforePart, MovePart::sourceOff); refused != 0)
        return entryChanged;

    const auto removed = removeIfStillThere (fromFolder, from, source);
    return removed == 0 ? 0 : entryChanged;
}

int removeIfStillThere (int folder, const char* name, const Entry& lookedAt)
{
    const auto there = lookAtEntry (folder, name);

    if (there.kind == Entry::Kind::nothing)
        return 0;

    if (there.kind == Entry::Kind::folder || ! isUnchanged (there.info, lookedAt.info))
        return entryChanged;

    return ::unlinkat (folder, name, 0) == 0 || errno == ENOENT ? 0 : errno;
}

int tryToLock (int handle)
{
    if (const auto disk = diskForMoves.get(); disk != nullptr && refusedBySimulation (disk->locks))
        return errno;

    return ::flock (handle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

bool isLockMissing (int failure) noexcept
{
    return failure == ENOLCK || failure == EOPNOTSUPP || failure == ENOSYS || failure == EINVAL;
}

std::string describeThisProcess()
{
    return thisProcess();
}

bool isProcessGone (const std::string& described)
{
    return isGone (described);
}

bool isOfAnotherComputer (const std::string& described)
{
    const auto holder = parseHolder (described);
    return holder.named && ! holder.computer.empty() && holder.computer != thisComputer();
}

bool isReservationFile (int folder, const char* name, const Entry& entry)
{
    if (entry.kind != Entry::Kind::file || entry.info.st_size <= 0 || entry.info.st_size > (off_t) maxReservationBytes)
        return false;

    juce::MemoryBlock bytes;

    if (readSmallFile (folder, name, maxReservationBytes, bytes) != SmallFileRead::read || bytes.getSize() == 0)
        return false;

    const auto words = std::strlen (reservationWords);
    const auto compared = std::min (words, bytes.getSize());
    return std::memcmp (bytes.getData(), reservationWords, compared) == 0;
}

bool isLeftOverReservation (int folder, const char* name, const Entry& entry)
{
    const auto words = std::strlen (reservationWords);

    if (entry.kind != Entry::Kind::file || entry.info.st_size <= (off_t) words || entry.info.st_size > (off_t) maxReservationBytes)
        return false;

    juce::MemoryBlock bytes;

    if (readSmallFile (folder, name, maxReservationBytes, bytes) != SmallFileRead::read || bytes.getSize() <= words)
        return false;

    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return text.compare (0, words, reservationWords) == 0 && text.back() == '\n' && isGone (text.substr (words, text.size() - words - 1));
}

juce::String describeFileSystemError (int failure)
{
    if (failure == cannotMoveSafely)
        return "the disk can't move a file without the risk of replacing another one put at its new name meanwhile";

    if (failure == entryChanged)
        return "it changed meanwhile, and was left as it is";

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

juce::String findLinkLeadingNowhere (const juce::File& folder, juce::File* link)
{
    for (auto at = folder; at.getParentDirectory() != at; at = at.getParentDirectory())
    {
        const auto path = at.getFullPathName().toRawUTF8();
        char target[PATH_MAX] = {};

        if (lookAtEntry (AT_FDCWD, path).kind == Entry::Kind::link && ! at.exists() && ::readlink (path, target, sizeof (target) - 1) > 0
            && isWellFormedBytes (target, std::strlen (target)))
        {
            if (link != nullptr)
                *link = at;

            return juce::String::fromUTF8 (target);
        }
    }

    return {};
}

bool createFolder (const juce::File& folder, juce::String& error, juce::String* reasonAlone)
{
    const auto made = folder.createDirectory();

    if (! made.failed() && folder.isDirectory())
        return true;

    auto reason = made.failed() ? made.getErrorMessage() : juce::String ("a file is in the way");

    // A link on the way that leads nowhere is a folder the user chose that is not there now (a
    // disk not connected): it is named, with where it leads.
    juce::File link;

    if (const auto target = findLinkLeadingNowhere (folder, &link); target.isNotEmpty())
        reason = "'" + link.getFullPathName() + "' is a link to '" + target + "', which is not there (is its disk connected?)";

    error = "Could not create '" + folder.getFullPathName() + "': " + reason;

    if (reasonAlone != nullptr)
        *reasonAlone = reason;

    return false;
}

juce::int64 timeResolutionOf (int file)
{
    // Tried at both ends of a second, for a disk that rounds as well as one that cuts off.
    constexpr juce::int64 second = 1000000000;
    juce::int64 coarsest = 1;

    for (const long nanoseconds : { 999999999L, 1L })
    {
        const struct timespec times[2] = { { 1000000001, nanoseconds }, { 1000000001, nanoseconds } };
        struct stat info {};

        if (::futimens (file, times) != 0 || ::fstat (file, &info) != 0)
            return 2 * second;

        const auto apart = std::abs ((juce::int64) (info.st_mtim.tv_sec - times[1].tv_sec) * second + (info.st_mtim.tv_nsec - nanoseconds));
        coarsest = std::max (coarsest, apart + 1);
    }

    return std::min (coarsest, 10 * second);
}

juce::int64 timeResolutionIn (int folder, const char* probeName)
{
    const auto open = [&] { return ::openat (folder, probeName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); };
    int probe = open();

    // One left by a process killed while it probed: the name is the caller's own, in a folder it
    // holds, so it goes, and the disk is told as it is rather than at the coarsest.
    if (probe < 0 && errno == EEXIST && ::unlinkat (folder, probeName, 0) == 0)
        probe = open();

    if (probe < 0)
        return 2 * (juce::int64) 1000000000;

    const auto resolution = timeResolutionOf (probe);
    ::close (probe);
    (void) ::unlinkat (folder, probeName, 0);
    return resolution;
}

void setFolderSyncObserver (std::function<void (const struct stat& folder)> observer)
{
    syncObserver.set (observer != nullptr ? std::make_shared<const std::function<void (const struct stat&)>> (std::move (observer)) : nullptr);
}

void setPlaceLookSeam (std::function<std::optional<PlaceLook> (const juce::File& place)> seam)
{
    using Seam = std::function<std::optional<PlaceLook> (const juce::File&)>;
    placeLookSeam.set (seam != nullptr ? std::make_shared<const Seam> (std::move (seam)) : nullptr);
}

void setDiskForMoves (DiskForMoves disk)
{
    const bool asItIs = disk.noReplaceRename == 0 && disk.secondName == 0 && disk.renameOverReservation == 0 && disk.afterReserving == nullptr
                     && disk.afterSecondName == nullptr && disk.beforeMove == nullptr && disk.locks == 0;
    diskForMoves.set (asItIs ? nullptr : std::make_shared<const DiskForMoves> (std::move (disk)));
}

} // namespace dunmoor
