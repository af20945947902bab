#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor::ui
{

/**
    The folder that holds the running program, as an absolute path, taken the first time it is
    asked for; the application asks at start. The framework keeps the path the program was
    started by, relative when it was ("./Brackenfold"), and resolves it against the working
    folder each time it is asked, so a later change of the working folder would move the
    program's folder with it.
*/
juce::File getProgramFolder();

} // namespace dunmoor::ui
