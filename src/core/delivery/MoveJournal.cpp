#include "MoveJournal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "MoveList.h"

namespace dunmoor
{

namespace
{
    /** "<number> <kind><before> <move> <leg><part>\n": the number, 8 wide, counts the records from
        1; a record of an end has '-' for its leg and part. */
    constexpr size_t recordBytes = 21;

    std::mutex observerLock;
    std::shared_ptr<const std::function<void (int, bool)>> observer;
    std::atomic<bool> isObserved { false };

    void tellObserver (int record, bool written)
    {
        if (! isObserved.load())
            return;

        std::shared_ptr<const std::function<void (int, bool)>> told;
        {
            const std::lock_guard<std::mutex> guard (observerLock);
            told = observer;
        }

        if (told != nullptr)
            (*told) (record, written);
    }

    bool isOneOf (char c, const char* letters)
    {
        return c != 0 && std::strchr (letters, c) != nullptr;
    }

    /** Whether the bytes are what a write of the record of that number cut short leaves: the
        start of one, in its shape. */
    bool isStartOfRecord (const char* text, size_t length, int number)
    {
        char expected[16] = {};
        (void) std::snprintf (expected, sizeof (expected), "%8d ", number);

        for (size_t i = 0; i < length; ++i)
        {
            const auto c = text[i];
            const bool fits = i < 9 ? c == expected[i]
                            : i == 9 ? isOneOf (c, "pFU")
                            : i == 10 ? isOneOf (c, ".+-")
                            : i == 11 || i == 17 ? c == ' '
                            : i < 17 ? (c == ' ' || (c >= '0' && c <= '9'))
                            : i == 18 ? isOneOf (c, "iaob-")
                                      : isOneOf (c, "rlucwdks-");
            if (! fits)
                return false;
        }

        return true;
    }

