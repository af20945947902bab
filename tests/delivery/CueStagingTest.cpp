#include <csignal>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AnotherUser.h"
#include "FollowAdvice.h"
#include "MovesWithoutSafeRenames.h"
#include "PrivateMounts.h"
#include "RawBytesNames.h"
#include "render/RenderTestSupport.h"
#include "TestFolder.h"
#include "core/delivery/CueStaging.h"
#include "core/delivery/MoveJournal.h"
#include "core/delivery/StagedMoves.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

using testing::TemporaryFolder;

namespace
{
    /** Stages each file (its path below the output folder, its text) and commits them, killed once
        that many of them are in place: in a process of its own, which the caller expects killed. */
    [[noreturn]] void commitKilledAfter (const juce::File& out, int moved, std::initializer_list<std::pair<const char*, const char*>> files)
    {
        auto* killed = new CueStaging (out, [moved] (int done) { if (done == moved) ::kill (::getpid(), SIGKILL); });
        juce::String error;

        for (const auto& [name, text] : files)
            (void) killed->stage (out.getChildFile (name), error).replaceWithText (text);

        (void) killed->commit (error);
        std::_Exit (0);
    }

    /** Runs what is given in a process of its own, forked: true when it was killed (SIGKILL). */
    bool killedInAProcessOfItsOwn (const std::function<void()>& run)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            run();
            std::_Exit (0);
        }

        int status = 0;
        return child > 0 && ::waitpid (child, &status, 0) == child && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
    }

    /** An output folder holding an earlier delivery of two files. */
    juce::File makeEarlierDelivery (const TemporaryFolder& temp)
    {
        EXPECT_TRUE (temp.file ("out").createDirectory().wasOk());
        temp.make ("out/a.wav", "old a");
        temp.make ("out/b.wav", "old b");
        return temp.file ("out");
    }
} // namespace

// Files that could not all be moved into place must leave the folder exactly as it was: the
// ones already moved go back, and the earlier files they replaced return.
TEST (CueStagingTest, ACommitThatFailsPartWayPutsEverythingBack)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    ASSERT_TRUE (out.getChildFile ("a.wav").replaceWithText ("old a"));
    ASSERT_TRUE (out.getChildFile ("b.wav").replaceWithText ("old b"));

    ASSERT_TRUE (out.getChildFile ("sub").createDirectory().wasOk());

    juce::String error;
    {
        // The sub-folder goes after the first file was moved: the third can't follow.
        CueStaging staging (out, [&] (int moved) { if (moved == 1) (void) out.getChildFile ("sub").deleteRecursively(); });
        const char* names[] = { "a.wav", "b.wav", "sub/c.wav" };

        for (const auto* name : names)
        {
            const auto staged = staging.stage (out.getChildFile (name), error);
            ASSERT_NE (staged, juce::File()) << error;
            ASSERT_TRUE (staged.replaceWithText ("new"));
        }

        EXPECT_FALSE (staging.commit (error));
        EXPECT_TRUE (error.contains ("c.wav")) << error;
    }

    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "old a");
    EXPECT_EQ (out.getChildFile ("b.wav").loadFileAsString(), "old b");
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "a.wav", "b.wav" }));

    // Staged, committed: the earlier file is replaced and the staging folder is gone.
    CueStaging staging (out);
    ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
    ASSERT_TRUE (staging.commit (error)) << error;
    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "new a");
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "a.wav", "b.wav" }));
}

// A sub-folder below the output folder that is a link (a STEMS folder kept on a larger disk),
// or an earlier file that is a link (a shared mix), failed every commit. A link the user made is
// followed to the folder it leads to, and a link in a file's place is set aside like an earlier
// file: the file it names is never touched.
TEST (CueStagingTest, ALinkBelowTheOutputFolderIsFollowedAndALinkedFileSetAside)
{
    struct Case
    {
        const char* linked;     // below the output folder
        const char* to;         // below the folder outside
        const char* outside;    // what outside/a.wav holds afterwards
    };

    const Case cases[] = { { "STEMS", "", "new a" }, { "STEMS/a.wav", "a.wav", "outside a" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.linked);
        TemporaryFolder temp;
        const auto out = temp.file ("out");
        const auto outside = temp.file ("outside");
        ASSERT_TRUE (out.getChildFile ("STEMS").createDirectory().wasOk() && outside.createDirectory().wasOk());
        temp.make ("outside/a.wav", "outside a");
        temp.make ("out/b.wav", "old b");
        ASSERT_TRUE (out.getChildFile (c.linked).deleteRecursively());
        ASSERT_TRUE (outside.getChildFile (c.to).createSymbolicLink (out.getChildFile (c.linked), false));

        juce::String error;
        {
            CueStaging staging (out);
            ASSERT_TRUE (staging.stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b"));
            ASSERT_TRUE (staging.stage (out.getChildFile ("STEMS/a.wav"), error).replaceWithText ("new a"));
            EXPECT_TRUE (staging.commit (error)) << error;
        }

        EXPECT_EQ (out.getChildFile ("STEMS/a.wav").loadFileAsString(), "new a");
        EXPECT_EQ (out.getChildFile ("b.wav").loadFileAsString(), "new b");
        EXPECT_EQ (outside.getChildFile ("a.wav").loadFileAsString(), c.outside);
        EXPECT_EQ (juce::String (c.linked) == "STEMS", out.getChildFile ("STEMS").isSymbolicLink());
        EXPECT_FALSE (out.getChildFile ("STEMS/a.wav").isSymbolicLink());
        EXPECT_EQ (testing::listFilesBelow (outside), juce::StringArray ("a.wav"));
        EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "STEMS", "b.wav" }));
    }
}

// Two folders below the output folder that lead to one folder were taken for two: where they
// lead out of the output folder the second was refused as "another render" writing there, and
// inside it the list of moves named the folder twice, which a recovery reads as damaged.
TEST (CueStagingTest, TwoLinksToOneFolderAreOneFolder)
{
    for (const bool outsideOutput : { true, false })
    {
        SCOPED_TRACE (outsideOutput ? "outside the output folder" : "inside it");
        TemporaryFolder temp;
        const auto out = temp.file ("out");
        const auto shared = outsideOutput ? temp.file ("shared") : out.getChildFile ("shared");
        ASSERT_TRUE (out.createDirectory().wasOk() && shared.createDirectory().wasOk());
        ASSERT_TRUE (shared.createSymbolicLink (out.getChildFile ("WAV"), false));
        ASSERT_TRUE (shared.createSymbolicLink (out.getChildFile ("AIFF"), false));

        // Killed after its first move, and recovered.
        EXPECT_EXIT (
            {
                auto* killed = new CueStaging (out, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
                juce::String error;
                if (! killed->stage (out.getChildFile ("WAV/a.wav"), error).replaceWithText ("new a")
                    || ! killed->stage (out.getChildFile ("AIFF/a.aif"), error).replaceWithText ("new a aiff"))
                    std::_Exit (1);
                (void) killed->commit (error);
                std::_Exit (2);
            },
            ::testing::KilledBySignal (SIGKILL), "");

        const auto leftovers = CueStaging::removeLeftovers (out);
        EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (testing::describeFilesBelow (shared), "a.aif: new a aiff | a.wav: new a");
    }
}

// A list may carry fields this version does not know (a later version's), however long: they are
// read over, never kept, and the moves are brought to an end as the list without them says.
TEST (CueStagingTest, FieldsOfAListThatThisVersionDoesNotKnowArePassedOver)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    const auto staging = out.getChildFile (".bf-staging");
    EXPECT_EXIT (commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

    // Under names of its own, holding names the list is read by with values it would refuse.
    const auto list = staging.getChildFile ("moves");
    const auto written = list.loadFileAsString();
    ASSERT_TRUE (written.startsWith ("{") && written.contains ("\"staged\": "));
    const auto later = "{\"later\": {\"moves\": 1, \"rooms\": [], \"text\": \"" + juce::String::repeatedString ("x", 4 << 20) + "\"},"
                     + written.substring (1).replace ("\"staged\": ", "\"note\": [{\"staged\": 2}, \"\\u00e9\"], \"staged\": ");
    ASSERT_TRUE (list.replaceWithText (later));

    const auto leftovers = CueStaging::removeLeftovers (out);

    EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
    EXPECT_EQ (leftovers.movesFinished, 1);
    EXPECT_FALSE (staging.exists());
    EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: new a | b.wav: new b");
}

// A list of moves that could not be read (damaged, empty, too large, not a file, or never
// written by a version that set files aside without one) was passed over for putting back
// what was set aside where nothing was: the folder stayed half old, half new, and a pipe for a
// list hung the render. The folder is kept as it is, and the message says where the files are.
TEST (CueStagingTest, AListOfMovesThatCantBeReadKeepsTheFolderAsItIs)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File& list)> change;
        const char* reason;
    };

    // The list with its rooms or folders changed.
    const auto editList = [] (const juce::File& list, const char* places, std::function<void (juce::Array<juce::var>&)> change)
    {
        auto parsed = juce::JSON::parse (list);
        auto* array = parsed[places].getArray();

        if (array == nullptr)
            return false;

        change (*array);
        return list.replaceWithText (juce::JSON::toString (parsed, true));
    };

    // Another folder than the one given, below it, with a path, device and inode of its own.
    const auto otherFolder = [] (const juce::var& folder, int number)
    {
        auto* other = new juce::DynamicObject();
        other->setProperty ("below", "other " + juce::String (number));
        other->setProperty ("path", folder["path"].toString() + "/other " + juce::String (number));
        other->setProperty ("device", folder["device"]);
        other->setProperty ("inode", juce::String (1000 + number));
        return juce::var (other);
    };

    // A staging folder in the first folder of the list.
    const auto otherRoom = [] (const juce::var& room, int number)
    {
        auto* other = new juce::DynamicObject();
        other->setProperty ("in", 0);
        other->setProperty ("name", ".bf-staging" + juce::String (number + 2));
        other->setProperty ("device", room["device"]);
        other->setProperty ("inode", juce::String (1000 + number));
        return juce::var (other);
    };

    // The list's first move, copied with other names until the list holds the count given.
    const auto moreMoves = [] (const juce::File& list, int count)
    {
        auto parsed = juce::JSON::parse (list);
        auto* moves = parsed["moves"].getArray();

        if (moves == nullptr || moves->isEmpty())
            return false;

        const auto first = moves->getFirst();

        while (moves->size() < count)
        {
            const auto copy = first.getDynamicObject()->clone();
            copy->setProperty ("staged", juce::String (moves->size() + 1) + ".wav");
            copy->setProperty ("name", juce::String (moves->size() + 1) + ".wav");
            moves->add (juce::var (copy.get()));
        }

        return list.replaceWithText (juce::JSON::toString (parsed, true));
    };

    const Case cases[] = {
        { "damaged", [] (const juce::File& list) { return list.replaceWithText (juce::String::repeatedString ("[", 1000000)); }, "can't be read: it is damaged" },
        { "empty", [] (const juce::File& list) { return list.replaceWithText ({}); }, "can't be read: it is empty" },
        { "too large", [] (const juce::File& list) { return list.replaceWithText (juce::String::repeatedString (" ", 17 * 1024 * 1024)); }, "can't be read: it is larger than 16 MB" },
        { "a folder", [] (const juce::File& list) { return list.deleteFile() && list.createDirectory().wasOk(); }, "can't be read: it is not a file" },
        { "a pipe", [] (const juce::File& list) { return list.deleteFile() && ::mkfifo (list.getFullPathName().toRawUTF8(), 0644) == 0; }, "can't be read: it is not a file" },
        { "absent", [] (const juce::File& list) { return list.deleteFile(); }, "it set earlier files aside but left no list of its moves" },
        // Names and paths no render writes: taken apart part by part, a deep one kept the render
        // busy for minutes.
        // 197 bytes and the extension in 70 characters: refused for its bytes alone.
        { "a name longer than a name may be", [] (const juce::File& list)
          {
              const auto name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82")), 65) + "nn.wav";
              return name.getNumBytesAsUTF8() == 201 && list.replaceWithText (list.loadFileAsString().replace ("a.wav\"", name + "\""));
          },
          "can't be read: it is damaged" },
        { "a path longer than a path may be", [] (const juce::File& list)
          {
              const auto room = 240 - list.getParentDirectory().getParentDirectory().getFullPathName().length();
              return list.replaceWithText (list.loadFileAsString().replace ("a.wav\"", juce::String::repeatedString ("n", room) + ".wav\""));
          },
          "can't be read: it is damaged" },
        // Each opened, several thousand copies of a folder ran out of descriptors, and the folder
        // was kept for an untrue reason.
        { "a folder twice", [&] (const juce::File& list) { return editList (list, "folders", [] (auto& places) { places.add (places[0]); }); },
          "can't be read: it is damaged" },
        { "more folders than a cue writes", [&] (const juce::File& list)
          { return editList (list, "folders", [&] (auto& places) { for (int i = 0; i < 4; ++i) places.add (otherFolder (places[0], i)); }); },
          "can't be read: it is damaged" },
        { "a staging folder twice", [&] (const juce::File& list)
          { return editList (list, "rooms", [&] (auto& places) { places.add (otherRoom (places[0], 0)); places.add (otherRoom (places[0], 0)); }); },
          "can't be read: it is damaged" },
        { "more staging folders than a cue makes", [&] (const juce::File& list)
          { return editList (list, "rooms", [&] (auto& places) { for (int i = 0; i < 5; ++i) places.add (otherRoom (places[0], i)); }); },
          "can't be read: it is damaged" },
        { "more moves than a cue writes", [&] (const juce::File& list) { return moreMoves (list, DeliveryLimits::maxMoves() + 1); },
          "can't be read: it is damaged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);

        EXPECT_EXIT (commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

        const auto staging = out.getChildFile (".bf-staging");
        ASSERT_TRUE (c.change (staging.getChildFile ("moves")));
        const auto before = testing::listFilesBelow (out);

        const auto leftovers = CueStaging::removeLeftovers (out);

        EXPECT_EQ (leftovers.kept.size(), 1);
        EXPECT_TRUE (leftovers.kept[0].contains (c.reason)) << leftovers.kept[0];
        EXPECT_TRUE (leftovers.kept[0].contains ("the earlier files it had set aside wait in '" + staging.getChildFile ("previous").getFullPathName() + "'"))
            << leftovers.kept[0];
        EXPECT_EQ (leftovers.movesFinished + leftovers.movesUndone, 0);

        EXPECT_EQ (testing::listFilesBelow (out), before);
        EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "new a");
        EXPECT_EQ (staging.getChildFile ("previous/a.wav").loadFileAsString(), "old a");
        EXPECT_EQ (out.getChildFile ("b.wav").loadFileAsString(), "old b");
    }
}

