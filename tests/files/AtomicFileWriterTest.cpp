/*
 * Tests for writeTextFileAtomically and AtomicFileWriter, each run in its own TemporaryFolder.
 * They check that a save replaces or creates the target and leaves no temporary file, that line
 * feeds are stored as LF unless keepCrLf is passed, and that a failed save leaves the old target
 * and its folder as they were, with an exact error text. Links are followed to the file they name,
 * and that file keeps its mode and group. On a read-only disk the system's reason is reported. The
 * helpers read raw bytes, lstat a path and make a link from literal text.
 */
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PrivateMounts.h"
#include "TestFolder.h"
#include "core/files/AtomicFileWriter.h"
#include "core/files/PathRules.h"

using namespace dunmoor;
using dunmoor::testing::TemporaryFolder;

namespace
{
    // Gives the file's exact bytes, so tests can compare line endings and UTF-8 byte for byte
    // instead of decoded text.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Uses lstat, so a link reports its own status and not its target's; a failed call is a test
    // failure, but the zeroed struct is still returned.
    struct stat statusOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
        return info;
    }

    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits, so the result compares directly with values such as 0600.
    mode_t modeOf (const juce::File& file) { return statusOf (file).st_mode & 07777; }

    // The link text is stored as given and not resolved, so a relative text such as
    // "Synced/Show.json" is read from the link's own folder.
    void makeLink (const juce::File& link, const juce::String& text)
    {
        std::filesystem::create_symlink (text.toStdString(), link.getFullPathName().toStdString());
    }
} // namespace

// The old content is longer than the new, so any leftover tail would show, and the listing holding
// only the target proves the temporary file is gone.
TEST (AtomicFileWriter, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("preset.json");
    ASSERT_TRUE (target.replaceWithText ("old content that is longer than the new one"));

    // The error starts non-empty to prove that a successful save clears it.
    juce::String error { "stale" };
    ASSERT_TRUE (writeTextFileAtomically (target, "new", error)) << error;

    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (temp.listing (temp.folder), juce::StringArray ("preset.json"));
}

TEST (AtomicFileWriter, CreatesTheMissingFolderChain)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("a/b/c/report.html");

    juce::String error;
    ASSERT_TRUE (writeTextFileAtomically (target, "<p>ok</p>", error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "<p>ok</p>");
}

TEST (AtomicFileWriter, StoresLineFeedsOnlyUnlessCrLfIsKept)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("text.txt");
    // CRLF pairs plus a non-ASCII UTF-8 sequence, so the test checks both line-ending conversion
    // and that the multi-byte bytes pass through unchanged.
    const juce::String text = juce::String ("one\r\ntwo\r\n") + juce::String::fromUTF8 ("dr\xc3\xbc" "ber");
    juce::String error;

    ASSERT_TRUE (writeTextFileAtomically (target, text, error)) << error;
    const char lfOnly[] = "one\ntwo\ndr\xc3\xbc" "ber"; // no final line feed is added, no byte-order mark
    // sizeof minus one drops the array's terminating NUL, leaving exactly the bytes the file
    // should hold.
    EXPECT_EQ (bytesOf (target), juce::MemoryBlock (lfOnly, sizeof (lfOnly) - 1));

    // The same text again, over the file written just before, now with keepCrLf, which must keep
    // every CR.
    ASSERT_TRUE (writeTextFileAtomically (target, text, error, LineEndings::keepCrLf)) << error;
    const char crLf[] = "one\r\ntwo\r\ndr\xc3\xbc" "ber";
    EXPECT_EQ (bytesOf (target), juce::MemoryBlock (crLf, sizeof (crLf) - 1));
}

TEST (AtomicFileWriter, EmptyTextGivesAnEmptyFile)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("empty.txt");
    juce::String error;

    // An empty String must still create the file, with size zero.
    ASSERT_TRUE (writeTextFileAtomically (target, {}, error)) << error;
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
}

