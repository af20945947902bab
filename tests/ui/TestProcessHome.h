#pragma once

#include <cstdlib>

#include <juce_core/juce_core.h>

namespace dunmoor::testing
{

/**
    Gives the test process a home, settings and data folders of its own, so nothing a test writes
    (settings, presets, templates, trash) reaches the user's folders or another test process.
    Returns the home, which the process removes when it ends.
*/
inline juce::File makeHomeOfTheTestProcess()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("dunmoor-ui-home-" + juce::Uuid().toString());
    home.getChildFile (".config").createDirectory();
    home.getChildFile (".local/share").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    return home;
}

} // namespace dunmoor::testing
