#include "CueStaging.h"

#include <memory>

#include <unistd.h>

namespace dunmoor
{

namespace
{
    /** What the user is told about a leftover folder kept as it is. */
    juce::String describeKeptLeftover (const juce::File& outputFolder, const StagedMoves& moves, const StagedMoves::Outcome& outcome)
    {
        const bool beforeAnyMove = outcome.reason.startsWith ("it stopped before it moved any file");
        auto text = "The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                  + (beforeAnyMove ? "' was stopped, and what it left can't be removed safely: "
                                   : "' stopped while it moved its files into place, and its move can't be finished or undone safely: ")
                  + outcome.reason + ". ";

        if (outcome.inTheWay.isNotEmpty())
            return text + "Nothing was changed; move '" + outcome.inTheWay + "' out of the way and render again.";

        if (outcome.bringBack.isNotEmpty() && beforeAnyMove)
            return text + "Nothing was changed. Bring back " + outcome.bringBack + " (connect the disk it is on, or lead the link back to it) and render "
                 + "again: that render removes what the stopped render left. If it is gone for good, delete '" + moves.getRooms()[0] + "' and render again.";

        if (outcome.bringBack.isNotEmpty())
            return text + "Nothing was changed. Bring back " + outcome.bringBack + " (connect the disk it is on, or lead the link back to it) and render "
                 + "again: that render finishes or undoes the move. If it is gone for good, " + moves.describeWhereFilesWait();

        return text + "Nothing was changed: " + moves.describeWhereFilesWait();
    }

    /** A hidden folder of ours in the output folder, its mark open and locked. */
    struct Leftover
    {
        juce::File folder;
        std::unique_ptr<StagedMoves> moves;
        int mark = -1;

        ~Leftover()
        {
            if (mark >= 0)
                ::close (mark);
        }

        void letGo()
        {
            if (mark >= 0)
                ::close (std::exchange (mark, -1));
        }
    };
} // namespace

CueStaging::Leftovers CueStaging::removeLeftovers (const juce::File& outputFolder, const std::function<bool()>& cancelled)
{
    Leftovers leftovers;
    const auto output = FolderHandle::open (outputFolder);

    if (! output.isOpen())
        return leftovers;

    std::vector<std::unique_ptr<Leftover>> found;
    int withLists = 0;

    for (const auto& name : listNames (output.get()))
    {
        if (name.empty() || name[0] != '.' || lookAtEntry (output.get(), name.c_str()).kind != Entry::Kind::folder)
            continue;

        // Opened without following a link, and worked in through that handle alone.
        auto leftover = std::make_unique<Leftover>();
        leftover->folder = juce::File (outputFolder.getFullPathName() + "/" + juce::String::fromUTF8 (name.c_str()));
        leftover->moves = std::make_unique<StagedMoves> (outputFolder, leftover->folder);
        juce::String why;

        if (! leftover->moves->open (why))
            continue;

        const auto room = leftover->moves->getStagingFolderHandle();

        if (StagingMark::isUnfinishedStagingFolder (room, leftover->folder.getFileName()))
        {
            (void) leftover->moves->removeStagingFolder (why);
            continue;
        }

        // Dealt with while we hold its lock: a render starting meanwhile picks another name.
        leftover->mark = StagingMark::openAndLock (room);

        if (leftover->mark < 0)
            continue;

        // A staging folder on another disk than the output folder it serves is its owner's to
        // end: the owner's list of moves names it, and the owner's recovery finds it from there.
        const auto note = StagingMark::read (leftover->mark);

        if (note.primaryId.isNotEmpty())
        {
            const auto owner = juce::File (note.primaryPath).getParentDirectory().getFullPathName();
            leftovers.notes.add ("The hidden folder '" + leftover->folder.getFullPathName() + "' was left by a render into '" + owner
                                 + "' that stopped; the next render into '" + owner + "' takes it up, with the hidden staging folder it left there. "
                                 "Where there is none (or the folder is gone for good), delete '" + leftover->folder.getFullPathName() + "' yourself.");
            continue;
        }

        if (lookAtEntry (room, moveListName).kind != Entry::Kind::nothing)
            ++withLists;

        found.push_back (std::move (leftover));
    }

    // A render takes up what an earlier one left before it makes its own: more than a few
    // folders with lists were not left by renders, and reading them all would keep the render
    // busy for long.
    if (withLists > maxLeftoversWithLists)
    {
        leftovers.kept.add ("The cue was not delivered: '" + outputFolder.getFullPathName() + "' holds " + juce::String (withLists)
                            + " hidden staging folders with lists of moves, more than renders ever leave. Nothing was changed; look into them, put the "
                              "files you want to keep in place, delete them and render again.");
        return leftovers;
    }

    for (const auto& leftover : found)
    {
        auto& moves = *leftover->moves;
        juce::String why;
        auto outcome = StagedMoves::Outcome();

        switch (moves.readList (why, cancelled))
        {
            case ListRead::cancelled:
                outcome.kind = StagedMoves::Outcome::Kind::cancelled;
                break;

            case ListRead::unreadable:
                outcome.kind = StagedMoves::Outcome::Kind::blocked;
                outcome.reason = "its list of moves '" + leftover->folder.getFullPathName() + "/" + moveListName + "' can't be read: " + why;
                break;

            case ListRead::absent:
                // No move was begun; its staging folders on other disks go with it.
                outcome = moves.findNotedRooms();

                if (outcome.kind == StagedMoves::Outcome::Kind::notBegun && ! moves.getSetAsideFolders().isEmpty())
                {
                    // Set aside by a version that wrote down no moves: where each file goes back,
                    // and whether what is there now replaced it, is known nowhere.
                    outcome.kind = StagedMoves::Outcome::Kind::blocked;
                    outcome.reason = "it set earlier files aside but left no list of its moves";
                }
                break;

            case ListRead::read:
                outcome = moves.finishOrUndo (cancelled);
                break;
        }

        switch (outcome.kind)
        {
            case StagedMoves::Outcome::Kind::finished: ++(outcome.movesMade > 0 ? leftovers.movesFinished : leftovers.movesFoundComplete); break;
            case StagedMoves::Outcome::Kind::undone:   ++leftovers.movesUndone; break;
            case StagedMoves::Outcome::Kind::notBegun: break;
            case StagedMoves::Outcome::Kind::cancelled: leftovers.cancelled = true; break;

            case StagedMoves::Outcome::Kind::blocked:
                leftovers.kept.add (describeKeptLeftover (outputFolder, moves, outcome));
                break;

            case StagedMoves::Outcome::Kind::failed:
                leftovers.kept.add ("The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                                    + "' stopped while it moved its files into place, and bringing its move to an end failed: "
                                    + outcome.reason + ". The list of its moves stays in '" + leftover->folder.getFullPathName()
                                    + "'; the next render into the folder takes it up again.");
                break;
        }

        const bool ended = outcome.kind == StagedMoves::Outcome::Kind::finished || outcome.kind == StagedMoves::Outcome::Kind::undone
                        || outcome.kind == StagedMoves::Outcome::Kind::notBegun;

        if (ended && moves.emptyRooms (why))
        {
            leftover->letGo();
            moves.removeEmptiedStagingFolder();
        }
        else
        {
            if (ended)
                leftovers.notes.add ("The hidden folder '" + leftover->folder.getFullPathName() + "', left by a render that stopped, could not be removed: " + why
                                     + ". The delivery in '" + outputFolder.getFullPathName() + "' is whole; delete that folder yourself.");

            leftover->letGo();
        }

        if (leftovers.cancelled)
            break;
    }

    return leftovers;
}

} // namespace dunmoor
