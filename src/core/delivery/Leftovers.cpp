#include "CueStaging.h"

#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "core/files/FolderListing.h"

namespace dunmoor
{

namespace
{
    using Outcome = StagedMoves::Outcome;

    /** A leftover folder kept as it is: what the user is told, with what to do made from the
        advice that goes with it. */
    void keep (CueStaging::Leftovers& leftovers, const juce::String& what, std::vector<Advice> advice, const juce::String& after = {})
    {
        auto words = what;

        if (! advice.empty())
            words << " " << describeAdvice (advice);

        if (after.isNotEmpty())
            words << " " << after;

        leftovers.kept.add (words);
        leftovers.advice.insert (leftovers.advice.end(), advice.begin(), advice.end());
    }

    /** What the user is told about a leftover folder kept as it is, and what to do. */
    void keepLeftover (CueStaging::Leftovers& leftovers, const juce::File& outputFolder, const StagedMoves& moves, const Outcome& outcome)
    {
        auto text = "The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                  + (outcome.beforeAnyMove    ? "' was stopped, and what it left can't be removed safely: "
                     : outcome.afterEveryMove ? "' had moved every file into place, and the removal of what it left can't be finished safely: "
                                              : "' stopped while it moved its files into place, and its move can't be finished or undone safely: ")
                  + outcome.reason + ".";

        if (outcome.strayFile.isNotEmpty())
        {
            keep (leftovers, text + " If '" + outcome.strayFile + "' is a file of yours, it belongs at '" + outcome.strayFileHome + "' (if it is not, delete it).",
                  { { Advice::Action::putBack, outcome.strayFile, outcome.strayFileHome } }, "That render removes what is left.");
            return;
        }

        if (outcome.inTheWay.isNotEmpty())
        {
            keep (leftovers, text + " Nothing was changed.", { { Advice::Action::moveAway, outcome.inTheWay } });
            return;
        }

        if (outcome.release.isNotEmpty())
        {
            keep (leftovers, text + " Nothing was changed.", { { Advice::Action::release, outcome.release } });
            return;
        }

        // Before any move nothing was set aside (see bringToEnd): the staging folder holds new
        // files alone; after every move, nothing that was there before is left in it.
        const auto withNothingEarlier = outcome.beforeAnyMove || outcome.afterEveryMove;
        const auto goneForGood = [&]
        {
            if (withNothingEarlier)
                return std::vector<Advice> { { Advice::Action::deleteFolder, moves.getRooms()[0] } };

            return moves.adviceWhereFilesWait();
        };

        if (outcome.bringBack.isNotEmpty())
        {
            const auto otherwise = describeAdvice (goneForGood());
            keep (leftovers, text + " Nothing was changed.", { { Advice::Action::bringBack, outcome.bringBack } },
                  "That render " + juce::String (outcome.beforeAnyMove ? "removes what the stopped render left" : outcome.afterEveryMove ? "removes what is left" : "finishes or undoes the move")
                      + (otherwise.isEmpty() ? juce::String (".") : ". If it is gone for good: " + otherwise));
            return;
        }

        const auto waiting = withNothingEarlier ? juce::String() : moves.describeFilesWaiting();
        keep (leftovers, text + " Nothing was changed" + (withNothingEarlier ? ". The staging folder holds none of the files that were there before." : waiting.isEmpty() ? juce::String (".") : ": " + waiting + "."),
              goneForGood(), withNothingEarlier ? juce::String() : "That render removes what is left once no earlier file waits in it.");
    }

    /** A hidden staging folder of ours, held. */
    struct Leftover
    {
        juce::File folder;
        std::unique_ptr<StagedMoves> moves;
        StagingMark::Claim claim;
    };

