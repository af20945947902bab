#include "MoveDecision.h"

#include <cerrno>

namespace dunmoor
{

/**
    The steps of one run of the moves: each rename made never over anything, each entry moved out
    of a place looked at just before and again once moved, and every failure turned into the
    outcome (failed, with the place and the cause).
*/
class StagedMoves::Mover
{
public:
    Mover (StagedMoves& movesToMake, Outcome& outcomeToFill)
        : moves (movesToMake)
        , outcome (outcomeToFill)
    {
    }

    bool fail (size_t i, const juce::String& reason, const juce::String& cause)
    {
        outcome.kind = Outcome::Kind::failed;
        outcome.reason = reason;
        outcome.inTheWay = moves.targetPath (moves.list.moves[i]);
        outcome.cause = cause;
        return false;
    }

    bool changed (size_t i)
    {
        return fail (i, "'" + moves.targetPath (moves.list.moves[i]) + "' changed while the files were moved", "it changed while the files were moved");
    }

    /** One move of an entry, never over anything: false (with the outcome failed) when it could
        not be made. Each part of it is noted in the journal first, and how it ended after, so that
        a recovery knows where it stopped. Between a room and a folder no longer on its disk (a
        project moved to another disk, a link still leading to the first), it is made as the
        system's mv makes it: copied, put on the disk, the source then removed. */
    bool rename (size_t i, Leg leg, int fromFolder, const char* from, const juce::String& fromPath, int toFolder, const char* to,
                 const juce::String& toPath)
    {
        int failure = move (i, leg, fromFolder, from, toFolder, to);

        if (failure == 0)
        {
            ++outcome.movesMade;
            return true;
        }

        auto cause = describeFileSystemError (failure);

        // The new file went from where it waited while the files were moved.
        if (failure == ENOENT && fromFolder == moves.rooms[(size_t) moves.list.moves[i].room].handle.get())
            cause = "the file written for it, '" + fromPath + "', was removed while the files were moved";

        // Copied across disks and in place, with the source changed meanwhile and left as it is.
        if (failure == entryChanged)
            return changed (i);

        return fail (i, "could not move '" + fromPath + "' to '" + toPath + "': " + cause, cause);
    }

    /** The move itself, noted part by part: 0, or why not (entryChanged once the entry is at its
        new name but something else is at its first). */
    int move (size_t i, Leg leg, int fromFolder, const char* from, int toFolder, const char* to)
    {
        const auto note = [this, i, leg] (MovePart part) { return moves.journal != nullptr ? moves.journal->begin ((int) i, leg, part) : 0; };
        auto failure = moveWithoutReplacing (fromFolder, from, toFolder, to, nullptr, note);
        copied = failure == EXDEV;

        if (copied)
            failure = moveAcrossDisks (fromFolder, from, toFolder, to, note);

        if (moves.journal != nullptr)
            moves.journal->legEnded (failure == 0 || failure == entryChanged);

        return failure;
    }

    /** Whether the place still holds what was found there (an earlier entry, or the new file),
        looked at again just before it is moved (there is what was looked at): the user may have
        put a file there while the earlier moves were made. */
    bool stillHolds (size_t i, int folder, const char* name, bool newFile, Entry& there)
    {
        const auto& move = moves.list.moves[i];
        const auto& expected = newFile ? move.newFile : move.before;
        there = lookAtEntry (folder, name);

        if (expected.kind == RecordedState::Kind::unknown)
            return true;

        const bool holds = newFile ? moves.recogniseNewFile (move, folder, name, there, {}) == Recognised::same : expected.matches (there, moves.resolutionOf (move));
        return holds || changed (i);
    }

