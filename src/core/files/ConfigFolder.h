#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

/**
    The folder that holds the user's settings, preset library and stem templates: "Brackenfold"
    in the user's configuration home, which on Linux is $XDG_CONFIG_HOME when that holds an
    absolute path and ~/.config otherwise (the framework reads only ~/.config/user-dirs.dirs and
    so never sees the variable). Elsewhere it is the framework's application-data folder.

    A library kept under ~/.config before the variable was set stays in use while the folder in
    the configuration home is missing or empty, so nobody's presets seem lost when it changes.
    Not created.
*/
juce::File getUserConfigFolder();

} // namespace dunmoor