TEST (AtomicFileWriter, FailedCommitKeepsTheOldTargetAndLeavesNoTemporaryFile)
{
    TemporaryFolder temp;

    // A non-empty folder at the target path cannot be replaced by a file.
    const auto target = temp.folder.getChildFile ("busy");
    ASSERT_TRUE (target.createDirectory().wasOk());
    ASSERT_TRUE (target.getChildFile ("keep.txt").replaceWithText ("kept"));

    juce::String error;
    EXPECT_FALSE (writeTextFileAtomically (target, "new", error));
    // The message is exact, and the listing holding only "busy" shows the temporary file was
    // removed after the failed replace.
    EXPECT_EQ (error, "Could not replace '" + target.getFullPathName() + "'.");
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "kept");
    EXPECT_EQ (temp.listing (temp.folder), juce::StringArray ("busy"));

    // Replacing deletes the target first, which would silently remove an empty folder.
    const auto emptyFolder = temp.folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());
    // An empty folder must be refused too, and must still be a folder afterwards.
    EXPECT_FALSE (writeTextFileAtomically (emptyFolder, "new", error));
    EXPECT_TRUE (emptyFolder.isDirectory());

    // Nor is a named pipe (it was replaced by a plain file), also when only a link names it.
    const auto pipe = temp.folder.getChildFile ("pipe");
    ASSERT_TRUE (dunmoor::testing::makeNamedPipe (pipe));
    const auto link = temp.folder.getChildFile ("to pipe");
    ASSERT_TRUE (pipe.createSymbolicLink (link, false));

    // For the link case the error still names the pipe, so the link is resolved before the
    // target's type is checked.
    for (const auto& at : { pipe, link })
    {
        EXPECT_FALSE (writeTextFileAtomically (at, "new", error));
        EXPECT_TRUE (error.startsWith ("Could not replace '" + pipe.getFullPathName() + "'. It is a named pipe")) << error;
        struct stat still {};
        // ::stat follows links, so this confirms the pipe itself is still a FIFO after each
        // refused save.
        EXPECT_TRUE (::stat (pipe.getFullPathName().toRawUTF8(), &still) == 0 && S_ISFIFO (still.st_mode));
    }

    EXPECT_EQ (temp.listing (temp.folder), juce::StringArray ({ "busy", "empty", "pipe", "to pipe" }));
}

TEST (AtomicFileWriter, RefusesBadTargetsBeforeCreatingAnything)
{
    TemporaryFolder temp;
    juce::String error;

    // A default juce::File has an empty path and must be refused with its own message.
    EXPECT_FALSE (writeTextFileAtomically (juce::File(), "x", error));
    EXPECT_EQ (error, "No destination file was given.");

    // Exactly 241 characters, under folders that do not exist yet.
    auto longPath = temp.folder.getFullPathName() + "/deep/";
    // Pads with 'n' so that prefix, padding and ".txt" total exactly 241; for a 30-character
    // prefix that is 207 n's plus 4. The later call drops ".txt" and one n, then adds ".txt" back,
    // giving 240.
    longPath += juce::String::repeatedString ("n", 241 - longPath.length() - 4) + ".txt";
    ASSERT_EQ (longPath.length(), 241);

    EXPECT_FALSE (writeTextFileAtomically (juce::File (longPath), "x", error));
    EXPECT_EQ (error, "The destination path is too long.");
    // An empty listing shows "deep" was never made: the length is checked before any folder is
    // created.
    EXPECT_TRUE (temp.listing (temp.folder).isEmpty());

    // One character shorter is fine.
    EXPECT_TRUE (writeTextFileAtomically (juce::File (longPath.dropLastCharacters (5) + ".txt"), "x", error)) << error;

    // A folder that cannot be made because a regular file stands in its place.
    const auto blocker = temp.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (blocker.replaceWithText ("I am a file"));
    // "sub" would have to be made inside a regular file, so creating it fails, and the error names
    // that folder followed by the system's reason.
    EXPECT_FALSE (writeTextFileAtomically (blocker.getChildFile ("sub/x.txt"), "x", error));
    EXPECT_TRUE (error.startsWith ("Could not create '" + blocker.getChildFile ("sub").getFullPathName() + "': ")) << error;
    EXPECT_EQ (blocker.loadFileAsString(), "I am a file");
}

