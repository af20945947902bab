#include "WholeFileReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunmoor
{

namespace
{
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

        if (::lstat (path.toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode))
        {
            if (char* target = ::realpath (path.toRawUTF8(), nullptr))
            {
                const auto resolved = juce::String::fromUTF8 (target);
                std::free (target);
                return subject + " is a link to " + resolved + ", which is " + describeKind (mode) + ", not a file.";
            }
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

    struct Descriptor
    {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };
} // namespace

juce::String describeWhatIsNotAFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat status {};

    if (::stat (path.toRawUTF8(), &status) == 0)
        return S_ISREG (status.st_mode) ? juce::String() : describeNotAFile ("It", path, status.st_mode);

    if (errno == ELOOP)
        return describeLinkLoop ("It");

    struct stat own {};

    if (::lstat (path.toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode))
    {
        char target[PATH_MAX + 1] = {};
        const auto length = ::readlink (path.toRawUTF8(), target, PATH_MAX);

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
    Descriptor handle;

    // A device is not even opened: opening one can act (a tape rewinds, a line hangs up). The
    // open handle is checked again below, for what came in between.
    struct stat named {};

    if (::stat (path.toRawUTF8(), &named) == 0 && ! S_ISREG (named.st_mode))
        return failed (WholeFileFailure::notAFile, describeNotAFile (path, path, named.st_mode));

    do
        handle.fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (handle.fd < 0 && errno == EINTR);

    // The system's reason, taken before any text is built: building may change errno.
    const auto because = [] { return juce::String (std::strerror (errno)) + "."; };

    if (handle.fd < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR || path.isEmpty())
            return failed (WholeFileFailure::missing, "There is no file at " + path + ".");

        if (errno == ELOOP)
            return failed (WholeFileFailure::notAFile, describeLinkLoop (path));

        const auto reason = because();
        return failed (WholeFileFailure::unreadable, path + " could not be opened: " + reason);
    }

    struct stat status {};

    if (::fstat (handle.fd, &status) != 0)
    {
        const auto reason = because();
        return failed (WholeFileFailure::unreadable, path + " could not be examined: " + reason);
    }

    if (! S_ISREG (status.st_mode))
        return failed (WholeFileFailure::notAFile, describeNotAFile (path, path, status.st_mode));

    // Reads of a regular file wait for the disk as reads should.
    const auto flags = ::fcntl (handle.fd, F_GETFL);

    if (flags < 0 || ::fcntl (handle.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const auto reason = because();
        return failed (WholeFileFailure::unreadable, path + " could not be read: " + reason);
    }

    const auto limit = std::min<juce::int64> (std::max<juce::int64> (maxBytes, 0), INT_MAX - 1);
    const auto tooLarge = [&] {
        return failed (WholeFileFailure::tooLarge, path + " holds more than " + juce::File::descriptionOfSizeInBytes (limit) + ", more than such a file ever does.");
    };

    if (status.st_size > limit)
        return tooLarge();

    WholeFileRead read;

    // One byte more than the limit is asked for, so that a file longer than it says is told
    // from one that fills it exactly.
    read.bytes.setSize ((size_t) std::max<juce::int64> (status.st_size, 0) + 1);
    juce::int64 filled = 0;

    for (;;)
    {
        if (filled == (juce::int64) read.bytes.getSize())
        {
            if (filled > limit)
                return tooLarge();

            read.bytes.setSize ((size_t) std::min<juce::int64> (std::max<juce::int64> (filled * 2, 65536), limit + 1));
        }

        const auto got = ::read (handle.fd, static_cast<char*> (read.bytes.getData()) + filled, read.bytes.getSize() - (size_t) filled);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            const auto reason = because();
            return failed (WholeFileFailure::unreadable, path + " could not be read: " + reason);
        }

        if (got == 0)
            break;

        filled += got;
    }

    if (filled > limit)
        return tooLarge();

    read.bytes.setSize ((size_t) filled);
    return read;
}

} // namespace dunmoor