    /** Whether the staging folder that a room on another disk names as the one that keeps its list
        is still where it was made, with its mark. */
    bool isPrimaryThere (const StagingMark::Note& note)
    {
        const auto primary = FolderHandle::open (juce::File (note.primaryPath));
        const int mark = primary.isOpen() ? ::openat (primary.get(), StagingMark::name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
        const bool there = mark >= 0 && StagingMark::isOurs (mark) && StagingMark::read (mark).id == note.primaryId;

        if (mark >= 0)
            ::close (mark);

        return there;
    }

    bool isSameFolder (const juce::File& a, const juce::File& b)
    {
        if (a.getFullPathName() == b.getFullPathName())
            return true;

        const auto resolved = resolveLinks (a);
        return resolved.isNotEmpty() && resolved == resolveLinks (b);
    }

    /** A staging folder made on this disk for the files of a render into another output folder:
        that render's recovery ends it, from its own staging folder, which keeps the list of both.
        Where that one is gone (its move ended, or was ended in a copy of the folders), this one is
        left to the renders into that output folder: one that delivers here takes it up, removing
        it whole where it holds no earlier file; nothing else ever will. */
    void takeUpRoomOfAnother (Leftover& leftover, const juce::File& folder, const juce::File& servingOutput, CueStaging::Leftovers& leftovers)
    {
        const auto& note = leftover.claim.note;
        const auto shown = "'" + leftover.folder.getFullPathName() + "'";
        const auto owner = juce::File (note.primaryPath).getParentDirectory();
        const auto ownerShown = "'" + owner.getFullPathName() + "'";

        if (isPrimaryThere (note))
        {
            leftovers.notes.add ("The hidden folder " + shown + " was left by a render into " + ownerShown + " that stopped; the next render into " + ownerShown
                                 + " takes it up, with the hidden staging folder it left there ('" + note.primaryPath + "').");
            return;
        }

        const auto earlier = leftover.moves->getSetAsideFolders();
        const bool ownersRender = servingOutput != juce::File() && isSameFolder (servingOutput, owner);

        if (ownersRender && earlier.isEmpty())
        {
            juce::String why;
            const bool emptied = leftover.moves->emptyRooms (why);
            leftover.claim.mark.letGo();

            if (emptied)
                leftover.moves->removeEmptiedStagingFolder();

            if (emptied)
                leftovers.notes.add ("The hidden folder " + shown + ", left by a render into " + ownerShown + " that stopped, held no earlier file and was removed.");
            else
                leftovers.notes.add ("The hidden folder " + shown + ", left by a render into " + ownerShown + " that stopped, holds no earlier file but could not be removed: "
                                     + why + ". Delete it yourself.");
            return;
        }

        const auto waiting = earlier.isEmpty() ? juce::String()
                                               : " The earlier files it had set aside wait in '" + earlier.joinIntoString ("', '") + "', each under the path it had below "
                                                     + ownerShown + ".";

        if (ownersRender)
        {
            std::vector<Advice> advice;

            for (const auto& aside : earlier)
                advice.push_back ({ Advice::Action::putBackEach, aside, owner.getFullPathName() });

            keep (leftovers, "The cue was not delivered: the hidden folder " + shown + " was left by a render into " + ownerShown
                                 + " that stopped, and the hidden staging folder that kept its list of moves is gone." + waiting,
                  advice, "That render removes the rest once no earlier file waits in it.");
            return;
        }

        leftovers.notes.add ("The hidden folder " + shown + " was left by a render into " + ownerShown + " that stopped, whose own hidden staging folder is gone; "
                             + "the next render into " + ownerShown + " that delivers into '" + folder.getFullPathName() + "' takes it up." + waiting);
    }

    /** Brings what the staging folder's list says to an end, or finds that no move had begun. */
    Outcome bringToEnd (Leftover& leftover, const std::function<bool()>& cancelled)
    {
        auto& moves = *leftover.moves;
        juce::String why;
        Outcome outcome;

        switch (moves.readList (why, cancelled))
        {
            case ListRead::cancelled:
                outcome.kind = Outcome::Kind::cancelled;
                return outcome;

            case ListRead::unreadable:
                outcome.kind = Outcome::Kind::blocked;
                outcome.reason = "its list of moves '" + leftover.folder.getFullPathName() + "/" + moveListName + "' can't be read: " + why;
                return outcome;

            case ListRead::absent:
            {
                // No move was begun, or every one ended and the list was removed after the earlier
                // files (the journal, removed last, says which); its staging folders on other disks
                // go with it. Earlier files set aside without a list (by a version that wrote down
                // no moves, or once the user deleted the list): where each goes back, and whether
                // what is there now replaced it, is known nowhere.
                if (! moves.getSetAsideFolders().isEmpty())
                {
                    outcome.kind = Outcome::Kind::blocked;
                    outcome.reason = "it set earlier files aside but left no list of its moves";
                    return outcome;
                }

                const auto end = MoveJournal::readEnd (moves.getStagingFolderHandle());
                outcome = moves.findNotedRooms (end != JournalRecord::Kind::part);

                if (outcome.kind == Outcome::Kind::notBegun && end != JournalRecord::Kind::part)
                    outcome.kind = end == JournalRecord::Kind::finished ? Outcome::Kind::finished : Outcome::Kind::undone;

                return outcome;
            }

            case ListRead::read:
                break;
        }

        return moves.finishOrUndo (cancelled);
    }

    /** Says what became of a leftover's move, and removes the leftover when it ended. */
    void tellAndRemove (Leftover& leftover, const juce::File& outputFolder, const Outcome& outcome, CueStaging::Leftovers& leftovers)
    {
        auto& moves = *leftover.moves;

        // A render stopped before its moves had written files of its cue: they go unseen, and
        // the user learns that what it delivered before it stopped stands.
        const bool wroteFiles = outcome.kind == Outcome::Kind::notBegun && moves.describeFilesWaiting().isNotEmpty();

        switch (outcome.kind)
        {
            case Outcome::Kind::finished:  ++(outcome.movesMade > 0 ? leftovers.movesFinished : leftovers.movesFoundComplete); break;
            case Outcome::Kind::undone:    ++leftovers.movesUndone; break;
            case Outcome::Kind::notBegun:  leftovers.stoppedBeforeMoving += wroteFiles ? 1 : 0; break;
            case Outcome::Kind::cancelled: leftovers.cancelled = true; break;
            case Outcome::Kind::blocked:   keepLeftover (leftovers, outputFolder, moves, outcome); break;

            case Outcome::Kind::failed:
            {
                // Where the moves stopped is in the journal: the next try goes on from there.
                const auto waiting = moves.describeFilesWaiting();
                keep (leftovers, "The cue was not delivered: a render into '" + outputFolder.getFullPathName()
                                     + "' stopped while it moved its files into place, and bringing its move to an end failed: " + outcome.reason + "."
                                     + (waiting.isEmpty() ? juce::String() : " Meanwhile " + waiting + ".") + " The list of its moves stays in '"
                                     + leftover.folder.getFullPathName() + "'; each render into the folder tries again to end the move before anything else.",
                      {});
                break;
            }
        }

        const bool ended = outcome.kind == Outcome::Kind::finished || outcome.kind == Outcome::Kind::undone || outcome.kind == Outcome::Kind::notBegun;
        juce::String why;

        if (ended && moves.emptyRooms (why))
        {
            leftover.claim.mark.letGo();
            moves.removeEmptiedStagingFolder();
            return;
        }

        if (ended)
            leftovers.notes.add ("The hidden folder '" + leftover.folder.getFullPathName() + "', left by a render that stopped, could not be removed: " + why
                                 + ". The delivery in '" + outputFolder.getFullPathName() + "' is whole, and nothing in that folder belongs to it; delete it yourself.");

        leftover.claim.mark.letGo();
    }
    /** Claims each staging folder of ours at the names that no running render holds: those a
        render killed while it made them go at once, those made for a render into another output
        folder are left to it (see takeUpRoomOfAnother); the others are returned, held, with the
        count of those that hold a list of moves. */
    std::vector<std::unique_ptr<Leftover>> claimLeftovers (const juce::File& outputFolder, const std::vector<juce::String>& names, const juce::File& servingOutput,
                                                          CueStaging::Leftovers& leftovers, int& withLists)
    {
        std::vector<std::unique_ptr<Leftover>> found;

        for (const auto& name : names)
        {
            // Opened without following a link, and worked in through that handle alone.
            auto leftover = std::make_unique<Leftover>();
            leftover->folder = juce::File (outputFolder.getFullPathName() + "/" + name);
            leftover->moves = std::make_unique<StagedMoves> (outputFolder, leftover->folder);
            juce::String why;

            if (! leftover->moves->open (why))
                continue;

            // Dealt with while we hold it: a render starting meanwhile picks another name.
            leftover->claim = StagingMark::claim (leftover->moves->getStagingFolderHandle(), name);

            switch (leftover->claim.standing)
            {
                case StagingMark::Standing::notOurs:
                case StagingMark::Standing::inUse:
                    continue;

                // Can't be told from a render that still runs there: nothing is delivered over it
                // until the user, who can tell, says so.
                case StagingMark::Standing::heldElsewhere:
                    keep (leftovers, "The cue was not delivered: the hidden folder '" + leftover->folder.getFullPathName() + "' is held by a render on another "
                                         "computer that shares the disk ('" + juce::String (leftover->claim.note.holder) + "'), which may still be running. Nothing was changed.",
                          { { Advice::Action::release, leftover->folder.getFullPathName() + "/" + StagingMark::holderName } });
                    continue;

                case StagingMark::Standing::unfinished:
                    (void) leftover->moves->removeStagingFolder (why);
                    continue;

                case StagingMark::Standing::leftover:
                    break;
            }

            if (leftover->claim.note.primaryId.isNotEmpty())
            {
                takeUpRoomOfAnother (*leftover, outputFolder, servingOutput, leftovers);
                continue;
            }

            if (lookAtEntry (leftover->moves->getStagingFolderHandle(), moveListName).kind != Entry::Kind::nothing)
                ++withLists;

            found.push_back (std::move (leftover));
        }

        return found;
    }
} // namespace

CueStaging::Leftovers CueStaging::removeLeftovers (const juce::File& outputFolder, const std::function<bool()>& cancelled, const juce::File& servingOutput)
{
    Leftovers leftovers;
    const auto output = FolderHandle::open (outputFolder);

    if (! output.isOpen())
        return leftovers;

    // Counted before any is looked into: a render takes up what an earlier one left before it
    // makes its own, so more than a few were not left by renders, and going through them all
    // would keep the render busy for long.
    std::vector<juce::String> names;

    for (const auto& name : listNames (output.get()))
        if (StagingMark::isStagingFolderName (showBytesAsText (name.data(), name.size())) && lookAtEntry (output.get(), name.c_str()).kind == Entry::Kind::folder)
            names.push_back (showBytesAsText (name.data(), name.size()));

    const auto tooMany = [&] (int count, const juce::String& which)
    {
        // Only folders of ours that no running render holds are advised on: the earlier files
        // set aside in one go back first, under the paths they had below the output folder its
        // render delivered into, and only then is the folder, holding none, advised away.
        std::vector<Advice> advice;
        juce::StringArray waiting;

        for (const auto& name : names)
        {
            const auto folder = juce::File (outputFolder.getFullPathName() + "/" + name);
            StagedMoves moves (outputFolder, folder);
            juce::String ignored;

            if (! moves.open (ignored))
                continue;

            const auto claim = StagingMark::claim (moves.getStagingFolderHandle(), name);
            const auto earlier = moves.getSetAsideFolders();

            // A folder made for a render into another output folder keeps paths below that one.
            const auto owner = claim.note.primaryId.isNotEmpty() ? juce::File (claim.note.primaryPath).getParentDirectory() : outputFolder;

            const bool free = claim.standing == StagingMark::Standing::leftover || claim.standing == StagingMark::Standing::unfinished;
            waiting.addArray (earlier);

            for (const auto& aside : free ? earlier : juce::StringArray())
                advice.push_back ({ Advice::Action::putBackEach, aside, owner.getFullPathName() });

            if (free)
                advice.push_back ({ Advice::Action::deleteFolder, folder.getFullPathName() });
        }

        keep (leftovers,
              "The cue was not delivered: '" + outputFolder.getFullPathName() + "' holds " + juce::String (count) + " hidden staging folders" + which
                  + ", more than renders ever leave. Nothing was changed"
                  + (waiting.isEmpty() ? juce::String (". None of them holds an earlier file.")
                                       : ": the earlier files renders set aside wait in '" + waiting.joinIntoString ("', '") + "', under the paths they had."),
              advice);
    };

    if ((int) names.size() > maxStagingFolders)
    {
        tooMany ((int) names.size(), {});
        return leftovers;
    }

    int withLists = 0;
    const auto found = claimLeftovers (outputFolder, names, servingOutput, leftovers, withLists);

    if (withLists > maxLeftoversWithLists)
    {
        // One word with one piece of advice for them all: the claims are let go, so that each
        // folder is looked at afresh, and what was said of single folders is said there again.
        for (const auto& leftover : found)
            leftover->claim.mark.letGo();

        leftovers.kept.clear();
        leftovers.advice.clear();
        tooMany (withLists, " with lists of moves");
        return leftovers;
    }

    for (const auto& leftover : found)
    {
        tellAndRemove (*leftover, outputFolder, bringToEnd (*leftover, cancelled), leftovers);

        if (leftovers.cancelled)
            break;
    }

    return leftovers;
}

} // namespace dunmoor