TEST (AtomicFileWriter, UncommittedWriterRemovesItsTemporaryFile)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("song.wav");
    ASSERT_TRUE (target.replaceWithText ("previous"));

    juce::File written;
    {
        // The writer lives only in this block, so leaving the block without commit must delete the
        // temporary file.
        AtomicFileWriter writer (target);
        ASSERT_TRUE (writer.hasTemporaryFile()) << writer.getError();
        written = writer.getTemporaryFile();

        EXPECT_EQ (written.getParentDirectory(), temp.folder);
        // The temporary name sits beside the target, is hidden by its leading dot, starts with the
        // target's stem and keeps its extension.
        EXPECT_TRUE (written.getFileName().startsWith (".song_temp"));
        EXPECT_EQ (written.getFileExtension(), ".wav");
        EXPECT_EQ (written.getSize(), 0); // made at once, empty and private, as a file is there
        EXPECT_EQ (modeOf (written), 0600u);

        ASSERT_TRUE (written.replaceWithText ("half"));
    }

    EXPECT_FALSE (written.exists());
    EXPECT_EQ (target.loadFileAsString(), "previous");
}

TEST (AtomicFileWriter, CommitWithoutAnyWriteFails)
{
    TemporaryFolder temp;
    AtomicFileWriter writer (temp.folder.getChildFile ("nothing.txt"));
    ASSERT_TRUE (writer.hasTemporaryFile());

    // commit must fail when the temporary file was never written to, and the writer must not then
    // count as committed.
    EXPECT_FALSE (writer.commit());
    EXPECT_EQ (writer.getError(), "Nothing was written to the temporary file.");
    EXPECT_FALSE (writer.isCommitted());
}

