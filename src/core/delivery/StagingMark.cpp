#include "StagingMark.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderListing.h"

namespace dunmoor
{

namespace
{
    // The first line tells our mark from a file that only has its name; the rest is for a person
    // who finds the folder.
    constexpr const char* firstLine = "Brackenfold staging folder\n";
    constexpr const char* explanation = "The files of a cue wait here until the whole cue is written, and are then moved into place.\n"
                                        "A folder like this one that no running render holds is removed by the next render into the folder above it.\n";
    constexpr const char* idKey = "id ";
    constexpr const char* primaryKey = "primary ";
    constexpr const char* holderKey = "holder ";
    constexpr size_t maxMarkBytes = 8192;

    /** The holder's line is the mark's last and always this wide, so that it is rewritten in
        place, in one write of a few bytes, and the mark is never half one text and half another. */
    constexpr int holderWidth = 72;

    juce::String fixedText()
    {
        return juce::String (firstLine) + explanation;
    }

    bool isId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }

    juce::String holderLine (const std::string& holder)
    {
        return holderKey + juce::String (holder.substr (0, (size_t) holderWidth)).paddedRight (' ', holderWidth) + "\n";
    }

    /** Who holds a folder whose mark can't be locked: the holder beside the mark, or the one an
        earlier version named in the mark itself. */
    std::string holderOf (int folder, const StagingMark::Note& note)
    {
        const auto beside = StagingMark::readHolder (folder, StagingMark::holderName);
        return beside.empty() ? note.holder : beside;
    }

    enum class Hold
    {
        free,       // locked by this process now, or on a disk without locks held by no live process
        held,       // by a render of this computer
        elsewhere   // by a render of another computer, on a disk without locks
    };

    /** Where the disk has locks, they tell a live render's mark; where it has none, the process
        the holder names does. */
    Hold holdOf (int mark, const std::string& holder)
    {
        const auto locked = tryToLock (mark);

        if (locked == 0)
            return Hold::free;

        if (! isLockMissing (locked))
            return Hold::held;

        switch (StagingMark::whoseHolder (holder))
        {
            case StagingMark::HolderOf::nobody:          return Hold::free;
            case StagingMark::HolderOf::thisComputer:    return Hold::held;
            case StagingMark::HolderOf::anotherComputer: return Hold::elsewhere;
        }

        return Hold::held;
    }

    /** Names the holder in the mark, in place. */
    bool writeHolder (int mark, const StagingMark::Note& note, const std::string& holder)
    {
        const auto whole = StagingMark::text (note).toStdString();
        const auto line = holderLine (holder).toStdString();
        return ::pwrite (mark, line.data(), line.size(), (off_t) (whole.size() - line.size())) == (ssize_t) line.size();
    }