    bool parseRecord (const char* text, int number, JournalRecord& record)
    {
        char digits[9] = {};
        std::memcpy (digits, text, 8);
        char* end = nullptr;

        if (std::strtol (digits, &end, 10) != number || end != digits + 8 || text[8] != ' ' || text[11] != ' ' || text[17] != ' ' || text[20] != '\n')
            return false;

        const auto kind = text[9], before = text[10], leg = text[18], part = text[19];

        if (! isOneOf (kind, "pFU") || ! isOneOf (before, ".+-"))
            return false;

        char moveDigits[6] = {};
        std::memcpy (moveDigits, text + 12, 5);
        const auto move = std::strtol (moveDigits, &end, 10);

        if (end != moveDigits + 5 || move < 0 || move >= DeliveryLimits::maxMoves())
            return false;

        record.kind = (JournalRecord::Kind) kind;
        record.before = (JournalRecord::Ended) before;
        record.move = (int) move;

        if (record.kind != JournalRecord::Kind::part)
            return leg == '-' && part == '-' && record.before != JournalRecord::Ended::continues;

        if (! isOneOf (leg, "iaob") || ! isOneOf (part, "rlucwdks"))
            return false;

        record.leg = (Leg) leg;
        record.part = (MovePart) part;

        // The first record starts a leg: there is none before it to continue.
        return ! (number == 1 && record.before == JournalRecord::Ended::continues);
    }
} // namespace

MoveJournal::MoveJournal (int stagingFolder, int moveCount)
    : folder (stagingFolder)
{
    state.moves.resize ((size_t) std::max (0, moveCount));
}

MoveJournal::~MoveJournal()
{
    close();
}

void MoveJournal::close() noexcept
{
    if (handle >= 0)
        ::close (handle);

    handle = -1;
}

int MoveJournal::append (const JournalRecord& record)
{
    if (handle < 0)
    {
        handle = ::openat (folder, name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);

        // What a kill left of a record being written goes, so that the next one starts whole.
        if (handle >= 0 && ::ftruncate (handle, (off_t) state.records * (off_t) recordBytes) != 0)
        {
            const auto failure = errno;
            close();
            return failure;
        }
    }

    if (handle < 0)
        return errno;

    const bool isPart = record.kind == JournalRecord::Kind::part;
    const auto number = state.records + 1;
    char text[recordBytes + 16] = {};
    (void) std::snprintf (text, sizeof (text), "%8d %c%c %5d %c%c\n", number, (char) record.kind, (char) record.before, record.move,
                   isPart ? (char) record.leg : '-', isPart ? (char) record.part : '-');

    tellObserver (number, false);

    // One write of one record, put on the disk before the part it notes is made.
    if (::write (handle, text, recordBytes) != (ssize_t) recordBytes)
        return errno != 0 ? errno : EIO;

    if (::fdatasync (handle) != 0 && errno != EINVAL)
        return errno;

    // Written: what a replay of the journal now gives.
    (void) state.apply (record);
    tellObserver (number, true);
    return 0;
}

int MoveJournal::begin (int move, Leg leg, MovePart part)
{
    JournalRecord record;
    record.move = move;
    record.leg = leg;
    record.part = part;
    record.before = legOpen ? JournalRecord::Ended::continues : pendingEnd == 1 ? JournalRecord::Ended::made : JournalRecord::Ended::notMade;

    if (const auto failure = append (record); failure != 0)
        return failure;

    if (! legOpen)
        pendingEnd = -1;

    legOpen = true;
    return 0;
}

void MoveJournal::legEnded (bool made) noexcept
{
    if (! legOpen)
        return;

    legOpen = false;
    pendingEnd = made ? 1 : 0;
}

int MoveJournal::noteEnd (JournalRecord::Kind end)
{
    JournalRecord record;
    record.kind = end;
    record.before = pendingEnd == 1 ? JournalRecord::Ended::made : JournalRecord::Ended::notMade;

    if (const auto failure = append (record); failure != 0)
        return failure;

    legOpen = false;
    pendingEnd = -1;
    return 0;
}

void MoveJournal::continueFrom (const JournalReplay& replayed) noexcept
{
    state = replayed;
    legOpen = replayed.legOpen;
    pendingEnd = -1;
}

JournalReplay MoveJournal::now() const
{
    auto current = state;

    if (pendingEnd >= 0)
        current.endOpenLeg (pendingEnd == 1);

    return current;
}

JournalRead MoveJournal::read (int stagingFolder, int moveCount, JournalReplay& replayed)
{
    replayed = {};
    replayed.moves.resize ((size_t) std::max (0, moveCount));
    juce::MemoryBlock bytes;

    switch (readSmallFile (stagingFolder, name, maxBytes, bytes))
    {
        case SmallFileRead::missing:  return JournalRead::absent;
        case SmallFileRead::read:     break;
        default:                      return JournalRead::unreadable;
    }

    // A record cut short by a kill was never put on the disk whole: its part never began. Only
    // the start of a record is taken for one, and the zeros a power cut may leave in place of the
    // last; anything else is not a journal of ours.
    const auto whole = bytes.getSize() / recordBytes;
    const auto rest = bytes.getSize() % recordBytes;
    const auto* text = static_cast<const char*> (bytes.getData());

    if (rest != 0 && ! isStartOfRecord (text + whole * recordBytes, rest, (int) whole + 1))
        return JournalRead::unreadable;

    for (size_t i = 0; i < whole; ++i)
    {
        JournalRecord record;
        const auto* at = text + i * recordBytes;

        if (! parseRecord (at, (int) i + 1, record))
            return i + 1 == whole && rest == 0 && std::all_of (at, at + recordBytes, [] (char c) { return c == 0; }) ? JournalRead::read : JournalRead::unreadable;

        if (! replayed.apply (record))
            return JournalRead::unreadable;
    }

    return JournalRead::read;
}

JournalRecord::Kind MoveJournal::readEnd (int stagingFolder)
{
    JournalReplay replayed;
    replayed.moves.resize ((size_t) DeliveryLimits::maxMoves());
    return read (stagingFolder, DeliveryLimits::maxMoves(), replayed) == JournalRead::read ? replayed.end : JournalRecord::Kind::part;
}

//==============================================================================
bool JournalReplay::hasOpenPart (MovePart part) const
{
    return legOpen && std::find (openParts.begin(), openParts.end(), part) != openParts.end();
}

namespace
{
    /** Whether a leg of these parts moves its entry when made: one that only removed names left
        on the way moves nothing. */
    bool movesEntry (const std::vector<MovePart>& parts)
    {
        for (const auto part : parts)
            if (part != MovePart::removeAgain)
                return true;

        return false;
    }
} // namespace

void JournalReplay::endOpenLeg (bool made)
{
    if (! legOpen)
        return;

    legOpen = false;

    if (! made || ! movesEntry (openParts))
        return;

    auto& entries = moves[(size_t) openMove];

    switch (openLeg)
    {
        case Leg::intoPlace: entries.newInPlace = true; entries.everPlaced = true; break;
        case Leg::out:       entries.newInPlace = false; break;
        case Leg::aside:     entries.earlierAside = true; break;
        case Leg::back:      entries.earlierAside = false; break;
    }
}

bool JournalReplay::apply (const JournalRecord& record)
{
    ++records;

    // Nothing is noted after the moves were ended.
    if (end != JournalRecord::Kind::part)
        return false;

    if (record.before == JournalRecord::Ended::continues)
    {
        if (! legOpen || record.kind != JournalRecord::Kind::part || record.move != openMove || record.leg != openLeg)
            return false;

        openParts.push_back (record.part);
        return true;
    }

    // A leg that was made moved what was where it goes from.
    if (legOpen && record.before == JournalRecord::Ended::made && movesEntry (openParts))
    {
        const auto& entries = moves[(size_t) openMove];
        const bool possible = openLeg == Leg::intoPlace ? ! entries.newInPlace
                            : openLeg == Leg::out       ? entries.newInPlace
                            : openLeg == Leg::aside     ? ! entries.earlierAside
                                                        : entries.earlierAside;
        if (! possible)
            return false;
    }

    endOpenLeg (record.before == JournalRecord::Ended::made);

    if (record.kind != JournalRecord::Kind::part)
    {
        end = record.kind;
        return true;
    }

    if (record.move >= (int) moves.size())
        return false;

    legOpen = true;
    openMove = record.move;
    openLeg = record.leg;
    openParts = { record.part };
    return true;
}

void setMoveJournalObserver (std::function<void (int record, bool written)> told)
{
    const std::lock_guard<std::mutex> guard (observerLock);
    observer = told != nullptr ? std::make_shared<const std::function<void (int, bool)>> (std::move (told)) : nullptr;
    isObserved = observer != nullptr;
}

} // namespace dunmoor
