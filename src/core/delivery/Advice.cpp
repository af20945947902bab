/*
 * Turns Advice values into the sentences the user reads, one per action, and joins a list of them
 * into one paragraph that ends by asking for a new render.
 */
#include "Advice.h"

namespace dunmoor
{

juce::String describeAdvice (const Advice& advice)
{
    switch (advice.action)
    {
        case Advice::Action::bringBack:   return "Bring back " + quotedPath (advice.path) + " (connect the disk it is on, or lead the link back to it).";
        case Advice::Action::moveAway:    return "Move " + quotedPath (advice.path) + " out of the way.";
        case Advice::Action::putBack:     return "Move " + quotedPath (advice.path) + " back to " + quotedPath (advice.to) + ".";
        case Advice::Action::putBackEach: return "Move each earlier file in " + quotedPath (advice.path) + " to the same place below " + quotedPath (advice.to)
                                              + " (over the later file there, if there is one).";
        case Advice::Action::deleteList:  return "Delete " + quotedPath (advice.path) + ".";
        case Advice::Action::deleteFolder: return "Delete " + quotedPath (advice.path) + " with what is in it.";
        case Advice::Action::release:     return "If no render is running on the computer that holds it, delete " + quotedPath (advice.path) + ".";
        case Advice::Action::renderLater: return "Render again once the render that holds " + quotedPath (advice.path) + " has finished.";
    }

    // Reached only for a value outside the enum's cases; it gives an empty sentence.
    return {};
}

juce::String describeAdvice (const std::vector<Advice>& advice)
{
    juce::StringArray sentences;

    for (const auto& each : advice)
        sentences.add (describeAdvice (each));

    // A list that ends in renderLater already says when to render again, so no closing sentence is
    // added: [moveAway, renderLater] gives two sentences, [moveAway] gives two with "Then render
    // again.", and an empty list gives an empty string.
    if (! advice.empty() && advice.back().action != Advice::Action::renderLater)
        sentences.add ("Then render again.");

    return sentences.joinIntoString (" ");
}

} // namespace dunmoor
