#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

#include "core/files/FileSystem.h"

namespace dunmoor
{

/** What an entry of a move of the list is moved for. */
enum class Leg : char
{
    intoPlace = 'i',    // the new file from its room to its place
    aside = 'a',        // the earlier entry from its place to the set-aside folder
    out = 'o',          // the new file from its place back to its room
    back = 'b'          // the earlier entry from the set-aside folder back to its place
};

/** One record of the journal of the moves. */
struct JournalRecord
{
    enum class Kind : char
    {
        part = 'p',         // a part of a leg begins (see MovePart)
        finished = 'F',     // every new file is in place: from here on the moves are only cleaned up
        undone = 'U'        // every earlier file is back: from here on the new files are only removed
    };

    /** How the leg of the record before ended, told by the first record after it. */
    enum class Ended : char
    {
        continues = '.',    // this record is a further part of the same leg
        made = '+',
        notMade = '-'
    };

    Kind kind = Kind::part;
    Ended before = Ended::notMade;
    int move = 0;
    Leg leg = Leg::intoPlace;
    MovePart part = MovePart::rename;
};

/** How reading a journal went. */
enum class JournalRead
{
    absent,     // never written: no step of the moves began
    read,
    unreadable  // not one of ours, or damaged
};

/** Where the journal leaves each move's two entries, and the leg it leaves in doubt. */
struct JournalReplay
{
    struct Entries
    {
        bool newInPlace = false;        // the new file was moved into its place (and not out again)
        bool earlierAside = false;      // the earlier entry was set aside (and not put back)
        bool everPlaced = false;        // the new file was in place at some time
    };

    std::vector<Entries> moves;
    int records = 0;
    JournalRecord::Kind end = JournalRecord::Kind::part;    // finished or undone once noted so

    bool legOpen = false;               // the last record's leg has no record after it: it is in doubt
    int openMove = -1;
    Leg openLeg = Leg::intoPlace;
    std::vector<MovePart> openParts;    // the parts of that leg noted, in order

    bool hasOpenPart (MovePart part) const;

    /** Takes in the next record: false when it can't follow those before in a journal of these
        moves (a leg that moves what is not where it goes from, a move the list does not have). */
    bool apply (const JournalRecord& record);

    /** Ends the open leg, made or not. */
    void endOpenLeg (bool made);
};

/**
    The journal of the steps of a commit's moves, in the staging folder that keeps the list:
    before each part of a move (a rename, a second name and the removal of the first, a
    reservation and its words, a copy across disks, a removal) one record is appended and put on
    the disk, saying which part of which leg of which move begins and how the leg before ended.
    So a recovery reads where the moves stopped: every part before the last record was made (or
    failed, as the record after says), none after it began, and only the part of the last record
    is in doubt. The recovery notes its own parts after them.

    Records are fixed in width, so that one cut short by a kill is told from a whole one.
*/
class MoveJournal
{
public:
    /** The journal in the staging folder (kept open by the caller), of a list of that many moves. */
    MoveJournal (int stagingFolder, int moveCount);
    ~MoveJournal();

    /** Notes a part of a leg before it is made: 0, or why it could not be noted (the part is then
        not made). A part of the leg noted last continues it until legEnded. */
    int begin (int move, Leg leg, MovePart part);

    /** The leg noted last ended, made or not: put on the disk with the next record. */
    void legEnded (bool made) noexcept;

    /** How the leg left open when the journal was read back was found, before its further parts
        (the removal of what it left on the way) are noted. */
    void settle (bool made) noexcept { pendingEnd = made ? 1 : 0; }

    /** Notes that every new file is in place (finished) or every earlier one back (undone). */
    int noteEnd (JournalRecord::Kind end);

    /** Continues a journal read back: its records count, and the leg it left open goes on with
        the next part noted. */
    void continueFrom (const JournalReplay& replayed) noexcept;

    /** What a replay of everything noted gives, the last leg's end applied where it is known. */
    JournalReplay now() const;

    /** What a replay of everything noted gives, as it stands. */
    const JournalReplay& noted() const noexcept { return state; }

    /** Closes the journal, so that it can be removed. */
    void close() noexcept;

    /** The journal's name in the staging folder. */
    static constexpr const char* name = "journal";

    /** Reads the journal in the staging folder and replays it for a list of that many moves; a last
        record cut short is left out. */
    static JournalRead read (int stagingFolder, int moveCount, JournalReplay& replayed);

    /** How the journal in the staging folder says the moves ended (part: not at all, or there
        is no journal), read without the list of moves it belongs to. */
    static JournalRecord::Kind readEnd (int stagingFolder);

    /** The widest journal read: every leg of every move in every part, many times over. */
    static constexpr size_t maxBytes = 8 * 1024 * 1024;

private:
    int append (const JournalRecord& record);

    int folder = -1;
    int handle = -1;
    JournalReplay state;
    bool legOpen = false;       // the next part noted continues the leg of the last record
    int pendingEnd = -1;        // how that leg ended once known: 1 made, 0 not made, -1 not known
};

/** Tests: told right before (written false) and right after (written true) each record the
    journal of the moves appends, with the record's number from 1 in its journal, so that a test
    can stop the program at any step. nullptr sets it back. */
void setMoveJournalObserver (std::function<void (int record, bool written)> observer);

} // namespace dunmoor
