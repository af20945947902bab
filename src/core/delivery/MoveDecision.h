#pragma once

#include "StagedMoves.h"

namespace dunmoor
{

/** What was found of each move, and what bringing them to an end takes (or what stops it). */
struct StagedMoves::Decision
{
    struct Found
    {
        Entry staged, aside;            // what is at the move's two places in its room
        bool newStaged = false;         // the new file still waits in its room
        bool newAtTarget = false;       // the new file is in place
        bool earlierAtTarget = false;   // the earlier entry is still in place
        bool earlierAside = false;      // the earlier entry waits in the set-aside folder
        bool otherAtTarget = false;     // something else is in place
        bool spareStaged = false;       // the entry in place has a second name in the room
        bool spareAside = false;        // ... or in the set-aside folder
        Entry halfMadeStaged, halfMadeAside, halfMadeTarget;    // what a move stopped while it took the name left there
        bool placed = false;            // the journal says the new file was moved into place (whatever is there now)
    };

    /** A name the leg in doubt left on the way (a reservation, a second name, a copy), to remove. */
    struct Leftover
    {
        int folder = -1;
        juce::String name, path;
        Entry lookedAt;
    };

    Outcome::Kind kind = Outcome::Kind::notBegun;
    std::vector<Found> found;
    bool begun = false;                 // a room shows a move made, or begun
    bool everyStagedFileGone = true;    // no staged file is left in any room: every move was made
    bool everyNewFileThere = true;      // each new file waits in its room or is in place
    bool folderGone = false;            // a folder of the list is gone: nothing can be delivered into it
    juce::String reason, inTheWay, bringBack, release;
    bool openLeg = false;               // the journal left a leg in doubt
    bool openLegMade = false;           // how it was found
    std::vector<Leftover> openLegLeftovers;

    bool stopped() const noexcept { return kind == Outcome::Kind::blocked || kind == Outcome::Kind::cancelled; }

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