// A save replaced a link with a plain file (the linked file kept the old text), and gave every
// file the mode 0644: a private project became readable by all, a read-only one was replaced.
TEST (AtomicFileWriter, ALinkedFileIsWrittenWhereItIsWithItsOwnPermissions)
{
    TemporaryFolder temp;
    const auto synced = temp.folder.getChildFile ("Synced");
    ASSERT_TRUE (synced.createDirectory());
    const auto real = synced.getChildFile ("Show.json");
    const auto tildeReal = getChildFileNamed (temp.folder, "~Show.json");

    // Each case builds its links in make, which returns the path that is saved to; written is the
    // real file that must receive the text.
    struct Case
    {
        const char* what;
        std::function<juce::File()> make; // the path saved to
        juce::File written;               // where the new text must land
    };

    const Case cases[] = {
        { "a relative link", [&] { makeLink (temp.file ("Show.json"), "Synced/Show.json"); return temp.file ("Show.json"); }, real },
        { "an absolute link", [&] { makeLink (temp.file ("Show.json"), real.getFullPathName()); return temp.file ("Show.json"); }, real },
        { "a chain of links", [&] { makeLink (temp.file ("Show.json"), "Synced/Show.json");
                                    makeLink (temp.file ("Latest.json"), "Show.json"); return temp.file ("Latest.json"); }, real },
        { "a link to a name starting with ~", [&] { makeLink (temp.file ("Show.json"), "~Show.json"); return temp.file ("Show.json"); }, tildeReal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case first resets the real file to "old" with mode 0640, which the save must keep.
        ASSERT_TRUE (c.written.replaceWithText ("old"));
        ASSERT_EQ (::chmod (c.written.getFullPathName().toRawUTF8(), 0640), 0);
        const auto saved = c.make();

        juce::String error;
        ASSERT_TRUE (writeTextFileAtomically (saved, "new", error)) << error;
        // The saved path must still be a link afterwards, not replaced by a plain file.
        EXPECT_TRUE (saved.isSymbolicLink());
        EXPECT_EQ (c.written.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (c.written), 0640u);
        EXPECT_EQ (temp.listing (synced), juce::StringArray ("Show.json"));

        // No temporary file is left, and the next case starts from the folder "Synced" alone.
        for (const auto& name : temp.listing (temp.folder))
        {
            // A name starting with a dot would be a leftover temporary file.
            EXPECT_FALSE (name.startsWithChar ('.')) << name;

            if (name != "Synced")
            {
                // Removes the links and the "~Show.json" file, so only "Synced" is left for the
                // next case.
                EXPECT_TRUE (getChildFileNamed (temp.folder, name).deleteFile()) << name;
            }
        }
    }

    // A link whose ".." the system reads from a folder reached through another link: the save
    // went to the folder the text named, replacing a file there, or was refused as pointing nowhere.
    {
        const auto elsewhere = temp.folder.getChildFile ("Elsewhere");
        ASSERT_TRUE (elsewhere.getChildFile ("Deep").createDirectory());
        makeLink (temp.file ("Door"), "Elsewhere/Deep");
        ASSERT_TRUE (elsewhere.getChildFile ("Show.json").replaceWithText ("old"));
        ASSERT_TRUE (temp.file ("Show.json").replaceWithText ("the other file"));
        // Through "Door", "Door/Link.json" is really "Elsewhere/Deep/Link.json", and the system
        // reads its ".." from "Elsewhere/Deep", giving "Elsewhere/Show.json"; resolving the text
        // from "Door" would give the top-level "Show.json" instead.
        makeLink (elsewhere.getChildFile ("Deep/Link.json"), "../Show.json");

        juce::String error;
        ASSERT_TRUE (writeTextFileAtomically (temp.file ("Door/Link.json"), "new", error)) << error;
        EXPECT_EQ (elsewhere.getChildFile ("Show.json").loadFileAsString(), "new");
        EXPECT_EQ (temp.file ("Show.json").loadFileAsString(), "the other file");
        EXPECT_TRUE (elsewhere.getChildFile ("Deep/Link.json").isSymbolicLink());

        EXPECT_TRUE (temp.file ("Door").deleteFile());
        EXPECT_TRUE (temp.file ("Show.json").deleteFile());
        EXPECT_TRUE (elsewhere.deleteRecursively());
    }

    // A link that leads nowhere, or round in a circle, is refused and stays.
    makeLink (temp.file ("Gone.json"), "Synced/Missing.json");
    // A.json and B.json point at each other, so following them never reaches a file.
    makeLink (temp.file ("A.json"), "B.json");
    makeLink (temp.file ("B.json"), "A.json");
    juce::String error;
    EXPECT_FALSE (writeTextFileAtomically (temp.file ("Gone.json"), "new", error));
    // A dangling link is refused with an error naming both the link and the resolved missing path.
    EXPECT_EQ (error, "'" + temp.file ("Gone.json").getFullPathName() + "' is a link to '" + synced.getChildFile ("Missing.json").getFullPathName() + "', which is not there.");
    EXPECT_FALSE (writeTextFileAtomically (temp.file ("A.json"), "new", error));
    EXPECT_EQ (error, "'" + temp.file ("A.json").getFullPathName() + "' is a link that cannot be followed to a file.");
    // The listing and the checks below show the refused links were left in place and nothing was
    // created.
    EXPECT_EQ (temp.listing (temp.folder), juce::StringArray ("A.json", "B.json", "Gone.json", "Synced"));
    EXPECT_EQ (temp.listing (synced), juce::StringArray ("Show.json"));
    EXPECT_TRUE (temp.file ("Gone.json").isSymbolicLink());

    // Modes stay; a file its owner may not write is refused, whoever runs the program.
    for (const mode_t mode : { 0600u, 0640u, 0664u, 0444u, 0500u })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) mode));
        ASSERT_TRUE (real.replaceWithText ("old"));
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), mode), 0);
        // Only modes without the owner's write bit, 0444 and 0500 here, count as read-only.
        const auto readOnly = (mode & S_IWUSR) == 0;

        // Read-only files must be refused even when the test runs as root, who could otherwise
        // write them.
        EXPECT_EQ (writeTextFileAtomically (real, "new", error), ! readOnly);
        EXPECT_EQ (real.loadFileAsString(), readOnly ? "old" : "new");
        EXPECT_EQ (modeOf (real), mode);
        EXPECT_EQ (error, readOnly ? "'" + real.getFullPathName() + "' is read-only, so it was left as it is. Allow writing to it, or save under another name." : juce::String());
        EXPECT_EQ (temp.listing (synced), juce::StringArray ("Show.json"));
        // Resets 0644 so the next iteration's replaceWithText can write the file after a read-only
        // mode.
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0644), 0);
    }
}