    /** A folder a render was killed in while making it: empty, or holding only our mark under its
        unfinished name (and, on a disk without locks, its holder), with no more than the start of
        our mark's text in it (a render that holds it has it locked, or named itself its holder). */
    bool isUnfinished (int folder)
    {
        auto names = listNames (folder);
        names.erase (std::remove (names.begin(), names.end(), std::string (StagingMark::holderName)), names.end());

        if (names.empty())
        {
            return StagingMark::whoseHolder (StagingMark::readHolder (folder, StagingMark::holderName)) == StagingMark::HolderOf::nobody;
        }

        const auto pendingMark = std::string (StagingMark::name) + ".new";

        if (names.size() != 1 || names[0] != pendingMark)
            return false;

        const int mark = ::openat (folder, pendingMark.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (mark < 0)
            return false;

        // The fixed text, or part of it, and then what the program notes after it.
        const auto fixed = fixedText();
        const auto fixedBytes = fixed.getNumBytesAsUTF8();
        const auto idBytes = std::strlen (idKey);
        juce::MemoryBlock start;
        bool ours = readSmallFile (mark, maxMarkBytes, start) == SmallFileRead::read;
        const auto size = start.getSize();
        const auto* bytes = static_cast<const char*> (start.getData());
        ours = ours
            && (size == 0
                || (std::memcmp (bytes, fixed.toRawUTF8(), std::min (size, fixedBytes)) == 0
                    && (size <= fixedBytes || std::memcmp (bytes + fixedBytes, idKey, std::min (idBytes, size - fixedBytes)) == 0)));

        ours = ours && holdOf (mark, holderOf (folder, ours ? StagingMark::read (mark) : StagingMark::Note())) == Hold::free;
        ::close (mark);
        return ours;
    }
} // namespace

juce::String StagingMark::text (const Note& note)
{
    auto text = fixedText() + idKey + note.id + "\n";

    if (note.primaryId.isNotEmpty())
        text << primaryKey << note.primaryId << " " << note.primaryPath << "\n";

    return text + holderLine (note.holder);
}

bool StagingMark::isOurs (int handle)
{
    struct stat info {};

    if (::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto length = std::strlen (firstLine);
    char start[64] = {};
    return ::pread (handle, start, length, 0) == (ssize_t) length && std::memcmp (start, firstLine, length) == 0;
}

StagingMark::Note StagingMark::read (int handle)
{
    Note note;
    juce::MemoryBlock bytes;

    if (readSmallFile (handle, maxMarkBytes, bytes) != SmallFileRead::read || ! isWellFormedBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return note;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    const auto fixed = fixedText();

    if (! text.startsWith (fixed) || ! text.endsWithChar ('\n'))
        return note;

    auto lines = juce::StringArray::fromLines (text.substring (fixed.length(), text.length() - 1));

    if (lines.isEmpty() || ! lines[0].startsWith (idKey) || ! isId (lines[0].substring (3)))
        return note;

    note.id = lines[0].substring (3);
    lines.remove (0);

    if (lines[0].startsWith (primaryKey))
    {
        const auto primaryId = lines[0].substring (8, 40);
        const auto path = lines[0].substring (41);

        if (isId (primaryId) && lines[0][40] == ' ' && path.startsWithChar ('/'))
        {
            note.primaryId = primaryId;
            note.primaryPath = path;
        }

        lines.remove (0);
    }

    // Marks of versions before named no holder.
    if (lines[0].startsWith (holderKey) && lines[0].length() == (int) std::strlen (holderKey) + holderWidth)
        note.holder = lines[0].substring ((int) std::strlen (holderKey)).trimEnd().toStdString();

    return note;
}

std::string StagingMark::readHolder (int folder, const char* holderFile)
{
    juce::MemoryBlock bytes;

    if (readSmallFile (folder, holderFile, 256, bytes) != SmallFileRead::read)
        return {};

    std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    while (! text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();

    return text;
}

bool StagingMark::nameHolder (int folder, const char* holderFile, bool mustBeNew)
{
    const auto text = describeThisProcess() + "\n";

    if (mustBeNew)
    {
        const int made = ::openat (folder, holderFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const bool written = made >= 0 && writeAll (made, text.data(), text.size()) == 0;

        if (made >= 0)
            ::close (made);

        return written;
    }

    // In one step: written under another name first.
    const auto pending = std::string (holderFile) + ".new";
    const int made = ::openat (folder, pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = made >= 0 && writeAll (made, text.data(), text.size()) == 0;

    if (made >= 0)
        ::close (made);

    return written && ::renameat (folder, pending.c_str(), folder, holderFile) == 0;
}

StagingMark::HolderOf StagingMark::whoseHolder (const std::string& holder)
{
    if (holder.empty() || isProcessGone (holder))
        return HolderOf::nobody;

    return isOfAnotherComputer (holder) ? HolderOf::anotherComputer : HolderOf::thisComputer;
}

void StagingMark::removeOwnHolder (int folder, const char* holderFile)
{
    if (readHolder (folder, holderFile) == describeThisProcess())
        (void) ::unlinkat (folder, holderFile, 0);
}

StagingMark::HeldMark& StagingMark::HeldMark::operator= (HeldMark&& other) noexcept
{
    if (this != &other)
    {
        letGo();
        fd = std::exchange (other.fd, -1);
        folder = std::exchange (other.folder, -1);
    }

    return *this;
}

void StagingMark::HeldMark::letGo()
{
    if (fd >= 0)
    {
        // A mark of an earlier version named its holder itself.
        const auto note = read (fd);

        if (! note.holder.empty() && note.holder == describeThisProcess())
            (void) writeHolder (fd, note, {});

        ::close (std::exchange (fd, -1));
    }

    if (folder >= 0)
    {
        removeOwnHolder (folder, holderName);
        ::close (std::exchange (folder, -1));
    }
}

StagingMark::HeldMark StagingMark::make (int stagingFolder, Note note, juce::String& error)
{
    const auto pendingMark = juce::String (name) + ".new";
    const int mark = ::openat (stagingFolder, pendingMark.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (mark < 0)
    {
        error = describeFileSystemError (errno);
        return {};
    }

    // Where the disk has no locks, the holder beside the mark names this process before the mark
    // has its name.
    const auto locked = tryToLock (mark);
    note.holder = {};
    const auto text = StagingMark::text (note);
    auto failure = locked == 0 || isLockMissing (locked) ? 0 : locked;
    const bool naming = failure == 0 && locked != 0;

    if (naming && ! nameHolder (stagingFolder, holderName, true))
        failure = errno != 0 ? errno : EIO;

    if (failure == 0)
        failure = writeAll (mark, text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (failure == 0 && ::renameat (stagingFolder, pendingMark.toRawUTF8(), stagingFolder, name) != 0)
        failure = errno;

    if (failure != 0)
    {
        ::close (mark);
        (void) ::unlinkat (stagingFolder, pendingMark.toRawUTF8(), 0);

        if (naming)
            (void) ::unlinkat (stagingFolder, holderName, 0);

        error = describeFileSystemError (failure);
        return {};
    }

    return HeldMark (mark, naming ? ::fcntl (stagingFolder, F_DUPFD_CLOEXEC, 0) : -1);
}

StagingMark::Claim StagingMark::claim (int folder, const juce::String& folderName)
{
    Claim claim;

    if (folder < 0 || ! isStagingFolderName (folderName))
        return claim;

    if (isUnfinished (folder))
    {
        claim.standing = Standing::unfinished;
        return claim;
    }

    const int mark = ::openat (folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (mark < 0 || ! isOurs (mark))
    {
        if (mark >= 0)
            ::close (mark);

        return claim;
    }

    claim.note = read (mark);
    const auto holder = holderOf (folder, claim.note);

    switch (holdOf (mark, holder))
    {
        case Hold::free: break;

        case Hold::held:
        case Hold::elsewhere:
            ::close (mark);
            claim.note.holder = holder;
            claim.standing = isOfAnotherComputer (holder) ? Standing::heldElsewhere : Standing::inUse;
            return claim;
    }

    // Locked now; or, where the disk has no locks, the holder now names this process, so that
    // another render that comes upon the folder meanwhile leaves it to this one.
    const bool locked = tryToLock (mark) == 0;

    if (! locked && ! nameHolder (folder, holderName, false))
    {
        ::close (mark);
        claim.standing = Standing::inUse;
        return claim;
    }

    // A holder an earlier version named in the mark itself goes from it.
    if (! locked && ! claim.note.holder.empty())
        (void) writeHolder (mark, claim.note, {});

    claim.note.holder = locked ? std::string() : describeThisProcess();
    claim.mark = HeldMark (mark, locked ? -1 : ::fcntl (folder, F_DUPFD_CLOEXEC, 0));
    claim.standing = Standing::leftover;
    return claim;
}

bool StagingMark::isStagingFolderName (const juce::String& folderName)
{
    return folderName.startsWith (".bf-staging") && folderName.length() <= 11 + 9 && folderName.substring (11).containsOnly ("0123456789");
}

} // namespace dunmoor
