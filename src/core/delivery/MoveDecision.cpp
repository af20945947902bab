#include "MoveDecision.h"

#include <utility>

namespace dunmoor
{

namespace
{
    /** How often a long walk over the list asks whether to stop. */
    constexpr size_t movesPerCancelCheck = 256;

    juce::String quoted (const juce::String& path)
    {
        return "'" + path + "'";
    }
} // namespace

juce::String StagedMoves::describeMissingRoom (int room) const
{
    const auto& place = rooms[(size_t) room];
    const auto in = list.rooms[(size_t) room].in;
    const auto& host = list.folders[(size_t) in];
    const auto shownHost = folderPath (in);

    if (! place.host.isOpen())
        return quoted (shownHost) + ", in which it kept a staging folder on another disk (" + quoted (host.path + "/" + place.name) + "), "
             + (place.found == Found::missing ? "is not there" : place.found == Found::other ? "is not a folder" : "could not be opened");

    if (place.found == Found::missing)
    {
        // The folder there now may be another one than the room was made in.
        const auto there = lookAtOpen (place.host.get()).info;

        if ((juce::uint64) there.st_ino != host.inode)
            return quoted (shownHost) + " now leads to " + quoted (resolveLinks (juce::File ("/proc/self/fd/" + juce::String (place.host.get()))))
                 + ", no longer to " + quoted (host.path) + ", where it kept a staging folder";

        return "its staging folder " + quoted (roomPath (room)) + " is gone";
    }

    return quoted (roomPath (room)) + (place.found == Found::other ? " is not the staging folder it had made" : " could not be opened");
}

juce::String StagedMoves::describeMissingFolder (int folder) const
{
    const auto& place = folders[(size_t) folder];
    const auto shown = folderPath (folder);

    if (place.found == Found::missing)
        return "the folder " + quoted (shown) + " that its files were going into is gone";

    if (place.found == Found::other)
        return quoted (shown) + " is no longer the folder " + quoted (list.folders[(size_t) folder].path) + " that it was delivering into"
             + (place.leadsTo.isNotEmpty() ? " (it leads to " + quoted (place.leadsTo) + " now)" : juce::String());

    return "the folder " + quoted (shown) + " could not be opened";
}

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
            return decision.stop (describeMissingRoom ((int) r), {}, recorded.isNotEmpty() ? quoted (recorded) : quoted (folderPath (in)));
        }
    }

    bool begun = false, everyNewFileThere = true, folderGone = false;
    size_t count = 0;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        if (++count % movesPerCancelCheck == 0 && cancelled != nullptr && cancelled())
        {
            decision.kind = Outcome::Kind::cancelled;
            return decision;
        }

        const auto& move = list.moves[i];
        const auto name = move.name.toRawUTF8();
        const auto room = rooms[(size_t) move.room].handle.get();
        auto& folder = folders[(size_t) move.folder];
        auto& asideTree = *asides[(size_t) move.room];

        // The room's two places: the staged file and the set-aside earlier entry.
        const auto asideFolder = asideTree.reach (asideOf[i], false);
        const auto asideStop = asideTree.stopOf (asideOf[i]);

        if (asideStop == FolderTree::Stop::link || asideStop == FolderTree::Stop::notAFolder)
        {
            const auto at = asideTree.stoppedPath (asideOf[i]);
            return decision.stop (quoted (at) + (asideStop == FolderTree::Stop::link ? " is a link" : " is not a folder"));
        }

        if (asideStop == FolderTree::Stop::failed)
            return decision.stop ("a folder on the way to " + quoted (asidePath (move)) + " could not be opened");

        auto staged = lookAtEntry (room, move.stagedName.toRawUTF8());
        auto aside = lookAtEntry (asideFolder, name);

        // A move into the room or aside, stopped after it took its name with a reservation, had
        // begun all the same: the reservation goes before the name is taken again. So does the
        // empty file of one stopped before it wrote its words: in a room of ours nothing else
        // makes one, and neither a staged file nor an earlier one recorded as it was is empty.
        Decision::Found found;
        const auto halfMade = [] (const Entry& entry, const RecordedState& recorded)
        {
            return entry.kind == Entry::Kind::file && entry.info.st_size == 0 && recorded.kind != RecordedState::Kind::unknown && ! recorded.matches (entry);
        };

        if (isLeftOverReservation (room, move.stagedName.toRawUTF8(), staged) || halfMade (staged, move.newFile))
            found.halfMadeStaged = std::exchange (staged, Entry());

        if (isLeftOverReservation (asideFolder, name, aside) || halfMade (aside, move.before))
            found.halfMadeAside = std::exchange (aside, Entry());

        const bool untouched = staged.kind == Entry::Kind::file && staged.info.st_nlink == 1 && aside.kind == Entry::Kind::nothing
                            && found.halfMadeStaged.kind == Entry::Kind::nothing && found.halfMadeAside.kind == Entry::Kind::nothing;
        begun = begun || ! untouched;

        // The folder the list recorded, and no other: one put at its path since (a link to
        // elsewhere included) is not delivered into.
        int targetFolder = -1;
        bool targetMissing = false;

        if (folder.treeNode >= 0)
        {
            // A list of an earlier version: no link on any path a move would touch.
            targetFolder = below->reach (folder.treeNode, false);
            const auto stop = below->stopOf (folder.treeNode);
            const auto shown = below->stoppedPath (folder.treeNode);

            if (stop == FolderTree::Stop::link || stop == FolderTree::Stop::notAFolder)
                return decision.stop (quoted (shown) + (stop == FolderTree::Stop::link ? " is a link" : " is not a folder"), shown);

            if (stop == FolderTree::Stop::failed)
                return decision.stop ("a folder on the way to " + quoted (targetPath (move)) + " could not be opened");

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
                    return decision.stop (describeMissingFolder (move.folder), {},
                                          folder.found == Found::other ? quoted (list.folders[(size_t) move.folder].path) : juce::String());

                folderGone = true;
            }
        }

        auto target = targetMissing ? Entry() : lookAtEntry (targetFolder, name);

        if (isLeftOverReservation (targetFolder, name, target))
            target.kind = Entry::Kind::nothing;

        // A folder removed since the moves were planned takes nothing in; it is never made again
        // to deliver into what the user took away. A move into it that had not begun can still be
        // undone: its new file waits where it was written.
        if (targetMissing && ! folderGone)
        {
            if (! untouched || aim == Aim::commit)
                return decision.stop (folder.treeNode >= 0 || folder.found == Found::missing ? "the folder " + quoted (folderPath (move.folder)) + " that its files were going into is gone"
                                                                                           : "the folder of " + quoted (targetPath (move)) + " is gone");

            folderGone = true;
        }

        // A commit moves files it has just written; one gone meanwhile is told, not undone in silence.
        if (aim == Aim::commit && staged.kind == Entry::Kind::nothing)
            return decision.stop (quoted (stagedPath (move)) + ", the file written for " + quoted (targetPath (move)) + ", is gone");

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
            return decision.stop (quoted (targetPath (move)) + " is a link", targetPath (move));

        found.newStaged = staged.kind == Entry::Kind::file && (! known || move.newFile.matches (staged));
        found.earlierAside = aside.kind != Entry::Kind::nothing && (! known ? aside.kind == Entry::Kind::file : move.before.matches (aside));

        if (staged.kind != Entry::Kind::nothing && ! found.newStaged)
            return decision.stop (quoted (stagedPath (move)) + " is not the file it had written for " + quoted (targetPath (move)));

        if (aside.kind != Entry::Kind::nothing && ! found.earlierAside)
            return decision.stop (quoted (asidePath (move)) + " is not the file it had set aside");

        if (known)
        {
            found.newAtTarget = ! found.newStaged && move.newFile.matches (target);
            found.earlierAtTarget = ! found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && move.before.matches (target);
        }
        else
        {
            // Only where the new file is tells what a file in place is, and nothing can check it.
            found.newAtTarget = ! found.newStaged && target.kind == Entry::Kind::file;
            found.earlierAtTarget = found.newStaged && target.kind == Entry::Kind::file;
        }

        found.otherAtTarget = target.kind != Entry::Kind::nothing && ! found.newAtTarget && ! found.earlierAtTarget;
        everyNewFileThere = everyNewFileThere && (found.newStaged || found.newAtTarget);
        decision.found.push_back (found);
    }

    // A commit begins here; a render whose rooms show no move begun changed nothing.
    if (! begun && aim != Aim::commit)
        return decision;

    const bool finishing = aim != Aim::undo && everyNewFileThere && ! folderGone;
    decision.kind = finishing ? Outcome::Kind::finished : Outcome::Kind::undone;

    for (size_t i = 0; i < list.moves.size(); ++i)
    {
        const auto& move = list.moves[i];
        const auto& found = decision.found[i];
        const bool known = move.before.kind != RecordedState::Kind::unknown;
        const auto target = [&] { return targetPath (move); };
        const auto unchecked = [&] { return quoted (target()) + " may be a file of yours: that render was of an earlier version, which did not note what each place held"; };

        if (finishing && ! found.newAtTarget)
        {
            if (found.earlierAtTarget && ! known)
                return decision.stop (unchecked(), target());

            if (found.otherAtTarget || (found.earlierAtTarget && found.earlierAside))
                return decision.stop (quoted (target()) + " is not what was there when that render planned its moves", target());
        }
        else if (! finishing)
        {
            if (found.newAtTarget && ! known)
                return decision.stop (unchecked(), target());

            if (found.earlierAside && (found.otherAtTarget || found.earlierAtTarget))
                return decision.stop (quoted (target()) + " is in the way of the earlier file it had set aside", target());

            if (found.newAtTarget && move.before.kind != RecordedState::Kind::nothing && ! found.earlierAside)
                return decision.stop ("the earlier file it had set aside from " + quoted (target()) + " is no longer in " + quoted (asidePath (move)));
        }
    }

    return decision;
}

} // namespace dunmoor
