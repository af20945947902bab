#pragma once

#include <cstdio>
#include <ostream>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/delivery/Advice.h"

namespace dunmoor
{

/** Prints advice as its words, for a failing comparison. */
inline void PrintTo (const Advice& advice, std::ostream* out)
{
    *out << describeAdvice (advice).toStdString();
}

} // namespace dunmoor

namespace dunmoor::testing
{

/**
    Carries out advice as a user would, mechanically: a file moved out of the way goes into the
    rescue folder (under its name, numbered when taken), a file put back goes over what is at its
    place, each earlier file in a set-aside folder goes to the same place below the folder named,
    and what is to be deleted is. bringBack, release and renderLater are the test's own to carry
    out (a disk, a link, another render): they are returned, not done. False in done when a step
    could not be carried out.
*/
inline std::vector<Advice> followAdvice (const std::vector<Advice>& advice, const juce::File& rescue, bool& done)
{
    std::vector<Advice> leftToTheTest;
    done = true;

    const auto moveOver = [&done] (const juce::File& from, const juce::File& to)
    {
        // A rename over what is there, as a user's move does.
        (void) to.getParentDirectory().createDirectory();
        done = std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0 && done;
    };

    for (const auto& step : advice)
    {
        const juce::File path (step.path), to (step.to);

        switch (step.action)
        {
            case Advice::Action::moveAway:
            {
                (void) rescue.createDirectory();
                auto into = rescue.getChildFile (path.getFileName());

                for (int n = 2; into.exists() || into.isSymbolicLink(); ++n)
                    into = rescue.getChildFile (path.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + path.getFileExtension());

                moveOver (path, into);
                break;
            }

            case Advice::Action::putBack:
                moveOver (path, to);
                break;

            case Advice::Action::putBackEach:
            {
                juce::Array<juce::File> files;

                for (const auto& entry : juce::RangedDirectoryIterator (path, true, "*", juce::File::findFiles))
                    files.add (entry.getFile());

                for (const auto& file : files)
                    moveOver (file, to.getChildFile (file.getRelativePathFrom (path)));

                break;
            }

            case Advice::Action::deleteList:
                done = path.deleteFile() && done;
                break;

            case Advice::Action::deleteFolder:
                done = path.deleteRecursively() && done;
                break;

            case Advice::Action::bringBack:
            case Advice::Action::release:
            case Advice::Action::renderLater:
                leftToTheTest.push_back (step);
                break;
        }
    }

    return leftToTheTest;
}

} // namespace dunmoor::testing
