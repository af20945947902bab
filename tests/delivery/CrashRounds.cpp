#include "CrashRounds.h"
#include "FollowAdvice.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExfatDisk.h"
#include "PrivateMounts.h"
#include "core/delivery/CueStaging.h"
#include "core/delivery/MoveJournal.h"
#include "core/files/ContentHash.h"
#include "core/files/FileSystem.h"

namespace dunmoor::crash
{

namespace
{
//==============================================================================
// Randomness: every choice of a round comes from one generator seeded by (seed, round).
struct Random
{
    explicit Random (juce::uint64 seed, int round) : state (mix (seed ^ mix ((juce::uint64) round + 0x9e3779b97f4a7c15ULL))) {}

    static juce::uint64 mix (juce::uint64 x)
    {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }

    juce::uint64 next() { return state = mix (state); }
    int below (int count) { return count <= 1 ? 0 : (int) (next() % (juce::uint64) count); }
    bool chance (int percent) { return below (100) < percent; }

    /** One of the rows, each as likely as its weight (rows that allowed says no to left out). */
    template <typename Row, size_t count, typename Allowed>
    const Row& pick (const Row (&rows)[count], Allowed allowed)
    {
        int total = 0;

        for (const auto& row : rows)
            total += allowed (row) ? row.weight : 0;

        auto chosen = below (total);

        for (const auto& row : rows)
        {
            if (! allowed (row))
                continue;

            if (chosen < row.weight)
                return row;

            chosen -= row.weight;
        }

        return rows[0];
    }

    juce::uint64 state;
};

//==============================================================================
// The tables a round is drawn from.
enum class Layout
{
    plain,              // STEMS a folder in the output folder
    linkSameDisk,       // STEMS a link to a folder beside the output folder
    linkOtherDisk,      // STEMS a link to a folder on another disk
    mountPoint,         // STEMS the mount point of another disk
    exfatOutput,        // the output folder on an exFAT disk through FUSE
    exfatStems          // STEMS a link to a folder on an exFAT disk
};

struct LayoutRow
{
    Layout layout;
    const char* name;
    int weight;
    bool exfat;
};

const LayoutRow layoutRows[] = {
    { Layout::plain, "plain", 22, false },
    { Layout::linkSameDisk, "STEMS a link on the same disk", 18, false },
    { Layout::linkOtherDisk, "STEMS a link to another disk", 22, false },
    { Layout::mountPoint, "STEMS a mount point", 18, false },
    // Slower (a FUSE disk made and mounted for each round): a share of the rounds.
    { Layout::exfatOutput, "the output folder on exFAT", 4, true },
    { Layout::exfatStems, "STEMS a link to exFAT", 4, true },
};

enum class Way
{
    freeName,       // a rename only to a free name
    secondName,     // the disk can't: a second name, then the first removed
    reservation     // it can't either: a reservation, renamed over
};

struct WayRow
{
    Way way;
    const char* name;
    int weight;
};

const WayRow wayRows[] = {
    { Way::freeName, "rename to a free name", 40 },
    { Way::secondName, "second name", 30 },
    { Way::reservation, "reservation", 30 },
};

enum class Change
{
    none,
    editInPlace,
    empty,
    rename,
    saveBeside,
    editThroughSecondName,
    copyFolder,
    moveFolder,
    remount,
    diskAway,
    stemsToCopy
};

struct ChangeRow
{
    Change change;
    const char* name;
    int weight;
};

const ChangeRow changeRows[] = {
    { Change::none, "no change", 30 },
    { Change::editInPlace, "a file edited in place", 12 },
    { Change::empty, "a file emptied", 6 },
    { Change::rename, "a file renamed", 6 },
    { Change::saveBeside, "a file saved beside and renamed over it", 6 },
    { Change::editThroughSecondName, "a file edited through a second name", 5 },
    { Change::copyFolder, "the output folder copied", 7 },
    { Change::moveFolder, "the output folder moved", 7 },
    { Change::remount, "the disk unmounted and mounted again", 8 },
    { Change::diskAway, "the STEMS disk away until advised", 6 },
    { Change::stemsToCopy, "the STEMS link led to a copy until advised", 6 },
};

bool stemsOnAnotherDisk (Layout layout) { return layout == Layout::linkOtherDisk || layout == Layout::mountPoint || layout == Layout::exfatStems; }
bool stemsThroughALink (Layout layout) { return layout == Layout::linkSameDisk || layout == Layout::linkOtherDisk || layout == Layout::exfatStems; }

bool changeFits (Change change, Layout layout)
{
    switch (change)
    {
        case Change::remount:       return layout != Layout::plain && layout != Layout::linkSameDisk;
        case Change::diskAway:      return stemsOnAnotherDisk (layout);
        case Change::stemsToCopy:   return stemsThroughALink (layout);
        case Change::moveFolder:    return layout != Layout::mountPoint;     // a folder holding a mount point is not moved across disks whole
        default:                    return true;
    }
}

// The files a delivery may hold, below the output folder.
const char* const mixNames[] = { "Mix.wav", "Mix Alt.wav", "Mix TV.wav" };
const char* const stemNames[] = { "STEMS/Drums.wav", "STEMS/Bass.wav", "STEMS/Keys.wav", "STEMS/Vox.wav", "STEMS/Perc.wav" };

/** A folder's files by their path below it, with their bytes. */
using Files = std::map<juce::String, std::string>;

//==============================================================================
// What a child process (a render) tells the round process: lines in a file of its own, each
// written as it happens, so that a kill loses none.
juce::String escape (const juce::String& text) { return text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\t", "\\t"); }

juce::String unescape (const juce::String& text)
{
    juce::String out;

    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (c == '\\' && i + 1 < text.length())
        {
            const auto n = text[++i];
            out << (n == 'n' ? juce::String ("\n") : n == 't' ? juce::String ("\t") : juce::String::charToString (n));
        }
        else
        {
            out << juce::String::charToString (c);
        }
    }

    return out;
}

/** Waits for the child to end, at most that many milliseconds: true with its status when it
    ended, false when it is still running. */
bool waitForChild (pid_t child, int milliseconds, int& status)
{
    const int handle = (int) ::syscall (SYS_pidfd_open, child, 0);

    if (handle >= 0)
    {
        struct pollfd ended { handle, POLLIN, 0 };
        (void) ::poll (&ended, 1, milliseconds);
        ::close (handle);
        return ::waitpid (child, &status, WNOHANG) == child;
    }

    // Without a handle of the process: looks a millisecond apart.
    for (int look = 0; look < milliseconds; ++look)
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return true;

        ::usleep (1000);
    }

    return ::waitpid (child, &status, WNOHANG) == child;
}

int reportHandle = -1;

void tell (const juce::String& kind, const juce::StringArray& fields = {})
{
    juce::StringArray parts (kind);

    for (const auto& field : fields)
        parts.add (escape (field));

    const auto line = parts.joinIntoString ("\t") + "\n";
    (void) ! ::write (reportHandle, line.toRawUTF8(), line.getNumBytesAsUTF8());
}

//==============================================================================
// Steps: every point at which a render can be killed, counted while counting is on.
struct Steps
{
    bool counting = false;
    int counted = 0;
    int killAt = -1;
};

Steps steps;

void step (const juce::String& what)
{
    if (! steps.counting)
        return;

    ++steps.counted;
    tell ("STEP", { juce::String (steps.counted), what });

    if (steps.counted == steps.killAt)
        ::kill (::getpid(), SIGKILL);
}

//==============================================================================
// Looking at the world.
bool readBytes (const juce::File& file, std::string& bytes)
{
    ReadableFile readable;
    juce::MemoryBlock block;

    if (! readable.openIn (AT_FDCWD, file.getFullPathName().toRawUTF8()) || readable.readAll (1 << 20, block) != ReadableFile::Read::read)
        return false;

    bytes.assign ((const char*) block.getData(), block.getSize());
    return true;
}

juce::uint64 inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::uint64) info.st_ino : 0;
}

