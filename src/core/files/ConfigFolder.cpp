/*
 * Chooses where the user's settings live. On Linux and BSD it prefers the XDG configuration home,
 * but keeps using ~/.config while that still holds the library and the new folder does not.
 * Elsewhere it uses the framework's application-data folder.
 */
#include "ConfigFolder.h"

namespace dunmoor
{

namespace
{
    const char* const folderName = "Brackenfold";

    bool holdsAnything (const juce::File& folder)
    {
        // Hidden entries are ignored, so a folder holding only dotfiles counts as empty; a missing
        // folder or a plain file counts as empty too.
        return folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) > 0;
    }
} // namespace

juce::File getUserConfigFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config").getChildFile (folderName);
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // Only an absolute path counts; the framework would also take "~/..." for one.
    if (! configHome.startsWithChar (juce::File::getSeparatorChar()))
        return home;

    const auto folder = juce::File (configHome).getChildFile (folderName);

    // When XDG_CONFIG_HOME is ~/.config itself the two folders are equal and the fallback is
    // skipped; an empty $XDG_CONFIG_HOME/Brackenfold beside a filled ~/.config/Brackenfold gives
    // the latter.
    if (folder != home && ! holdsAnything (folder) && holdsAnything (home))
        return home;

    return folder;
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (folderName);
   #endif
}

} // namespace dunmoor
