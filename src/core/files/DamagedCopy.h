#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** Where what could not be read at a file's place is kept: "<name>.damaged" beside it. */
juce::File getDamagedCopyOf (const juce::File& file);

/**
    Moves whatever is at the file's place (a file, a folder, a pipe; a link as the link, never
    what it names) to its damaged copy, so that a fresh file can take the place.

    An older damaged copy is replaced, and nothing else ever is: the entry at the copy's name
    goes only when it is no folder (a folder may hold the user's files; a link there is removed
    as the link, whatever it leads to), and only while it is still the entry looked at. The move
    then never replaces: anything put at the copy's name meanwhile stays, and so does the file.

    0 when it was moved; otherwise why not, as an errno value (EEXIST while a folder, or
    anything put there meanwhile, holds the copy's name).

    afterLook (a test's) is called once an older copy was found, before it is looked at again
    and removed: another start of the program can set its own file aside there meanwhile.
*/
[[nodiscard]] int setAsideAsDamaged (const juce::File& file, const std::function<void()>& afterLook = {});

} // namespace dunmoor
