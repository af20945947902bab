#include "MoveDecision.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dunmoor
{

namespace
{
    /** Whether the two open files hold the same bytes, read a block at a time. */
    bool holdSameBytes (int a, int b, const std::function<bool()>& cancelled)
    {
        struct stat infoA {}, infoB {};

        if (::fstat (a, &infoA) != 0 || ::fstat (b, &infoB) != 0 || infoA.st_size != infoB.st_size)
            return false;

        std::vector<char> blockA (1 << 20), blockB (1 << 20);

        for (off_t at = 0; at < infoA.st_size;)
        {
            if (cancelled != nullptr && cancelled())
                return false;

            const auto gotA = ::pread (a, blockA.data(), blockA.size(), at);
            const auto gotB = gotA > 0 ? ::pread (b, blockB.data(), (size_t) gotA, at) : -1;

            if (gotA <= 0 || gotB != gotA || std::memcmp (blockA.data(), blockB.data(), (size_t) gotA) != 0)
                return false;

            at += gotA;
        }

        return true;
    }

    /** Whether the entries at the two names are one file, or two files of the same bytes (a copy
        that broke a second name, or what a move across disks copied). */
    bool isSameFile (int folderA, const char* nameA, const Entry& a, int folderB, const char* nameB, const Entry& b,
                     const std::function<bool()>& cancelled)
    {
        if (a.kind != b.kind || (a.kind != Entry::Kind::file && a.kind != Entry::Kind::link))
            return false;

        if (a.isSameAs (b))
            return true;

        if (a.kind == Entry::Kind::link)
        {
            char targetA[4097] = {}, targetB[4097] = {};
            const auto lengthA = ::readlinkat (folderA, nameA, targetA, sizeof (targetA) - 1);
            const auto lengthB = ::readlinkat (folderB, nameB, targetB, sizeof (targetB) - 1);
            return lengthA >= 0 && lengthA == lengthB && std::memcmp (targetA, targetB, (size_t) lengthA) == 0;
        }

        ReadableFile fileA, fileB;
        return fileA.openIn (folderA, nameA) && fileB.openIn (folderB, nameB) && holdSameBytes (fileA.get(), fileB.get(), cancelled);
    }
} // namespace

void StagedMoves::decideFromJournal (Aim aim, Decision& decision, const std::function<bool()>& cancelled)
{
    if (journalRead == JournalRead::unreadable || journal == nullptr)
    {
        decision.stop ("its journal of the moves '" + stagingFolder.getFullPathName() + "/" + MoveJournal::name + "' can't be read");
        return;
    }

    const auto& journaled = journal->noted();
    const auto everyNewFileInPlace = [this]
    {
        const auto moves = journal->now().moves;
        return std::all_of (moves.begin(), moves.end(), [] (const auto& entries) { return entries.newInPlace; });
    };

    // No part of any move began: the render changed nothing outside its staging folders. Earlier
    // files set aside all the same are not what its journal says: they are kept.
    if (aim == Aim::recover && journaled.records == 0)
    {
        if (! getSetAsideFolders().isEmpty())
            decision.stop ("its journal of the moves says no move began, but earlier files wait in its staging folders");

        return;
    }

    decision.begun = true;
    decision.found.resize (list.moves.size());

    const auto finishedBefore = [&decision]
    {
        decision.kind = Outcome::Kind::finished;

        for (auto& found : decision.found)
            found.placed = true;
    };

    // Once every new file is in place, or the journal says the moves ended, only the clean-up is
    // left: what a user did to a delivered file since is theirs, and nothing is looked at.
    if (journaled.end == JournalRecord::Kind::finished || (aim != Aim::undo && ! journaled.legOpen && everyNewFileInPlace()))
    {
        finishedBefore();
        return;
    }

    if (journaled.end == JournalRecord::Kind::undone)
    {
        decision.kind = Outcome::Kind::undone;
        return;
    }

    resolveOpenLeg (decision, cancelled);

    if (decision.stopped())
        return;

    if (aim != Aim::undo && everyNewFileInPlace())
    {
        finishedBefore();
        return;
    }

    lookAtJournaledMoves (aim, decision, cancelled);

    if (! decision.stopped())
        chooseJournaledEnd (aim, decision);
}

void StagedMoves::resolveOpenLeg (Decision& decision, const std::function<bool()>& cancelled)
{
    const auto& journaled = journal->noted();

    if (! journaled.legOpen || journal->now().legOpen == false)
        return;

    decision.openLeg = true;
    const auto i = (size_t) journaled.openMove;
    const auto& move = list.moves[i];
    const auto leg = journaled.openLeg;
    const auto room = rooms[(size_t) move.room].handle.get();
    const auto aside = asides[(size_t) move.room]->reach (asideOf[i], false);
    const auto name = move.name.toRawUTF8();
    const auto staged = move.stagedName.toRawUTF8();
    int target = -1;
    bool targetMissing = false;

    // The folder the list recorded, and no other; one that is away keeps everything as it is,
    // but where the entry had left the staging folder the leg took it from: the move was made,
    // and what became of the folder since is the user's.
    Decision away;

    if (! reachTarget (Aim::recover, i, away, target, targetMissing, false) || targetMissing)
    {
        const auto fromRoom = leg == Leg::intoPlace ? lookAtEntry (room, staged) : leg == Leg::back ? lookAtEntry (aside, name) : Entry();
        const bool leftTheRoom = (leg == Leg::intoPlace || leg == Leg::back) && fromRoom.kind == Entry::Kind::nothing && (leg == Leg::intoPlace || aside >= 0);

        if (! leftTheRoom)
        {
            decision.stop (away.stopped() ? away.reason : "the folder of " + quotedPath (targetPath (move)) + " is gone", away.inTheWay, away.bringBack);
            return;
        }

        decision.openLegMade = true;
        journal->settle (true);
        return;
    }
    struct Place
    {
        int folder = -1;
        const char* name = nullptr;
        juce::String path;
    };

    const Place roomPlace { room, staged, stagedPath (move) }, targetPlace { target, name, targetPath (move) }, asidePlace { aside, name, asidePath (move) };
    const auto from = leg == Leg::intoPlace ? roomPlace : leg == Leg::back ? asidePlace : targetPlace;
    const auto to = leg == Leg::intoPlace || leg == Leg::back ? targetPlace : leg == Leg::out ? roomPlace : asidePlace;
    const bool newFile = leg == Leg::intoPlace || leg == Leg::out;

    // A place whose folder can't be reached now can't be looked at: the move stays as it is.
    if (from.folder < 0 || to.folder < 0)
    {
        const auto missing = from.folder < 0 ? from : to;
        decision.stop ("the folder of " + quotedPath (missing.path) + ", where its last move stopped, can't be reached");
        return;
    }

    const auto atFrom = lookAtEntry (from.folder, from.name);
    const auto atTo = lookAtEntry (to.folder, to.name);

    // The entry the leg moves: the new file by its content, the earlier one by what was recorded of it.
    const auto isEntry = [&] (const Place& place, const Entry& entry)
    {
        if (entry.kind == Entry::Kind::nothing)
            return false;

        if (! newFile)
            return move.before.matches (entry, resolutionOf (move));

        switch (recogniseNewFile (move, place.folder, place.name, entry, cancelled))
        {
            case Recognised::same:       return true;
            case Recognised::cancelled:  decision.kind = Outcome::Kind::cancelled; return false;
            case Recognised::other:
            case Recognised::unreadable: return false;
        }

        return false;
    };

    const auto leave = [&] (const Place& place, const Entry& entry)
    { decision.openLegLeftovers.push_back ({ place.folder, juce::String::fromUTF8 (place.name), place.path, entry }); };

    const bool toIsEntry = atTo.kind != Entry::Kind::nothing && isEntry (to, atTo);

    const bool fromIsEntry = atFrom.kind != Entry::Kind::nothing && ! atFrom.isSameAs (atTo) && isEntry (from, atFrom);

    if (decision.kind == Outcome::Kind::cancelled)
        return;

    // A reservation the leg was making at the new name is its own while the entry has not come:
    // empty while it was made or given its words (or removed again after a failure), holding
    // (the start of) its words from then on. Once the rename over it may have been made, an empty
    // file there is the entry (an earlier file a user emptied), never taken for a reservation.
    const auto& parts = journaled.openParts;
    const auto last = parts.back();
    const auto beforeLast = parts.size() > 1 ? parts[parts.size() - 2] : MovePart::rename;
    const bool mayBeEmpty = last == MovePart::reserve || last == MovePart::reserveWords
                         || (last == MovePart::removeAgain && (beforeLast == MovePart::reserve || beforeLast == MovePart::reserveWords));
    const bool reserving = journaled.hasOpenPart (MovePart::reserve) && ! toIsEntry && atTo.kind == Entry::Kind::file
                        && ((mayBeEmpty && atTo.info.st_size == 0) || isReservationFile (to.folder, to.name, atTo));

    if (atFrom.kind != Entry::Kind::nothing && atFrom.isSameAs (atTo))
    {
        // Under both names, either of which may go without a byte lost: the one in a staging
        // folder goes, so that what a user may have done to it since stays where they look. A
        // new file is delivered only while its content is the one written: one edited through
        // its name in place is the user's, which the render never takes for its own.
        decision.openLegMade = leg == Leg::back || (leg == Leg::intoPlace && toIsEntry);

        if (leg != Leg::intoPlace || decision.openLegMade)
            leave (decision.openLegMade ? from : to, decision.openLegMade ? atFrom : atTo);
    }
    else if (toIsEntry || (atTo.kind != Entry::Kind::nothing && ! reserving && atFrom.kind == Entry::Kind::nothing))
    {
        // At its new name (changed since, if it is not the entry: the user's own). A copy of it
        // left at the first (a move across disks, or a copy that broke a second name) goes.
        decision.openLegMade = true;

        // Both hashed to the content written (where it is known) are that file twice: read once.
        if (fromIsEntry && toIsEntry && ((newFile && move.content.known) || isSameFile (from.folder, from.name, atFrom, to.folder, to.name, atTo, cancelled)))
            leave (from, atFrom);
    }
    else
    {
        decision.openLegMade = false;

        if (reserving)
            leave (to, atTo);
    }

    // What a move across disks copied beside the new name, whole or not, is its own.
    if (journaled.hasOpenPart (MovePart::copy))
    {
        const auto copy = lookAtEntry (to.folder, acrossDisksCopyName);

        if (copy.kind == Entry::Kind::file || copy.kind == Entry::Kind::link)
            decision.openLegLeftovers.push_back ({ to.folder, acrossDisksCopyName, juce::File (to.path).getSiblingFile (acrossDisksCopyName).getFullPathName(), copy });
    }

    journal->settle (decision.openLegMade);
}

void StagedMoves::lookAtJournaledMoves (Aim aim, Decision& decision, const std::function<bool()>& cancelled)
{
    // A commit moves files it has just written: only a recovery, or an undo, confirms them.
    const bool confirm = aim != Aim::commit;
    const auto positions = journal->now().moves;

    // What the leg in doubt left on the way is as good as gone: it goes before any move.
    const auto lookAt = [&decision] (int folder, const char* entryName)
    {
        for (const auto& leftover : decision.openLegLeftovers)
            if (leftover.folder == folder && leftover.name == juce::String::fromUTF8 (entryName))
                return Entry();

        return lookAtEntry (folder, entryName);
    };

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        const auto& move = list.moves[i];
        const auto& entries = positions[i];
        auto& found = decision.found[i];
        const auto name = move.name.toRawUTF8();
        int targetFolder = -1;
        bool targetMissing = false;

        if (! reachTarget (aim, i, decision, targetFolder, targetMissing, ! entries.newInPlace && ! entries.earlierAside))
            return;

        const auto target = targetMissing ? Entry() : lookAt (targetFolder, name);
        const auto recognised = [&] (int folder, const char* entryName, const Entry& entry)
        {
            if (entry.kind != Entry::Kind::file)
                return false;

            if (! confirm)
                return true;

            switch (recogniseNewFile (move, folder, entryName, entry, cancelled))
            {
                case Recognised::same: return true;
                case Recognised::cancelled: decision.kind = Outcome::Kind::cancelled; return false;

                case Recognised::unreadable:
                    decision.stop (quotedPath (folder == targetFolder ? targetPath (move) : stagedPath (move)) + " could not be read to tell whether it is the file it had written");
                    return false;

                case Recognised::other: return false;
            }

            return false;
        };

        // The set-aside folder, reached through no link, where an earlier file is or will be.
        if (! checkAsideFolder (i, decision))
            return;

        if (entries.earlierAside)
        {
            found.aside = lookAt (asides[(size_t) move.room]->reach (asideOf[i], false), name);
            found.earlierAside = found.aside.kind == Entry::Kind::file || found.aside.kind == Entry::Kind::link;
        }

        const bool earlierThere = move.before.kind != RecordedState::Kind::nothing && move.before.matches (target, resolutionOf (move));

        if (entries.newInPlace)
        {
            // Moved into place: what is there now is the render's file only by its content; the
            // earlier one there again once the user put it back.
            found.placed = true;
            found.newAtTarget = recognised (targetFolder, name, target);
            found.earlierAtTarget = ! found.newAtTarget && ! found.earlierAside && earlierThere;
            found.otherAtTarget = ! found.newAtTarget && ! found.earlierAtTarget && target.kind != Entry::Kind::nothing;
        }
        else
        {
            // Waiting in its room: delivered only when its content is the one written.
            const auto room = rooms[(size_t) move.room].handle.get();
            found.staged = lookAt (room, move.stagedName.toRawUTF8());
            found.newStaged = recognised (room, move.stagedName.toRawUTF8(), found.staged);
            found.earlierAtTarget = ! entries.earlierAside && earlierThere;
            found.otherAtTarget = target.kind != Entry::Kind::nothing && ! found.earlierAtTarget;

            // A commit moves files it has just written; one gone meanwhile is told, not undone in silence.
            if (aim == Aim::commit && ! found.newStaged)
            {
                decision.stop (quotedPath (stagedPath (move)) + ", the file written for " + quotedPath (targetPath (move)) + ", is gone");
                return;
            }
        }

        if (decision.stopped())
            return;

        decision.everyNewFileThere = decision.everyNewFileThere && (found.newStaged || found.placed);
    }
}

