#include "MoveDecision.h"

#include <utility>

namespace dunmoor
{

namespace
{
    /** How often a long walk over the list asks whether to stop. */
    constexpr size_t movesPerCancelCheck = 256;

    bool isEmptyFile (const Entry& entry)
    {
        return entry.kind == Entry::Kind::file && entry.info.st_size == 0;
    }
} // namespace

StagedMoves::Decision StagedMoves::decide (Aim aim, const std::function<bool()>& cancelled)
{
    Decision decision;

    // The rooms alone tell whether the moves had begun: one that can't be found keeps everything
    // as it is, whatever the others hold.
    for (size_t r = 1; r < rooms.size(); ++r)
    {
        if (! rooms[r].handle.isOpen())
        {
            const auto in = list.rooms[r].in;
            const auto recorded = list.folders[(size_t) in].path;
            decision.stop (describeMissingRoom ((int) r), {}, rooms[r].holderElsewhere.isNotEmpty() ? juce::String() : recorded.isNotEmpty() ? recorded : folderPath (in));
            decision.release = rooms[r].holderElsewhere;
            return decision;
        }
    }

    // A list of this version comes with its journal, which says where the moves stopped.
    if (isJournaled())
    {
        decideFromJournal (aim, decision, cancelled);
        return decision;
    }

    lookInRooms (decision);

    if (decision.stopped())
        return decision;

    // A commit begins here; a render whose rooms show no move begun changed nothing. One whose
    // rooms hold no staged file any more, and each of whose new files is where it went, had made
    // every move: only its clean-up was left. Neither depends on a folder being the one recorded.
    if (aim != Aim::commit && ! decision.begun)
        return decision;

    if (aim == Aim::recover && decision.everyStagedFileGone && isEveryNewFileInPlace (decision, cancelled))
    {
        decision.kind = Outcome::Kind::finished;

        for (auto& found : decision.found)
            found.newAtTarget = true;

        return decision;
    }

    if (decision.stopped())
        return decision;

    lookAtTargets (aim, decision, cancelled);

    if (! decision.stopped())
        chooseEnd (aim, decision);

    return decision;
}

void StagedMoves::lookInRooms (Decision& decision)
{
    // Only a list of this version comes with a note of the move that was taking a name by a
    // reservation. With it, an empty file at that place is the reservation: a new file is never
    // empty, and an earlier one (which may be) would have left where it came from.
    const bool notes = list.version == MoveList::Version::withReservingNote;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        const auto& move = list.moves[i];
        const auto name = move.name.toRawUTF8();
        const auto room = rooms[(size_t) move.room].handle.get();
        auto& asideTree = *asides[(size_t) move.room];

        // The room's two places: the staged file and the set-aside earlier entry.
        if (! checkAsideFolder (i, decision))
            return;

        const auto asideFolder = asideTree.reach (asideOf[i], false);

        Decision::Found found;
        found.staged = lookAtEntry (room, move.stagedName.toRawUTF8());
        found.aside = lookAtEntry (asideFolder, name);

        const auto noteNames = [&] (MoveInProgress::Step step) { return notes && noted.move == (int) i && noted.step == step; };
        const auto targetThere = [&] { return lookAtEntry (folderHandle (move.folder), name).kind != Entry::Kind::nothing; };

        // Lists of earlier versions noted nothing: there, an empty file in a room of ours that is
        // not what was recorded is a reservation (a staged file, or an earlier file recorded as it
        // was, is not empty).
        const auto emptyUnrecorded = [&] (const Entry& entry, const RecordedState& recorded)
        {
            return ! notes && isEmptyFile (entry) && recorded.kind != RecordedState::Kind::unknown && ! recorded.matches (entry, resolutionOf (move));
        };

        const auto halfMade = [&] (int folder, const char* entryName, const Entry& entry, MoveInProgress::Step step)
        {
            return isLeftOverReservation (folder, entryName, entry)
                || (isEmptyFile (entry) && noteNames (step) && (step == MoveInProgress::Step::out || targetThere()));
        };

        if (halfMade (room, move.stagedName.toRawUTF8(), found.staged, MoveInProgress::Step::out) || emptyUnrecorded (found.staged, move.newFile))
            found.halfMadeStaged = std::exchange (found.staged, Entry());

        if (halfMade (asideFolder, name, found.aside, MoveInProgress::Step::aside) || emptyUnrecorded (found.aside, move.before))
            found.halfMadeAside = std::exchange (found.aside, Entry());

        const bool untouched = found.staged.kind == Entry::Kind::file && found.staged.info.st_nlink == 1 && found.aside.kind == Entry::Kind::nothing
                            && found.halfMadeStaged.kind == Entry::Kind::nothing && found.halfMadeAside.kind == Entry::Kind::nothing;
        decision.begun = decision.begun || ! untouched;
        decision.everyStagedFileGone = decision.everyStagedFileGone && found.staged.kind == Entry::Kind::nothing
                                    && found.halfMadeStaged.kind == Entry::Kind::nothing && found.halfMadeAside.kind == Entry::Kind::nothing;
        decision.found.push_back (std::move (found));
    }
}

