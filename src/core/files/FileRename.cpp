#include "FileRename.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "FileSystem.h"
#include "PathRules.h"

namespace dunmoor
{

namespace
{
    std::filesystem::path toFsPath (const juce::File& file)
    {
        return std::filesystem::u8path (file.getFullPathName().toRawUTF8());
    }

    enum class Identity
    {
        same,
        different,
        unknown
    };

    Identity compareOnDisk (const juce::File& a, const juce::File& b)
    {
        // The library answers "different" when only one of the two exists; that says nothing
        // about what a path that names nothing would be.
        std::error_code ec;

        if (! std::filesystem::exists (toFsPath (a), ec) || ! std::filesystem::exists (toFsPath (b), ec))
            return Identity::unknown;

        const auto same = std::filesystem::equivalent (toFsPath (a), toFsPath (b), ec);

        if (ec)
            return Identity::unknown;

        return same ? Identity::same : Identity::different;
    }

    /** Why a move failed, as the user is told it. */
    juce::String describeFailedRename (int failure)
    {
        // Moved by a second name, with a save put at the first meanwhile: both stay.
        if (failure == entryChanged)
            return "The file changed while it was renamed: what it held has the new name, and what was saved meanwhile keeps the old one.";

        return "The file could not be renamed: " + describeFileSystemError (failure) + ".";
    }

    // The target is the file itself under another letter case (on a disk that ignores case), or
    // another entry (on one that doesn't). Moving onto it directly would do nothing or replace
    // it: the file goes to a free name beside it first, and from there to the target, neither
    // move ever replacing anything. Where the target was the file, it is free once the file has
    // left; where it is another entry, it is still there, and the file comes back. The free name
    // is joined to the folder as it stands: the framework's child-file call reads a name starting
    // with "~" as a path of its own, which would send the file through the working folder.
    bool moveThroughFreeName (const juce::File& source, const juce::File& target, juce::String& error)
    {
        // A long name with the step's suffix would pass the system's limit on a name, and every
        // such name would look taken for ever: it steps through a short name instead.
        const auto folder = source.getParentDirectory();
        const auto name = source.getFileNameWithoutExtension();
        const auto stepped = name + "-renaming";
        const auto base = isNameWithinLimits (stepped + " (1000)" + source.getFileExtension()) ? stepped : juce::String ("renaming");
        constexpr int maxSteps = 1000;
        juce::File step;
        int failure = EEXIST;

        for (int number = 1; number <= maxSteps && failure == EEXIST; ++number)
        {
            step = getNumberedChildFile (folder, base, number, source.getFileExtension());
            failure = isAnythingAt (step) ? EEXIST : moveWithoutReplacing (source, step);
        }

        if (failure == EEXIST)
        {
            error = "The file could not be renamed: a change of letter case goes through a free name beside the file, and '"
                  + getNumberedChildFile (folder, base, 1, source.getFileExtension()).getFileName() + "' to '" + step.getFileName()
                  + "' are all taken. Move those files out of the folder and rename again.";
            return false;
        }

        if (failure != 0)
        {
            error = describeFailedRename (failure);
            return false;
        }

        failure = moveWithoutReplacing (step, target);

        if (failure == 0)
            return true;

        error = failure == EEXIST ? "There is already a file called '" + target.getFileName() + "' in that folder."
                                  : describeFailedRename (failure);

        if (moveWithoutReplacing (step, source) != 0)
            error << " The file is kept as '" << step.getFullPathName() << "'; rename it back by hand.";

        return false;
    }
} // namespace

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    return compareOnDisk (a, b) == Identity::same;
}

bool areDifferentFilesOnDisk (const juce::File& a, const juce::File& b)
{
    return compareOnDisk (a, b) == Identity::different;
}

bool renameFileInFolder (const juce::File& file,
                         const juce::String& newName,
                         LetterCaseRename caseRename,
                         juce::File& renamedTo,
                         juce::String& error,
                         juce::String* notice)
{
    renamedTo = file;

    if (notice != nullptr)
        notice->clear();

    NameShortening shortening;
    const auto safeName = sanitiseFileName (newName.trim(), "-", {}, 120, &shortening, file.getFileExtension());

    if (safeName.isEmpty())
    {
        error = "That name has nothing in it that can be used for a file name.";
        return false;
    }

    // Said only of a rename that holds: a refusal leaves nothing shortened anywhere.
    const auto shortenedNotice = shortening.wasShortened() ? "The name was " + shortening.describe() + "." : juce::String();

    const auto folder = file.getParentDirectory();
    const auto target = getChildFileNamed (folder, safeName + file.getFileExtension());
    const auto currentPath = file.getFullPathName();
    const auto caseOnly = target.getFullPathName().equalsIgnoreCase (currentPath);

    if (target.getFullPathName() == currentPath || (caseOnly && caseRename == LetterCaseRename::ignore))
    {
        if (notice != nullptr)
            *notice = shortenedNotice;

        error.clear();
        return true;
    }

    if (! isPathInsideFolder (folder, target))
    {
        error = "That name would put the file outside its own folder.";
        return false;
    }

    if (! isPathLengthAcceptable (target))
    {
        error = "That name makes the path too long for this system.";
        return false;
    }

    // Paths that differ only in letter case are one entry on some disks and two on others; which
    // one the moves tell (see moveThroughFreeName): the disk's own numbers of an entry can't, as
    // a disk through FUSE numbers each spelling apart.
    const auto targetTaken = isAnythingAt (target);

    if (targetTaken && ! caseOnly)
    {
        error = "There is already a file called '" + target.getFileName() + "' in that folder.";
        return false;
    }

    if (targetTaken)
    {
        if (! moveThroughFreeName (file, target, error))
            return false;
    }
    else if (const auto failure = moveWithoutReplacing (file, target); failure != 0)
    {
        // Taken since it was seen free.
        error = failure == EEXIST ? "There is already a file called '" + target.getFileName() + "' in that folder."
                                  : describeFailedRename (failure);
        return false;
    }

    if (notice != nullptr)
        *notice = shortenedNotice;

    renamedTo = target;
    error.clear();
    return true;
}

} // namespace dunmoor
