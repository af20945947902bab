#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace dunmoor
{

/** A path as the words name it: in single quotes. */
inline juce::String quotedPath (const juce::String& path)
{
    return "'" + path + "'";
}

/**
    One thing the user is asked to do so that a delivery kept as it is can be brought to an end,
    as data: what to do and with which place. The words the user reads are made from it, so that
    they can name only what the advice names, and a test can carry it out as a user would.
*/
struct Advice
{
    enum class Action
    {
        bringBack,      // a folder that can't be reached now: connect its disk, or lead its link back (path)
        moveAway,       // a file in a place the delivery needs: move it out of the way (path)
        putBack,        // a file waiting in a staging folder: put it back where it was (path, to)
        putBackEach,    // the earlier files waiting in a set-aside folder (path): each back to its place below `to`
        deleteList,     // a list of moves, once nothing it names is wanted any more (path)
        deleteFolder,   // a staging folder holding nothing that was there before (path)
        release,        // a hold of a render on another computer, once no render runs there (path)
        renderLater     // another render holds the folder: render again once it has finished (path)
    };

    Advice() = default;
    Advice (Action whatToDo, juce::String place, juce::String destination = {})
        : action (whatToDo), path (std::move (place)), to (std::move (destination))
    {
    }

    Action action = Action::moveAway;
    juce::String path;
    juce::String to;        // putBack, putBackEach: where the files go back to

    bool operator== (const Advice& other) const noexcept { return action == other.action && path == other.path && to == other.to; }
};

/** The advice as a sentence of its own ("Move '...' out of the way."). */
juce::String describeAdvice (const Advice& advice);

/** Every piece of advice as sentences, in order, ending with "Then render again." when there is
    any; empty when there is none. */
juce::String describeAdvice (const std::vector<Advice>& advice);

} // namespace dunmoor
