#include "DesktopTrash.h"

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFileWriter.h"
#include "FileSystem.h"
#include "PathRules.h"
#include "WholeCharacters.h"

namespace dunmoor
{

namespace
{
    /** The most bytes of a name in files/: its record in info/ adds ".trashinfo", and both must
        fit in the 255 bytes a name may have. */
    constexpr int maxTrashNameBytes = 255 - 10;

    /** The file's name in the trash, the number-th tried: "Drums.dunmoor.json", then
        "Drums.dunmoor.2.json", ... A name too long for the trash keeps its number and extension
        and loses the end of the rest, between whole characters where one fits; its record keeps
        the whole path. */
    juce::String makeTrashName (const juce::File& file, int number)
    {
        const auto numbered = number > 1 ? "." + juce::String (number) : juce::String();
        auto base = file.getFileNameWithoutExtension();
        auto following = numbered + file.getFileExtension();

        // An "extension" that leaves no room for the rest is part of the name.
        if ((int) following.getNumBytesAsUTF8() > maxTrashNameBytes / 2)
        {
            base = file.getFileName();
            following = numbered;
        }

        if ((int) (base.getNumBytesAsUTF8() + following.getNumBytesAsUTF8()) <= maxTrashNameBytes)
            return base + following;

        const auto room = maxTrashNameBytes - (int) following.getNumBytesAsUTF8();

        if (auto kept = startOfWholeCharacters (base, 0, room); kept.isNotEmpty())
            return kept + following;

        // A first character too long for the room (a letter under hundreds of marks) is cut
        // inside, after a whole code point: the name keeps the start a reader sees, never only its
        // number (".2", a hidden file).
        const auto start = base.getCharPointer();
        auto end = start;

        for (auto p = start; ! p.isEmpty();)
        {
            p.getAndAdvance();

            if ((int) (p.getAddress() - start.getAddress()) > room)
                break;

            end = p;
        }

        return juce::String (start, end) + following;
    }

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

    /** A trash of ours stopped between claiming a name and moving its file there left the
        reservation of the name in files/ (see moveWithoutReplacing) and the record that claimed
        it: both go, so that the name is free again and the trash lists no entry that holds no
        file of the user's. */
    void removeStoppedTrash (const juce::File& filesFolder, const juce::File& infoFolder, const juce::String& name)
    {
        const auto place = getChildFileNamed (filesFolder, name).getFullPathName().toRawUTF8();
        const auto there = lookAtEntry (AT_FDCWD, place);

        if (! isLeftOverReservation (AT_FDCWD, place, there) || removeIfStillThere (AT_FDCWD, place, there) != 0)
            return;

        const auto info = getChildFileNamed (infoFolder, name + ".trashinfo").getFullPathName().toRawUTF8();
        const auto record = lookAtEntry (AT_FDCWD, info);

        if (record.kind == Entry::Kind::file)
            (void) removeIfStillThere (AT_FDCWD, info, record);
    }

    /** Whether the name is free in both folders; when it is not, notFree is the place that said so. */
    PlaceLook lookAtName (const juce::File& filesFolder, const juce::File& infoFolder, const juce::String& name, juce::File& notFree)
    {
        removeStoppedTrash (filesFolder, infoFolder, name);

        for (const auto& place : { getChildFileNamed (filesFolder, name), getChildFileNamed (infoFolder, name + ".trashinfo") })
        {
            const auto look = lookAtPlace (place);
            notFree = place;

            if (look.state != PlaceLook::State::free)
                return look;
        }

        return {};
    }

    /** Writes the record of a trashed file where nothing is, in place: written whole or removed
        again, and never through a temporary file that a stopped trash would leave in info/. 0,
        EEXIST when something is (or was put) there, or another errno value. made is what was
        made, for taking it away again. */
    int writeRecord (const juce::File& place, const juce::String& text, Entry& made)
    {
        const auto path = place.getFullPathName().toRawUTF8();
        int handle;

        do
            handle = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (handle < 0 && errno == EINTR);

        if (handle < 0)
            return errno;

        const auto failure = writeAll (handle, text.toRawUTF8(), text.getNumBytesAsUTF8());
        made.kind = Entry::Kind::file;
        const bool known = ::fstat (handle, &made.info) == 0;
        ::close (handle);

        if (failure != 0 && known)
            (void) removeIfStillThere (AT_FDCWD, path, made);

        return failure;
    }

    /** Writes a copy where nothing is: 0, EEXIST when something is (or was put) there, or another
        errno value (EIO when the reason is only in the message). */
    int writeCopy (const juce::File& place, juce::InputStream& source, juce::int64 length, const struct stat& keepModeAndTimesOf, juce::String& error)
    {
        AtomicFileWriter writer (place, AtomicFileWriter::TargetThere::keepIt);
        bool written = writer.hasTemporaryFile();

        if (written)
        {
            juce::FileOutputStream out (writer.getTemporaryFile());
            written = out.openedOk() && out.writeFromInputStream (source, -1) == length;
            out.flush();
            written = written && out.getStatus().wasOk();
        }

        // A copy of a file keeps who may read it and when it was last changed, as a move would.
        if (written)
        {
            const auto temporary = writer.getTemporaryFile().getFullPathName().toRawUTF8();
            const struct timespec times[] = { keepModeAndTimesOf.st_atim, keepModeAndTimesOf.st_mtim };
            written = ::chmod (temporary, keepModeAndTimesOf.st_mode & 07777) == 0 && ::utimensat (AT_FDCWD, temporary, times, 0) == 0;
        }

        if (written && writer.commit())
            return 0;

        error = writer.getError();
        return isAnythingAt (place) ? EEXIST : EIO;
    }