bool isStagingName (const juce::String& name) { return name.startsWith (".bf-staging"); }

/** A file a move of the program holds a name with. */
bool isReservation (const std::string& bytes) { return bytes.rfind ("Brackenfold holds this name for a file it is moving here.\n", 0) == 0; }

/** Every entry below the folder, a link not followed: files with their bytes ("F" first), links
    with where they lead ("L"), folders ("D"). */
void walk (const juce::File& folder, const juce::String& below, Files& found)
{
    for (const auto& name : listNames (FolderHandle::open (folder).get()))
    {
        const auto entry = folder.getChildFile (juce::String (name));
        const auto key = below + juce::String (name);
        struct stat info {};

        if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            continue;

        if (S_ISDIR (info.st_mode))
        {
            found[key] = "D";
            walk (entry, key + "/", found);
        }
        else if (S_ISLNK (info.st_mode))
        {
            found[key] = "L" + entry.getLinkedTarget().getFullPathName().toStdString();
        }
        else
        {
            std::string bytes;
            found[key] = readBytes (entry, bytes) ? "F" + bytes : "?";
        }
    }
}

Files snapshot (const juce::File& folder)
{
    Files found;

    if (folder.isDirectory())
        walk (folder, {}, found);

    return found;
}

/** The delivery as a user sees it: the files below the output folder, STEMS followed wherever it
    leads, staging folders and the holder a render names itself in on a disk without locks (there
    while it renders) left out. */
Files deliveryView (const juce::File& out)
{
    Files view;
    std::function<void (const juce::File&, const juce::String&)> look = [&] (const juce::File& folder, const juce::String& below)
    {
        for (const auto& name : listNames (FolderHandle::open (folder).get()))
        {
            const auto entry = folder.getChildFile (juce::String (name));

            if (isStagingName (juce::String (name)) || name == OutputFolderLock::holderName)
                continue;

            if (entry.isDirectory())        // a link to a folder followed
            {
                look (entry, below + juce::String (name) + "/");
                continue;
            }

            std::string bytes;
            view[below + juce::String (name)] = readBytes (entry, bytes) ? bytes : std::string ("<not a readable file>");
        }
    };

    look (out, {});
    return view;
}

juce::String shorten (const std::string& bytes)
{
    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    return "\"" + (text.length() > 40 ? text.substring (0, 40) + "..." : text) + "\"";
}

/** What differs between the view and what was expected, in a line (empty: nothing, the paths in
    lenient taken either way). */
juce::String differences (const Files& view, const Files& expected, const std::set<juce::String>& lenient)
{
    std::set<juce::String> keys;

    for (const auto& [key, bytes] : view)
        keys.insert (key);

    for (const auto& [key, bytes] : expected)
        keys.insert (key);

    juce::StringArray differ;

    for (const auto& key : keys)
    {
        if (lenient.count (key) > 0)
            continue;

        const auto has = view.find (key);
        const auto wants = expected.find (key);

        if (has == view.end())
            differ.add (key + " missing");
        else if (wants == expected.end())
            differ.add (key + " there (" + shorten (has->second) + ")");
        else if (has->second != wants->second)
            differ.add (key + " holds " + shorten (has->second) + " for " + shorten (wants->second));
    }

    return differ.joinIntoString ("; ");
}

/** Every path in quotes in the text that is not there, other than one the text asks to bring
    back (which is missing by design). */
juce::StringArray missingPlaces (const juce::String& text)
{
    juce::StringArray missing;

    for (int at = text.indexOf ("'/"); at >= 0; at = text.indexOf (at + 1, "'/"))
    {
        const auto end = text.indexOf (at + 1, "'");

        if (end < 0)
            break;

        const auto path = text.substring (at + 1, end);
        struct stat info {};

        // A place the words ask to bring back, or say is gone, is missing by design.
        const auto sentence = text.substring (0, at).fromLastOccurrenceOf (". ", false, false) + text.substring (end).upToFirstOccurrenceOf (". ", false, false);
        const auto before = text.substring (0, at);
        const bool failedMoveTo = before.endsWith ("' to ") && before.fromLastOccurrenceOf (". ", false, false).contains ("could not move '");
        const bool saidMissing = before.endsWith ("Bring back ") || failedMoveTo || sentence.contains ("is gone") || sentence.contains ("is not there")
                              || sentence.contains ("can't be reached") || sentence.contains ("is no longer in");

        if (! saidMissing && ::lstat (path.toRawUTF8(), &info) != 0)
            missing.addIfNotAlreadyThere (path);

        at = end;
    }

    return missing;
}

juce::String describeAction (Advice::Action action)
{
    switch (action)
    {
        case Advice::Action::bringBack:     return "bringBack";
        case Advice::Action::moveAway:      return "moveAway";
        case Advice::Action::putBack:       return "putBack";
        case Advice::Action::putBackEach:   return "putBackEach";
        case Advice::Action::deleteList:    return "deleteList";
        case Advice::Action::deleteFolder:  return "deleteFolder";
        case Advice::Action::release:       return "release";
        case Advice::Action::renderLater:   return "renderLater";
    }

    return "?";
}

Advice::Action actionNamed (const juce::String& name)
{
    for (const auto action : { Advice::Action::bringBack, Advice::Action::moveAway, Advice::Action::putBack, Advice::Action::putBackEach,
                               Advice::Action::deleteList, Advice::Action::deleteFolder, Advice::Action::release, Advice::Action::renderLater })
        if (describeAction (action) == name)
            return action;

    return Advice::Action::renderLater;
}

//==============================================================================
/** A file of the user's: where it is, and its bytes, which must be somewhere whole. Bytes the
    user wrote are unique in the round and are looked for anywhere; the bytes of a file the user
    only renamed are looked for at its place (or where the test moved it). */
struct UserFile
{
    juce::File place;
    std::string bytes;
    bool unique = false;
    bool released = false;      // replaced by a render the user asked for, at a name of the delivery
};

/** Something the test took away, which a bringBack may ask for. */
enum class Away
{
    nothing,
    disk,
    linkToCopy
};

//==============================================================================
class Round
{
public:
    Round (juce::uint64 seedToUse, int roundToUse, const juce::File& rootToUse, bool exfatAllowed)
        : round (roundToUse), random (seedToUse, roundToUse), root (rootToUse)
    {
        layout = random.pick (layoutRows, [exfatAllowed] (const LayoutRow& row) { return exfatAllowed || ! row.exfat; }).layout;
        const auto& wayRow = random.pick (wayRows, [] (const WayRow&) { return true; });
        way = layout == Layout::exfatOutput || layout == Layout::exfatStems ? Way::reservation : wayRow.way;     // the disk's own
        withoutLocks = random.chance (20);
        change = random.pick (changeRows, [this] (const ChangeRow& row) { return changeFits (row.change, layout); }).change;
        chooseDeliveries();
        killAt = 1 + random.below (killRange());
        recoveryKillAt = random.chance (30) ? 1 + random.below (killRange()) : -1;
        otherDisk = random.chance (50);
        keepTime = random.chance (50);
        sameSize = random.chance (50);
        choice = random.next();
    }

    bool usesExfat() const { return layout == Layout::exfatOutput || layout == Layout::exfatStems; }