bool StagedMoves::checkAsideFolder (size_t i, Decision& decision)
{
    auto& asideTree = *asides[(size_t) list.moves[i].room];
    (void) asideTree.reach (asideOf[i], false);
    const auto asideStop = asideTree.stopOf (asideOf[i]);

    if (asideStop == FolderTree::Stop::link || asideStop == FolderTree::Stop::notAFolder)
    {
        decision.stop (quotedPath (asideTree.stoppedPath (asideOf[i])) + (asideStop == FolderTree::Stop::link ? " is a link" : " is not a folder"));
        return false;
    }

    if (asideStop == FolderTree::Stop::failed)
    {
        decision.stop ("a folder on the way to " + quotedPath (asidePath (list.moves[i])) + " could not be opened");
        return false;
    }

    return true;
}

bool StagedMoves::isEveryNewFileInPlace (Decision& decision, const std::function<bool()>& cancelled)
{
    for (const auto& move : list.moves)
    {
        // Whatever the place leads to now: a file there is known by what was written.
        FolderHandle reached;
        juce::String leadsTo;
        const auto& folder = folders[(size_t) move.folder];
        const auto at = folder.treeNode >= 0 ? below->reach (folder.treeNode, false)
                      : reachFolder (list.folders[(size_t) move.folder].below, reached, leadsTo) == Found::open ? reached.get() : -1;
        const auto name = move.name.toRawUTF8();

        switch (recogniseNewFile (move, at, name, lookAtEntry (at, name), cancelled))
        {
            case Recognised::same: break;
            case Recognised::cancelled: decision.kind = Outcome::Kind::cancelled; return false;
            case Recognised::other:
            case Recognised::unreadable: return false;
        }
    }

    return true;
}

void StagedMoves::lookAtTargets (Aim aim, Decision& decision, const std::function<bool()>& cancelled)
{
    const bool notes = list.version == MoveList::Version::withReservingNote;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        if ((i + 1) % movesPerCancelCheck == 0 && cancelled != nullptr && cancelled())
        {
            decision.kind = Outcome::Kind::cancelled;
            return;
        }

        const auto& move = list.moves[i];
        const auto name = move.name.toRawUTF8();
        auto& found = decision.found[i];
        int targetFolder = -1;
        bool targetMissing = false;

        const bool untouched = found.staged.kind == Entry::Kind::file && found.staged.info.st_nlink == 1 && found.aside.kind == Entry::Kind::nothing
                            && found.halfMadeStaged.kind == Entry::Kind::nothing && found.halfMadeAside.kind == Entry::Kind::nothing;

        if (! reachTarget (aim, i, decision, targetFolder, targetMissing, untouched))
            return;

        auto target = targetMissing ? Entry() : lookAtEntry (targetFolder, name);
        const auto noteNames = [&] (MoveInProgress::Step step) { return notes && noted.move == (int) i && noted.step == step; };

        // A reservation a move into place, or back into place, left there when it was stopped.
        if (isLeftOverReservation (targetFolder, name, target)
            || (isEmptyFile (target)
                && (noteNames (MoveInProgress::Step::intoPlace) || (noteNames (MoveInProgress::Step::back) && found.aside.kind != Entry::Kind::nothing))))
            found.halfMadeTarget = std::exchange (target, Entry());

        // A commit moves files it has just written; one gone meanwhile is told, not undone in silence.
        if (aim == Aim::commit && found.staged.kind == Entry::Kind::nothing)
        {
            decision.stop (quotedPath (stagedPath (move)) + ", the file written for " + quotedPath (targetPath (move)) + ", is gone");
            return;
        }

        if (! tellWhatIsInPlace (i, decision, target, targetFolder, cancelled))
            return;

        decision.everyNewFileThere = decision.everyNewFileThere && (found.newStaged || found.newAtTarget);
    }
}

