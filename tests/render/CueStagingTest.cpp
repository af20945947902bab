#include <csignal>

#include <unistd.h>

#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "TestFolder.h"
#include "core/render/CueStaging.h"

namespace dunmoor
{

using testing::TemporaryFolder;

// Files that could not all be moved into place must leave the folder exactly as it was: the
// ones already moved go back, and the earlier files they replaced return.
TEST (CueStagingTest, ACommitThatFailsPartWayPutsEverythingBack)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    ASSERT_TRUE (out.getChildFile ("a.wav").replaceWithText ("old a"));
    ASSERT_TRUE (out.getChildFile ("b.wav").replaceWithText ("old b"));

    juce::String error;
    {
        CueStaging staging (out);
        const char* names[] = { "a.wav", "b.wav", "missing/c.wav" };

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

// A render of a version that wrote down no list of its moves, killed while it moved its files
// into place, has set an earlier file aside and not yet put the new one in its place: removing
// what it left must not lose that file.
TEST (CueStagingTest, LeftoversOfARenderKilledWhileMovingIntoPlaceGiveBackTheEarlierFile)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.getChildFile ("STEMS").createDirectory().wasOk());
    temp.make ("out/a.wav", "old a");
    temp.make ("out/STEMS/b.wav", "old b");

    EXPECT_EXIT (
        {
            auto* staging = new CueStaging (out);
            juce::String error;
            const auto a = out.getChildFile ("a.wav");
            const auto b = out.getChildFile ("STEMS/b.wav");
            const auto stagedA = staging->stage (a, error);
            (void) stagedA.replaceWithText ("new a");
            (void) staging->stage (b, error).replaceWithText ("new b");

            // What the move into place does, up to its second file: each earlier file is set
            // aside under its path below the output folder, then the staged one takes its place.
            const auto aside = staging->getFolder (error).getChildFile ("previous");
            (void) aside.getChildFile ("STEMS").createDirectory();
            (void) a.moveFileTo (aside.getChildFile ("a.wav"));
            (void) stagedA.moveFileTo (a);
            (void) b.moveFileTo (aside.getChildFile ("STEMS/b.wav"));
            ::kill (::getpid(), SIGKILL);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    ASSERT_FALSE (out.getChildFile ("STEMS/b.wav").exists());

    CueStaging::removeLeftovers (out);

    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "new a");
    EXPECT_EQ (out.getChildFile ("STEMS/b.wav").loadFileAsString(), "old b");
    EXPECT_EQ (testing::listFilesBelow (out), juce::StringArray ({ "STEMS/b.wav", "a.wav" }));
}

// The list of moves a killed render left is read like any stored document: one damaged on
// disk (here nested a million levels deep, which exhausted the parser's stack) is not followed,
// and no earlier file is lost for it.
TEST (CueStagingTest, ADamagedListOfMovesIsNotFollowed)
{
    TemporaryFolder temp;
    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    temp.make ("out/a.wav", "old a");
    temp.make ("out/b.wav", "old b");

    EXPECT_EXIT (
        {
            auto* staging = new CueStaging (out, [] (int moved) { if (moved == 1) ::kill (::getpid(), SIGKILL); });
            juce::String error;
            (void) staging->stage (out.getChildFile ("a.wav"), error).replaceWithText ("new a");
            (void) staging->stage (out.getChildFile ("b.wav"), error).replaceWithText ("new b");
            (void) staging->commit (error);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    const auto moves = out.getChildFile (".bf-staging/moves");
    ASSERT_TRUE (moves.existsAsFile());
    ASSERT_TRUE (moves.replaceWithText (juce::String::repeatedString ("[", 1000000)));

    CueStaging::removeLeftovers (out);

    EXPECT_EQ (out.getChildFile ("a.wav").loadFileAsString(), "new a");
    EXPECT_EQ (out.getChildFile ("b.wav").loadFileAsString(), "old b");
    EXPECT_EQ (testing::listFilesBelow (out), juce::StringArray ({ "a.wav", "b.wav" }));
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

} // namespace dunmoor