// A staging folder kept after its commit (an undo a user's file blocked, or a clean-up that
// failed after every file was in place) kept its lock until the program ended: every later render
// in the session took it for a render still running, passed it by and delivered beside it.
TEST (CueStagingTest, AStagingFolderKeptAfterItsCommitIsTakenUpByTheNextRender)
{
    struct Case
    {
        const char* name;
        std::function<void (const TemporaryFolder& temp, int moved)> meanwhile;
        std::function<void (const TemporaryFolder& temp)> userMends;
        bool delivered;
        const char* leftBehind;     // what commit says it left (empty: nothing)
        juce::StringArray after;    // the files of the output folder once the next render took it up
    };

    const auto deepen = [] (const juce::File& from)
    {
        auto deep = from;

        for (int level = 0; level < StagedMoves::maxRemovedDepth + 10; ++level)
            deep = deep.getChildFile ("d");

        ASSERT_TRUE (deep.createDirectory().wasOk());
    };

    const Case cases[] = {
        { "an undo blocked by a user's file",
          [] (const TemporaryFolder& temp, int moved)
          {
              if (moved == 1)
              {
                  temp.make ("out/a.wav", "the user's a");
                  temp.make ("out/b.wav", "the user's b");
              }
          },
          [] (const TemporaryFolder& temp) { ASSERT_TRUE (temp.file ("out/a.wav").deleteFile()); },
          false, "", { "a.wav: old a", "b.wav: the user's b" } },
        { "a clean-up that failed",
          [&deepen] (const TemporaryFolder& temp, int moved) { if (moved == 2) deepen (temp.file ("out/.bf-staging/previous")); },
          [] (const TemporaryFolder& temp) { ASSERT_TRUE (temp.file ("out/.bf-staging/previous/d").deleteRecursively()); },
          true, "could not be removed whole", { "a.wav: new a", "b.wav: new b" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        const auto stagingFolder = out.getChildFile (".bf-staging");
        juce::String error;

        {
            CueStaging staging (out, [&] (int moved) { c.meanwhile (temp, moved); });
            ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
            ASSERT_TRUE (staging.stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b"));
            EXPECT_EQ (staging.commit (error), c.delivered) << error;
            EXPECT_EQ (staging.hasEarlierFilesOutOfPlace(), ! c.delivered);
            EXPECT_TRUE (staging.describeLeftBehind().contains (c.leftBehind)) << staging.describeLeftBehind();
            EXPECT_EQ (staging.describeLeftBehind().isEmpty(), juce::String (c.leftBehind).isEmpty()) << staging.describeLeftBehind();
        }

        ASSERT_TRUE (stagingFolder.isDirectory());
        c.userMends (temp);

        const auto leftovers = CueStaging::removeLeftovers (out);
        EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (leftovers.movesUndone, c.delivered ? 0 : 1);
        EXPECT_EQ (leftovers.movesFoundComplete, c.delivered ? 1 : 0);
        EXPECT_FALSE (stagingFolder.exists());

        EXPECT_EQ (testing::describeFilesBelow (out), c.after.joinIntoString (" | "));
    }
}

// A staging folder on another disk keeps no list of its own: the list stays in the output
// folder. Another cue's render whose STEMS link led to the same folder took such a folder, left
// by a render killed while it moved its files, for an abandoned one: it removed the files still
// to move (or, over an earlier delivery, was refused with a message that was not true), and the
// killed render's own recovery then failed with "Bad file descriptor" on every render. The other
// render leaves it to its owner; a folder that is gone all the same keeps the move as it is.
TEST (CueStagingTest, AStagingFolderOnASharedDiskIsLeftToTheRenderThatMadeIt)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    struct Case
    {
        const char* name;
        bool overEarlier;
        bool roomRemovedByHand;     // else another cue's render prepares into the shared folder
        const char* kept;           // what keeps the killed render's move as it is (empty: it is finished)
    };

    const Case cases[] = {
        { "another cue's render, into an empty folder", false, false, "" },
        { "another cue's render, over an earlier delivery", true, false, "" },
        { "its staging folder removed by hand", false, true, "is gone" },
    };

    // Made here, so that it goes when the test ends: the child ends without unwinding.
    TemporaryFolder temp;

    const auto run = [&cases, &temp]
    {
        testing::ChildChecks check;
        const auto disk = temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");

        for (const auto& c : cases)
        {
            const auto what = juce::String (c.name) + ": ";
            const auto shared = disk.getChildFile (c.name);
            const auto outA = temp.file (juce::String (c.name) + " A");
            const auto outB = temp.file (juce::String (c.name) + " B");
            juce::String error;

            for (const auto& out : { outA, outB })
                check.expect (shared.createDirectory().wasOk() && out.createDirectory().wasOk() && shared.createSymbolicLink (out.getChildFile ("STEMS"), false),
                              what + "no link");

            const auto stageInA = [&] (CueStaging& staging, const juce::String& text)
            {
                for (const auto* name : { "STEMS/1.wav", "STEMS/2.wav" })
                    check.expect (staging.stage (outA.getChildFile (name), error).replaceWithText (text + " " + name), what + error);
            };

            if (c.overEarlier)
            {
                CueStaging staging (outA);
                stageInA (staging, "old");
                check.expect (staging.commit (error), what + error);
            }

            const auto before = testing::listFilesBelow (shared);

            // Killed after its first move, into the shared folder on the second disk.
            const auto child = ::fork();

            if (child == 0)
            {
                auto* staging = new CueStaging (outA, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
                stageInA (*staging, "new");
                (void) staging->commit (error);
                std::_Exit (0);
            }

            int status = 0;
            check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), what + "the render was not killed");

            if (c.roomRemovedByHand)
            {
                for (const auto& room : shared.findChildFiles (juce::File::findDirectories, false, ".bf-staging*"))
                    check.expect (room.deleteRecursively(), what + "could not remove " + room.getFullPathName());
            }
            else
            {
                CueStaging other (outB);
                const bool prepared = other.prepare ({ outB, outB.getChildFile ("STEMS") }, error);
                check.expect (prepared, what + "the other render was refused: " + error);
            }

            const auto mixed = testing::listFilesBelow (shared);

            for (int render = 0; render < 2; ++render)
            {
                const auto leftovers = CueStaging::removeLeftovers (outA);
                const auto kept = leftovers.kept.joinIntoString ("\n");

                if (juce::String (c.kept).isEmpty())
                {
                    check.expect (kept.isEmpty() && leftovers.movesFinished == (render == 0 ? 1 : 0), what + "not finished: " + kept);
                    check.expect (shared.getChildFile ("1.wav").loadFileAsString() == "new STEMS/1.wav"
                                      && shared.getChildFile ("2.wav").loadFileAsString() == "new STEMS/2.wav",
                                  what + "the later delivery is not whole");
                    check.expect (testing::listFilesBelow (shared) == juce::StringArray ({ "1.wav", "2.wav" }), what + "left " + testing::listFilesBelow (shared).joinIntoString (", "));
                }
                else
                {
                    check.expect (leftovers.kept.size() == 1 && kept.contains (c.kept) && ! kept.contains ("Bad file descriptor"), what + "kept as: " + kept);
                    check.expect (testing::listFilesBelow (shared) == mixed, what + "changed while it was kept");
                }
            }

            check.expect (before.size() == (c.overEarlier ? 2 : 0), what + "the earlier delivery is missing");
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A staging folder on another disk (a STEMS folder kept on a larger one) is the render's own only
// by the id its list records: another marked folder at its place is never worked in. One whose
// staging folder with the list is gone is removed only once no earlier file waits in it, and the
// advice given then puts them back before anything is deleted, never deleting a folder that holds
// one.
TEST (CueStagingTest, AStagingFolderOnAnotherDiskIsKnownByItsIdAndKeptWhileEarlierFilesWaitInIt)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    TemporaryFolder temp;

    const auto run = [&temp]
    {
        testing::ChildChecks check;
        const auto disk = temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");

        for (const bool orphan : { false, true })
        {
            const auto what = juce::String (orphan ? "the list's staging folder gone: " : "another mark at its place: ");
            const auto out = temp.file (orphan ? "orphan" : "other id"), stems = disk.getChildFile (orphan ? "orphan" : "other id");
            const auto room = stems.getChildFile (".bf-staging"), rescue = temp.file (juce::String (orphan ? "orphan" : "other id") + " rescued");
            juce::String error;
            check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false),
                          what + "no link");

            const auto stage = [&] (CueStaging& staging, const juce::String& text)
            {
                for (const auto* name : { "STEMS/1.wav", "STEMS/2.wav" })
                    check.expect (staging.stage (out.getChildFile (name), error).replaceWithText (text + " " + name), what + error);
            };

            {
                CueStaging staging (out);
                stage (staging, "old");
                check.expect (staging.commit (error), what + error);
            }

            // Killed after its first move: an earlier file waits in the room on the second disk.
            check.expect (killedInAProcessOfItsOwn ([&]
                          {
                              auto* staging = new CueStaging (out, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
                              stage (*staging, "new");
                              (void) staging->commit (error);
                          }),
                          what + "the render was not killed");
            check.expect (room.getChildFile ("previous/STEMS/1.wav").existsAsFile(), what + "no earlier file waits on the second disk");
            const auto before = testing::listFilesBelow (stems);

            if (! orphan)
            {
                // The mark at the room's place names another id.
                const auto mark = room.getChildFile (CueStaging::markName);
                const auto text = mark.loadFileAsString();
                const auto id = text.fromFirstOccurrenceOf ("\nid ", false, false).substring (0, 32);
                check.expect (id.length() == 32 && mark.replaceWithText (text.replace (id, juce::String::repeatedString ("e", 32)), false, false, "\n"),
                              what + "no mark to change");

                const auto kept = CueStaging::removeLeftovers (out);
                check.expect (kept.kept.size() == 1 && kept.kept[0].contains ("is not the staging folder it had made"), what + kept.kept.joinIntoString ("\n"));
                check.expect (testing::listFilesBelow (stems) == before, what + "something was moved in a folder not its own");

                check.expect (mark.replaceWithText (text, false, false, "\n"), what + "the mark could not be put back");
                const auto back = CueStaging::removeLeftovers (out);
                check.expect (back.kept.isEmpty() && back.movesFinished == 1, what + "not finished once the mark was its own: " + back.kept.joinIntoString ("\n"));
                check.expect (testing::describeFilesBelow (stems) == "1.wav: new STEMS/1.wav | 2.wav: new STEMS/2.wav", what + testing::describeFilesBelow (stems));
                continue;
            }

            // The list's staging folder gone: the room is kept while an earlier file waits in it.
            check.expect (out.getChildFile (".bf-staging").deleteRecursively(), what + "the staging folder with the list could not be removed");
            CueStaging next (out);
            check.expect (! next.prepare ({ out, out.getChildFile ("STEMS") }, error), what + "delivered over an earlier file that waits");
            const auto& found = next.getLeftoversFound();
            check.expect (found.size() == 1 && found[0].found.kept.size() == 1, what + "not said: " + error);

            if (found.size() != 1)
                continue;

            const auto& advice = found[0].found.advice;
            check.expect (room.getChildFile ("previous/STEMS/1.wav").existsAsFile(), what + "the earlier file that waited was removed");

            for (const auto& each : advice)
                check.expect (each.action != Advice::Action::deleteFolder || ! juce::File (each.path).getChildFile ("previous").exists(),
                              what + "advised to delete a folder that holds earlier files: " + describeAdvice (each));

            bool followed = false;
            check.expect (testing::followAdvice (advice, rescue, followed).empty() && followed, what + "the advice could not be followed: " + describeAdvice (advice));
            next.discard();

            {
                CueStaging after (out);
                check.expect (after.prepare ({ out, out.getChildFile ("STEMS") }, error), what + "refused once the advice was followed: " + error);
                const auto& taken = after.getLeftoversFound();
                check.expect (taken.size() == 1 && taken[0].found.notes.joinIntoString ("\n").contains ("held no earlier file and was removed"),
                              what + "the room left behind was not removed");
            }

            check.expect (! room.exists(), what + "the room is still there");
            check.expect (testing::describeFilesBelow (stems).contains ("1.wav: old STEMS/1.wav"), what + testing::describeFilesBelow (stems));
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A STEMS folder that is a disk mounted below the output folder, a render killed while it staged
// files on it, and the disk then unmounted: the next render found the empty folder the disk is
// mounted at, took it for a folder with no staging folder in it, removed the one with the note of
// it and left the one on the disk with nothing that names it. A disk away is waited for.
TEST (CueStagingTest, AStagingFolderOnADiskMountedBelowTheOutputFolderIsWaitedForWhileTheDiskIsAway)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    TemporaryFolder temp;

    const auto run = [&temp]
    {
        testing::ChildChecks check;
        const auto out = temp.file ("out"), stems = out.getChildFile ("STEMS"), store = temp.file ("store");
        check.expect (testing::enterPrivateMounts() && out.createDirectory().wasOk() && testing::mountMemoryDisk (store) && stems.createDirectory().wasOk()
                          && testing::bindMount (store, stems),
                      "no disk below the output folder");

        check.expect (killedInAProcessOfItsOwn ([&]
                      {
                          auto* staging = new CueStaging (out);
                          juce::String error;

                          for (const auto* name : { "a.wav", "STEMS/b.wav" })
                              (void) staging->stage (out.getChildFile (name), error).replaceWithText ("staged");

                          ::kill (::getpid(), SIGKILL);
                      }),
                      "the render was not killed");
        check.expect (stems.getChildFile (".bf-staging").isDirectory(), "no staging folder on the disk");

        check.expect (testing::unmount (stems), "the disk could not be unmounted");
        const auto away = CueStaging::removeLeftovers (out);
        check.expect (away.kept.size() == 1 && away.advice == std::vector<Advice> ({ { Advice::Action::bringBack, stems.getFullPathName() } }),
                      "not waited for: " + away.kept.joinIntoString ("\n"));
        check.expect (out.getChildFile (".bf-staging").isDirectory(), "the staging folder with the note was removed");

        check.expect (testing::bindMount (store, stems), "the disk could not be mounted again");
        const auto back = CueStaging::removeLeftovers (out);
        check.expect (back.kept.isEmpty(), "kept once back: " + back.kept.joinIntoString ("\n"));
        check.expect (! out.getChildFile (".bf-staging").exists() && ! stems.getChildFile (".bf-staging").exists(), "a staging folder was left");
        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

namespace
{
    /** Renders killed while they staged a file into the output folder and one into its STEMS
        folder, on another disk (or subvolume) of its own, and then a render that delivers. */
    void deliverIntoAFolderOnAnotherDisk (bool subvolume)
    {
        // Made here, so that it goes when the test ends: the child ends without unwinding.
        TemporaryFolder temp;

        const auto run = [&temp, subvolume]
        {
            testing::ChildChecks check;
            check.expect (testing::enterPrivateMounts(), "No mounts of its own.");
            const auto out = temp.file (subvolume ? "btrfs/out" : "memory/out");
            const auto stems = out.getChildFile ("STEMS");

            if (subvolume)
                check.expect (testing::mountBtrfsDisk (temp.file ("btrfs.img"), temp.file ("btrfs")) && out.createDirectory().wasOk()
                                  && testing::makeBtrfsSubvolume (out, "STEMS"),
                              "no subvolume");
            else
                check.expect (out.createDirectory().wasOk() && testing::mountMemoryDisk (stems), "no second disk");

            const auto stageAll = [&] (CueStaging& staging, const juce::String& text)
            {
                juce::String error;

                for (const auto* name : { "a.wav", "STEMS/b.wav" })
                    check.expect (staging.stage (out.getChildFile (name), error).replaceWithText (text), error);
            };

            // Renders killed while they staged their files.
            for (int killed = 0; killed < 3; ++killed)
            {
                const auto child = ::fork();

                if (child == 0)
                {
                    auto* staging = new CueStaging (out);
                    stageAll (*staging, "killed");
                    ::kill (::getpid(), SIGKILL);
                }

                int status = 0;
                check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), "the render was not killed");
            }

            // The next render, as a render readies its folders.
            juce::String error;
            const auto leftovers = CueStaging::removeLeftovers (out);
            check.expect (leftovers.kept.isEmpty(), leftovers.kept.joinIntoString ("\n"));

            {
                CueStaging staging (out);
                check.expect (staging.prepare ({ out, stems }, error), error);
                stageAll (staging, "delivered");
                const bool committed = staging.commit (error);
                check.expect (committed, "not delivered: " + error);
            }

            const auto left = testing::listFilesBelow (out);
            check.expect (left == juce::StringArray ({ "STEMS/b.wav", "a.wav" }), "left " + left.joinIntoString (", "));
            check.expect (out.getChildFile ("STEMS/b.wav").loadFileAsString() == "delivered", "b.wav not delivered");
            check.end();
        };

        EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
    }

    /** True when a btrfs can be made and mounted here (asked in a child, which then ends). */
    bool canMakeBtrfs()
    {
        TemporaryFolder temp;
        const auto child = ::fork();

        if (child == 0)
            std::_Exit (testing::enterPrivateMounts() && testing::mountBtrfsDisk (temp.file ("btrfs.img"), temp.file ("btrfs")) ? 0 : 1);

        int status = 0;
        return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
} // namespace

// A STEMS folder on another disk mounted below the output folder got a staging folder of its own
// that no later render removed once a render was killed: each crash left one more, with its
// staged audio, inside the delivered folder.
TEST (CueStagingTest, AFolderOnAnotherDiskBelowTheOutputFolderIsDeliveredAndLeftClean)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    deliverIntoAFolderOnAnotherDisk (false);
}

// A STEMS folder that is a btrfs subvolume shares its mount with the output folder but not its
// device: its files were staged beside the output folder, and every commit failed with "Invalid
// cross-device link".
TEST (CueStagingTest, ABtrfsSubvolumeBelowTheOutputFolderIsDeliveredAndLeftClean)
{
    if (! testing::canMountPrivately() || ! canMakeBtrfs())
        GTEST_SKIP() << "This system can't make a btrfs here (it needs mounts of its own, loop devices and mkfs.btrfs from btrfs-progs).";

    deliverIntoAFolderOnAnotherDisk (true);
}

namespace
{
    /** The ways a disk moves a file without replacing another (see moveWithoutReplacing). */
    enum class MoveWayOfDisk
    {
        renameToAFreeName,
        secondName,
        reservation
    };

    DiskForMoves diskMovingBy (MoveWayOfDisk way)
    {
        DiskForMoves disk;
        disk.noReplaceRename = way == MoveWayOfDisk::renameToAFreeName ? 0 : EINVAL;
        disk.secondName = way == MoveWayOfDisk::reservation ? EPERM : 0;
        return disk;
    }

    class MoveKilledAtAnyStep : public ::testing::TestWithParam<MoveWayOfDisk>
    {
    };
} // namespace

// A move cut short used to be told from what the disk showed, and some steps showed nothing: an
// empty reservation at a delivery name, a file under two names, an earlier file half set aside.
// Killed before and after each step it notes, on each way a disk moves a file, with and without
// a staged file lost meanwhile, the next render ends the move whole and says which way.
TEST_P (MoveKilledAtAnyStep, IsEndedWholeByTheNextRender)
{
    const auto way = GetParam();

    const auto commitKilledAt = [] (const juce::File& out, int record, bool written)
    {
        auto* killed = new CueStaging (out);
        setMoveJournalObserver ([record, written] (int noted, bool done) { if (noted == record && done == written) ::kill (::getpid(), SIGKILL); });
        juce::String error;

        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            (void) killed->stage (out.getChildFile (name), error).replaceWithText ("new " + juce::String (name).substring (0, 1));

        (void) killed->commit (error);
    };

    // How many records a whole commit notes on this disk.
    int records = 0;
    {
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        setDiskForMoves (diskMovingBy (way));
        setMoveJournalObserver ([&records] (int noted, bool) { records = noted; });
        CueStaging staging (out);
        juce::String error;

        for (const auto* name : { "a.wav", "b.wav", "c.wav" })
            ASSERT_TRUE (staging.stage (out.getChildFile (name), error).replaceWithText ("new"));

        ASSERT_TRUE (staging.commit (error)) << error;
        setMoveJournalObserver (nullptr);
        setDiskForMoves ({});
    }

    // Two moves over earlier files (set aside, then into place) and one into a free place, and
    // the end: one record each at least.
    ASSERT_GE (records, 6);

    for (int record = 1; record <= records; ++record)
    {
        for (const bool written : { false, true })
        {
            for (const bool lost : { false, true })
            {
                const auto what = "killed " + juce::String (written ? "after" : "before") + " record " + juce::String (record) + (lost ? ", a staged file lost" : "");
                SCOPED_TRACE (what);
                TemporaryFolder temp;
                const auto out = makeEarlierDelivery (temp);
                const auto staging = out.getChildFile (".bf-staging");
                setDiskForMoves (diskMovingBy (way));
                ASSERT_TRUE (killedInAProcessOfItsOwn ([&] { commitKilledAt (out, record, written); }));

                // Lost before it was moved, the last file can't be delivered: the move is undone.
                const bool undone = lost && staging.getChildFile ("3.wav").existsAsFile() && out.getChildFile ("c.wav").loadFileAsString() != "new c";
                const bool begun = record > 1 || written;

                if (lost)
                    (void) staging.getChildFile ("3.wav").deleteFile();

                const auto leftovers = CueStaging::removeLeftovers (out);
                setDiskForMoves ({});

                EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
                EXPECT_FALSE (staging.exists());
                EXPECT_EQ (testing::describeFilesBelow (out), undone || ! begun ? "a.wav: old a | b.wav: old b" : "a.wav: new a | b.wav: new b | c.wav: new c");

                // Said as what it was: nothing had begun, or the move was finished or undone.
                EXPECT_EQ (leftovers.movesUndone, undone && begun ? 1 : 0);
                EXPECT_EQ (leftovers.movesFinished + leftovers.movesFoundComplete, ! undone && begun ? 1 : 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (CueStagingTest, MoveKilledAtAnyStep,
                          ::testing::Values (MoveWayOfDisk::renameToAFreeName, MoveWayOfDisk::secondName, MoveWayOfDisk::reservation),
                          [] (const auto& each)
                          {
                              return each.param == MoveWayOfDisk::renameToAFreeName ? std::string ("RenamesToFreeNames")
                                   : each.param == MoveWayOfDisk::secondName        ? std::string ("SecondNames")
                                                                                    : std::string ("Reservations");
                          });

// After a kill, what a user (or a program of theirs) does to a file is theirs, and the recovery
// never takes it for the render's own. Each case failed before the recovery knew where the moves
// stopped: a delivered stem opened emptied to be rewritten was taken for a half-made reservation
// and removed (the program then wrote into a file with no name); one rewritten in place with its
// time kept was taken for the render's file by its inode, size and time, and deleted with the
// undo; one edited through the second name a cut-short move had given it was delivered as the
// render's own; and a file saved again once every move was made, the clean-up cut short, kept the
// folder for good with advice that looped. Each ends whole once the advice given is followed, and
// the user's bytes are where they put them or where the advice moved them.
TEST (CueStagingTest, AUsersChangeAfterAKillIsNeverTakenForTheRendersOwn)
{
    struct Case
    {
        const char* name;
        MoveWayOfDisk way;
        int killRecord;             // the journal record the render is killed at (0: once a.wav is in place)
        bool killWritten;           // after that record was written (else before)
        std::function<void (const juce::File& out)> change;
        bool lose;                  // the last staged file is lost too
        const char* firstKept;      // in the first recovery's word (empty: it ends at once)
        const char* after;          // the folder once the advice was followed and the move ended
        const char* rescued;        // what the advice had moved out of the way
    };

    const auto keepTime = [] (const juce::File& file, const std::function<void()>& change)
    {
        struct stat before {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
        change();
        const struct timespec times[2] = { before.st_atim, before.st_mtim };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    };

    const Case cases[] = {
        { "a delivered file opened emptied to be rewritten, a reservation disk", MoveWayOfDisk::reservation, 0, false,
          [] (auto& out) { ASSERT_EQ (::truncate (out.getChildFile ("a.wav").getFullPathName().toRawUTF8(), 0), 0); }, true,
          "a.wav' is in the way of the earlier file it had set aside", "a.wav: old a | b.wav: old b", "a.wav: " },
        { "a delivered file rewritten in place with its time kept", MoveWayOfDisk::renameToAFreeName, 0, false,
          [&] (auto& out)
          {
              const auto a = out.getChildFile ("a.wav");
              keepTime (a, [&] { std::fstream (a.getFullPathName().toStdString(), std::ios::in | std::ios::out) << "NEW A"; });
          },
          true, "a.wav' is in the way of the earlier file it had set aside", "a.wav: old a | b.wav: old b", "a.wav: NEW A" },
        { "a file edited through the second name a move had given it", MoveWayOfDisk::secondName, 12, false,
          [] (auto& out) { std::ofstream (out.getChildFile ("b.wav").getFullPathName().toStdString(), std::ios::app) << ", edited"; }, false,
          "b.wav' is in the way of the earlier file it had set aside", "a.wav: old a | b.wav: old b", "b.wav: new b, edited" },
        { "a delivered file saved again once every move was made", MoveWayOfDisk::renameToAFreeName, -1, true,
          [] (auto& out)
          {
              ASSERT_TRUE (out.getChildFile ("a.wav.tmp").replaceWithText ("a, saved again"));
              ASSERT_EQ (::rename (out.getChildFile ("a.wav.tmp").getFullPathName().toRawUTF8(), out.getChildFile ("a.wav").getFullPathName().toRawUTF8()), 0);
          },
          false, "", "a.wav: a, saved again | b.wav: new b | c.wav: new c", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        const auto staging = out.getChildFile (".bf-staging");
        const auto rescue = temp.file ("rescued");
        setDiskForMoves (diskMovingBy (c.way));

        ASSERT_TRUE (killedInAProcessOfItsOwn ([&]
        {
            // Killed at the record given, or at the last (-1: the end of the moves), or once a.wav is in place.
            int last = 0;
            setMoveJournalObserver ([&] (int record, bool written)
            {
                last = record;

                if (c.killRecord > 0 && record == c.killRecord && written == c.killWritten)
                    ::kill (::getpid(), SIGKILL);
            });

            if (c.killRecord < 0)
                setFolderSyncObserver ([&] (const struct stat&) { if (last > 0 && out.getChildFile (".bf-staging/journal").getSize() > 0
                                                                      && out.getChildFile (".bf-staging/journal").loadFileAsString().contains (" F")) ::kill (::getpid(), SIGKILL); });

            auto* killed = new CueStaging (out, [&] (int moved) { if (c.killRecord == 0 && moved == 1) ::kill (::getpid(), SIGKILL); });
            juce::String error;

            for (const auto* name : { "a.wav", "b.wav", "c.wav" })
                (void) killed->stage (out.getChildFile (name), error).replaceWithText ("new " + juce::String (name).substring (0, 1));

            (void) killed->commit (error);
        }));

        setDiskForMoves ({});
        c.change (out);

        if (c.lose)
        {
            ASSERT_TRUE (staging.getChildFile ("3.wav").deleteFile());
        }

        // What the words say to do, done, until the move ends: at most twice.
        auto leftovers = CueStaging::removeLeftovers (out);

        if (juce::String (c.firstKept).isEmpty())
        {
            EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (leftovers.kept.size(), 1);
            EXPECT_TRUE (leftovers.kept[0].contains (c.firstKept)) << leftovers.kept[0];
            ASSERT_FALSE (leftovers.advice.empty());
            bool followed = false;
            EXPECT_TRUE (testing::followAdvice (leftovers.advice, rescue, followed).empty());
            EXPECT_TRUE (followed);
            leftovers = CueStaging::removeLeftovers (out);
            EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        }

        EXPECT_FALSE (staging.exists());
        EXPECT_EQ (testing::describeFilesBelow (out), juce::String (c.after));
        EXPECT_EQ (rescue.exists() ? testing::describeFilesBelow (rescue) : juce::String(), juce::String (c.rescued));
    }
}

// On a disk without locks, a render whose holder names another computer (one sharing the disk)
// was taken for one that had stopped: its staging folder was finished or removed under it. And two
// renders into one folder there were kept apart by nothing: the output folder's lock answers
// ENOLCK, and was passed over. A holder of another computer holds until the user, who can tell,
// deletes it; a render of this computer holds the output folder by a holder too, which the next
// render takes over only once its process is gone.
TEST (CueStagingTest, ARenderOnAnotherComputerOrAtTheSameTimeOnADiskWithoutLocksIsLeftAlone)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    const auto staging = out.getChildFile (".bf-staging");
    const auto self = juce::StringArray::fromTokens (juce::String (describeThisProcess()), " ", "");
    const auto otherComputer = (self[0] == "aaaaaaaaaaaa" ? juce::String ("bbbbbbbbbbbb") : juce::String ("aaaaaaaaaaaa")) + " " + self[1] + " 4242 4242\n";
    const testing::DiskWithoutLocks noLocks;

    ASSERT_TRUE (killedInAProcessOfItsOwn ([&] { commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }); }));
    ASSERT_TRUE (staging.getChildFile (StagingMark::holderName).replaceWithText (otherComputer));
    const auto before = testing::describeFilesBelow (out);

    const auto held = CueStaging::removeLeftovers (out);
    ASSERT_EQ (held.kept.size(), 1);
    EXPECT_TRUE (held.kept[0].contains ("held by a render on another computer")) << held.kept[0];
    EXPECT_EQ (held.advice, std::vector<Advice> ({ { Advice::Action::release, staging.getChildFile (StagingMark::holderName).getFullPathName() } }));
    EXPECT_EQ (testing::describeFilesBelow (out), before);

    // Released by the user: taken up.
    ASSERT_TRUE (staging.getChildFile (StagingMark::holderName).deleteFile());
    const auto released = CueStaging::removeLeftovers (out);
    EXPECT_TRUE (released.kept.isEmpty()) << released.kept.joinIntoString ("\n");
    EXPECT_EQ (released.movesFinished, 1);
    EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: new a | b.wav: new b");

    // The output folder: a render of this computer that runs holds it; once it is gone, it is free.
    int ready[2] = { -1, -1 }, done[2] = { -1, -1 };
    ASSERT_TRUE (::pipe (ready) == 0 && ::pipe (done) == 0);
    const auto child = ::fork();

    if (child == 0)
    {
        OutputFolderLock lock;
        juce::String error;
        const char answer = lock.take (out, error) ? 'y' : 'n';
        (void) ::write (ready[1], &answer, 1);
        char ignored = 0;
        (void) ::read (done[0], &ignored, 1);
        ::kill (::getpid(), SIGKILL);   // never let go of: the holder stays behind
    }

    char answer = 0;
    ASSERT_EQ (::read (ready[0], &answer, 1), 1);
    ASSERT_EQ (answer, 'y');
    {
        OutputFolderLock second;
        juce::String error;
        EXPECT_FALSE (second.take (out, error));
        EXPECT_TRUE (error.contains ("Another render is writing into")) << error;
        EXPECT_EQ (second.getAdvice(), std::vector<Advice> ({ { Advice::Action::renderLater, out.getFullPathName() } }));
    }

    (void) ::write (done[1], "x", 1);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);

    for (const auto fd : { ready[0], ready[1], done[0], done[1] })
        ::close (fd);

    ASSERT_TRUE (out.getChildFile (OutputFolderLock::holderName).existsAsFile());
    {
        OutputFolderLock after;
        juce::String error;
        EXPECT_TRUE (after.take (out, error)) << error;
    }
    EXPECT_FALSE (out.getChildFile (OutputFolderLock::holderName).exists());

    // One of another computer holds it until the user deletes it.
    ASSERT_TRUE (out.getChildFile (OutputFolderLock::holderName).replaceWithText (otherComputer));
    OutputFolderLock elsewhere;
    juce::String error;
    EXPECT_FALSE (elsewhere.take (out, error));
    EXPECT_EQ (elsewhere.getAdvice(), std::vector<Advice> ({ { Advice::Action::release, out.getChildFile (OutputFolderLock::holderName).getFullPathName() } }));
    ASSERT_TRUE (out.getChildFile (OutputFolderLock::holderName).deleteFile());
    EXPECT_TRUE (elsewhere.take (out, error)) << error;
}

// Once every move was made, only the clean-up is left, whatever the user did since: a folder it
// delivered into, moved away by the user, kept the folder for good ("the folder that its files
// were going into is gone"), as every move was looked at again before the end was decided.
TEST (CueStagingTest, EveryMoveMadeEndsTheMoveWhateverWasDoneSince)
{
    for (const bool endNoted : { false, true })
    {
        SCOPED_TRACE (endNoted ? "killed once the end was noted" : "killed after the last move, before the end was noted");
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        ASSERT_TRUE (out.getChildFile ("STEMS").createDirectory().wasOk());
        temp.make ("out/STEMS/c.wav", "old c");
        int records = 0;
        {
            TemporaryFolder counting;
            const auto countOut = makeEarlierDelivery (counting);
            ASSERT_TRUE (countOut.getChildFile ("STEMS").createDirectory().wasOk());
            counting.make ("out/STEMS/c.wav", "old c");
            setMoveJournalObserver ([&records] (int noted, bool) { records = noted; });
            CueStaging staging (countOut);
            juce::String error;

            for (const auto* name : { "a.wav", "b.wav", "STEMS/c.wav" })
                ASSERT_TRUE (staging.stage (countOut.getChildFile (name), error).replaceWithText ("new"));

            ASSERT_TRUE (staging.commit (error)) << error;
            setMoveJournalObserver (nullptr);
        }

        ASSERT_TRUE (killedInAProcessOfItsOwn ([&]
        {
            // The last record notes the end: killed before it is written, or once it is.
            setMoveJournalObserver ([&] (int noted, bool written) { if (noted == records && written == endNoted) ::kill (::getpid(), SIGKILL); });
            auto* killed = new CueStaging (out);
            juce::String error;

            for (const auto* name : { "a.wav", "b.wav", "STEMS/c.wav" })
                (void) killed->stage (out.getChildFile (name), error).replaceWithText ("new " + juce::String (name).getLastCharacters (5).substring (0, 1));

            (void) killed->commit (error);
        }));

        ASSERT_TRUE (out.getChildFile ("STEMS").moveFileTo (out.getChildFile ("STEMS mine")));
        const auto leftovers = CueStaging::removeLeftovers (out);
        EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (leftovers.movesFinished + leftovers.movesFoundComplete, 1);
        EXPECT_FALSE (out.getChildFile (".bf-staging").exists());
        EXPECT_EQ (testing::describeFilesBelow (out), "STEMS mine/c.wav: new c | a.wav: new a | b.wav: new b");
    }
}

// Kept as it is, a move said where the new files it had still to move waited when none did (every
// one was in place), and the advice went on with "Then delete" after nothing to do. The words name
// only what is there, and the advice, followed, ends it.
TEST (CueStagingTest, AKeptMoveNamesOnlyWhatWaitsAndItsAdviceEndsIt)
{
    for (const int movedBeforeTheKill : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (movedBeforeTheKill) + " of 2 moved");
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        const auto staging = out.getChildFile (".bf-staging");
        ASSERT_TRUE (killedInAProcessOfItsOwn ([&] { commitKilledAfter (out, movedBeforeTheKill, { { "a.wav", "new a" }, { "b.wav", "new b" } }); }));

        // A journal that can't be read: nothing tells where the moves stopped.
        ASSERT_TRUE (staging.getChildFile ("journal").replaceWithText ("damaged"));
        const auto kept = CueStaging::removeLeftovers (out);
        ASSERT_EQ (kept.kept.size(), 1);
        EXPECT_EQ (kept.kept[0].contains ("the new files it had still to move wait in '" + staging.getFullPathName() + "'"), movedBeforeTheKill < 2) << kept.kept[0];
        EXPECT_TRUE (kept.kept[0].contains ("the earlier files it had set aside wait in '" + staging.getChildFile ("previous").getFullPathName() + "'")) << kept.kept[0];
        EXPECT_EQ (kept.advice, std::vector<Advice> ({ { Advice::Action::putBackEach, staging.getChildFile ("previous").getFullPathName(), out.getFullPathName() },
                                                        { Advice::Action::deleteList, staging.getChildFile ("moves").getFullPathName() } }));

        bool followed = false;
        EXPECT_TRUE (testing::followAdvice (kept.advice, temp.file ("rescued"), followed).empty());
        EXPECT_TRUE (followed);
        const auto after = CueStaging::removeLeftovers (out);
        EXPECT_TRUE (after.kept.isEmpty()) << after.kept.joinIntoString ("\n");
        EXPECT_FALSE (staging.exists());
        EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: old a | b.wav: old b");
    }
}

// On a disk that moves by a second name, a user's edit of a file left under two names by a kill
// kept the folder ("move it out of the way"), and once the user had, kept it again: the name in
// the staging folder was no longer the file written. A name there is the render's by its place;
// one that also names the user's file goes, and the file stays with the user.
TEST (CueStagingTest, AUsersEditOfAFileWithTwoNamesKeepsTheFolderOnceOnly)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    const auto staging = out.getChildFile (".bf-staging");
    EXPECT_EXIT (commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

    // The undo's move of the first file half made, the second staged file lost; then the user edits it.
    ASSERT_TRUE (staging.getChildFile ("2.wav").deleteFile());
    ASSERT_EQ (::link (out.getChildFile ("a.wav").getFullPathName().toRawUTF8(), staging.getChildFile ("1.wav").getFullPathName().toRawUTF8()), 0);
    std::ofstream (out.getChildFile ("a.wav").getFullPathName().toStdString(), std::ios::app) << ", edited";

    DiskForMoves disk;
    disk.noReplaceRename = EINVAL;
    setDiskForMoves (disk);
    const auto first = CueStaging::removeLeftovers (out);
    ASSERT_EQ (first.kept.size(), 1);
    EXPECT_TRUE (first.kept[0].contains ("Move '" + out.getChildFile ("a.wav").getFullPathName() + "' out of the way")) << first.kept[0];
    EXPECT_EQ (first.advice, std::vector<Advice> ({ { Advice::Action::moveAway, out.getChildFile ("a.wav").getFullPathName() } }));

    ASSERT_TRUE (out.getChildFile ("a.wav").moveFileTo (temp.file ("my a.wav")));
    const auto second = CueStaging::removeLeftovers (out);
    setDiskForMoves ({});

    EXPECT_TRUE (second.kept.isEmpty()) << second.kept.joinIntoString ("\n");
    EXPECT_EQ (second.movesUndone, 1);
    EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: old a | b.wav: old b");
    EXPECT_EQ (temp.file ("my a.wav").loadFileAsString(), "new a, edited");
}

// An earlier file emptied in place as it was set aside was taken by the recovery for the empty
// reservation of a move stopped before it said whose it is, and removed.
TEST (CueStagingTest, AnEarlierFileEmptiedAsItIsSetAsideIsNeverTakenForAReservation)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);

    EXPECT_EXIT (
        {
            int moves = 0;
            DiskForMoves disk;
            disk.beforeMove = [&] (int, const char* to) { if (juce::String (to) == "b.wav" && ++moves == 2) ::kill (::getpid(), SIGKILL); };   // as the second file moves in
            const testing::MovesWithoutSafeRenames safeRenames (disk);
            auto* killed = new CueStaging (out);
            killed->setBeforeSettingAside ([] (const juce::File& place) { if (place.getFileName() == "b.wav") (void) ::truncate (place.getFullPathName().toRawUTF8(), 0); });
            juce::String error;
            (void) killed->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
            (void) killed->stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b");
            (void) killed->commit (error);
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    ASSERT_TRUE (out.getChildFile (".bf-staging/previous/b.wav").existsAsFile());
    ASSERT_EQ (out.getChildFile (".bf-staging/previous/b.wav").getSize(), 0);
    ASSERT_TRUE (out.getChildFile (".bf-staging/2.wav").deleteFile());     // undone, so that it goes back

    const testing::MovesWithoutSafeRenames safeRenames;
    const auto leftovers = CueStaging::removeLeftovers (out);
    EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
    EXPECT_EQ (leftovers.movesUndone, 1);
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (out.getChildFile ("b.wav").getSize(), 0);
}

// A file of the user's that an undo cut short by a kill had moved to a staged name (taken for the
// new file a moment before it was saved there) was called one of "the new files", with the advice
// to delete the staging folder that held it. It is known for what it is: it goes back to its place
// when that is free, and is named, with where it belongs, when it is not.
TEST (CueStagingTest, AUsersFileAnUndoCutShortHadTakenGoesBackOrIsNamed)
{
    for (const bool earlierA : { false, true })
    {
        SCOPED_TRACE (earlierA ? "the earlier a.wav back in its place" : "no earlier a.wav");
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        const auto staging = out.getChildFile (".bf-staging");

        if (! earlierA)
        {
            ASSERT_TRUE (out.getChildFile ("a.wav").deleteFile());
        }

        EXPECT_EXIT (commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

        // The undo had moved the user's save out of a.wav in place of the new file, and was killed.
        ASSERT_TRUE (out.getChildFile ("a.wav").moveFileTo (temp.file ("new a elsewhere")));
        ASSERT_TRUE (staging.getChildFile ("1.wav").replaceWithText ("the user's a"));
        ASSERT_TRUE (staging.getChildFile ("2.wav").deleteFile());

        const auto leftovers = CueStaging::removeLeftovers (out);
        const auto kept = leftovers.kept.joinIntoString ("\n");

        if (earlierA)
        {
            EXPECT_TRUE (kept.contains ("If '" + staging.getChildFile ("1.wav").getFullPathName() + "' is a file of yours, it belongs at '"
                                        + out.getChildFile ("a.wav").getFullPathName() + "'"))
                << kept;
            EXPECT_EQ (leftovers.advice, std::vector<Advice> ({ { Advice::Action::putBack, staging.getChildFile ("1.wav").getFullPathName(),
                                                                  out.getChildFile ("a.wav").getFullPathName() } }));
            EXPECT_FALSE (kept.contains ("delete '" + staging.getFullPathName() + "'")) << kept;
            EXPECT_EQ (staging.getChildFile ("1.wav").loadFileAsString(), "the user's a");
            EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "old a");
        }
        else
        {
            EXPECT_TRUE (leftovers.kept.isEmpty()) << kept;
            EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: the user's a | b.wav: old b");
        }
    }
}

// On a disk that keeps whole seconds and numbers its files anew at every mount, an earlier file and
// the new one that replaces it (the same cue rendered again within the second) are alike in all
// the disk keeps: the recovery took the earlier file for the new one in place, called the move
// complete and removed the other earlier files set aside, leaving the folder half old, half new.
// A new file is known by the digest of what was written.
TEST (CueStagingTest, AnEarlierFileAlikeInSizeAndTimeIsNeverTakenForTheNewOne)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);

    EXPECT_EXIT (
        {
            auto* killed = new CueStaging (out, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
            juce::String error;

            for (const auto* name : { "a.wav", "b.wav" })
            {
                const auto staged = killed->stage (out.getChildFile (name), error);
                (void) staged.replaceWithText ("new " + juce::String (name).substring (0, 1));
                ReadableFile file;
                (void) file.open (staged);
                killed->noteContent (staged, hashFile (file.get()).digest);
            }

            (void) killed->commit (error);
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    // The second new file lost, and the earlier b.wav given the new one's time to the nanosecond.
    const auto list = juce::JSON::parse (out.getChildFile (".bf-staging/moves"));
    const auto recorded = juce::StringArray::fromTokens (list["moves"][1]["new"].toString(), " ", {});
    ASSERT_EQ (recorded.size(), 4);
    ASSERT_TRUE (out.getChildFile (".bf-staging/2.wav").deleteFile());
    const auto seconds = recorded[2].upToFirstOccurrenceOf (".", false, false).getLargeIntValue();
    const auto nanoseconds = recorded[2].fromFirstOccurrenceOf (".", false, false).getLargeIntValue();
    const struct timespec times[2] = { { (time_t) seconds, (long) nanoseconds }, { (time_t) seconds, (long) nanoseconds } };
    ASSERT_EQ (::utimensat (AT_FDCWD, out.getChildFile ("b.wav").getFullPathName().toRawUTF8(), times, 0), 0);

    const auto leftovers = CueStaging::removeLeftovers (out);
    EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
    EXPECT_EQ (leftovers.movesUndone, 1);
    EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: old a | b.wav: old b");
}

// A commit whose move could not be undone for a file in the way promised that the next render
// puts the earlier files back, which it refuses to do as long as that file is there.
TEST (CueStagingTest, ACommitThatCantGoBackSaysWhy)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    temp.make ("out/a.wav", "old a");
    juce::String error;

    // The first file moved; then the user saved a file of their own over it, and a folder
    // came where the second goes.
    CueStaging staging (out, [&] (int moved)
    {
        if (moved == 1)
        {
            temp.make ("out/a.wav", "the user's own, written meanwhile");
            (void) out.getChildFile ("b.wav").createDirectory();
        }
    });
    ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
    ASSERT_TRUE (staging.stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b"));
    EXPECT_FALSE (staging.commit (error));
    ASSERT_TRUE (staging.hasEarlierFilesOutOfPlace()) << error;

    const auto told = staging.describeEarlierFilesOutOfPlace();
    EXPECT_TRUE (told.contains ("could not be undone whole: '" + out.getChildFile ("a.wav").getFullPathName() + "' is in the way")) << told;
    EXPECT_TRUE (told.contains ("Move '" + out.getChildFile ("a.wav").getFullPathName() + "' out of the way. Then render again")) << told;
    EXPECT_EQ (staging.getAdvice(), std::vector<Advice> ({ { Advice::Action::moveAway, out.getChildFile ("a.wav").getFullPathName() } }));
    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "the user's own, written meanwhile");
}

// What a commit found in place before its first move was taken for granted until its last: a
// file or folder the user saved at a later place meanwhile was set aside and deleted with the
// staging folder, a sub-folder removed meanwhile failed with "Bad file descriptor" and left the
// folder refused by every later render, and a commit stopped before any move was "undone" into
// the same refusal. Whatever happens meanwhile, the user's things stay, the earlier delivery
// comes back whole, and nothing is left for the next render to refuse.
TEST (CueStagingTest, ACommitKeepsWhatTheUserChangesWhileItMoves)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& out, const juce::File& staging)> meanwhile; // after the first move
        std::function<void (const juce::File& out, const juce::File& staging)> before;    // before the commit
        const char* said;
        juce::StringArray left;     // the files below the output folder afterwards, with content
    };

    const Case cases[] = {
        { "a file saved over an earlier one", [] (auto& out, auto&) { ASSERT_TRUE (out.getChildFile ("b.wav").replaceWithText ("the user's b")); },
          {}, "b.wav: Could not move the file into place at", { "STEMS/c.wav: old c", "a.wav: old a", "b.wav: the user's b" } },
        { "a folder put at an earlier file's place", [] (auto& out, auto&)
          {
              ASSERT_TRUE (out.getChildFile ("b.wav").deleteFile());
              ASSERT_TRUE (out.getChildFile ("b.wav/mine.txt").create().wasOk());
          },
          {}, "b.wav: Could not move the file into place at", { "STEMS/c.wav: old c", "a.wav: old a", "b.wav/mine.txt: " } },
        { "a sub-folder removed", [] (auto& out, auto&) { ASSERT_TRUE (out.getChildFile ("STEMS").deleteRecursively()); },
          {}, "its folder is gone", { "a.wav: old a", "b.wav: old b" } },
        { "stopped before the first move", {}, [] (auto&, auto& staging) { ASSERT_TRUE (staging.getChildFile ("previous").replaceWithText ("x")); },
          "previous' is not a folder", { "STEMS/c.wav: old c", "a.wav: old a", "b.wav: old b" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = temp.file ("out");
        ASSERT_TRUE (out.getChildFile ("STEMS").createDirectory().wasOk());
        temp.make ("out/a.wav", "old a");
        temp.make ("out/b.wav", "old b");
        temp.make ("out/STEMS/c.wav", "old c");
        juce::String error;
        juce::File stagingFolder;

        {
            CueStaging staging (out, [&] (int moved)
            {
                if (moved == 1 && c.meanwhile != nullptr)
                    c.meanwhile (out, stagingFolder);
            });

            for (const auto* name : { "a.wav", "b.wav", "STEMS/c.wav" })
            {
                const auto staged = staging.stage (out.getChildFile (name), error);
                ASSERT_TRUE (staged.replaceWithText (juce::String ("new ") + name[0])) << error;
                stagingFolder = staged.getParentDirectory();
            }

            if (c.before != nullptr)
                c.before (out, stagingFolder);

            EXPECT_FALSE (staging.commit (error));
            EXPECT_FALSE (staging.hasEarlierFilesOutOfPlace()) << staging.describeEarlierFilesOutOfPlace();
        }

        EXPECT_TRUE (error.contains (c.said)) << error;
        EXPECT_FALSE (stagingFolder.exists());

        EXPECT_EQ (testing::describeFilesBelow (out), c.left.joinIntoString (" | "));
    }
}

// A user's save that came between the commit's last look at a place and the move that set the
// earlier file aside was set aside in its stead, and deleted with the staging folder. What is set
// aside is looked at itself: the save goes back, and the commit is undone.
TEST (CueStagingTest, ASaveJustBeforeTheEarlierFileIsSetAsideIsKept)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File& place)> save;
        const char* saved;
    };

    const Case cases[] = {
        { "written in place", [] (const juce::File& place)
          {
              std::ofstream (place.getFullPathName().toStdString(), std::ios::trunc) << "the user's b, written in place";
              return true;
          },
          "the user's b, written in place" },
        { "saved beside and renamed", [] (const juce::File& place)
          {
              const auto beside = place.getSiblingFile ("b.wav.saving");
              return beside.replaceWithText ("the user's b, saved beside") && ::rename (beside.getFullPathName().toRawUTF8(), place.getFullPathName().toRawUTF8()) == 0;
          },
          "the user's b, saved beside" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        juce::String error;

        {
            CueStaging staging (out);
            staging.setBeforeSettingAside ([&] (const juce::File& place)
                                           {
                                               if (place.getFileName() == "b.wav")
                                               {
                                                   EXPECT_TRUE (c.save (place));
                                               }
                                           });
            ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
            ASSERT_TRUE (staging.stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b"));
            EXPECT_FALSE (staging.commit (error));
            EXPECT_FALSE (staging.hasEarlierFilesOutOfPlace()) << staging.describeEarlierFilesOutOfPlace();
        }

        EXPECT_TRUE (error.contains ("changed while the files were moved")) << error;
        EXPECT_EQ (out.getChildFile ("b.wav").loadFileAsString(), c.saved);
        EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "old a");
        EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "a.wav", "b.wav" }));
    }
}

