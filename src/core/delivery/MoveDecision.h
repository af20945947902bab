#pragma once

#include "StagedMoves.h"

namespace dunmoor
{

/** What was found of each move, and what bringing them to an end takes (or what stops it). */
struct StagedMoves::Decision
{
    struct Found
    {
        bool newStaged = false;         // the new file still waits in its room
        bool newAtTarget = false;       // the new file is in place
        bool earlierAtTarget = false;   // the earlier entry is still in place
        bool earlierAside = false;      // the earlier entry waits in the set-aside folder
        bool otherAtTarget = false;     // something else is in place
        bool spareStaged = false;       // the entry in place has a second name in the room
        bool spareAside = false;        // ... or in the set-aside folder
        Entry halfMadeStaged, halfMadeAside;    // what a move stopped while it took the name left there
    };

    Outcome::Kind kind = Outcome::Kind::notBegun;
    std::vector<Found> found;
    juce::String reason, inTheWay, bringBack;

    Decision& stop (const juce::String& why, const juce::String& pathToMove = {}, const juce::String& placeToBringBack = {})
    {
        kind = Outcome::Kind::blocked;
        reason = why;
        inTheWay = pathToMove;
        bringBack = placeToBringBack;
        return *this;
    }
};

} // namespace dunmoor