void StagedMoves::chooseJournaledEnd (Aim aim, Decision& decision) const
{
    const bool finishing = aim != Aim::undo && decision.everyNewFileThere && ! decision.folderGone;
    decision.kind = finishing ? Outcome::Kind::finished : Outcome::Kind::undone;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        const auto& move = list.moves[i];
        const auto& found = decision.found[i];
        const auto target = targetPath (move);

        if (finishing)
        {
            // A file put in its place since it was planned is never replaced.
            if (! found.placed && found.otherAtTarget)
            {
                decision.stop (quotedPath (target) + " is not what was there when that render planned its moves", target);
                return;
            }

            continue;
        }

        // Undone: the render's file goes back to its room only while it is the one written, and
        // the earlier one comes back only to a place that is free.
        if (found.placed && found.otherAtTarget)
        {
            decision.stop (quotedPath (target) + (found.earlierAside ? " is in the way of the earlier file it had set aside: it" : " is in the way: it")
                               + " is not the file that was moved there, and may be a file of yours", target);
            return;
        }

        if (found.earlierAside && ! found.placed && found.otherAtTarget)
        {
            decision.stop (quotedPath (target) + " is in the way of the earlier file it had set aside", target);
            return;
        }

        if (found.otherAtTarget && move.before.kind == RecordedState::Kind::nothing && aim != Aim::undo)
        {
            decision.stop (quotedPath (target) + " is neither a file of that render's nor one that was there before it", target);
            return;
        }
    }
}

bool StagedMoves::removeOpenLegLeftovers (Decision& decision, Outcome& outcome)
{
    if (journal == nullptr || ! decision.openLeg)
        return true;

    const auto& journaled = journal->noted();

    for (const auto& leftover : decision.openLegLeftovers)
    {
        auto failure = journal->begin (journaled.openMove, journaled.openLeg, MovePart::removeAgain);

        if (failure == 0)
            failure = removeIfStillThere (leftover.folder, leftover.name.toRawUTF8(), leftover.lookedAt);

        if (failure != 0)
        {
            outcome.kind = Outcome::Kind::failed;
            outcome.cause = failure == entryChanged ? juce::String ("it changed meanwhile") : describeFileSystemError (failure);
            outcome.reason = "could not remove " + quotedPath (leftover.path) + ", left by its last move: " + outcome.cause;
            outcome.inTheWay = leftover.path;
            return false;
        }
    }

    journal->legEnded (decision.openLegMade);
    return true;
}

} // namespace dunmoor