// The undo moved a new file out of its place after a look beforehand alone: a save that came in
// between went into the staging folder in its stead and was deleted with it. And a save that
// came just before an earlier file was set aside went back only when it could: when it could
// not, the user was never told where it was. What goes out of a place is looked at once it is
// moved; a save goes back, and when it can't, the user learns where it waits.
TEST (CueStagingTest, ASaveMovedOutOfItsPlaceByMistakeGoesBackOrIsFound)
{
    struct Case
    {
        const char* name;
        const char* reservedFor;    // the name whose reservation another program's save meets
        int meeting;                // which reservation of that name
        const char* saved;          // where the save comes
        const char* said;           // in the error or the message about the move
        const char* saves;          // every save, found below the output folder
    };

    const Case cases[] = {
        // The second file changed, so the move is undone; the first file is saved meanwhile.
        { "the undo's move of a new file", "1.wav", 1, "a.wav", "'{out}/a.wav' changed while the files were moved",
          "the user's a.wav 2 | the user's b.wav 1" },
        // The second file is saved just before it is set aside, and again while it goes back.
        { "a save set aside that can't go back", "b.wav", 2, "b.wav", "could not be put back: it waits in '{out}/.bf-staging/previous/b.wav'",
          "the user's b.wav 1 | the user's b.wav 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        int saves = 0, reservations = 0;

        const auto save = [&] (const char* name)
        {
            const auto text = "the user's " + juce::String (name) + " " + juce::String (++saves);
            const auto beside = temp.make ("saving", text);
            EXPECT_EQ (::rename (beside.getFullPathName().toRawUTF8(), out.getChildFile (name).getFullPathName().toRawUTF8()), 0);
            return text;
        };

        juce::String error, told, kept;
        {
            DiskForMoves disk;
            disk.afterReserving = [&] (int, const char* name)
            {
                if (juce::String (name) == c.reservedFor && ++reservations == c.meeting)
                    kept = save (c.saved);
            };

            const testing::MovesWithoutSafeRenames moves (disk);
            CueStaging staging (out, [&] (int moved) { if (moved == 1 && juce::String (c.saved) == "a.wav") (void) save ("b.wav"); });
            staging.setBeforeSettingAside ([&] (const juce::File& place) { if (place.getFileName() == c.saved && juce::String (c.saved) == "b.wav") (void) save ("b.wav"); });
            ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
            ASSERT_TRUE (staging.stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b"));
            EXPECT_FALSE (staging.commit (error));
            EXPECT_TRUE (staging.hasEarlierFilesOutOfPlace());
            told = staging.describeEarlierFilesOutOfPlace();
        }

        const auto said = juce::String (c.said).replace ("{out}", out.getFullPathName());
        EXPECT_TRUE (error.contains (said) || told.contains (said)) << error << "\n" << told;

        // Every save is somewhere, whole.
        ASSERT_EQ (saves, 2);
        EXPECT_EQ (out.getChildFile (c.saved).loadFileAsString(), kept);
        juce::StringArray saved;

        for (const auto& name : testing::listFilesBelow (out))
            if (out.getChildFile (name).loadFileAsString().startsWith ("the user's"))
                saved.add (out.getChildFile (name).loadFileAsString());

        saved.sort (false);
        EXPECT_EQ (saved.joinIntoString (" | "), juce::String (c.saves));
    }
}

// On a disk that can neither rename only to a free name nor give a file a second name, a move
// first takes its new name with a file of its own. A render killed between that and the rename
// left that file, which every later recovery took for a file of the user's, in the way for ever.
// The recovery knows its own reservation, and ends the move; one killed before anything moved
// out of its staging folder had not begun, and the reservation goes.
TEST (CueStagingTest, ARenderKilledWhileAMoveHeldItsNameIsRecovered)
{
    struct Case
    {
        const char* name;
        const char* reserved;       // the name whose reservation the render is killed at
        int occurrence;             // which reservation of that name
        bool loseAStagedFile;       // the move can't be finished
        bool overEarlier;
        int finished, undone;       // what the recovery made of it
        juce::StringArray after;
        const char* wordsNotWritten = nullptr;  // the reservation below the output folder, killed before its words
        bool loseAStagedFileOnceKilled = false;
    };

    const Case cases[] = {
        { "a set-aside", "b.wav", 1, false, true, 1, 0, { "a.wav: new a", "b.wav: new b" } },
        { "a set-aside killed before its reservation said whose it is", "b.wav", 1, false, true, 1, 0, { "a.wav: new a", "b.wav: new b" },
          ".bf-staging/previous/b.wav" },
        { "a move into place", "b.wav", 2, false, true, 1, 0, { "a.wav: new a", "b.wav: new b" } },
        { "the first move, into an empty folder", "a.wav", 1, false, false, 1, 0, { "a.wav: new a", "b.wav: new b" } },
        { "the undo's move of a new file", "1.wav", 1, true, true, 0, 1, { "a.wav: old a", "b.wav: old b" } },
        { "the undo's return of an earlier file", "a.wav", 3, true, true, 0, 1, { "a.wav: old a", "b.wav: old b" } },
        // An empty file at a delivery name that had none, which the undo left there, said nowhere.
        { "a move into an empty place killed before its reservation said whose it is, undone", "b.wav", 1, false, false, 0, 1, {}, "b.wav", true },
        { "a move into place killed before its reservation said whose it is", "b.wav", 2, false, true, 1, 0, { "a.wav: new a", "b.wav: new b" }, "b.wav" },
        { "the undo's move of a new file killed before its reservation said whose it is", "1.wav", 1, true, true, 0, 1, { "a.wav: old a", "b.wav: old b" },
          ".bf-staging/1.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = c.overEarlier ? makeEarlierDelivery (temp) : temp.file ("out");
        const auto staging = out.getChildFile (".bf-staging");

        EXPECT_EXIT (
            {
                int seen = 0;
                DiskForMoves disk;
                disk.afterReserving = [&] (int, const char* name)
                {
                    if (juce::String (name) == c.reserved && ++seen == c.occurrence)
                        ::kill (::getpid(), SIGKILL);
                };

                const testing::MovesWithoutSafeRenames moves (disk);
                juce::File second;
                auto* killed = new CueStaging (out, [&] (int moved) { if (moved == 1 && c.loseAStagedFile) (void) second.deleteFile(); });
                juce::String error;
                (void) killed->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
                second = killed->stage (out.getChildFile ("b.wav"), error);
                (void) second.replaceWithText ("new b");
                (void) killed->commit (error);
                std::_Exit (0);
            },
            ::testing::KilledBySignal (SIGKILL), "");

        if (c.loseAStagedFile || c.loseAStagedFileOnceKilled)
            (void) staging.getChildFile ("2.wav").deleteFile();

        if (c.wordsNotWritten != nullptr)
        {
            ASSERT_TRUE (out.getChildFile (c.wordsNotWritten).getSize() > 0);
            ASSERT_EQ (::truncate (out.getChildFile (c.wordsNotWritten).getFullPathName().toRawUTF8(), 0), 0);
        }

        CueStaging::Leftovers leftovers;
        {
            const testing::MovesWithoutSafeRenames moves;
            leftovers = CueStaging::removeLeftovers (out);
        }

        EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (leftovers.movesFinished, c.finished);
        EXPECT_EQ (leftovers.movesUndone, c.undone);
        EXPECT_FALSE (staging.exists());

        EXPECT_EQ (testing::describeFilesBelow (out), c.after.joinIntoString (" | "));
    }
}

// On a disk that moves a file by taking its new name first, the recovery took any empty file made
// at a delivery name since the list was written for the reservation of a move, removed it and
// "finished" the move: a user's copy or bounce, which starts empty, was lost. Only a reservation
// that says it is ours is; a user's empty file is left as it is, and so is the folder around it.
TEST (CueStagingTest, AUsersEmptyFileAtADeliveryNameIsNeverTakenForTheProgramsOwn)
{
    struct Case
    {
        const char* name;
        bool killedBeforeTheFirstMove;  // else after the first file moved in
        const char* emptyFile;          // made by the user after the kill
        const char* kept;               // what the recovery says keeps the folder ("": nothing began)
        juce::StringArray after;
    };

    const Case cases[] = {
        { "before the first move", true, "a.wav", "", { "a.wav: " } },
        { "after the first move", false, "b.wav", "b.wav' is not what was there", { ".bf-staging", "a.wav: new a", "b.wav: " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        const auto out = temp.file ("out");
        ASSERT_TRUE (out.createDirectory().wasOk());

        EXPECT_EXIT (
            {
                DiskForMoves disk;
                disk.beforeMove = [&] (int, const char* to)
                {
                    if (c.killedBeforeTheFirstMove && juce::String (to) == "a.wav")
                        ::kill (::getpid(), SIGKILL);
                };

                const testing::MovesWithoutSafeRenames moves (disk);
                auto* killed = new CueStaging (out, [&] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
                juce::String error;
                (void) killed->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
                (void) killed->stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b");
                (void) killed->commit (error);
                std::_Exit (0);
            },
            ::testing::KilledBySignal (SIGKILL), "");

        ASSERT_TRUE (out.getChildFile (c.emptyFile).create().wasOk());

        CueStaging::Leftovers leftovers;
        {
            const testing::MovesWithoutSafeRenames moves;
            leftovers = CueStaging::removeLeftovers (out);
        }

        EXPECT_EQ (leftovers.movesFinished + leftovers.movesUndone, 0);
        EXPECT_EQ (leftovers.kept.joinIntoString ("\n").contains (c.kept), true) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (leftovers.kept.isEmpty(), juce::String (c.kept).isEmpty()) << leftovers.kept.joinIntoString ("\n");
        EXPECT_EQ (out.getChildFile (c.emptyFile).getSize(), 0);

        juce::StringArray found;

        for (const auto& entry : TemporaryFolder::listing (out))
            found.add (out.getChildFile (entry).isDirectory() ? entry : entry + ": " + out.getChildFile (entry).loadFileAsString());

        EXPECT_EQ (found, c.after);
    }
}

// The list named the staging folder in the output folder by its full path even where every file
// went to another disk: a cue folder of 229 characters gave an entry of 241, which the reader
// refused as damaged, and the folder was kept for good. The list names its places as the writer
// can write them, and reads back whatever it wrote.
TEST (CueStagingTest, AListTheProgramWroteIsReadBackWhereverItsFilesWent)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    // Made here, so that it goes when the test ends: the child ends without unwinding.
    TemporaryFolder temp;

    const auto run = [&temp]
    {
        testing::ChildChecks check;
        const auto disk = temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");

        // Its staging folder's path is longer than a path may be; those of the files are not.
        const auto out = temp.file (juce::String::repeatedString ("o", 229 - temp.folder.getFullPathName().length() - 1));
        const auto stems = disk.getChildFile ("stems");
        check.expect (out.getFullPathName().length() == 229 && out.createDirectory().wasOk() && stems.createDirectory().wasOk()
                          && stems.createSymbolicLink (out.getChildFile ("S"), false),
                      "No cue folder.");

        const auto child = ::fork();

        if (child == 0)
        {
            commitKilledAfter (out, 1, { { "S/a.wav", "new a" }, { "S/b.wav", "new b" } });
        }

        int status = 0;
        check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), "The render was not killed.");

        const auto leftovers = CueStaging::removeLeftovers (out);
        check.expect (leftovers.kept.isEmpty() && leftovers.movesFinished == 1, "Not finished: " + leftovers.kept.joinIntoString ("\n"));
        check.expect (testing::describeFilesBelow (stems) == "a.wav: new a | b.wav: new b", "Not delivered: " + testing::describeFilesBelow (stems));
        check.expect (TemporaryFolder::listing (out) == juce::StringArray ("S"), "Left in the cue folder: " + TemporaryFolder::listing (out).joinIntoString (", "));
        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// Any number of hidden folders sharing one list of moves were each read whole: 300 of them, made
// by hand, kept a render busy for minutes. A render takes up what an earlier render left before it
// makes its own, so a folder with more than a few staging folders with lists was not left by
// renders: it is kept as it is, and the render says so before any list is read.
TEST (CueStagingTest, MoreStagingFoldersWithListsThanRendersLeaveAreKeptUnread)
{
    for (const int count : { CueStaging::maxLeftoversWithLists, CueStaging::maxLeftoversWithLists + 1 })
    {
        SCOPED_TRACE (count);
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);

        EXPECT_EXIT (commitKilledAfter (out, 1, { { "a.wav", "new a" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

        // The others with lists that say they are damaged once they are read.
        for (int copy = 2; copy <= count; ++copy)
        {
            const auto other = out.getChildFile (".bf-staging" + juce::String (copy));
            ASSERT_TRUE (other.createDirectory().wasOk());
            ASSERT_TRUE (out.getChildFile (".bf-staging/.brackenfold-staging").copyFileTo (other.getChildFile (".brackenfold-staging")));
            ASSERT_TRUE (other.getChildFile ("moves").replaceWithText ("[["));
        }

        const auto before = testing::listFilesBelow (out);
        const auto leftovers = CueStaging::removeLeftovers (out);
        const auto kept = leftovers.kept.joinIntoString ("\n");

        if (count <= CueStaging::maxLeftoversWithLists)
        {
            EXPECT_EQ (leftovers.kept.size(), count - 1) << kept;
            EXPECT_TRUE (kept.contains ("can't be read: it is damaged")) << kept;
            EXPECT_EQ (leftovers.movesFinished, 1);
        }
        else
        {
            EXPECT_EQ (leftovers.kept.size(), 1) << kept;
            EXPECT_TRUE (kept.contains ("holds " + juce::String (count) + " hidden staging folders with lists of moves, more than renders ever leave")) << kept;
            EXPECT_EQ (testing::listFilesBelow (out), before);

            // Followed in order, the advice puts the earlier a.wav back before it deletes the
            // folder it waited in, and the folder holds the earlier delivery whole.
            bool done = false;
            (void) testing::followAdvice (leftovers.advice, temp.file ("rescue"), done);
            EXPECT_TRUE (done);

            const auto next = CueStaging::removeLeftovers (out);
            EXPECT_TRUE (next.kept.isEmpty()) << next.kept.joinIntoString ("\n");
            EXPECT_EQ (testing::describeFilesBelow (out), "a.wav: old a | b.wav: old b");
        }
    }

    // Staging folders without lists were looked into one by one, thousands of them for seconds:
    // they are counted first too, and past what renders leave kept unread.
    for (const int count : { CueStaging::maxStagingFolders, CueStaging::maxStagingFolders + 1 })
    {
        SCOPED_TRACE (juce::String (count) + " without lists");
        TemporaryFolder temp;
        const auto out = makeEarlierDelivery (temp);
        juce::File mark;

        {
            CueStaging staging (out);
            juce::String error;
            ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
            ASSERT_TRUE (out.getChildFile (".bf-staging/.brackenfold-staging").copyFileTo (temp.file ("mark")));
            mark = temp.file ("mark");
        }

        for (int copy = 1; copy <= count; ++copy)
        {
            const auto other = out.getChildFile (".bf-staging" + (copy > 1 ? juce::String (copy) : juce::String()));
            ASSERT_TRUE (other.createDirectory().wasOk());
            ASSERT_TRUE (mark.copyFileTo (other.getChildFile (".brackenfold-staging")));
            ASSERT_TRUE (other.getChildFile ("1.wav").replaceWithText ("new a"));
        }

        const auto before = testing::listFilesBelow (out);
        const auto leftovers = CueStaging::removeLeftovers (out);
        const auto kept = leftovers.kept.joinIntoString ("\n");

        if (count <= CueStaging::maxStagingFolders)
        {
            EXPECT_TRUE (leftovers.kept.isEmpty()) << kept;
            EXPECT_EQ (testing::listFilesBelow (out), juce::StringArray ({ "a.wav", "b.wav" }));
        }
        else
        {
            EXPECT_TRUE (kept.startsWith ("The cue was not delivered: '" + out.getFullPathName() + "' holds " + juce::String (count)
                                          + " hidden staging folders, more than renders ever leave. Nothing was changed."))
                << kept;
            EXPECT_EQ (testing::listFilesBelow (out), before);
        }
    }
}

// Names in the output folder that are not UTF-8 were given to the framework's String as UTF-8,
// which decodes a digit written in two bytes (C0 B0 for "0", an overlong form) as that digit, and
// sizes the String so but copies the bytes whole: ".bf-staging1" and such a "0" passed for a
// staging folder, and more of them than renders leave stopped every render. They are nobody's
// staging folders, and stay as they are.
TEST (CueStagingTest, FoldersNamedAsStagingFoldersButNotUtf8AreNoneOfOurs)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    testing::RawNamedEntries raw;

    for (int copy = 1; copy <= CueStaging::maxStagingFolders + 1; ++copy)
        raw.makeFolder (out, ".bf-staging" + std::to_string (copy) + "\xc0\xb0");

    const auto leftovers = CueStaging::removeLeftovers (out);
    EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
    EXPECT_TRUE (raw.allExist());
}

// A link named as a staging folder and leading nowhere, left in the output folder, stopped every
// render with "a file is in the way". The staging folder takes the next free name, and the link
// stays as it is.
TEST (CueStagingTest, ALinkWhereTheStagingFolderWouldGoIsPassedBy)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    ASSERT_TRUE (temp.file ("nowhere").createSymbolicLink (out.getChildFile (".bf-staging"), false));

    CueStaging staging (out);
    juce::String error;
    ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a")) << error;
    EXPECT_TRUE (staging.commit (error)) << error;
    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "new a");
    EXPECT_TRUE (out.getChildFile (".bf-staging").isSymbolicLink());
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ ".bf-staging", "a.wav", "b.wav" }));
}

// After the STEMS link was pointed elsewhere, the recovery finished the move in the folder it had
// led to, and said the folder held that delivery whole without a word of where its files were.
// While the link leads elsewhere the move is kept, and the render says where it led and where it
// leads now; pointed back, the move is finished.
TEST (CueStagingTest, AMoveIntoALinkedFolderIsKeptWhileTheLinkLeadsElsewhere)
{
    TemporaryFolder temp;
    const auto out = makeEarlierDelivery (temp);
    const auto stems = temp.file ("stems"), elsewhere = temp.file ("elsewhere");
    ASSERT_TRUE (stems.createDirectory().wasOk() && elsewhere.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false));

    EXPECT_EXIT (commitKilledAfter (out, 2, { { "a.wav", "new a" }, { "STEMS/c.wav", "new c" }, { "b.wav", "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

    ASSERT_TRUE (out.getChildFile ("STEMS").deleteFile() && elsewhere.createSymbolicLink (out.getChildFile ("STEMS"), false));
    const auto before = testing::listFilesBelow (out);
    const auto away = CueStaging::removeLeftovers (out);
    ASSERT_EQ (away.kept.size(), 1);
    EXPECT_TRUE (away.kept[0].contains ("'" + out.getChildFile ("STEMS").getFullPathName() + "' is no longer the folder '" + stems.getFullPathName()
                                        + "' that it was delivering into (it leads to '" + elsewhere.getFullPathName() + "' now)"))
        << away.kept[0];
    EXPECT_TRUE (away.kept[0].contains ("Bring back '" + stems.getFullPathName() + "'")) << away.kept[0];
    EXPECT_EQ (testing::listFilesBelow (out), before);
    EXPECT_EQ (testing::listFilesBelow (elsewhere), juce::StringArray());

    ASSERT_TRUE (out.getChildFile ("STEMS").deleteFile() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false));
    const auto back = CueStaging::removeLeftovers (out);
    EXPECT_TRUE (back.kept.isEmpty()) << back.kept.joinIntoString ("\n");
    EXPECT_EQ (back.movesFinished, 1);
    EXPECT_EQ (testing::describeFilesBelow (out), "STEMS/c.wav: new c | a.wav: new a | b.wav: new b");
}

// An inode at or above 2^63 (as some disks give) was written as a negative number, which the
// list's reader refuses: the program's own list read as damaged after a kill. It is written as
// it is, and the negative form earlier versions wrote is read as the inode it stands for.
TEST (CueStagingTest, AnInodeAtOrAbove2To63IsReadBack)
{
    RecordedState large;
    large.kind = RecordedState::Kind::file;
    large.size = 1234;
    large.seconds = 1765000000;
    large.nanoseconds = 5;
    large.inode = (1ull << 63) + 5;

    for (const auto& text : { large.toText(), juce::String ("file 1234 1765000000.000000005 -9223372036854775803") })
    {
        SCOPED_TRACE (text);
        RecordedState read;
        ASSERT_TRUE (RecordedState::fromText (text, read));
        EXPECT_EQ (read.inode, large.inode);
        EXPECT_EQ (read.toText(), large.toText());
    }

    RecordedState refused;

    for (const auto* text : { "file 1 1.000000001 18446744073709551616", "file 1 1.000000001 -9223372036854775809", "file 1 1.000000001 -0" })
        EXPECT_FALSE (RecordedState::fromText (text, refused)) << text;
}

// On a disk through FUSE a file removed while it is still open stays, under a hidden name of
// its own: every delivered cue folder kept a hidden staging folder, because the lock on its mark
// was let go of only after the mark was removed. The mark is closed first, when the files are
// delivered and when they are discarded.
TEST (CueStagingTest, TheMarkIsClosedBeforeItIsRemoved)
{
    for (const bool delivered : { true, false })
    {
        SCOPED_TRACE (delivered ? "delivered" : "discarded");
        TemporaryFolder temp;
        const auto out = temp.file ("out");
        CueStaging staging (out);
        juce::String error;
        const auto staged = staging.stage (out.getChildFile ("a.wav"), error);
        ASSERT_TRUE (staged.replaceWithText ("new a")) << error;

        const int watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE (::inotify_add_watch (watch, staged.getParentDirectory().getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_DELETE), 0);

        if (delivered)
            EXPECT_TRUE (staging.commit (error)) << error;
        else
            staging.discard();

        EXPECT_FALSE (staged.getParentDirectory().exists());

        // What happened to the mark, in order.
        juce::StringArray seen;
        alignas (struct inotify_event) char events[65536];

        for (auto got = ::read (watch, events, sizeof (events)); got > 0; got = ::read (watch, events, sizeof (events)))
        {
            for (auto* at = events; at < events + got;)
            {
                const auto* event = reinterpret_cast<const struct inotify_event*> (at);

                if (event->len > 0 && juce::String (event->name) == CueStaging::markName)
                    seen.add ((event->mask & IN_DELETE) != 0 ? "removed" : "closed");

                at += sizeof (struct inotify_event) + event->len;
            }
        }

        ::close (watch);
        EXPECT_EQ (seen.joinIntoString (", "), "closed, removed");
    }
}

// A staged file removed while the files were moved into place was told as "No such file or
// directory", and a folder kept as it is named a set-aside folder that was never made.
TEST (CueStagingTest, MessagesSayWhatHappenedAndNameOnlyFoldersThatAreThere)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    juce::String error;
    juce::File second;

    {
        CueStaging staging (out, [&] (int moved) { if (moved == 1) (void) second.deleteFile(); });
        ASSERT_TRUE (staging.stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a"));
        second = staging.stage (out.getChildFile ("b.wav"), error);
        ASSERT_TRUE (second.replaceWithText ("new b"));
        EXPECT_FALSE (staging.commit (error));
    }

    EXPECT_EQ (error, "b.wav: Could not move the file into place at '" + out.getChildFile ("b.wav").getFullPathName() + "': the file written for it, '"
                          + second.getFullPathName() + "', was removed while the files were moved.");
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray());

    // Killed after its first move into an empty folder, with its list damaged since: nothing
    // was set aside.
    EXPECT_EXIT (
        {
            auto* staging = new CueStaging (out, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
            (void) staging->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
            (void) staging->stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b");
            (void) staging->commit (error);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    ASSERT_TRUE (out.getChildFile (".bf-staging/moves").replaceWithText ("[["));
    const auto leftovers = CueStaging::removeLeftovers (out);
    ASSERT_EQ (leftovers.kept.size(), 1);
    EXPECT_FALSE (leftovers.kept[0].contains ("previous")) << leftovers.kept[0];
    EXPECT_TRUE (leftovers.kept[0].contains ("the new files it had still to move wait in '" + out.getChildFile (".bf-staging").getFullPathName() + "'"))
        << leftovers.kept[0];

    // Killed before its list, with its note of the folders on other disks damaged since: it was
    // said to have stopped while it moved its files, and the word named earlier files it never had.
    ASSERT_TRUE (out.getChildFile (".bf-staging").deleteRecursively());
    EXPECT_EXIT (
        {
            auto* staging = new CueStaging (out);
            (void) staging->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");

    ASSERT_TRUE (out.getChildFile (".bf-staging/rooms").replaceWithText ("[["));
    const auto beforeTheList = CueStaging::removeLeftovers (out);
    ASSERT_EQ (beforeTheList.kept.size(), 1);
    EXPECT_EQ (beforeTheList.kept[0], "The cue was not delivered: a render into '" + out.getFullPathName() + "' was stopped, and what it left can't be "
                                      "removed safely: its note of the folders where it made staging folders on other disks, '"
                                      + out.getChildFile (".bf-staging/rooms").getFullPathName() + "', can't be read: it is damaged. Nothing was changed. The "
                                      "staging folder holds none of the files that were there before. Delete '"
                                      + out.getChildFile (".bf-staging").getFullPathName() + "' with what is in it. Then render again.");
    EXPECT_EQ (beforeTheList.advice, std::vector<Advice> ({ { Advice::Action::deleteFolder, out.getChildFile (".bf-staging").getFullPathName() } }));
}

// A failure while a file waited in the staging folder named the hidden path, where the user
// finds nothing: messages name the file as delivered, or the output folder, whatever quotes or
// brackets the folder's own name holds.
TEST (CueStagingTest, MessagesNameStagedFilesAsDelivered)
{
    TemporaryFolder temp;

    for (const auto* folderName : { "out", "1M1 (v2)", "Director's cut" })
    {
        SCOPED_TRACE (folderName);
        const auto out = temp.file (folderName);
        CueStaging staging (out);
        juce::String error;
        ASSERT_TRUE (out.getChildFile ("STEMS").createDirectory().wasOk());

        const auto first = staging.stage (out.getChildFile ("STEMS/a.wav"), error);
        const auto second = staging.stage (out.getChildFile ("b.wav"), error);
        ASSERT_NE (second, juce::File()) << error;
        const auto working = staging.getFolder (error).getChildFile (".bf_temp1a2b.wav");

        EXPECT_EQ (staging.nameAsDelivered ("Could not write '" + first.getFullPathName() + "'. Could not open '" + working.getFullPathName()
                                            + "' for writing; the disk may be full (" + second.getFullPathName() + "). Could not read "
                                            + second.getFullPathName() + "."),
                   "Could not write '" + out.getChildFile ("STEMS/a.wav").getFullPathName() + "'. Could not open '" + out.getFullPathName()
                       + "' for writing; the disk may be full (" + out.getChildFile ("b.wav").getFullPathName() + "). Could not read "
                       + out.getChildFile ("b.wav").getFullPathName() + ".");
        EXPECT_EQ (staging.nameAsDelivered ("Nothing hidden here."), "Nothing hidden here.");

        // The check that reads the staged files back names them alone.
        EXPECT_EQ (staging.nameShortNamesAsDelivered ("'" + second.getFileName() + "' is longer than the exported full mix."),
                   "'b.wav' is longer than the exported full mix.");
    }
}

// An output folder that can't be searched (another user's) answered every look at a staging
// name with "Permission denied", taken for "taken": the render said that the staging folder and
// the 99 names before it were taken. It says the system's reason.
TEST (CueStagingTest, AnOutputFolderThatCantBeSearchedSaysWhy)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0), 0);

    const auto run = testing::runAsAnotherUser ([&] (testing::ChildChecks& check)
    {
        CueStaging staging (out);
        juce::String error;
        check.expect (staging.stage (out.getChildFile ("a.wav"), error) == juce::File(), "Staged.");
        check.expect (error == "Could not write into '" + out.getFullPathName() + "': Permission denied", "The error: " + error);
    });

    ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0755), 0);

    if (run == testing::AnotherUserRun::cannotSwitch)
        GTEST_SKIP() << "The test runs as root and could not become another user, to whom a folder can be closed.";

    EXPECT_EQ (run, testing::AnotherUserRun::held);
    EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray());
}

// A folder below the output folder whose path was too long to deliver into was refused as lying
// outside the export folder; and a staged path too long named no part to shorten.
TEST (CueStagingTest, APathTooLongBelowTheOutputFolderIsNotSaidToBeOutsideIt)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    juce::String error;

    // Each name within what a name may hold, the two together too long for a path.
    const auto accented = juce::String::repeatedString ("e" + juce::String::charToString (0x301), 60);
    const auto deep = out.getChildFile (accented).getChildFile (accented);

    {
        CueStaging staging (out);
        EXPECT_FALSE (staging.prepare ({ deep }, error));
        EXPECT_EQ (error, "The generated path is too long: " + deep.getFullPathName() + ". Shorten the sub-folder '" + accented + "/" + accented
                              + "' by at least " + juce::String (deep.getFullPathName().length() - maxFullPathLength) + " characters.");
    }

    {
        CueStaging staging (out);
        EXPECT_FALSE (staging.prepare ({ temp.file ("elsewhere") }, error));
        EXPECT_EQ (error, "Refusing to write outside the export folder: " + temp.file ("elsewhere").getFullPathName());
    }

    // The file's own path fits; the staging folder's longer one does not, and only a shorter
    // output folder makes room for it.
    const auto path = temp.folder.getFullPathName() + "/";
    const auto longOut = juce::File (path + juce::String::repeatedString ("o", maxFullPathLength - 10 - path.length()));
    ASSERT_TRUE (longOut.createDirectory().wasOk());
    const auto file = longOut.getChildFile ("a.wav");
    ASSERT_TRUE (isPathLengthAcceptable (file));

    CueStaging staging (longOut);
    EXPECT_EQ (staging.stage (file, error), juce::File());
    const auto staged = longOut.getFullPathName() + "/.bf-staging/1.wav";
    EXPECT_EQ (error, "The generated path is too long: " + file.getFullPathName() + ". Shorten the output folder's path by at least "
                          + juce::String (staged.length() - maxFullPathLength) + " characters.");
}

// The readers of a list of moves take every folder path its writer delivers into, up to the
// longest that leaves room for a name, and refuse one just past it: the writer refuses it, so no
// render wrote such a list. The names fill each path to the longest a path may be.
TEST (CueStagingTest, AListIsReadBackForEveryFolderPathItsWriterDeliversInto)
{
    const auto edge = maxFullPathLength - 2;    // a separator and a name of one character after it

    for (const int length : { 225, 226, 232, edge, edge + 1 })
    {
        SCOPED_TRACE (length);
        TemporaryFolder temp;
        const auto out = juce::File (resolveLinks (temp.folder)).getChildFile ("out");
        const auto folderName = juce::String::repeatedString ("d", length - out.getFullPathName().length() - 1);
        const auto folder = out.getChildFile (folderName);
        const auto name = [&] (const char* letter) { return juce::String::repeatedString (letter, juce::jmax (1, maxFullPathLength - length - 1)); };
        const auto a = folderName + "/" + name ("a"), b = folderName + "/" + name ("b");
        ASSERT_EQ (folder.getFullPathName().length(), length);
        ASSERT_TRUE (folder.createDirectory().wasOk() && folder.getChildFile (name ("a")).replaceWithText ("old a")
                     && folder.getChildFile (name ("b")).replaceWithText ("old b"));

        if (length > edge)
        {
            CueStaging staging (out);
            juce::String error;
            EXPECT_EQ (staging.stage (out.getChildFile (a), error), juce::File());
            EXPECT_TRUE (error.startsWith ("The generated path is too long: ")) << error;
            continue;
        }

        EXPECT_EXIT (commitKilledAfter (out, 1, { { a.toRawUTF8(), "new a" }, { b.toRawUTF8(), "new b" } }), ::testing::KilledBySignal (SIGKILL), "");

        // The list as the writer wrote it, and with the folder's path one character longer.
        const auto list = out.getChildFile (".bf-staging/moves");
        const auto written = list.loadFileAsString();
        ASSERT_TRUE (written.contains ("\"" + folder.getFullPathName() + "\""));

        for (const bool longer : { true, false })
        {
            SCOPED_TRACE (longer ? "one character longer" : "as written");
            ASSERT_TRUE (list.replaceWithText (longer ? written.replace ("\"" + folder.getFullPathName() + "\"", "\"" + folder.getFullPathName() + "d\"") : written));
            const auto leftovers = CueStaging::removeLeftovers (out);

            if (longer)
            {
                ASSERT_EQ (leftovers.kept.size(), 1);
                EXPECT_TRUE (leftovers.kept[0].contains ("can't be read: it is damaged")) << leftovers.kept[0];
                EXPECT_EQ (leftovers.movesFinished, 0);
            }
            else
            {
                EXPECT_TRUE (leftovers.kept.isEmpty()) << leftovers.kept.joinIntoString ("\n");
                EXPECT_EQ (leftovers.movesFinished, 1);
                EXPECT_EQ (folder.getChildFile (name ("a")).loadFileAsString(), "new a");
                EXPECT_EQ (folder.getChildFile (name ("b")).loadFileAsString(), "new b");
                EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray (folderName));
            }
        }
    }
}

