#include "StagingMark.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FileSystem.h"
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
    constexpr size_t maxMarkBytes = 8192;

    juce::String fixedText()
    {
        return juce::String (firstLine) + explanation;
    }

    bool isId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }
} // namespace

juce::String StagingMark::text (const juce::String& id, const juce::String& primaryId, const juce::String& primaryPath)
{
    auto text = fixedText() + idKey + id + "\n";

    if (primaryId.isNotEmpty())
        text << primaryKey << primaryId << " " << primaryPath << "\n";

    return text;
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

    const auto lines = text.substring (fixed.length(), text.length() - 1);
    const auto idLine = lines.upToFirstOccurrenceOf ("\n", false, false);
    const auto primaryLine = lines.fromFirstOccurrenceOf ("\n", false, false);

    if (! idLine.startsWith (idKey) || ! isId (idLine.substring (3)))
        return note;

    note.id = idLine.substring (3);

    if (primaryLine.startsWith (primaryKey))
    {
        const auto primaryId = primaryLine.substring (8, 40);
        const auto path = primaryLine.substring (41);

        if (isId (primaryId) && primaryLine[40] == ' ' && path.startsWithChar ('/'))
        {
            note.primaryId = primaryId;
            note.primaryPath = path;
        }
    }

    return note;
}

bool StagingMark::tryToLock (int handle)
{
    return ::flock (handle, LOCK_EX | LOCK_NB) == 0;
}

int StagingMark::openAndLock (int stagingFolder)
{
    const int handle = stagingFolder < 0 ? -1 : ::openat (stagingFolder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (handle < 0)
        return -1;

    if (! isOurs (handle) || ! tryToLock (handle))
    {
        ::close (handle);
        return -1;
    }

    return handle;
}

bool StagingMark::isStagingFolderName (const juce::String& folderName)
{
    return folderName.startsWith (".bf-staging") && folderName.length() <= 11 + 9 && folderName.substring (11).containsOnly ("0123456789");
}

bool StagingMark::isUnfinishedStagingFolder (int folder, const juce::String& folderName)
{
    if (! isStagingFolderName (folderName))
        return false;

    const auto names = listNames (folder);

    if (names.empty())
        return true;

    const auto pendingMark = std::string (name) + ".new";

    if (names.size() != 1 || names[0] != pendingMark)
        return false;

    const int mark = ::openat (folder, pendingMark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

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

    ours = ours && tryToLock (mark);
    ::close (mark);
    return ours;
}

} // namespace dunmoor