bool StagedMoves::reachTarget (Aim aim, size_t i, Decision& decision, int& targetFolder, bool& targetMissing, bool untouched)
{
    const auto& move = list.moves[i];
    auto& folder = folders[(size_t) move.folder];

    // The folder the list recorded, and no other: one put at its path since (a link to
    // elsewhere included) is not delivered into.
    if (folder.treeNode >= 0)
    {
        // A list of an earlier version: no link on any path a move would touch.
        targetFolder = below->reach (folder.treeNode, false);
        const auto stop = below->stopOf (folder.treeNode);
        const auto shown = below->stoppedPath (folder.treeNode);

        if (stop == FolderTree::Stop::link || stop == FolderTree::Stop::notAFolder)
        {
            decision.stop (quotedPath (shown) + (stop == FolderTree::Stop::link ? " is a link" : " is not a folder"), shown);
            return false;
        }

        if (stop == FolderTree::Stop::failed)
        {
            decision.stop ("a folder on the way to " + quotedPath (targetPath (move)) + " could not be opened");
            return false;
        }

        targetMissing = stop == FolderTree::Stop::missing;
    }
    else
    {
        targetFolder = folder.handle.get();
        targetMissing = folder.found != Found::open || isRemovedFolder (targetFolder);

        // A folder not found takes nothing in: a move into it that had begun is kept as it
        // is, one that had not can still be undone.
        if (folder.found == Found::other || folder.found == Found::failed)
        {
            if (! untouched || aim == Aim::commit)
            {
                decision.stop (describeMissingFolder (move.folder), {},
                               folder.found == Found::other ? list.folders[(size_t) move.folder].path : juce::String());
                return false;
            }

            decision.folderGone = true;
        }
    }

    // A folder removed since the moves were planned takes nothing in; it is never made again
    // to deliver into what the user took away. A move into it that had not begun can still be
    // undone: its new file waits where it was written.
    if (targetMissing && ! decision.folderGone)
    {
        if (! untouched || aim == Aim::commit)
        {
            decision.stop (folder.treeNode >= 0 || folder.found == Found::missing ? "the folder " + quotedPath (folderPath (move.folder)) + " that its files were going into is gone"
                                                                                : "the folder of " + quotedPath (targetPath (move)) + " is gone");
            return false;
        }

        decision.folderGone = true;
    }

    return true;
}