// The same of the note a render makes of the folders on other disks where it makes staging
// folders: every folder path the writer notes (any shorter than the longest a path may be, as the
// names a folder can take are checked once the files are staged) is read back, and the staging
// folder there is removed after a render killed while it made it; one just past it is refused by
// both.
TEST (CueStagingTest, TheNoteOfFoldersOnOtherDisksIsReadBackForEveryFolderPathItsWriterNotes)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    // Made here, so that it goes when the test ends: the child ends without unwinding.
    TemporaryFolder temp;

    const auto run = [&temp]
    {
        testing::ChildChecks check;
        const auto disk = juce::File (resolveLinks (temp.folder)).getChildFile ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");
        const auto edge = maxFullPathLength - 1;    // the longest the writer notes

        for (const int length : { 225, 226, 232, edge, edge + 1 })
        {
            const auto what = juce::String (length) + ": ";
            const auto out = temp.file ("out " + juce::String (length));
            const auto folder = disk.getChildFile (juce::String (length) + juce::String::repeatedString ("d", length - disk.getFullPathName().length() - 4));
            check.expect (folder.getFullPathName().length() == length && out.createDirectory().wasOk() && folder.createDirectory().wasOk()
                              && folder.createSymbolicLink (out.getChildFile ("S"), false),
                          what + "no linked folder");

            if (length > edge)
            {
                CueStaging staging (out);
                juce::String error;
                check.expect (! staging.prepare ({ out.getChildFile ("S") }, error) && error.contains ("too long a path to write files in"),
                              what + "prepared: " + error);
                continue;
            }

            // Killed while it made its staging folder on the other disk, after its note.
            const auto child = ::fork();

            if (child == 0)
            {
                testing::killAtTheSecondStagingFolder();
                auto* staging = new CueStaging (out);
                juce::String error;
                (void) staging->prepare ({ out.getChildFile ("S") }, error);
                std::_Exit (0);
            }

            int status = 0;
            check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), what + "the render was not killed");
            check.expect (TemporaryFolder::listing (folder).size() == 1, what + "no staging folder on the other disk");

            const auto note = out.getChildFile (".bf-staging/rooms");
            const auto written = note.loadFileAsString();
            check.expect (written.contains ("\"" + folder.getFullPathName() + "\""), what + "the note: " + written);

            // At the edge, the note with the folder's path one character longer keeps everything.
            if (length == edge)
            {
                check.expect (note.replaceWithText (written.replace ("\"" + folder.getFullPathName() + "\"", "\"" + folder.getFullPathName() + "d\"")),
                              what + "not edited");
                const auto longer = CueStaging::removeLeftovers (out);
                check.expect (longer.kept.size() == 1 && longer.kept[0].contains ("can't be read: it is damaged"),
                              what + "one character longer: " + longer.kept.joinIntoString ("\n"));
                check.expect (TemporaryFolder::listing (folder).size() == 1 && note.replaceWithText (written), what + "one character longer, the staging folders went");
            }

            const auto leftovers = CueStaging::removeLeftovers (out);
            check.expect (leftovers.kept.isEmpty(), what + "as written: " + leftovers.kept.joinIntoString ("\n"));
            check.expect (TemporaryFolder::listing (folder).isEmpty() && TemporaryFolder::listing (out) == juce::StringArray ("S"),
                          what + "left: " + TemporaryFolder::listing (folder).joinIntoString (", ") + " | " + TemporaryFolder::listing (out).joinIntoString (", "));
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// Two links below the output folder that lead to one folder, each given a file of one name, are
// one place whichever comes first: with both resolved before (as a render does, the first is then
// the folder's own name and the other a name it is also known by) or each as its file comes, and
// with the files staged one by one or all checked before anything is rendered.
TEST (CueStagingTest, TwoFoldersThatLeadToOneAreSaidToBeOneInEitherOrder)
{
    for (const bool prepared : { true, false })
    {
        for (const bool checkedBeforeRendering : { true, false })
        {
            for (const bool secondFirst : { false, true })
            {
                SCOPED_TRACE (juce::String (prepared ? "prepared" : "not prepared") + (checkedBeforeRendering ? ", checked" : ", staged")
                              + (secondFirst ? ", B first" : ", A first"));
                TemporaryFolder temp;
                const auto out = temp.file ("out"), shared = temp.file ("shared");
                ASSERT_TRUE (out.createDirectory().wasOk() && shared.createDirectory().wasOk());
                ASSERT_TRUE (shared.createSymbolicLink (out.getChildFile ("WAV A"), false) && shared.createSymbolicLink (out.getChildFile ("WAV B"), false));

                const auto first = out.getChildFile (secondFirst ? "WAV B/x.wav" : "WAV A/x.wav");
                const auto second = out.getChildFile (secondFirst ? "WAV A/x.wav" : "WAV B/x.wav");
                juce::String error;
                {
                    CueStaging staging (out);
                    ASSERT_TRUE (! prepared || staging.prepare ({ out.getChildFile ("WAV A"), out.getChildFile ("WAV B") }, error)) << error;

                    if (checkedBeforeRendering)
                    {
                        EXPECT_FALSE (staging.checkPlaces ({ first, second }, error));
                    }
                    else
                    {
                        ASSERT_TRUE (staging.stage (first, error).replaceWithText ("first")) << error;
                        EXPECT_EQ (staging.stage (second, error), juce::File());
                    }
                }

                EXPECT_EQ (error, "x.wav: '" + first.getFullPathName() + "' and '" + second.getFullPathName() + "' are one file: '"
                                      + first.getParentDirectory().getFullPathName() + "' and '" + second.getParentDirectory().getFullPathName()
                                      + "' lead to one folder, '" + resolveLinks (shared) + "'. Give them sub-folders that lead apart, or names that differ.");
                EXPECT_EQ (TemporaryFolder::listing (shared), juce::StringArray());
                EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray ({ "WAV A", "WAV B" }));
            }
        }
    }
}

} // namespace dunmoor
