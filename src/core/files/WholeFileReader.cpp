/*
 * Reads a file whole through ReadableFile, turning each way it can fail into a WholeFileFailure
 * with a sentence for the user. The anonymous helpers build those sentences: describeKind names a
 * stat file type, describeNotAFile adds where a link leads when the name itself is a link, and
 * failed packs a failure into a WholeFileRead. describeWhatIsNotAFile judges a path by name alone,
 * using stat, then lstat and readlink. readWholeFile judges the opened handle and reads with a
 * clamped limit.
 */
#include "WholeFileReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"

namespace dunmoor
{

namespace
{
    // Tests run in order; a mode that matches none of them gets the catch-all phrase.
    const char* describeKind (mode_t mode) noexcept
    {
        if (S_ISDIR (mode))
            return "a folder";

        if (S_ISFIFO (mode))
            return "a named pipe";

        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "a device";

        if (S_ISSOCK (mode))
            return "a socket";

        return "something other than a file";
    }

    // What the path is, for the user, named as subject: a link is named with where its links lead.
    juce::String describeNotAFile (const juce::String& subject, const juce::String& path, mode_t mode)
    {
        struct stat own {};

        // mode describes where the links lead, while lstat tells whether the name itself is a
        // link, which decides whether the target is named.
        if (::lstat (path.toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode))
        {
            // When the links cannot be resolved to a path, the plain sentence below is used
            // instead.
            if (const auto resolved = resolveLinks (juce::File (path)); resolved.isNotEmpty())
                return subject + " is a link to " + resolved + ", which is " + describeKind (mode) + ", not a file.";
        }

        return subject + " is " + describeKind (mode) + ", not a file.";
    }

    juce::String describeLinkLoop (const juce::String& subject)
    {
        return subject + " is a link that leads round in a circle, not a file.";
    }

    WholeFileRead failed (WholeFileFailure failure, const juce::String& error)
    {
        WholeFileRead read;
        read.failure = failure;
        read.error = error;
        return read;
    }

} // namespace

juce::String describeWhatIsNotAFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat status {};

    if (::stat (path.toRawUTF8(), &status) == 0)
        return S_ISREG (status.st_mode) ? juce::String() : describeNotAFile ("It", path, status.st_mode);

    // stat fails with ELOOP when following links goes round too many times.
    if (errno == ELOOP)
        return describeLinkLoop ("It");

    struct stat own {};

    // stat failed for another reason, so lstat checks for a link whose target is missing.
    if (::lstat (path.toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode))
    {
        char target[PATH_MAX + 1] = {};
        // readlink writes no terminating zero, so its returned length bounds the string; reading
        // at most PATH_MAX bytes leaves room in the buffer.
        const auto length = ::readlink (path.toRawUTF8(), target, PATH_MAX);

        // A length of 0 or -1 falls through to the generic sentence.
        if (length > 0)
            return "It is a link to " + juce::String::fromUTF8 (target, (int) length) + ", which does not exist.";
    }

    return "The file does not exist.";
}

juce::String WholeFileRead::getText() const
{
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

WholeFileRead readWholeFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    ReadableFile opened;

    if (! opened.open (file))
    {
        switch (opened.getFailure())
        {
            case ReadableFile::Failure::missing:  return failed (WholeFileFailure::missing, "There is no file at " + path + ".");
            case ReadableFile::Failure::notAFile: return failed (WholeFileFailure::notAFile, describeNotAFile (path, path, opened.getInfo().st_mode));
            case ReadableFile::Failure::linkLoop: return failed (WholeFileFailure::notAFile, describeLinkLoop (path));
            case ReadableFile::Failure::none:
            case ReadableFile::Failure::failed:   break;
        }

        return failed (WholeFileFailure::unreadable, path + " could not be opened: " + describeFileSystemError (opened.getErrno()) + ".");
    }

    // A negative maxBytes becomes 0, and 5,000,000,000 becomes INT_MAX - 1, so the size stays
    // within the int that getText casts it to.
    const auto limit = (size_t) std::min<juce::int64> (std::max<juce::int64> (maxBytes, 0), INT_MAX - 1);
    WholeFileRead read;

    switch (opened.readAll (limit, read.bytes))
    {
        case ReadableFile::Read::read:
            return read;

        case ReadableFile::Read::tooLarge:
            // The message reports the clamped limit, not the maxBytes that was asked for.
            return failed (WholeFileFailure::tooLarge, path + " holds more than " + juce::File::descriptionOfSizeInBytes ((juce::int64) limit)
                                                           + ", more than such a file ever does.");

        case ReadableFile::Read::failed:
            break;
    }

    // Taken before the message is built: building it may set errno.
    const auto failure = errno;
    return failed (WholeFileFailure::unreadable, path + " could not be read: " + describeFileSystemError (failure) + ".");
}

} // namespace dunmoor