bool StagedMoves::tellWhatIsInPlace (size_t i, Decision& decision, Entry target, int targetFolder, const std::function<bool()>& cancelled)
{
    const auto& move = list.moves[i];
    auto& found = decision.found[i];
    auto& staged = found.staged;
    auto& aside = found.aside;

    // A move by a second name cut short (into place, aside or back) leaves one file under
    // two names. Either is a state a move can start from: the file is taken to be in place,
    // and the name in a room goes before a move needs it free (see run).
    found.spareStaged = staged.kind == Entry::Kind::file && staged.isSameAs (target);
    found.spareAside = aside.kind != Entry::Kind::nothing && aside.isSameAs (target);

    if (found.spareStaged)
        staged.kind = Entry::Kind::nothing;

    if (found.spareAside)
        aside.kind = Entry::Kind::nothing;

    const bool known = move.before.kind != RecordedState::Kind::unknown;

    // Only a list that recorded what each place held can tell an earlier link from one put there since.
    if (! known && target.kind == Entry::Kind::link)
    {
        decision.stop (quotedPath (targetPath (move)) + " is a link", targetPath (move));
        return false;
    }

    // In a room, a file is known by its name there.
    if (staged.kind != Entry::Kind::nothing && staged.kind != Entry::Kind::file)
    {
        decision.stop (quotedPath (stagedPath (move)) + " is not the file it had written for " + quotedPath (targetPath (move)));
        return false;
    }

    if (aside.kind != Entry::Kind::nothing && aside.kind != Entry::Kind::file && aside.kind != Entry::Kind::link)
    {
        decision.stop (quotedPath (asidePath (move)) + " is not the file it had set aside");
        return false;
    }

    found.newStaged = staged.kind == Entry::Kind::file;
    found.earlierAside = aside.kind != Entry::Kind::nothing;

    if (! known)
    {
        // Only where the new file is tells what a file in place is, and nothing can check it.
        found.newAtTarget = ! found.newStaged && target.kind == Entry::Kind::file;
        found.earlierAtTarget = found.newStaged && target.kind == Entry::Kind::file;
    }
    else
    {
        if (! found.newStaged && target.kind != Entry::Kind::nothing)
        {
            switch (recogniseNewFile (move, targetFolder, move.name.toRawUTF8(), target, cancelled))
            {
                case Recognised::same:  found.newAtTarget = true; break;
                case Recognised::other: break;

                case Recognised::cancelled:
                    decision.kind = Outcome::Kind::cancelled;
                    return false;

                case Recognised::unreadable:
                    decision.stop (quotedPath (targetPath (move)) + " could not be read to tell whether it is the file it had written");
                    return false;
            }
        }

        found.earlierAtTarget = ! found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && move.before.matches (target, resolutionOf (move));
    }

    found.otherAtTarget = target.kind != Entry::Kind::nothing && ! found.newAtTarget && ! found.earlierAtTarget;
    return true;
}

void StagedMoves::chooseEnd (Aim aim, Decision& decision) const
{
    const bool finishing = aim != Aim::undo && decision.everyNewFileThere && ! decision.folderGone;
    decision.kind = finishing ? Outcome::Kind::finished : Outcome::Kind::undone;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        const auto& move = list.moves[i];
        const auto& found = decision.found[i];
        const bool known = move.before.kind != RecordedState::Kind::unknown;
        const auto target = [&] { return targetPath (move); };
        const auto unchecked = [&] { return quotedPath (target()) + " may be a file of yours: that render was of an earlier version, which did not note what each place held"; };

        if (finishing && ! found.newAtTarget)
        {
            if (found.earlierAtTarget && ! known)
            {
                decision.stop (unchecked(), target());
                return;
            }

            if (found.otherAtTarget || (found.earlierAtTarget && found.earlierAside))
            {
                decision.stop (quotedPath (target()) + " is not what was there when that render planned its moves", target());
                return;
            }
        }
        else if (! finishing)
        {
            if (found.newAtTarget && ! known)
            {
                decision.stop (unchecked(), target());
                return;
            }

            if (found.earlierAside && (found.otherAtTarget || found.earlierAtTarget))
            {
                decision.stop (quotedPath (target()) + " is in the way of the earlier file it had set aside", target());
                return;
            }

            if (found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && ! found.earlierAside)
            {
                decision.stop ("the earlier file it had set aside from " + quotedPath (target()) + " is no longer in " + quotedPath (asidePath (move)));
                return;
            }

            // Undone, the folder would hold the earlier delivery and this beside it, said nowhere.
            if (found.otherAtTarget && known && move.before.kind == RecordedState::Kind::nothing && aim != Aim::undo)
            {
                decision.stop (quotedPath (target()) + " is neither a file of that render's nor one that was there before it", target());
                return;
            }
        }
    }
}

} // namespace dunmoor
