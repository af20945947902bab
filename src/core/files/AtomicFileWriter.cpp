#include "AtomicFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"
#include "FolderListing.h"
#include "WholeFileReader.h"
#include "PathRules.h"

namespace dunmoor
{

namespace
{
    constexpr int maxLinksFollowed = 40; // as many as the kernel follows itself

    /** Where a chain of links at the path leads, by their texts, for telling the user where a
        link that leads nowhere points; false when the chain cannot be read. */
    bool readLinkChain (const juce::File& path, juce::File& end)
    {
        end = path;

        for (int followed = 0; followed <= maxLinksFollowed; ++followed)
        {
            struct stat info {};

            if (::lstat (end.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return true;

            char text[PATH_MAX];
            const auto length = ::readlink (end.getFullPathName().toRawUTF8(), text, sizeof (text));

            if (length <= 0 || (size_t) length >= sizeof (text) || ! isWellFormedBytes (text, (size_t) length))
                return false;

            // A relative link is read from the link's own folder, a name starting with "~" too.
            const auto linked = juce::String::fromUTF8 (text, (int) length);
            end = isFullPathText (linked) ? juce::File (linked) : getChildFileNamed (end.getParentDirectory(), linked);
        }

        return false;
    }

    /** Follows a link at the path, and any link it names in turn, to the entry that is none.
        The path itself when it is no link or names nothing yet. The system resolves the chain:
        a link's ".." read by hand against a folder reached through another link would lead
        somewhere else than the system goes. */
    bool followLinks (const juce::File& path, juce::File& end, juce::String& error)
    {
        end = path;
        struct stat info {};

        if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return true;

        if (const auto resolved = resolveLinks (path); resolved.isNotEmpty())
        {
            end = juce::File (resolved);
            return true;
        }

        if (errno == ENOENT && readLinkChain (path, end))
        {
            error = "'" + path.getFullPathName() + "' is a link to '" + end.getFullPathName() + "', which is not there.";
            return false;
        }

        error = "'" + path.getFullPathName() + "' is a link that cannot be followed to a file.";
        return false;
    }

    /** Empty when a file may be written over at the path (a file, or nothing); otherwise why
        not. A folder, a named pipe or a device there is the user's, never replaced. */
    juce::String describeNotReplaceable (const juce::File& file, const struct stat& info)
    {
        if (S_ISREG (info.st_mode))
            return {};

        if (S_ISDIR (info.st_mode))
            return "Could not replace '" + file.getFullPathName() + "'.";

        return "Could not replace '" + file.getFullPathName() + "'. " + describeWhatIsNotAFile (file);
    }

    /** A new file could not be made beside the file saved (a disk mounted read-only, a folder
        without write permission, a full disk). */
    juce::String describeCannotWriteBeside (const juce::File& file, const juce::String& reason)
    {
        return "Could not write beside '" + file.getFullPathName() + "': " + reason + ". It was left as it was; save to a folder you can write to.";
    }

    juce::String describeTaken (const juce::File& file)
    {
        return "There is already a file called '" + file.getFileName() + "' in '" + file.getParentDirectory().getFullPathName() + "'; it was left as it is.";
    }

    juce::String describeReadOnly (const juce::File& file)
    {
        return "'" + file.getFullPathName() + "' is read-only, so it was left as it is. Allow writing to it, or save under another name.";
    }
} // namespace

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile, TargetThere whenThere)
    : target (targetFile)
    , replaces (whenThere == TargetThere::replaceIt)
{
    if (target == juce::File())
    {
        error = "No destination file was given.";
        return;
    }

    if (! isPathLengthAcceptable (target))
    {
        error = "The destination path is too long.";
        return;
    }

    // A link keeps pointing where it did: the file it names is replaced, beside itself. A new
    // file takes the place of nothing, a link included.
    if (! replaces)
        replaced = target;
    else if (! followLinks (target, replaced, error))
        return;

    if (! isPathLengthAcceptable (replaced))
    {
        error = "The destination path is too long.";
        return;
    }

    if (! createFolder (replaced.getParentDirectory(), error))
        return;

    if (! replaces && isAnythingAt (replaced))
    {
        error = describeTaken (replaced);
        return;
    }

    struct stat info {};
    const auto somethingThere = ::stat (replaced.getFullPathName().toRawUTF8(), &info) == 0;

    if (somethingThere && ! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode))
    {
        error = describeNotReplaceable (replaced, info);
        return;
    }

    const auto fileThere = somethingThere && S_ISREG (info.st_mode);

    // Decided from the mode, not by asking the system: it lets root write anywhere.
    if (fileThere && (info.st_mode & S_IWUSR) == 0)
    {
        error = describeReadOnly (replaced);
        return;
    }

    temporaryFile = std::make_unique<juce::TemporaryFile> (replaced, juce::TemporaryFile::useHiddenFile);