// The group stays too, where the system lets it be given: root may give any, another user one
// of the groups it belongs to.
TEST (AtomicFileWriter, ALinkedFileKeepsItsGroup)
{
    TemporaryFolder temp;
    const auto real = temp.make ("Show.json", "old");
    makeLink (temp.file ("Latest.json"), "Show.json");
    const auto group = statusOf (real).st_gid;
    gid_t other = group;

    // Root may give a file any group, so an arbitrary id other than the file's is enough.
    if (::geteuid() == 0)
    {
        other = group + 4242;
    }
    else
    {
        // getgroups with a count of zero returns how many groups there are; jmax turns a -1
        // failure into an empty list.
        std::vector<gid_t> groups ((size_t) juce::jmax (0, ::getgroups (0, nullptr)));
        groups.resize ((size_t) juce::jmax (0, ::getgroups ((int) groups.size(), groups.data())));

        // Keeps the last group that differs from the file's, if there is one.
        for (const auto g : groups)
            if (g != group)
                other = g;
    }

    if (other == group)
        GTEST_SKIP() << "This user belongs to no group but the file's, and only root may give a file another group.";

    // A uid of -1 leaves the owner unchanged and changes only the group.
    ASSERT_EQ (::chown (real.getFullPathName().toRawUTF8(), (uid_t) -1, other), 0);
    juce::String error;
    ASSERT_TRUE (writeTextFileAtomically (temp.file ("Latest.json"), "grouped", error)) << error;
    EXPECT_EQ (real.loadFileAsString(), "grouped");
    // The group set on the linked file must survive the save made through the link.
    EXPECT_EQ (statusOf (real).st_gid, other);
}

// A save on a disk mounted read-only said only that no temporary file could be made, not why.
// The system's reason is given, and what to do.
TEST (AtomicFileWriter, ASaveOnAReadOnlyDiskGivesTheSystemsReason)
{
    if (! dunmoor::testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a read-only disk.";

    TemporaryFolder temp;
    const auto disk = temp.file ("disk");

    // EXPECT_EXIT runs this in a child process, so the private mounts and the read-only disk exist
    // only there, and the child must exit with code 0.
    const auto saveOnReadOnlyDisk = [&]
    {
        dunmoor::testing::ChildChecks check;
        check.expect (dunmoor::testing::enterPrivateMounts() && dunmoor::testing::mountMemoryDisk (disk), "No disk could be mounted.");
        check.expect (disk.getChildFile ("there.json").replaceWithText ("{}"), "No file could be written.");
        check.expect (dunmoor::testing::remountReadOnly (disk), "The disk could not be made read-only.");

        // Both an existing file and a new name get the same error, reporting the read-only file
        // system and what to do instead.
        for (const auto* name : { "there.json", "new.json" })
        {
            juce::String error;
            const auto target = disk.getChildFile (name);
            check.expect (! writeTextFileAtomically (target, "{ \"saved\": true }", error), juce::String (name) + " was saved.");
            check.expect (error == "Could not write beside '" + target.getFullPathName() + "': Read-only file system. It was left as it was; save to a folder you can write to.",
                          juce::String (name) + ": " + error);
        }

        check.end();
    };

    EXPECT_EXIT (saveOnReadOnlyDisk(), ::testing::ExitedWithCode (0), "");
}
