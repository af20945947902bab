/*
 * Feeds readWholeFile a table of paths, each with a byte limit: a regular file, an empty file, a
 * status file under /proc, a named pipe, links to /dev/zero, to the pipe, to themselves and to
 * nothing, a folder and a device. For each, it compares the failure kind and the exact error text,
 * word for word and down to the closing full stop. A failed read must hand back no bytes. A
 * successful one must hand back as many bytes as the file's reported size, except for the status
 * file, whose reported size means nothing. TestFolder's helpers make every path under one
 * temporary folder.
 */
#include <gtest/gtest.h>

#include "TestFolder.h"
#include "core/files/WholeFileReader.h"

using namespace dunmoor;
using namespace dunmoor::testing;

// A named pipe in a file's place blocked its reader for ever, and a link to /dev/zero was read
// until memory ran out (it reports a size of 0). Only a regular file is read, judged on the
// open handle, and never more bytes than the limit, whatever size it reports.
TEST (WholeFileReader, ReadsOnlyRegularFilesAndNoMoreThanTheLimit)
{
    TemporaryFolder temp;
    // Ten bytes: a limit of 10 reads the file whole, and a limit of 9 must fail as tooLarge.
    const auto regular = temp.make ("regular.json", "0123456789");
    const auto empty = temp.make ("empty.json", "");
    const auto pipe = temp.file ("pipe.json");
    const auto zero = temp.file ("zero.json");
    const auto linkToPipe = temp.file ("link to pipe.json");
    const auto folder = temp.file ("folder.json");
    const auto loop = temp.file ("loop.json");
    const auto dangling = temp.file ("dangling.json");

    ASSERT_TRUE (makeNamedPipe (pipe));
    ASSERT_TRUE (juce::File::createSymbolicLink (zero, "/dev/zero", false));
    // The pipe is reached only through this link, so the error must name both the link and the
    // pipe it leads to.
    ASSERT_TRUE (juce::File::createSymbolicLink (linkToPipe, pipe.getFullPathName(), false));
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The link leads to its own path, so following it never arrives anywhere; the reader must call
    // it a circle.
    ASSERT_TRUE (juce::File::createSymbolicLink (loop, loop.getFullPathName(), false));
    // The target is never made, so this dangling link must read as missing, just as a path with
    // nothing at it does.
    ASSERT_TRUE (juce::File::createSymbolicLink (dangling, temp.file ("gone.json").getFullPathName(), false));

    // The system's status files report a size of 0 and hold hundreds of bytes.
    const juce::File status ("/proc/self/status");

    struct Case
    {
        juce::File file;
        juce::int64 limit;
        WholeFileFailure failure;
        juce::String error;
    };

    // 1 << 20 is 1,048,576 bytes, enough for every case that reads whole. A limit of 16 on the
    // status file shows that the limit holds even where the reported size is 0.
    const Case cases[] = {
        { regular, 10, WholeFileFailure::none, {} },
        { empty, 10, WholeFileFailure::none, {} },
        { status, 1 << 20, WholeFileFailure::none, {} },
        { regular, 9, WholeFileFailure::tooLarge, regular.getFullPathName() + " holds more than 9 bytes, more than such a file ever does." },
        { status, 16, WholeFileFailure::tooLarge, "/proc/self/status holds more than 16 bytes, more than such a file ever does." },
        { pipe, 10, WholeFileFailure::notAFile, pipe.getFullPathName() + " is a named pipe, not a file." },
        { zero, 1 << 20, WholeFileFailure::notAFile, zero.getFullPathName() + " is a link to /dev/zero, which is a device, not a file." },
        { linkToPipe, 10, WholeFileFailure::notAFile, linkToPipe.getFullPathName() + " is a link to " + pipe.getFullPathName() + ", which is a named pipe, not a file." },
        { folder, 10, WholeFileFailure::notAFile, folder.getFullPathName() + " is a folder, not a file." },
        { juce::File ("/dev/urandom"), 1 << 20, WholeFileFailure::notAFile, "/dev/urandom is a device, not a file." },
        { loop, 10, WholeFileFailure::notAFile, loop.getFullPathName() + " is a link that leads round in a circle, not a file." },
        { dangling, 10, WholeFileFailure::missing, "There is no file at " + dangling.getFullPathName() + "." },
        { temp.file ("none.json"), 10, WholeFileFailure::missing, "There is no file at " + temp.file ("none.json").getFullPathName() + "." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName() + " " + juce::String (c.limit));
        const auto read = readWholeFile (c.file, c.limit);
        EXPECT_EQ (read.failure, c.failure);
        EXPECT_EQ (read.error, c.error);

        if (c.failure != WholeFileFailure::none)
        {
            EXPECT_TRUE (read.bytes.isEmpty());
        }
        else if (c.file != status)
        {
            EXPECT_EQ (read.bytes.getSize(), (size_t) c.file.getSize());
        }
    }

    EXPECT_EQ (readWholeFile (regular, 10).getText(), "0123456789");
    // With a large limit, the same status file that a 16-byte limit refused gives more than 16
    // bytes.
    EXPECT_GT (readWholeFile (status, 1 << 20).bytes.getSize(), 16u);
}
