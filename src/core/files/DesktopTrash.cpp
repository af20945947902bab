#include "DesktopTrash.h"

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFileWriter.h"
#include "FileSystem.h"
#include "PathRules.h"

namespace dunmoor
{

namespace
{
    /** How many names taken by another program meanwhile are passed over before giving up. */
    constexpr int maxNamesTaken = 100;

    /** Percent-encodes a path for the Path= line: every byte but unreserved characters and "/". */
    juce::String encodeTrashPath (const juce::String& path)
    {
        juce::String encoded;
        const auto utf8 = path.toRawUTF8();

        for (size_t i = 0; utf8[i] != 0; ++i)
        {
            const auto byte = (unsigned char) utf8[i];

            if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 128)
                encoded += (juce::juce_wchar) byte;
            else if (byte == '/' || byte == '-' || byte == '_' || byte == '.' || byte == '~')
                encoded += (juce::juce_wchar) byte;
            else
                encoded << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
        }

        return encoded;
    }

    bool isFreeName (const juce::File& filesFolder, const juce::File& infoFolder, const juce::String& name)
    {
        return ! isAnythingAt (getChildFileNamed (filesFolder, name)) && ! isAnythingAt (getChildFileNamed (infoFolder, name + ".trashinfo"));
    }

    /** Writes a new file only where nothing is: 0, EEXIST when something is (or was put) there,
        or another errno value (EIO when the reason is only in the message). */
    int writeNewFile (const juce::File& place, const std::function<bool (juce::OutputStream&)>& write, juce::String& error,
                      const struct stat* keepModeAndTimesOf = nullptr)
    {
        AtomicFileWriter writer (place, AtomicFileWriter::TargetThere::keepIt);
        bool written = writer.hasTemporaryFile();

        if (written)
        {
            juce::FileOutputStream out (writer.getTemporaryFile());
            written = out.openedOk() && write (out);
            out.flush();
            written = written && out.getStatus().wasOk();
        }

        // A copy of a file keeps who may read it and when it was last changed, as a move would.
        if (written && keepModeAndTimesOf != nullptr)
        {
            const auto temporary = writer.getTemporaryFile().getFullPathName().toRawUTF8();
            const struct timespec times[] = { keepModeAndTimesOf->st_atim, keepModeAndTimesOf->st_mtim };
            written = ::chmod (temporary, keepModeAndTimesOf->st_mode & 07777) == 0 && ::utimensat (AT_FDCWD, temporary, times, 0) == 0;
        }

        if (written && writer.commit())
            return 0;

        error = writer.getError();
        return isAnythingAt (place) ? EEXIST : EIO;
    }

    /** A regular file on another disk than the trash: copied there (to a free name only), then
        removed. Anything else can't be moved across disks without taking it apart: EXDEV. */
    int copyThenRemove (const juce::File& file, const juce::File& place, juce::String& error)
    {
        ReadableFile source;

        if (lookAtEntry (AT_FDCWD, file.getFullPathName().toRawUTF8()).kind != Entry::Kind::file || ! source.open (file))
            return EXDEV;

        auto stream = source.toStream();
        const auto length = stream->getTotalLength();
        const auto copied = writeNewFile (
            place, [&] (juce::OutputStream& out) { return out.writeFromInputStream (*stream, -1) == length && ! stream->hasFailed(); }, error, &source.getInfo());

        if (copied != 0)
            return copied;

        if (::unlink (file.getFullPathName().toRawUTF8()) == 0)
            return 0;

        const auto failure = errno;
        (void) ::unlink (place.getFullPathName().toRawUTF8());
        return failure;
    }
} // namespace

DesktopTrash::DesktopTrash()
{
   #if JUCE_LINUX || JUCE_BSD
    root = getDefaultRoot();
   #endif
}

DesktopTrash::DesktopTrash (const juce::File& trashRoot)
    : root (trashRoot)
{
}

juce::File DesktopTrash::getDefaultRoot()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    // Only an absolute path counts; the framework would also take "~/..." for one.
    if (dataHome.startsWithChar (juce::File::getSeparatorChar()))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".local")
        .getChildFile ("share")
        .getChildFile ("Trash");
}

juce::String DesktopTrash::makeTrashInfo (const juce::File& original, juce::Time deletionTime)
{
    return "[Trash Info]\nPath=" + encodeTrashPath (original.getFullPathName())
         + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool DesktopTrash::moveToTrash (const juce::File& file, juce::String& error) const
{
    if (! file.exists())
    {
        error = "'" + file.getFullPathName() + "' does not exist.";
        return false;
    }

    if (root == juce::File())
    {
        if (file.moveToTrash())
            return true;

        error = "Could not move '" + file.getFullPathName() + "' to the recycle bin.";
        return false;
    }

    const auto filesFolder = root.getChildFile ("files");
    const auto infoFolder = root.getChildFile ("info");

    for (const auto& folder : { filesFolder, infoFolder })
    {
        if (folder.isDirectory())
            continue;

        if (const auto created = folder.createDirectory(); created.failed())
        {
            error = "Could not create the trash folder '" + folder.getFullPathName() + "': " + created.getErrorMessage();
            return false;
        }
    }

    // A free name in both folders: "Drums.dunmoor.json", then "Drums.dunmoor.2.json", ... The
    // record goes first, made only where nothing is: it claims the name, and a file in files/
    // without one could not be restored. The file then moves only to a free name. A name another
    // program takes meanwhile stays its own, and the next one is tried.
    auto name = file.getFileName();
    const auto deleted = juce::Time::getCurrentTime();

    for (int n = 2, taken = 0;; name = file.getFileNameWithoutExtension() + "." + juce::String (n++) + file.getFileExtension())
    {
        if (! isFreeName (filesFolder, infoFolder, name))
            continue;

        const auto info = getChildFileNamed (infoFolder, name + ".trashinfo");
        juce::String why;
        const auto claimed = writeNewFile (info, [&] (juce::OutputStream& out) { return out.writeText (makeTrashInfo (file, deleted), false, false, "\n"); }, why);

        if (claimed == EEXIST && ++taken < maxNamesTaken)
            continue;

        if (claimed != 0)
        {
            error = why.isNotEmpty() ? why : "Could not write '" + info.getFullPathName() + "'.";
            return false;
        }

        const auto place = getChildFileNamed (filesFolder, name);
        auto moved = moveWithoutReplacing (file, place);

        if (moved == EXDEV)
            moved = copyThenRemove (file, place, why);

        if (moved == 0)
            break;

        (void) ::unlink (info.getFullPathName().toRawUTF8());

        if (moved == EEXIST && ++taken < maxNamesTaken)
            continue;

        error = "Could not move '" + file.getFullPathName() + "' to the trash: " + (moved == EIO && why.isNotEmpty() ? why : describeFileSystemError (moved) + ".");
        return false;
    }

    return true;
}

} // namespace dunmoor