    juce::String describe() const
    {
        juce::StringArray parts;
        parts.add (juce::String ("layout: ") + nameOf (layoutRows, &LayoutRow::layout, layout));
        parts.add ("way: " + juce::String (layout == Layout::exfatOutput || layout == Layout::exfatStems ? "the exFAT disk's own (reservation)" : nameOf (wayRows, &WayRow::way, way))
                   + (withoutLocks ? ", no locks" : ""));
        parts.add ("V1: " + describeFiles (v1));
        parts.add ("V2: " + describeFiles (v2));
        parts.add ("kill at step " + juce::String (killAt));
        parts.add ("change: " + juce::String (nameOf (changeRows, &ChangeRow::change, change)) + changeDetail);
        parts.add (recoveryKillAt > 0 ? "the next render killed at step " + juce::String (recoveryKillAt) + " of its recovery" : juce::String ("no kill in the recovery"));
        return parts.joinIntoString ("; ");
    }

    /** Runs the round (in its own process, with mounts of its own). */
    void run (RoundResult& result)
    {
        result.exfat = usesExfat();

        if (! build())
            return;

        // The earlier delivery, whole.
        if (! v1.empty())
        {
            const auto first = render (v1, -1, -1);

            if (first.outcome != Outcome::delivered)
            {
                add (kinds::setup, "the earlier delivery failed: " + first.words.joinIntoString (" | "));
                return;
            }
        }

        expectedV1 = deliveryView (out);
        expectedV2 = expectedV1;

        for (const auto& [key, bytes] : v2)
            expectedV2[key] = bytes;

        // The later one, killed at a step of its own (it may run through first).
        const auto killed = render (v2, killAt, -1);
        result.killed = killed.outcome == Outcome::killed;
        killedAt = killed.lastStep;

        if (killed.outcome == Outcome::crashed || killed.outcome == Outcome::hung)
            return;

        // V1 as the user sees it now, and what they change.
        if (! makeChange())
            return;

        log.add (juce::String ("change: ") + nameOf (changeRows, &ChangeRow::change, change) + changeDetail);

        // Asked for (the runner's --show), the world as the recovery finds it.
        if (juce::SystemStats::getEnvironmentVariable ("DUNMOOR_CRASH_SHOW", {}).isNotEmpty())
            for (const auto& start : worldRoots())
                for (const auto& [key, value] : snapshot (start))
                    log.add ("  " + start.getChildFile (key).getFullPathName().fromFirstOccurrenceOf (root.getFullPathName(), false, false) + ": "
                             + (value.empty() || value[0] != 'F' ? juce::String (value).substring (0, 60) : shorten (value.substr (1)))
                             + (value.empty() || value[0] != 'F' ? juce::String() : " inode " + juce::String ((juce::int64) inodeOf (start.getChildFile (key)))));

        // Renders of V2 until one delivers, the first sometimes killed in its recovery, each
        // piece of advice carried out between them.
        bool delivered = false;

        for (int tries = 0; tries < 4 && ! delivered; ++tries)
        {
            const bool killRecovery = tries == 0 && recoveryKillAt > 0 && result.killed && ! result.recoveryKilled;
            const auto next = render (v2, -1, killRecovery ? recoveryKillAt : -1);
            ++result.renders;

            if (next.outcome == Outcome::killed)
            {
                result.recoveryKilled = true;
                --tries;        // a render killed in its recovery is not one of the four
                continue;
            }

            if (next.outcome == Outcome::crashed || next.outcome == Outcome::hung)
                return;

            delivered = next.outcome == Outcome::delivered;

            advised = advised || ! next.advice.empty();

            // Refused with no advice (told in the render's findings), the user renders again; the
            // same refusal a second time, with nothing done in between, is the last.
            if (! delivered && next.advice.empty() && next.words == refusedWith && ! refusedWith.isEmpty())
            {
                add (kinds::refusedForGood, "refused again with the same words and no advice: " + next.words.joinIntoString (" | ").substring (0, 300));
                return finish (delivered);
            }

            refusedWith = next.advice.empty() ? next.words : juce::StringArray();

            if (! delivered && ! carryOut (next.advice))
                break;
        }

        if (! delivered && ! hasKind (kinds::badAdvice))
            add (advised ? kinds::adviceLoops : kinds::refusedForGood,
                 advised ? "four renders of V2, each advice carried out, and the folder still refused" : "four renders of V2 refused, none with advice");

        finish (delivered);
    }

    void finish (bool delivered)
    {
        // A link the user led elsewhere stays so: the renders delivered where the user led them.
        // A disk still away is connected again in the end, and nothing the renders left must be
        // waiting on it.
        finalChecks (delivered);

        if (away == Away::disk && bringBack())
            checkStagingFolders (delivered);
    }

    std::vector<Finding> findings;
    juce::StringArray log;      // each render's outcome and words, each change

private:
    //==========================================================================
    template <typename Row, size_t count, typename Value>
    static const char* nameOf (const Row (&rows)[count], Value Row::*member, Value value)
    {
        for (const auto& row : rows)
            if (row.*member == value)
                return row.name;

        return "?";
    }

    static juce::String describeFiles (const Files& files)
    {
        if (files.empty())
            return "none";

        juce::StringArray names;

        for (const auto& [key, bytes] : files)
            names.add (key + " (" + juce::String ((int) bytes.size()) + ")");

        return names.joinIntoString (", ");
    }

    void add (const juce::String& kind, const juce::String& detail) { findings.push_back ({ kind, detail }); }

    bool hasKind (const char* kind) const
    {
        for (const auto& finding : findings)
            if (finding.kind == kind)
                return true;

        return false;
    }

    /** A few bytes, some the same length as another delivery's, some not. */
    std::string makeBytes (const juce::String& version, const juce::String& key, int length)
    {
        auto text = (version + " " + key + " of round " + juce::String (round) + " ").toStdString();

        while ((int) text.size() < length)
            text += (char) ('a' + random.below (26));

        return text;
    }

    void chooseDeliveries()
    {
        juce::StringArray names;

        for (const auto* name : mixNames)
            names.add (name);

        for (const auto* name : stemNames)
            names.add (name);

        // V1 none at times; V2 never empty: some names of V1 again, some new, some dropped.
        const bool earlier = random.chance (85);

        for (const auto& name : names)
        {
            const bool inV1 = earlier && random.chance (55);
            const bool inV2 = random.chance (inV1 ? 70 : 45);
            const int length = 40 + random.below (40);

            if (inV1)
                v1[name] = makeBytes ("V1", name, length);

            if (inV2)
            {
                // Now and then the same length, or the very same bytes, as the earlier file.
                const auto sameBytes = inV1 && random.chance (10);
                v2[name] = sameBytes ? v1[name] : makeBytes ("V2", name, inV1 && random.chance (40) ? (int) v1[name].size() : 40 + random.below (40));
            }
        }

        if (v2.empty())
            v2[names[random.below (names.size())]] = makeBytes ("V2", "Mix.wav", 50);
    }

    /** The steps a render of V2 over V1 takes, about (a kill past them is a render that runs
        through). */
    int killRange() const
    {
        int replaced = 0;

        for (const auto& [key, bytes] : v2)
            replaced += v1.count (key) > 0 ? 1 : 0;

        const int perMove = way == Way::freeName ? 2 : 3;
        return 8 + (int) v2.size() * (1 + perMove) + replaced * perMove + 9;
    }

    bool hasStems (const Files& files) const
    {
        for (const auto& [key, bytes] : files)
            if (key.startsWith ("STEMS/"))
                return true;

        return false;
    }

