/*
 * Makes a folder that only the calling user can use, and a new, empty file with a name of its own
 * inside a folder. Each function reports failure through the error string, which it clears on
 * success. On Linux, macOS and BSD the folder's name carries the user id, and an existing entry is
 * accepted only if it is a real folder, not a link, owned by that user; any group or other
 * permissions are then removed. Elsewhere the folder is simply created. createFileOfItsOwn tries
 * numbered names in turn until one can be created.
 */
#include "PrivateFolder.h"

#include "PathRules.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    #include <cerrno>
    #include <cstring>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace dunmoor
{

juce::File getPrivateFolder (const juce::File& parent, const juce::String& name, juce::String& error)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const auto uid = ::getuid();
    // The user id keeps users apart in a shared parent such as the temporary folder: name "cache"
    // and uid 501 give "cache-501".
    const auto folder = parent.getChildFile (name + "-" + juce::String ((juce::int64) uid));
    const auto path = folder.getFullPathName();
    const auto refuse = [&] (const juce::String& why)
    {
        error = "The folder " + path + " " + why;
        return juce::File();
    };

    // EEXIST is not refused here, because a folder left from an earlier run is reused. Whatever
    // stands at the path is judged by the checks below instead.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return refuse ("could not be made.");

    // lstat: a link is judged as itself, never by where it points.
    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0)
        return refuse ("could not be read.");

    if (! S_ISDIR (info.st_mode))
        return refuse ("is not a folder of its own, so it is not used.");

    if (info.st_uid != uid)
        return refuse ("belongs to another user, so it is not used.");

    // chmod runs only when a group or other bit is set: mode 0755 gives 0755 & 0077 = 055, so it
    // is reset to 0700. mkdir's 0700 is masked by the umask, so a folder made just now normally
    // needs no change.
    if ((info.st_mode & 0077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return refuse ("could not be closed to other users.");

    error.clear();
    return folder;
#else
    const auto folder = parent.getChildFile (name);

    if (! folder.createDirectory())
    {
        error = "The folder " + folder.getFullPathName() + " could not be made.";
        return {};
    }

    error.clear();
    return folder;
#endif
}

juce::File getPrivateTemporaryFolder (const juce::String& name, juce::String& error)
{
    return getPrivateFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), name, error);
}

juce::File createFileOfItsOwn (const juce::File& folder, const juce::String& base, const juce::String& extension, juce::String& error)
{
    constexpr int maxTries = 1000;

    for (int number = 1; number <= maxTries; ++number)
    {
        const auto file = getNumberedChildFile (folder, base, number, extension);
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // O_CREAT with O_EXCL fails with EEXIST when the name is already taken, and O_NOFOLLOW
        // refuses a link standing at the name. The file is created as 0600 and closed at once;
        // only its name is returned.
        const auto handle = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (handle >= 0)
        {
            ::close (handle);
            error.clear();
            return file;
        }

        // errno is copied before the message is built, since building it may overwrite errno. Any
        // error other than a taken name ends the search at once.
        if (const auto failure = errno; failure != EEXIST)
        {
            error = "The file " + file.getFullPathName() + " could not be made: " + juce::String (std::strerror (failure));
            return {};
        }
#else
        if (! file.exists() && file.create().wasOk())
        {
            error.clear();
            return file;
        }
#endif
    }

    // Reached only after every number from 1 to maxTries was taken.
    error = "No file could be made in " + folder.getFullPathName() + ": " + juce::String (maxTries) + " names were taken.";
    return {};
}

} // namespace dunmoor