    /** A regular file on another disk than the trash: copied there (to a free name only), then
        removed, only while it is still the file copied, unchanged since it was opened: a save
        that comes meanwhile stays where it is, and the copy goes again (entryChanged). Anything
        else can't be moved across disks without taking it apart: EXDEV. */
    int copyThenRemove (const juce::File& file, const juce::File& place, juce::String& error)
    {
        ReadableFile source;
        const auto path = file.getFullPathName().toRawUTF8();

        if (lookAtEntry (AT_FDCWD, path).kind != Entry::Kind::file || ! source.open (file))
            return EXDEV;

        const auto opened = source.getInfo();
        auto stream = source.toStream();
        const auto length = stream->getTotalLength();
        const auto copied = writeCopy (place, *stream, length, opened, error);

        if (copied != 0)
            return copied;

        const auto there = lookAtEntry (AT_FDCWD, path);
        const auto copy = lookAtEntry (AT_FDCWD, place.getFullPathName().toRawUTF8());
        const bool unchanged = there.kind == Entry::Kind::file && there.info.st_dev == opened.st_dev && there.info.st_ino == opened.st_ino
                            && there.info.st_size == opened.st_size && there.info.st_mtim.tv_sec == opened.st_mtim.tv_sec
                            && there.info.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
        const auto removed = unchanged ? removeIfStillThere (AT_FDCWD, path, there) : entryChanged;

        if (removed != 0)
            (void) removeIfStillThere (AT_FDCWD, place.getFullPathName().toRawUTF8(), copy);

        return removed;
    }
    enum class NameTry
    {
        moved,
        taken,
        failed
    };

    /** One try of a name in the trash. The record goes first, made only where nothing is: it
        claims the name, and a file in files/ without one could not be restored. The file then
        moves only to a free name. A name another program takes meanwhile stays its own, and the
        caller tries the next one. */
    NameTry tryTrashName (const juce::File& file, const juce::File& filesFolder, const juce::File& infoFolder, const juce::String& name,
                          const juce::String& recordText, juce::String& error)
    {
        juce::File notFree;
        const auto look = lookAtName (filesFolder, infoFolder, name, notFree);

        if (look.state == PlaceLook::State::cannotLook)
        {
            error = "Could not move '" + file.getFullPathName() + "' to the trash: could not tell whether '" + notFree.getFullPathName()
                  + "' is free: " + describeFileSystemError (look.failure) + ".";
            return NameTry::failed;
        }

        if (look.state == PlaceLook::State::taken)
            return NameTry::taken;

        const auto info = getChildFileNamed (infoFolder, name + ".trashinfo");
        Entry record;
        const auto claimed = writeRecord (info, recordText, record);

        if (claimed == EEXIST)
            return NameTry::taken;

        if (claimed != 0)
        {
            error = "Could not write '" + info.getFullPathName() + "': " + describeFileSystemError (claimed) + ".";
            return NameTry::failed;
        }

        const auto place = getChildFileNamed (filesFolder, name);
        juce::String why;
        auto moved = moveWithoutReplacing (file, place);

        // Moved by a second name, with a save put at the first meanwhile: the trash holds what
        // was there, under its record, and the save stays.
        const bool savedMeanwhile = moved == entryChanged;

        if (moved == EXDEV)
            moved = copyThenRemove (file, place, why);

        if (moved == 0)
            return NameTry::moved;

        if (savedMeanwhile)
        {
            error = "'" + file.getFullPathName() + "' changed while it was moved to the trash: the trash holds what it was, and what was saved "
                    "meanwhile stays where it is.";
            return NameTry::failed;
        }

        (void) removeIfStillThere (AT_FDCWD, info.getFullPathName().toRawUTF8(), record);

        if (moved == EEXIST)
            return NameTry::taken;

        error = "Could not move '" + file.getFullPathName() + "' to the trash: " + (moved == EIO && why.isNotEmpty() ? why : describeFileSystemError (moved) + ".");
        return NameTry::failed;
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
        if (! createFolder (folder, error))
            return false;

    // A free name in both folders (see makeTrashName). Every name passed over counts, and a place
    // that can't be looked at ends the search: every other name there would get the same answer.
    const auto recordText = makeTrashInfo (file, juce::Time::getCurrentTime());

    for (int number = 1; number <= maxNamesTried; ++number)
    {
        switch (tryTrashName (file, filesFolder, infoFolder, makeTrashName (file, number), recordText, error))
        {
            case NameTry::moved:  return true;
            case NameTry::failed: return false;
            case NameTry::taken:  break;
        }
    }

    error = "Could not move '" + file.getFullPathName() + "' to the trash: '"
          + getChildFileNamed (filesFolder, makeTrashName (file, maxNamesTried)).getFullPathName() + "' and the "
          + juce::String (maxNamesTried - 1) + " names before it are taken.";
    return false;
}

} // namespace dunmoor