    //==========================================================================
    // The world: disk A (memory) at root/a, disk B (memory) mounted at root/disks/b and shown
    // at root/b, or at the STEMS mount point; an exFAT disk at root/x; a rescue folder for what
    // the user moves out of the way.
    bool build()
    {
        const auto disks = root.getChildFile ("disks");
        diskA = root.getChildFile ("a");
        diskBBase = disks.getChildFile ("b");
        diskBShown = root.getChildFile ("b");
        diskC = root.getChildFile ("c");
        rescue = root.getChildFile ("rescue");
        reports = root.getChildFile ("reports");

        if (! testing::mountMemoryDisk (diskA) || ! testing::mountMemoryDisk (diskBBase) || ! rescue.createDirectory().wasOk()
            || ! reports.createDirectory().wasOk())
        {
            add (kinds::setup, "the disks in memory could not be mounted");
            return false;
        }

        out = diskA.getChildFile ("1M1 Main Title");

        if (layout == Layout::exfatOutput || layout == Layout::exfatStems)
        {
            exfat = std::make_unique<testing::ExfatDisk> (disks.getChildFile ("exfat.img"), 16 * 1024 * 1024);
            exfatAt = root.getChildFile ("x");

            if (! exfat->mount (exfatAt))
            {
                add (kinds::setup, "the exFAT disk could not be mounted: " + exfat->lastError());
                return false;
            }

            if (layout == Layout::exfatOutput)
                out = exfatAt.getChildFile ("1M1 Main Title");
        }

        if (! out.createDirectory().wasOk())
        {
            add (kinds::setup, "no output folder");
            return false;
        }

        switch (layout)
        {
            case Layout::plain:
            case Layout::exfatOutput:
                return true;

            case Layout::linkSameDisk:
                stemsStore = diskA.getChildFile ("stems store");
                break;

            case Layout::linkOtherDisk:
                if (! testing::bindMount (diskBBase, diskBShown))
                {
                    add (kinds::setup, "disk B could not be shown");
                    return false;
                }

                stemsStore = diskBShown.getChildFile ("stems store");
                break;

            case Layout::exfatStems:
                stemsStore = exfatAt.getChildFile ("stems store");
                break;

            case Layout::mountPoint:
                if (! testing::bindMount (diskBBase, out.getChildFile ("STEMS")))
                {
                    add (kinds::setup, "disk B could not be mounted at STEMS");
                    return false;
                }

                return true;
        }

        if (! stemsStore.createDirectory().wasOk() || ! stemsStore.createSymbolicLink (out.getChildFile ("STEMS"), false))
        {
            add (kinds::setup, "no STEMS link");
            return false;
        }

        return true;
    }

    /** The folders the user's files and the delivery are in, as the test walks them. */
    juce::Array<juce::File> worldRoots() const
    {
        juce::Array<juce::File> roots { diskA, rescue };

        for (const auto& other : { diskBShown, diskC })
            if (other.isDirectory())
                roots.add (other);

        if (exfat != nullptr && exfat->isMounted())
            roots.add (exfat->getMountPoint());

        return roots;
    }

    /** Every file in the world, with whether it is inside a staging folder. */
    std::vector<std::pair<juce::File, std::string>> worldFiles (bool stagingToo) const
    {
        std::vector<std::pair<juce::File, std::string>> files;

        for (const auto& start : worldRoots())
        {
            for (const auto& [key, value] : snapshot (start))
            {
                if (! stagingToo && (key.startsWith (".bf-staging") || key.contains ("/.bf-staging")))
                    continue;

                if (! value.empty() && value[0] == 'F')
                    files.emplace_back (start.getChildFile (key), value.substr (1));
            }
        }

        return files;
    }

    /** Where the user's file is now, whole (an empty file when nowhere). */
    juce::File find (const UserFile& user, bool stagingToo) const
    {
        std::string bytes;

        if (readBytes (user.place, bytes) && bytes == user.bytes)
            return user.place;

        if (user.unique || user.bytes.empty())
            for (const auto& [file, held] : worldFiles (stagingToo))
                if (held == user.bytes)
                    return file;

        return {};
    }

    //==========================================================================
    enum class Outcome
    {
        delivered,
        refused,        // kept, or the commit failed
        killed,
        crashed,
        hung
    };

    struct Rendered
    {
        Outcome outcome = Outcome::crashed;
        juce::StringArray words;
        std::vector<Advice> advice;
        juce::String lastStep;
    };

    /** Sets the disk as the round has it, every step of the moves counted. */
    void setDisk() const
    {
        DiskForMoves disk;

        if (way == Way::secondName || way == Way::reservation)
            disk.noReplaceRename = layout == Layout::exfatOutput || layout == Layout::exfatStems ? 0 : EINVAL;

        if (way == Way::reservation)
            disk.secondName = layout == Layout::exfatOutput || layout == Layout::exfatStems ? 0 : EPERM;

        disk.locks = withoutLocks ? ENOLCK : 0;
        disk.beforeMove = [] (int, const char* to) { step ("before the move to " + juce::String (to)); };
        disk.afterReserving = [] (int, const char* name) { step ("after reserving " + juce::String (name)); };
        disk.afterSecondName = [] (int, const char* name) { step ("after the second name of " + juce::String (name)); };
        setDiskForMoves (disk);
        setFolderSyncObserver ([] (const struct stat& folder) { step ("a folder synced (inode " + juce::String ((juce::int64) folder.st_ino) + ")"); });
        setMoveJournalObserver ([] (int record, bool written) { step ((written ? "after journal record " : "before journal record ") + juce::String (record)); });
    }

    /** Renders the delivery into the output folder in a child process, killed at that step of the
        render (from its start), or at that step of its recovery: what became of it. */
    Rendered render (const Files& files, int killRenderAt, int killRecoveryAt)
    {
        const auto report = reports.getChildFile ("render " + juce::String (++renders));
        reportHandle = ::open (report.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        const auto before = deliveryView (out);
        const auto child = ::fork();

        if (child == 0)
        {
            steps.counting = killRenderAt > 0;
            steps.killAt = killRenderAt;
            setDisk();
            renderInChild (files, before, killRecoveryAt);
            std::_Exit (0);
        }

        ::close (reportHandle);
        reportHandle = -1;
        Rendered rendered;
        int status = 0;

        // A render of a few small files takes milliseconds: far past that, it hangs.
        const bool ended = waitForChild (child, 30000, status);

        if (! ended)
        {
            ::kill (child, SIGKILL);
            (void) ::waitpid (child, &status, 0);
            rendered.outcome = Outcome::hung;
        }

        bool resulted = false;

        for (const auto& line : juce::StringArray::fromLines (report.loadFileAsString()))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", {});

            for (auto& field : fields)
                field = unescape (field);

            if (fields[0] == "STEP")
                rendered.lastStep = "step " + fields[1] + ", " + fields[2];
            else if (fields[0] == "WORDS")
                rendered.words.add (fields[1]);
            else if (fields[0] == "ADVICE")
                rendered.advice.push_back ({ actionNamed (fields[1]), fields[2], fields[3] });
            else if (fields[0] == "FINDING")
                add (fields[1], "render " + juce::String (renders) + ": " + fields[2]);
            else if (fields[0] == "RELEASE")
                released.add (fields[1].getIntValue());
            else if (fields[0] == "RESULT")
            {
                resulted = true;
                rendered.outcome = fields[1] == "delivered" ? Outcome::delivered : Outcome::refused;
            }
        }

        if (rendered.outcome == Outcome::hung)
        {
            add (kinds::hang, "render " + juce::String (renders) + " did not end; its last step: " + rendered.lastStep);
            return rendered;
        }

        if (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL && (killRenderAt > 0 || killRecoveryAt > 0) && ! resulted)
        {
            log.add ("render " + juce::String (renders) + ": killed at " + rendered.lastStep);
            rendered.outcome = Outcome::killed;
            return rendered;
        }

        if (! resulted || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            rendered.outcome = Outcome::crashed;
            add (kinds::crash, "render " + juce::String (renders) + " ended "
                                   + (WIFSIGNALED (status) ? "by signal " + juce::String (WTERMSIG (status)) : "with " + juce::String (WEXITSTATUS (status)))
                                   + " after " + (rendered.lastStep.isEmpty() ? juce::String ("no step") : rendered.lastStep));
            return rendered;
        }

        log.add ("render " + juce::String (renders) + ": " + (rendered.outcome == Outcome::delivered ? "delivered" : "refused")
                 + (rendered.words.isEmpty() ? juce::String() : "; said: " + rendered.words.joinIntoString (" | ")));

        for (const auto& each : rendered.advice)
            log.add ("  advice: " + describeAdvice (each));

        // What a render the user asked for replaced at the delivery's names is theirs to replace.
        if (rendered.outcome == Outcome::delivered)
            for (const auto index : released)
                users[(size_t) index].released = true;

        released.clear();
        return rendered;
    }