    /** Moves out of a place what was looked at there, and looks at it once moved: a save that
        came between that look and the move is not it, and goes back; where it can't, the user
        learns where it waits. */
    bool moveOut (size_t i, Leg leg, int folder, const char* name, int toFolder, const char* to, const juce::String& toPath,
                  const Entry& lookedAt)
    {
        const auto place = moves.targetPath (moves.list.moves[i]);

        if (! rename (i, leg, folder, name, place, toFolder, to, toPath))
            return false;

        // Moved across disks, it is a copy of what was looked at (made only while that was
        // unchanged), with its size and times but a number of its own.
        const auto moved = lookAtEntry (toFolder, to);
        const bool same = copied ? RecordedState::of (lookedAt).matches (moved, std::max<juce::int64> (moves.resolutionOf (moves.list.moves[i]), 2000000000))
                                 : moved.isSameAs (lookedAt) && moved.info.st_size == lookedAt.info.st_size && moved.info.st_mtim.tv_sec == lookedAt.info.st_mtim.tv_sec
                                       && moved.info.st_mtim.tv_nsec == lookedAt.info.st_mtim.tv_nsec;

        if (same)
            return true;

        const auto back = move (i, leg == Leg::aside ? Leg::back : Leg::intoPlace, toFolder, to, folder, name);

        if (back == 0)
            return changed (i);

        const auto cause = "it changed while the files were moved, and the file saved there could not be put back: it waits in '" + toPath + "' ("
                         + describeFileSystemError (back) + ")";
        return fail (i, "'" + place + "' " + cause.substring (3), cause);
    }

    /** A move by a second name cut short left the file in place with a second name in a room:
        that name goes, while it is still that file, before a move needs it free. */
    bool removeSpare (size_t i, int at, const char* entry, const juce::String& path, int target)
    {
        const auto& move = moves.list.moves[i];
        const auto failure = removeIfStillThere (at, entry, lookAtEntry (target, move.name.toRawUTF8()));

        if (failure == 0)
            return true;

        if (failure == entryChanged)
            return changed (i);

        const auto cause = describeFileSystemError (failure);
        return fail (i, "could not remove '" + path + "', left by the move to '" + moves.targetPath (move) + "': " + cause, cause);
    }

    /** What a move stopped while it took a name left there goes, while it is still that. */
    bool removeHalfMade (size_t i, int at, const char* entry, const juce::String& path, const Entry& left)
    {
        const auto failure = left.kind == Entry::Kind::nothing ? 0 : removeIfStillThere (at, entry, left);

        if (failure == 0)
            return true;

        const auto cause = describeFileSystemError (failure);
        return fail (i, "could not remove '" + path + "', left by the move to '" + moves.targetPath (moves.list.moves[i]) + "': " + cause, cause);
    }

    bool finishMove (size_t i, const Decision::Found& found, int target, const MoveObserver& afterFileMoved, const MoveObserver& beforeSettingAside)
    {
        const auto& move = moves.list.moves[i];
        const auto name = move.name.toRawUTF8();

        if (found.earlierAtTarget)
        {
            const auto aside = moves.asides[(size_t) move.room]->reach (moves.asideOf[i], true);

            if (aside < 0)
                return fail (i, "the folder of '" + moves.asidePath (move) + "' could not be made", "its earlier file could not be set aside");

            Entry earlier;

            if (! stillHolds (i, target, name, false, earlier))
                return false;

            if (beforeSettingAside != nullptr)
                beforeSettingAside ((int) i);

            if (! moveOut (i, Leg::aside, target, name, aside, name, moves.asidePath (move), earlier))
                return false;
        }

        const auto room = moves.rooms[(size_t) move.room].handle.get();

        if (! rename (i, Leg::intoPlace, room, move.stagedName.toRawUTF8(), moves.stagedPath (move), target, name, moves.targetPath (move)))
            return false;

        if (afterFileMoved != nullptr)
            afterFileMoved ((int) i + 1);

        return true;
    }

    bool undoMove (size_t i, const Decision::Found& found, int target)
    {
        const auto& move = moves.list.moves[i];
        const auto name = move.name.toRawUTF8();
        const auto room = moves.rooms[(size_t) move.room].handle.get();

        Entry newFile;

        if (found.newAtTarget
            && (! stillHolds (i, target, name, true, newFile)
                || ! moveOut (i, Leg::out, target, name, room, move.stagedName.toRawUTF8(), moves.stagedPath (move), newFile)))
            return false;

        if (! found.earlierAside)
            return true;

        const auto aside = moves.asides[(size_t) move.room]->reach (moves.asideOf[i], false);

        if (aside < 0)
            return fail (i, "the folder of '" + moves.asidePath (move) + "' is gone", "its folder is gone");

        return rename (i, Leg::back, aside, name, moves.asidePath (move), target, name, moves.targetPath (move));
    }