    // The new content of a file that is there must never be open to more users than the file,
    // not even while it is written: the temporary file starts private, and commit gives it the
    // file's own permissions. A new file is only named here; it appears when the caller opens it.
    if (fileThere)
    {
        const auto handle = ::open (temporaryFile->getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

        if (handle < 0)
        {
            const auto reason = describeFileSystemError (errno);
            temporaryFile.reset();
            error = describeCannotWriteBeside (replaced, reason);
            return;
        }

        ::close (handle);
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    // juce::TemporaryFile deletes its file when it goes; after a commit there is none left.
    temporaryFile.reset();
}

juce::File AtomicFileWriter::getTemporaryFile() const
{
    return temporaryFile != nullptr ? temporaryFile->getFile() : juce::File();
}

bool AtomicFileWriter::commit()
{
    if (temporaryFile == nullptr)
        return false;

    if (! temporaryFile->getFile().existsAsFile())
    {
        error = "Nothing was written to the temporary file.";
        return false;
    }

    // Replacing goes through a delete of the target, which would quietly remove an empty
    // folder that happens to sit at the target path. Only ever replace files.
    struct stat info {};

    if (::stat (replaced.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        error = describeNotReplaceable (replaced, info);
        return false;
    }

    // The file's permissions as they are now, group first: a change of group can clear the
    // set-group bit, which the mode then puts back. Where the system does not let this user
    // give the file's group, the group's rights are not given to the user's own group.
    if (::stat (replaced.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if ((info.st_mode & S_IWUSR) == 0)
        {
            error = describeReadOnly (replaced);
            return false;
        }

        const auto temporaryPath = temporaryFile->getFile().getFullPathName();
        struct stat made {};
        const auto groupKept = ::chown (temporaryPath.toRawUTF8(), (uid_t) -1, info.st_gid) == 0
                            || (::stat (temporaryPath.toRawUTF8(), &made) == 0 && made.st_gid == info.st_gid);
        const auto mode = groupKept ? (info.st_mode & 07777) : (info.st_mode & 07707 & ~(mode_t) S_ISGID);

        if (::chmod (temporaryPath.toRawUTF8(), mode) != 0)
        {
            error = "Could not give the new '" + replaced.getFileName() + "' the permissions of the one it replaces.";
            return false;
        }
    }

    if (! replaces)
    {
        const auto failure = moveWithoutReplacing (temporaryFile->getFile(), replaced);

        if (failure != 0)
        {
            error = failure == EEXIST ? describeTaken (replaced) : "Could not write '" + replaced.getFullPathName() + "': " + describeFileSystemError (failure) + ".";
            return false;
        }
    }
    else if (::rename (temporaryFile->getFile().getFullPathName().toRawUTF8(), replaced.getFullPathName().toRawUTF8()) != 0)
    {
        const auto failure = errno;
        error = "Could not replace '" + replaced.getFullPathName() + "': " + describeFileSystemError (failure) + ".";
        return false;
    }

    committed = true;
    return true;
}

namespace
{
    bool writeTextThroughWriter (const juce::File& target,
                                 const juce::String& text,
                                 juce::String& error,
                                 LineEndings lineEndings)
    {
        AtomicFileWriter writer (target);

        if (! writer.hasTemporaryFile())
        {
            error = writer.getError();
            return false;
        }

        const auto content = lineEndings == LineEndings::lf ? text.removeCharacters ("\r") : text;
        const auto numBytes = content.getNumBytesAsUTF8();

        {
            juce::FileOutputStream stream (writer.getTemporaryFile(), 16384);

            if (stream.failedToOpen())
            {
                error = describeCannotWriteBeside (writer.getReplacedFile(), stream.getStatus().getErrorMessage());
                return false;
            }

            if (! stream.write (content.toRawUTF8(), numBytes))
            {
                error = "Writing failed, the disk may be full.";
                return false;
            }

            stream.flush();

            if (stream.getStatus().failed())
            {
                error = stream.getStatus().getErrorMessage();
                return false;
            }
        }

        // A short write while flushing the last buffer does not set the stream's status,
        // so the size on disk is the final proof that every byte arrived.
        if (writer.getTemporaryFile().getSize() != (juce::int64) numBytes)
        {
            error = "Writing failed, the disk may be full.";
            return false;
        }

        if (! writer.commit())
        {
            error = writer.getError();
            return false;
        }

        error.clear();
        return true;
    }
} // namespace

bool writeTextFileAtomically (const juce::File& target,
                              const juce::String& text,
                              juce::String& error,
                              LineEndings lineEndings)
{
    try
    {
        return writeTextThroughWriter (target, text, error, lineEndings);
    }
    catch (const std::bad_alloc&)
    {
        error = "There is not enough memory to write '" + target.getFileName() + "'.";
        return false;
    }
}

} // namespace dunmoor