    /** The render itself, as a render of a cue does it at this level: the output folder's lock,
        what stopped renders left taken up, the folders prepared, each file staged with its digest,
        the commit. Tells what it found to the round through the report. */
    void renderInChild (const Files& files, const Files& before, int killRecoveryAt)
    {
        juce::String error;
        OutputFolderLock lock;

        if (killRecoveryAt > 0)
        {
            steps.counting = true;
            steps.killAt = killRecoveryAt;
        }

        step ("the render starts");

        if (! lock.take (out, error))
        {
            refuse ({ error }, lock.getAdvice());
            return;
        }

        const auto leftovers = CueStaging::removeLeftovers (out);
        juce::StringArray words (leftovers.kept);
        words.addArray (leftovers.notes);
        auto advice = leftovers.advice;
        int told = leftovers.movesFinished + leftovers.movesFoundComplete + leftovers.movesUndone + leftovers.notes.size();

        if (! leftovers.kept.isEmpty())
        {
            checkAfterRecovery (before, words, advice, told, true);
            refuse (words, advice);
            return;
        }

        std::vector<juce::File> folders { out };

        if (hasStems (files))
        {
            if (! createFolder (out.getChildFile ("STEMS"), error))
            {
                // A disk not connected: the folder the link leads to is the one to bring back.
                if (const auto target = findLinkLeadingNowhere (out.getChildFile ("STEMS")); target.isNotEmpty())
                    advice.push_back ({ Advice::Action::bringBack, target });

                words.add (error);
                checkAfterRecovery (before, words, advice, told, true);
                refuse (words, advice);
                return;
            }

            folders.push_back (out.getChildFile ("STEMS"));
        }

        CueStaging staging (out, [] (int moved) { step ("after file " + juce::String (moved) + " moved"); });
        const bool prepared = staging.prepare (folders, error);
        bool keptElsewhere = false;

        for (const auto& [folder, found] : staging.getLeftoversFound())
        {
            words.addArray (found.kept);
            words.addArray (found.notes);
            advice.insert (advice.end(), found.advice.begin(), found.advice.end());
            told += found.movesFinished + found.movesFoundComplete + found.movesUndone + found.notes.size();
            keptElsewhere = keptElsewhere || ! found.kept.isEmpty();
        }

        if (! prepared && ! keptElsewhere)
            words.add (error);

        checkAfterRecovery (before, words, advice, told, ! prepared);

        if (! prepared)
        {
            refuse (words, advice);
            return;
        }

        // The recovery is over: a kill meant for it no longer comes.
        if (killRecoveryAt > 0)
            steps.counting = false;

        std::vector<juce::File> finals;

        for (const auto& [key, bytes] : files)
            finals.push_back (out.getChildFile (key));

        if (! staging.checkPlaces (finals, error))
        {
            refuse ({ error }, {});
            return;
        }

        for (const auto& [key, bytes] : files)
        {
            const auto staged = staging.stage (out.getChildFile (key), error);
            const int handle = staged == juce::File() ? -1 : ::open (staged.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

            if (handle < 0 || writeAll (handle, bytes.data(), bytes.size()) != 0)
            {
                if (handle >= 0)
                    ::close (handle);

                refuse ({ "could not stage " + key + ": " + error }, {});
                return;
            }

            // The digest as a render takes it, from the writes.
            ContentHasher hasher;
            hasher.wrote (0, bytes.data(), bytes.size());
            ::close (handle);
            staging.noteContent (staged, hasher.digestFor ((juce::int64) bytes.size()));
            step ("staged " + key);
        }

        // The user's files at the delivery's names now are what this render replaces.
        for (size_t i = 0; i < users.size(); ++i)
        {
            std::string bytes;

            for (const auto& [key, delivered] : files)
                if (users[i].place == out.getChildFile (key) && readBytes (users[i].place, bytes) && bytes == users[i].bytes)
                    tell ("RELEASE", { juce::String ((int) i) });
        }

        if (! staging.commit (error))
        {
            juce::StringArray said { error };

            if (staging.hasEarlierFilesOutOfPlace())
                said.add (staging.describeEarlierFilesOutOfPlace());

            checkWords (said);
            checkAdvice (staging.getAdvice());
            refuse (said, staging.getAdvice());
            return;
        }

        step ("the commit returned");
        staging.discard();
        step ("the staging discarded");

        if (staging.describeLeftBehind().isNotEmpty())
            tell ("WORDS", { staging.describeLeftBehind() });

        tell ("RESULT", { "delivered" });
    }

    void refuse (const juce::StringArray& words, const std::vector<Advice>& advice)
    {
        for (const auto& word : words)
            tell ("WORDS", { word });

        for (const auto& each : advice)
            tell ("ADVICE", { describeAction (each.action), each.path, each.to.isEmpty() ? juce::String ("-") : each.to });

        // The reason first (what stopped the recovery, as the words give it), then the words.
        const auto all = words.joinIntoString (" | ");
        const auto reason = all.contains ("safely: ") ? all.fromFirstOccurrenceOf ("safely: ", false, false)
                          : all.contains ("failed: ") ? all.fromFirstOccurrenceOf ("failed: ", false, false)
                                                      : all;

        if (advice.empty())
            tell ("FINDING", { kinds::keptWithoutAdvice, "refused with no advice, for: " + reason.upToFirstOccurrenceOf (". ", false, false).substring (0, 300)
                                                             + " [words: " + all.substring (0, 200) + "...]" });

        tell ("RESULT", { "refused" });
    }

    void checkWords (const juce::StringArray& words)
    {
        for (const auto& word : words)
            for (const auto& path : missingPlaces (word))
                tell ("FINDING", { kinds::missingPlace, "'" + path + "' in: " + word.substring (0, 300) });
    }

    /** Right after the recovery (in the render's child): the delivery whole, V1 or V2, unless the
        folder was kept; every byte of the user's somewhere; a word for every change; every place
        a word names there. */
    void checkAfterRecovery (const Files& before, const juce::StringArray& words, const std::vector<Advice>& advice, int told, bool kept)
    {
        checkWords (words);
        const auto now = deliveryView (out);

        // A reservation of a stopped move is the program's own, not a file the user sees come or
        // go (one in a copy the user made is no one's, and the delivery replaces it).
        const auto withoutReservations = [] (Files files)
        {
            for (auto it = files.begin(); it != files.end();)
                it = isReservation (it->second) ? files.erase (it) : std::next (it);

            return files;
        };

        if (! kept)
        {
            const auto fromV1 = differences (withoutReservations (now), expectedV1, lenient (now));
            const auto fromV2 = differences (withoutReservations (now), expectedV2, lenient (now));

            if (fromV1.isNotEmpty() && fromV2.isNotEmpty())
                tell ("FINDING", { kinds::mixed, "after the recovery, neither V1 (" + fromV1 + ") nor V2 (" + fromV2 + ")" });
        }

        for (const auto& user : users)
            if (! user.released && find (user, true) == juce::File())
                tell ("FINDING", { kinds::userBytesLost, "after the recovery, the user's " + shorten (user.bytes) + " of '" + user.place.getFullPathName() + "' is nowhere" });

        const auto changed = differences (withoutReservations (now), withoutReservations (before), {});
        const auto all = words.joinIntoString (" ");

        if (told == 0 && ! kept && changed.isNotEmpty())
            tell ("FINDING", { kinds::silent, "the recovery changed " + changed + " and said nothing" });
        else if (kept && all.contains ("Nothing was changed") && changed.isNotEmpty())
            tell ("FINDING", { kinds::silent, "the words say nothing was changed, but the recovery changed " + changed });

        checkAdvice (advice);
    }

    /** Each place a piece of advice names to act on is there when it is given. */
    void checkAdvice (const std::vector<Advice>& advice)
    {
        for (const auto& each : advice)
        {
            struct stat info {};
            const bool needsPath = each.action != Advice::Action::bringBack && each.action != Advice::Action::renderLater;

            if (needsPath && ::lstat (each.path.toRawUTF8(), &info) != 0)
                tell ("FINDING", { kinds::missingPlace, describeAction (each.action) + " names '" + each.path + "', which is not there" });
        }
    }

    /** The paths the oracle takes either way: those the user changed, and while the STEMS disk
        is away, everything in STEMS (a render may deliver into the folder it was mounted at). */
    std::set<juce::String> lenient (const Files& view) const
    {
        auto paths = touched;

        if (away == Away::disk)
        {
            for (const auto& files : { view, expectedV1, expectedV2 })
                for (const auto& [key, bytes] : files)
                    if (key.startsWith ("STEMS"))
                        paths.insert (key);
        }

        return paths;
    }

    //==========================================================================
    // The user's change between the kill and the recovery.
    juce::File pickDeliveredFile()
    {
        auto view = deliveryView (out);

        // A reservation is the program's, neither a delivered nor an earlier file: one with its
        // words, or an empty file where no file of either delivery is empty.
        for (auto it = view.begin(); it != view.end();)
            it = isReservation (it->second) || (it->second.empty() && ! isEmptyInADelivery (it->first)) ? view.erase (it) : std::next (it);

        if (view.empty())
            return {};

        auto it = view.begin();
        std::advance (it, (long) (choice % view.size()));
        return out.getChildFile (it->first);
    }

    bool isEmptyInADelivery (const juce::String& key) const
    {
        return (expectedV1.count (key) != 0 && expectedV1.at (key).empty()) || (expectedV2.count (key) != 0 && expectedV2.at (key).empty());
    }

    std::string userBytes (int length)
    {
        auto text = ("the user's own bytes " + juce::String ((int) users.size() + 1) + " of round " + juce::String (round) + " ").toStdString();

        while ((int) text.size() < length)
            text += 'u';

        return text;
    }

    void touch (const juce::File& file)
    {
        touched.insert (file.getRelativePathFrom (out).replace ("\\", "/"));
    }

    bool writeInPlace (const juce::File& file, const std::string& bytes, bool keepTimes)
    {
        struct stat info {};
        const bool looked = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
        const int handle = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const bool written = handle >= 0 && writeAll (handle, bytes.data(), bytes.size()) == 0;

        if (handle >= 0)
            ::close (handle);

        if (written && keepTimes && looked)
        {
            const struct timespec times[2] = { info.st_atim, info.st_mtim };
            (void) ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
        }
        else if (written)
        {
            savedLater (file);
        }

        return written;
    }

    /** A round makes in a second what a user does over minutes: a save that keeps no time is
        given one well after the render's, as a user's later save has, even on a disk that keeps
        whole seconds. */
    static void savedLater (const juce::File& file)
    {
        struct timespec now {};
        (void) ::clock_gettime (CLOCK_REALTIME, &now);
        now.tv_sec += 10;
        const struct timespec times[2] = { now, now };
        (void) ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
    }

    /** Writes the user's bytes into the file in place. An earlier file (of V1, at its place) is
        known to a render by what was recorded of it, its size and its time at the disk's
        resolution: an edit that keeps both can't be told from it, and is replaced as the earlier
        file by design. Such bytes are the user's no more. */
    bool writeEarlierOrNot (const juce::File& file, const std::string& held, const std::string& bytes, bool keepTimes)
    {
        struct stat before {}, after {};
        const auto key = file.getRelativePathFrom (out).replace ("\\", "/");
        const bool earlier = expectedV1.count (key) != 0 && expectedV1.at (key) == held && ::stat (file.getFullPathName().toRawUTF8(), &before) == 0;

        if (! writeInPlace (file, bytes, keepTimes))
            return false;

        const auto resolution = (juce::int64) timeResolutionIn (FolderHandle::open (file.getParentDirectory()).get(), ".crash-times");
        const auto nanos = [] (const struct stat& info) { return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec; };

        if (earlier && ::stat (file.getFullPathName().toRawUTF8(), &after) == 0 && after.st_size == before.st_size
            && nanos (after) / resolution == nanos (before) / resolution)
            users.back().released = true;

        return true;
    }

    /** The output folder copied or moved as a person does it, hidden files and times kept. */
    bool copyFolder (const juce::File& from, const juce::File& to)
    {
        juce::String error;

        if (! to.getParentDirectory().createDirectory().wasOk()
            || ! testing::runProgram (juce::StringArray (testing::findProgram ("cp"), "-a", from.getFullPathName(), to.getFullPathName()), error))
        {
            add (kinds::setup, "the copy failed: " + error);
            return false;
        }

        return true;
    }

    bool unmountDisk()
    {
        if (exfat != nullptr)
            return exfat->unmount();

        return testing::unmount (layout == Layout::mountPoint ? out.getChildFile ("STEMS") : diskBShown);
    }

    bool mountDisk (const juce::File& at, bool anotherDevice)
    {
        if (exfat != nullptr)
            return anotherDevice ? exfat->mountThroughAnotherDevice (at) : exfat->mount (at);

        return testing::bindMount (diskBBase, at);
    }

    juce::File diskPlace() const
    {
        return exfat != nullptr ? exfatAt : layout == Layout::mountPoint ? out.getChildFile ("STEMS") : diskBShown;
    }

    bool makeChange()
    {
        const auto file = pickDeliveredFile();
        const bool fileChange = change == Change::editInPlace || change == Change::empty || change == Change::rename || change == Change::saveBeside
                             || change == Change::editThroughSecondName;

        if (fileChange && file == juce::File())
        {
            changeDetail = " (no file to change)";
            return true;
        }

        std::string held;
        (void) readBytes (file, held);

        switch (change)
        {
            case Change::none:
                return true;

            case Change::editInPlace:
            {
                const auto bytes = userBytes (sameSize ? (int) held.size() : 30 + (int) (choice % 50));
                changeDetail = " (" + file.getRelativePathFrom (out) + (keepTime ? ", time kept" : ", time not kept") + (sameSize ? ", same size" : "") + ")";
                touch (file);
                users.push_back ({ file, bytes, true });
                return writeEarlierOrNot (file, held, bytes, keepTime) || setupFailed ("the edit failed");
            }

            case Change::empty:
                changeDetail = " (" + file.getRelativePathFrom (out) + (keepTime ? ", time kept" : ", time not kept") + ")";
                touch (file);
                users.push_back ({ file, {}, false });
                return writeEarlierOrNot (file, held, {}, keepTime) || setupFailed ("the emptying failed");

            case Change::rename:
            {
                const auto to = file.getSiblingFile (file.getFileNameWithoutExtension() + " (mine)" + file.getFileExtension());
                changeDetail = " (" + file.getRelativePathFrom (out) + " to " + to.getFileName() + ")";
                touch (file);
                touch (to);
                users.push_back ({ to, held, false });
                return file.moveFileTo (to) || setupFailed ("the rename failed");
            }

            case Change::saveBeside:
            {
                const auto bytes = userBytes (30 + (int) (choice % 50));
                const auto beside = file.getSiblingFile (file.getFileName() + ".saving");
                changeDetail = " (" + file.getRelativePathFrom (out) + ")";
                touch (file);
                users.push_back ({ file, bytes, true });
                if (! beside.replaceWithData (bytes.data(), bytes.size()))
                    return setupFailed ("the save failed");

                savedLater (beside);
                return ::rename (beside.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0 || setupFailed ("the save failed");
            }

            case Change::editThroughSecondName:
            {
                const auto second = file.getSiblingFile ("my " + file.getFileName());
                const auto bytes = userBytes (sameSize ? (int) held.size() : 30 + (int) (choice % 50));
                changeDetail = " (" + file.getRelativePathFrom (out) + " through " + second.getFileName() + (keepTime ? ", time kept" : "") + ")";
                touch (file);
                touch (second);

                if (::link (file.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()) != 0)
                {
                    // A disk without second names (exFAT): the user's copy is edited instead.
                    changeDetail << ", no second names here: a copy";

                    if (! file.copyFileTo (second))
                        return setupFailed ("the copy failed");
                }

                users.push_back ({ second, bytes, true });
                return writeInPlace (second, bytes, keepTime) || setupFailed ("the edit failed");
            }

            case Change::copyFolder:
            case Change::moveFolder:
            {
                const bool moving = change == Change::moveFolder;

                // Another disk than the output folder's: disk A for the exFAT disk, a disk of its
                // own for the others.
                if (otherDisk && layout != Layout::exfatOutput && ! testing::mountMemoryDisk (diskC))
                    return setupFailed ("disk C could not be mounted");

                const auto base = otherDisk ? (layout == Layout::exfatOutput ? diskA : diskC) : out.getParentDirectory();
                const auto to = base.getChildFile ("elsewhere").getChildFile (out.getFileName() + (moving ? "" : " copy"));
                changeDetail = juce::String (otherDisk ? " to another disk" : " on the same disk") + " (" + to.getFullPathName() + ")";

                if (moving && ! otherDisk)
                {
                    if (! to.getParentDirectory().createDirectory().wasOk() || ::rename (out.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
                        return setupFailed ("the move failed");
                }
                else if (! copyFolder (out, to) || (moving && ! out.deleteRecursively()))
                {
                    return setupFailed ("the copy failed");
                }

                if (moving)
                {
                    for (auto& user : users)
                        if (user.place.isAChildOf (out))
                            user.place = to.getChildFile (user.place.getRelativePathFrom (out));
                }
                else
                {
                    original = out;
                    originalThen = snapshot (out);
                }

                out = to;
                return true;
            }

            case Change::remount:
            {
                // exFAT: at the same place, through another device, or (the output folder's disk)
                // elsewhere; a disk in memory: shown again.
                const int how = (int) (choice % 3);
                const bool elsewhere = layout == Layout::exfatOutput && how == 2;
                const auto at = elsewhere ? root.getChildFile ("x elsewhere") : diskPlace();
                changeDetail = exfat == nullptr ? juce::String() : how == 0 ? " (at the same place)" : how == 1 ? " (through another device)" : elsewhere ? " (elsewhere)" : " (at the same place)";

                if (! unmountDisk() || ! mountDisk (at, how == 1))
                    return setupFailed ("the disk could not be mounted again");

                if (elsewhere)
                {
                    out = at.getChildFile (out.getFileName());
                    exfatAt = at;
                }

                return true;
            }

            case Change::diskAway:
                away = Away::disk;
                return unmountDisk() || setupFailed ("the disk could not be taken away");

            case Change::stemsToCopy:
            {
                const auto copy = stemsStore.getSiblingFile (stemsStore.getFileName() + " copy");
                const auto link = out.getChildFile ("STEMS");
                away = Away::linkToCopy;
                return (copyFolder (stemsStore, copy) && link.deleteFile() && copy.createSymbolicLink (link, false)) || setupFailed ("the link could not be led to a copy");
            }
        }

        return true;
    }

    bool setupFailed (const juce::String& what)
    {
        add (kinds::setup, what);
        return false;
    }

    /** Brings back what the test took away: true when there was something. */
    bool bringBack()
    {
        const auto was = away;
        away = Away::nothing;

        if (was == Away::disk)
            return mountDisk (diskPlace(), false) || setupFailed ("the disk could not be mounted again");

        if (was == Away::linkToCopy)
        {
            const auto link = out.getChildFile ("STEMS");
            return (link.deleteFile() && stemsStore.createSymbolicLink (link, false)) || setupFailed ("the link could not be led back");
        }

        return false;
    }

    /** Carries out the advice as a user would, mechanically: false when a piece can't be. */
    bool carryOut (const std::vector<Advice>& advice)
    {
        for (const auto& each : advice)
        {
            const auto path = juce::File (each.path);
            const auto what = describeAction (each.action) + " '" + each.path + "'";

            switch (each.action)
            {
                case Advice::Action::bringBack:
                    if (! bringBack())
                    {
                        add (kinds::badAdvice, what + ": the test took nothing away");
                        return false;
                    }
                    break;

                case Advice::Action::moveAway:
                {
                    const auto to = rescue.getChildFile (juce::String (++rescued) + " " + path.getFileName());

                    if (! path.exists() || ! copyFolder (path, to) || ! path.deleteRecursively())
                    {
                        add (kinds::badAdvice, what + ": could not be moved away");
                        return false;
                    }

                    for (auto& user : users)
                        if (user.place == path)
                            user.place = to;
                    break;
                }

                // Over what is there, as a user's move does.
                case Advice::Action::putBack:
                case Advice::Action::putBackEach:
                {
                    bool done = false;

                    if (! path.exists() || ! testing::followAdvice ({ each }, rescue, done).empty() || ! done)
                    {
                        add (kinds::badAdvice, what + " to '" + each.to + "': could not be put back");
                        return false;
                    }
                    break;
                }

                case Advice::Action::deleteList:
                case Advice::Action::deleteFolder:
                case Advice::Action::release:
                    if (! path.exists() || ! path.deleteRecursively())
                    {
                        add (kinds::badAdvice, what + ": could not be deleted");
                        return false;
                    }
                    break;

                case Advice::Action::renderLater:
                    break;
            }
        }

        return true;
    }

    //==========================================================================
    void finalChecks (bool delivered)
    {
        if (delivered)
        {
            const auto now = deliveryView (out);
            const auto fromV2 = differences (now, expectedV2, lenient (now));

            if (fromV2.isNotEmpty())
                add (kinds::mixed, "at the end, not V2: " + fromV2);
        }

        if (away != Away::disk)
            checkStagingFolders (delivered);

        for (const auto& user : users)
            if (! user.released && find (user, false) == juce::File())
                add (kinds::userBytesLost, "at the end, the user's " + shorten (user.bytes) + " of '" + user.place.getFullPathName() + "' is nowhere");

        if (original != juce::File())
        {
            const auto now = snapshot (original);

            if (now != originalThen)
                add (kinds::originalChanged, "'" + original.getFullPathName() + "': " + differences (now, originalThen, {}));
        }
    }

    /** No staging folder is left anywhere a render goes. */
    void checkStagingFolders (bool delivered)
    {

        // No render goes to a folder the user left: the one a copy was made of, the STEMS folder
        // the link no longer leads to.
        juce::Array<juce::File> abandoned;

        if (original != juce::File())
            abandoned.add (original);

        if (change == Change::stemsToCopy)
            abandoned.add (away == Away::linkToCopy ? stemsStore : stemsStore.getSiblingFile (stemsStore.getFileName() + " copy"));

        // A folder kept with no advice to follow keeps its staging folders by design.
        const bool stopped = ! delivered;

        for (const auto& start : worldRoots())
        {
            for (const auto& [key, value] : stopped ? Files() : snapshot (start))
            {
                const auto file = start.getChildFile (key);
                bool left = false;

                for (const auto& folder : abandoned)
                    left = left || file.isAChildOf (folder);

                if (isStagingName (file.getFileName()) && ! left)
                    add (kinds::stagingLeft, "'" + file.getFullPathName() + "' is still there");
            }
        }
    }

    //==========================================================================
    const int round;
    Random random;
    juce::File root, diskA, diskBBase, diskBShown, diskC, rescue, reports, exfatAt, out, stemsStore;
    std::unique_ptr<testing::ExfatDisk> exfat;

    Layout layout = Layout::plain;
    Way way = Way::freeName;
    bool withoutLocks = false;
    Change change = Change::none;
    Files v1, v2, expectedV1, expectedV2;
    int killAt = 1, recoveryKillAt = -1;
    bool otherDisk = false, keepTime = false, sameSize = false;
    juce::uint64 choice = 0;

    juce::String changeDetail, killedAt;
    std::vector<UserFile> users;
    std::set<juce::String> touched;     // paths below the output folder that the user changed
    juce::Array<int> released;
    juce::File original;                // the folder the output folder was copied from
    Files originalThen;
    Away away = Away::nothing;
    int renders = 0, rescued = 0;
    bool advised = false;
    juce::StringArray refusedWith;      // the words of the last refusal without advice

public:
    juce::String killedAtStep() const { return killedAt; }

    /** Unmounts the exFAT disk, so that its daemon ends before the round does. */
    void release()
    {
        if (exfat != nullptr && exfat->isMounted())
            (void) exfat->unmount();
    }
};

//==============================================================================
/** Writes the result as lines: the description, then each finding. */
juce::String encode (const RoundResult& result)
{
    juce::StringArray lines;
    lines.add ("DESCRIPTION\t" + escape (result.description));
    lines.add (juce::String ("FLAGS\t") + (result.killed ? "1" : "0") + "\t" + (result.recoveryKilled ? "1" : "0") + "\t" + (result.exfat ? "1" : "0") + "\t"
               + juce::String (result.renders));

    for (const auto& finding : result.findings)
        lines.add ("FINDING\t" + escape (finding.kind) + "\t" + escape (finding.detail));

    for (const auto& line : result.log)
        lines.add ("LOG\t" + escape (line));

    return lines.joinIntoString ("\n") + "\n";
}

RoundResult decode (const juce::String& text)
{
    RoundResult result;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields[0] == "DESCRIPTION")
            result.description = unescape (fields[1]);
        else if (fields[0] == "FLAGS")
        {
            result.killed = fields[1] == "1";
            result.recoveryKilled = fields[2] == "1";
            result.exfat = fields[3] == "1";
            result.renders = fields[4].getIntValue();
        }
        else if (fields[0] == "FINDING")
            result.findings.push_back ({ unescape (fields[1]), unescape (fields[2]) });
        else if (fields[0] == "LOG")
            result.log.add (unescape (fields[1]));
    }

    return result;
}

/** One small delivery in this process, once: every render child of every round then finds the
    program's code ready rather than binding it anew. */
void warmUp()
{
    static const bool done = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-crash-warm-" + juce::Uuid().toString());
        juce::String error;

        {
            OutputFolderLock lock;
            (void) lock.take (folder, error);
            (void) CueStaging::removeLeftovers (folder);
            CueStaging staging (folder);
            (void) staging.prepare ({ folder }, error);
            (void) staging.stage (folder.getChildFile ("a.wav"), error).replaceWithText ("a");
            (void) staging.commit (error);
        }

        (void) deliveryView (folder);
        (void) folder.deleteRecursively();
        return true;
    }();

    juce::ignoreUnused (done);
}

bool exfatAvailable()
{
    static const bool available = testing::whyNoExfatDisk().isEmpty();
    return available;
}
} // namespace