    /** What moves before the move itself: a second name or a half-made reservation in its way. */
    bool clearWay (size_t i, const Decision::Found& found, int target)
    {
        const auto& move = moves.list.moves[i];
        const auto room = moves.rooms[(size_t) move.room].handle.get();
        const auto staged = move.stagedName.toRawUTF8();
        const auto name = move.name.toRawUTF8();
        const auto aside = [&] { return moves.asides[(size_t) move.room]->reach (moves.asideOf[i], false); };

        return (! found.spareStaged || removeSpare (i, room, staged, moves.stagedPath (move), target))
            && (! found.spareAside || removeSpare (i, aside(), name, moves.asidePath (move), target))
            && removeHalfMade (i, room, staged, moves.stagedPath (move), found.halfMadeStaged)
            && removeHalfMade (i, found.halfMadeAside.kind == Entry::Kind::nothing ? -1 : aside(), name, moves.asidePath (move), found.halfMadeAside)
            && removeHalfMade (i, target, name, moves.targetPath (move), found.halfMadeTarget);
    }

private:
    StagedMoves& moves;
    Outcome& outcome;
    bool copied = false;    // the last move went across disks
};

//==============================================================================
StagedMoves::Outcome StagedMoves::makeMoves (const MoveObserver& afterFileMoved, const MoveObserver& beforeSettingAside)
{
    return run (Aim::commit, afterFileMoved, {}, beforeSettingAside);
}

StagedMoves::Outcome StagedMoves::finishOrUndo (const std::function<bool()>& cancelled)
{
    return run (Aim::recover, {}, cancelled);
}

StagedMoves::Outcome StagedMoves::undo()
{
    return run (Aim::undo, {}, {});
}

StagedMoves::Outcome StagedMoves::run (Aim aim, const MoveObserver& afterFileMoved, const std::function<bool()>& cancelled, const MoveObserver& beforeSettingAside)
{
    auto decision = decide (aim, cancelled);
    Outcome outcome;
    outcome.kind = decision.kind;
    outcome.reason = decision.reason;
    outcome.inTheWay = decision.inTheWay;
    outcome.bringBack = decision.bringBack;
    outcome.release = decision.release;

    // Where the journal says no move began, no file of the user's can have been taken into a
    // staging folder.
    if (decision.kind == Outcome::Kind::notBegun)
    {
        removeLeftOverReservations();

        if (aim == Aim::recover && ! isJournaled())
            (void) takeBackStrangers (outcome, cancelled);
    }

    if (decision.kind != Outcome::Kind::finished && decision.kind != Outcome::Kind::undone)
        return outcome;

    // What the move left in doubt left on the way goes first, noted as the rest of its leg.
    if (! removeOpenLegLeftovers (decision, outcome))
        return outcome;

    Mover mover (*this, outcome);
    const auto count = list.moves.size();
    const bool finishing = decision.kind == Outcome::Kind::finished;

    for (size_t step = 0; step < count && outcome.kind != Outcome::Kind::failed; ++step)
    {
        // Finished in order, undone latest first.
        const auto i = finishing ? step : count - 1 - step;
        const auto& found = decision.found[i];

        const bool moves = finishing ? ! (found.newAtTarget || found.placed) : (found.newAtTarget || found.earlierAside);
        const bool clears = found.spareStaged || found.spareAside || found.halfMadeStaged.kind != Entry::Kind::nothing
                         || found.halfMadeAside.kind != Entry::Kind::nothing || found.halfMadeTarget.kind != Entry::Kind::nothing;

        if (! moves && ! clears)
            continue;

        // A recovery stops between two moves when asked: the list still says what is left.
        if (aim == Aim::recover && cancelled != nullptr && cancelled())
        {
            outcome.kind = Outcome::Kind::cancelled;
            break;
        }

        const auto target = folderHandle (list.moves[i].folder);

        if (target < 0 || isRemovedFolder (target))
        {
            mover.fail (i, "the folder of '" + targetPath (list.moves[i]) + "' is gone", "its folder is gone");
            break;
        }

        if (! mover.clearWay (i, found, target)
            || (moves && ! (finishing ? mover.finishMove (i, found, target, afterFileMoved, beforeSettingAside) : mover.undoMove (i, found, target))))
            break;
    }

    if (outcome.kind != Outcome::Kind::failed && outcome.kind != Outcome::Kind::cancelled)
    {
        removeLeftOverReservations();

        if (aim == Aim::recover && outcome.kind == Outcome::Kind::undone)
            (void) takeBackStrangers (outcome, cancelled);
    }

    placesOnDisk = syncTargetFolders();

    // From here on the moves are only cleaned up: a recovery reads that they ended, and how.
    if (journal != nullptr && placesOnDisk && (outcome.kind == Outcome::Kind::finished || outcome.kind == Outcome::Kind::undone))
    {
        if (const auto failure = journal->noteEnd (outcome.kind == Outcome::Kind::finished ? JournalRecord::Kind::finished : JournalRecord::Kind::undone);
            failure != 0)
            placesOnDisk = false;
    }

    return outcome;
}

bool StagedMoves::takeBackStrangers (Outcome& outcome, const std::function<bool()>& cancelled)
{
    // A file of the user's that a move back cut short had taken for the new file waits at a staged
    // name. It goes back to its place; where that is taken, the rooms are kept and it is named.
    for (const auto& move : list.moves)
    {
        const auto room = rooms[(size_t) move.room].handle.get();
        const auto staged = move.stagedName.toRawUTF8();
        const auto there = lookAtEntry (room, staged);

        if (there.kind != Entry::Kind::file || move.newFile.kind == RecordedState::Kind::unknown)
            continue;


        const auto recognised = recogniseNewFile (move, room, staged, there, cancelled);

        if (recognised == Recognised::same)
            continue;

        // A file with another name besides (a second name a move left, that the user kept under
        // a name of their own) loses nothing when this one goes.
        if (recognised == Recognised::other && there.info.st_nlink > 1 && removeIfStillThere (room, staged, there) == 0)
            continue;

        if (recognised == Recognised::cancelled)
        {
            outcome.kind = Outcome::Kind::cancelled;
            return false;
        }

        const auto target = folderHandle (move.folder);

        if (recognised == Recognised::other && target >= 0 && moveWithoutReplacing (room, staged, target, move.name.toRawUTF8()) == 0)
            continue;

        outcome.kind = Outcome::Kind::blocked;
        outcome.reason = "'" + stagedPath (move) + "' is not the file it had written for '" + targetPath (move)
                       + "': a file saved there while its move was undone may have been taken for it";
        outcome.inTheWay = {};
        outcome.strayFile = stagedPath (move);
        outcome.strayFileHome = targetPath (move);
        return false;
    }

    return true;
}

void StagedMoves::removeLeftOverReservations()
{
    // A move killed between taking its new name with a reservation and the rename over it left
    // the reservation in the user's folder: it goes, while it is still that file.
    for (const auto& move : list.moves)
    {
        const auto folder = folderHandle (move.folder);
        const auto name = move.name.toRawUTF8();
        const auto there = lookAtEntry (folder, name);

        if (folder >= 0 && isLeftOverReservation (folder, name, there))
            (void) removeIfStillThere (folder, name, there);
    }
}

bool StagedMoves::syncTargetFolders() const
{
    // What came into place is named on the disk before the folder that could restore the
    // earlier files goes: every folder of the list, not only those this run moved into (a
    // render killed after its last move, before it synced, left moves complete and not yet on
    // the disk), each once, and for a list of an earlier version every folder above them up to
    // the output folder, which hold the entries of the folders made for them.
    bool onDisk = syncFolder (output.get());

    for (const auto& folder : folders)
        if (folder.treeNode < 0 && folder.handle.isOpen())
            onDisk = syncFolder (folder.handle.get()) && onDisk;

    if (below != nullptr)
        onDisk = below->syncReached() && onDisk;

    return onDisk;
}

} // namespace dunmoor