//==============================================================================
juce::String whyNoRounds()
{
    static const juce::String why = testing::canMountPrivately() ? juce::String() : juce::String ("this system gives no process mounts of its own");
    return why;
}

juce::String describeFinding (juce::uint64 seed, int round, const Finding& finding)
{
    return "seed " + juce::String (seed) + " round " + juce::String (round) + ": " + finding.kind + ": " + finding.detail;
}

RoundResult runRound (juce::uint64 seed, int round)
{
    const bool exfat = exfatAvailable();
    warmUp();
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-crash-" + juce::Uuid().toString());
    const auto resultFile = root.getSiblingFile (root.getFileName() + ".result");
    RoundResult result;

    const auto child = ::fork();

    if (child == 0)
    {
        testing::endWithParent();
        Round world (seed, round, root, exfat);
        RoundResult found;
        found.description = world.describe();

        if (! testing::enterPrivateMounts() || ! root.createDirectory().wasOk() || ! testing::mountMemoryDisk (root))
            found.findings.push_back ({ kinds::setup, "no mounts of its own" });
        else
            world.run (found);

        found.description = world.describe();   // with what the change picked

        found.findings.insert (found.findings.end(), world.findings.begin(), world.findings.end());
        found.log = world.log;

        world.release();

        if (world.killedAtStep().isNotEmpty())
            found.description << " (killed at " << world.killedAtStep() << ")";

        (void) resultFile.replaceWithText (encode (found));
        std::_Exit (0);
    }

    int status = 0;

    // Four renders and the disks of a round take well under a minute, however busy the machine.
    const bool ended = child > 0 && waitForChild (child, 120000, status);

    if (child > 0 && ! ended)
    {
        ::kill (child, SIGKILL);
        (void) ::waitpid (child, &status, 0);
    }

    if (resultFile.existsAsFile())
        result = decode (resultFile.loadFileAsString());

    if (result.description.isEmpty())
        result.description = Round (seed, round, root, exfat).describe();

    if (! ended)
        result.findings.push_back ({ kinds::hang, "the round did not end" });
    else if (! resultFile.existsAsFile())
        result.findings.push_back ({ kinds::crash, "the round ended without a result (status " + juce::String (status) + ")" });

    (void) resultFile.deleteFile();
    (void) root.deleteRecursively();
    return result;
}

} // namespace dunmoor::crash
