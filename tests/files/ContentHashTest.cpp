#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "TestFolder.h"
#include "core/files/ContentHash.h"

namespace dunmoor
{

/** An outcome as its name where a comparison fails (gtest shows an enum class as its raw bytes). */
inline void PrintTo (FileHashResult::Outcome outcome, std::ostream* os)
{
    switch (outcome)
    {
        case FileHashResult::Outcome::hashed:    *os << "hashed"; return;
        case FileHashResult::Outcome::failed:    *os << "failed"; return;
        case FileHashResult::Outcome::cancelled: *os << "cancelled"; return;
    }

    *os << "outcome " << (int) outcome;
}

} // namespace dunmoor

using namespace dunmoor;
using dunmoor::testing::TemporaryFolder;

namespace
{
    constexpr juce::int64 head = ContentHasher::headBytes;

    std::vector<unsigned char> patternOf (juce::int64 size)
    {
        std::vector<unsigned char> bytes ((size_t) size);

        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (unsigned char) (i * 7 + i / 251);

        return bytes;
    }

    /** One write a file writer makes: count bytes at position, either the file's final bytes
        there or a placeholder that a later write replaces (a header completed at the end). */
    struct Write
    {
        juce::int64 position;
        juce::int64 count;
        bool placeholder = false;
    };

    /** [from, to) written in order, a chunk at a time (chunk sizes taken in turn). */
    void inOrder (std::vector<Write>& writes, juce::int64 from, juce::int64 to, std::vector<juce::int64> chunks)
    {
        for (size_t c = 0; from < to; ++c)
        {
            const auto count = std::min (chunks[c % chunks.size()], to - from);
            writes.push_back ({ from, count });
            from += count;
        }
    }

    /** A file made by the writes, on disk and through a hasher at once. */
    struct Written
    {
        ContentDigest streamed, readBack;
        std::vector<unsigned char> onDisk;
    };

    Written writeFile (const juce::File& file, const std::vector<unsigned char>& content, const std::vector<Write>& writes)
    {
        Written result;
        ContentHasher hasher;
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE (fd, 0);

        for (const auto& w : writes)
        {
            if (w.count == 0)
                continue;

            std::vector<unsigned char> bytes (content.begin() + w.position, content.begin() + w.position + w.count);

            if (w.placeholder)
                std::fill (bytes.begin(), bytes.end(), (unsigned char) 0xee);

            hasher.wrote (w.position, bytes.data(), bytes.size());
            EXPECT_EQ (::pwrite (fd, bytes.data(), bytes.size(), (off_t) w.position), (ssize_t) bytes.size());
        }

        result.streamed = hasher.digestFor ((juce::int64) content.size());
        const auto read = hashFile (fd);
        EXPECT_EQ (read.outcome, FileHashResult::Outcome::hashed) << read.error;
        EXPECT_EQ (read.bytesRead, (juce::int64) content.size()); // every byte read once
        result.readBack = read.digest;
        ::close (fd);

        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block));
        result.onDisk.assign ((const unsigned char*) block.getData(), (const unsigned char*) block.getData() + block.getSize());
        return result;
    }

    ContentDigest streamedInOrder (const std::vector<unsigned char>& content)
    {
        ContentHasher hasher;

        for (size_t at = 0; at < content.size(); at += 5000)
            hasher.wrote ((juce::int64) at, content.data() + at, std::min<size_t> (5000, content.size() - at));

        return hasher.digestFor ((juce::int64) content.size());
    }

    ContentDigest readBack (const juce::File& file)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE (fd, 0);
        const auto read = hashFile (fd);
        ::close (fd);
        return read.digest;
    }
} // namespace

// The digest is a fixed function of the bytes, which another program computes from its
// definition (these values were made with the reference tool's XXH3-128, head and rest apart).
TEST (ContentHash, TheDigestIsTheDocumentedFunctionOfTheBytes)
{
    const std::vector<unsigned char> abc { 'a', 'b', 'c' };

    const struct
    {
        std::vector<unsigned char> content;
        const char* text;
    } cases[] = {
        { {}, "686a8a18489161e69267852383f14df4" },
        { abc, "edf7189af5e25f398c8d5ffc1fc412a5" },
        { patternOf (100000), "919e72a10d8a3a335f496c64a5aecc64" },
    };

    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content.size());
        const auto digest = streamedInOrder (c.content);
        ASSERT_TRUE (digest.isKnown());
        EXPECT_EQ (digest.toText(), c.text);

        // Made as a stream: the framework removes a file it is told to replace with nothing.
        const auto file = temp.file ("known" + juce::String (c.content.size()) + ".bin");
        {
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            ASSERT_TRUE (c.content.empty() || stream.write (c.content.data(), c.content.size()));
        }
        ASSERT_EQ (file.getSize(), (juce::int64) c.content.size());
        EXPECT_EQ (readBack (file).toText(), c.text);
    }
}

// What a writer makes while it writes must be what a reader finds on the disk later, for the
// ways the format writers write: in order, the header completed at the end (at 0, or a few
// bytes in), and the rest before the head; for files inside the head, at its edge and beyond,
// and longer than a block of the reader.
TEST (ContentHash, TheStreamingDigestIsTheDigestOfTheFileReadBack)
{
    TemporaryFolder temp;
    const auto file = temp.file ("written.bin");
    const juce::int64 sizes[] = { 0, 3, 44, head - 1, head, head + 1, 100000, 2 * (juce::int64) hashFileBlockBytes + 17 };
    std::vector<ContentDigest> seen;

    for (const auto size : sizes)
    {
        const auto content = patternOf (size);
        const auto header = std::min<juce::int64> (44, size);

        std::vector<Write> sequential, uneven, headerAtZero, streamInfo, headLast;
        inOrder (sequential, 0, size, { 16384 });
        inOrder (uneven, 0, size, { 1, 7, 1000, head + 3 });

        // A WAV or AIFF writer: a placeholder header, the data, then the header again.
        headerAtZero.push_back ({ 0, header, true });
        inOrder (headerAtZero, header, size, { 16384 });
        headerAtZero.push_back ({ 0, header });

        // A FLAC writer: the stream info a few bytes in is rewritten last, in two writes.
        const auto infoStart = std::min<juce::int64> (4, size), infoEnd = std::min<juce::int64> (42, size);
        inOrder (streamInfo, 0, infoStart, { 4 });
        streamInfo.push_back ({ infoStart, infoEnd - infoStart, true });
        inOrder (streamInfo, infoEnd, size, { 4096 });
        streamInfo.push_back ({ infoStart, std::min<juce::int64> (4, infoEnd - infoStart) });
        streamInfo.push_back ({ infoStart + 4, std::max<juce::int64> (0, infoEnd - infoStart - 4) });

        // Everything past the head first, then the head from its end backwards, twice.
        inOrder (headLast, std::min (head, size), size, { 30000 });

        for (int pass = 0; pass < 2; ++pass)
            for (auto at = std::min (head, size); at > 0; at -= std::min<juce::int64> (at, 1000))
                headLast.push_back ({ std::max<juce::int64> (0, at - 1000), std::min<juce::int64> (at, 1000), pass == 0 });

        const struct
        {
            const char* name;
            const std::vector<Write>& writes;
        } scripts[] = { { "in order", sequential }, { "uneven writes", uneven }, { "header at 0", headerAtZero },
                        { "stream info", streamInfo }, { "head last", headLast } };

        for (const auto& script : scripts)
        {
            SCOPED_TRACE (juce::String (size) + " bytes, " + script.name);
            const auto written = writeFile (file, content, script.writes);
            ASSERT_EQ (written.onDisk, content);
            ASSERT_TRUE (written.streamed.isKnown());
            EXPECT_EQ (written.streamed, written.readBack);
        }

        seen.push_back (streamedInOrder (content));
    }

    // Files of other sizes never share a digest (a file of zeros at one size, say).
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_NE (seen[i], seen[j]) << sizes[i] << " and " << sizes[j] << " bytes";
}

// A write the hasher can't follow must not give a digest that is not the file's: a digest
// given then would let a recovery take a different file for the one it wrote.
TEST (ContentHash, WritesItCannotFollowGiveAnUnknownDigest)
{
    const auto content = patternOf (200000);
    const auto* bytes = content.data();

    const struct
    {
        const char* name;
        std::vector<Write> writes;
        juce::int64 fileSize;
    } cases[] = {
        { "rewrite past the head", { { 0, 200000 }, { 70000, 10 } }, 200000 },
        { "rewrite across the head's end", { { 0, 200000 }, { head - 10, 20 } }, 200000 },
        { "gap past the head", { { 0, 70000 }, { 70010, 129990 } }, 200000 },
        { "later bytes first past the head", { { 0, head }, { 100000, 100000 }, { head, 100000 - head } }, 200000 },
        { "gap in the head", { { 0, 100 }, { 200, 800 } }, 1000 },
        { "head never written", { { head, 200000 - head } }, 200000 },
        { "nothing written", {}, 1000 },
        { "file longer than the writes", { { 0, 1000 } }, 1001 },
        { "file shorter than the writes", { { 0, 1000 } }, 999 },
        { "large file longer than the writes", { { 0, 200000 } }, 200001 },
        { "negative position", { { 0, 1000 }, { -1, 1 } }, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ContentHasher hasher;

        for (const auto& w : c.writes)
            hasher.wrote (w.position, bytes + std::max<juce::int64> (0, w.position), (size_t) w.count);

        EXPECT_FALSE (hasher.digestFor (c.fileSize).isKnown());
        EXPECT_EQ (hasher.digestFor (c.fileSize).toText(), "");
    }
}

// One byte changed anywhere (in the head, at its edges, past it, the last one), or one byte
// more, is another file.
TEST (ContentHash, OneChangedByteChangesTheDigest)
{
    TemporaryFolder temp;
    const auto content = patternOf (200000);
    const auto original = streamedInOrder (content);
    const auto file = temp.file ("changed.bin");

    for (const auto at : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 44, head - 1, head, head + 1, (juce::int64) 150000, (juce::int64) 199999 })
    {
        SCOPED_TRACE (at);
        auto changed = content;
        changed[(size_t) at] ^= 0x01;
        EXPECT_NE (streamedInOrder (changed), original);

        ASSERT_TRUE (file.replaceWithData (changed.data(), changed.size()));
        EXPECT_NE (readBack (file), original);
    }

    auto longer = content;
    longer.push_back (0);
    EXPECT_NE (streamedInOrder (longer), original);
}

TEST (ContentHash, TextRoundTripAndRefusals)
{
    const auto digest = streamedInOrder (patternOf (1000));
    const auto text = digest.toText();
    EXPECT_EQ (text.length(), 32);
    EXPECT_TRUE (text.containsOnly ("0123456789abcdef"));

    ContentDigest back;
    ASSERT_TRUE (ContentDigest::fromText (text, back));
    EXPECT_TRUE (back.isKnown());
    EXPECT_EQ (back, digest);

    // Leading zeros are kept: the width is fixed.
    ContentDigest small;
    small.high = 1;
    small.low = 0xabc;
    small.known = true;
    EXPECT_EQ (small.toText(), "0000000000000001" "0000000000000abc");
    ASSERT_TRUE (ContentDigest::fromText (small.toText(), back));
    EXPECT_EQ (back, small);

    // An unknown digest is written as nothing, and nothing is read as an unknown digest.
    EXPECT_EQ (ContentDigest().toText(), "");
    back = digest;
    ASSERT_TRUE (ContentDigest::fromText ("", back));
    EXPECT_FALSE (back.isKnown());
    EXPECT_EQ (back, ContentDigest());

    const juce::String refusals[] = {
        text.toUpperCase(),
        text.dropLastCharacters (1),
        text + "0",
        " " + text.substring (1),
        text.substring (1) + " ",
        "0x" + text.substring (2),
        "+" + text.substring (1),
        "-" + text.substring (1),
        text.substring (0, 16) + ":" + text.substring (17),
        text.substring (0, 31) + "g",
        text.substring (0, 31) + juce::String::charToString (0x0663),   // a digit of another script
        text.substring (0, 31) + juce::String::charToString (0xff10),   // a full-width zero
        text.substring (0, 16),
        " ",
    };

    for (const auto& refused : refusals)
    {
        SCOPED_TRACE (refused);
        back = digest;
        EXPECT_FALSE (ContentDigest::fromText (refused, back));
        EXPECT_FALSE (back.isKnown());
    }
}

// A reader polls its cancel check per block and says how much it read, so that a caller can
// bound its work; a descriptor it can't read from fails with the system's reason.
TEST (ContentHash, ReadingStopsWhenCancelledAndFailsOnWhatItCannotRead)
{
    TemporaryFolder temp;
    const auto content = patternOf (3 * (juce::int64) hashFileBlockBytes);
    const auto file = temp.file ("long.bin");
    ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));

    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::lseek (fd, 12345, SEEK_SET), 12345);

    int asked = 0;
    const auto stopped = hashFile (fd, [&asked] { return ++asked == 2; });
    EXPECT_EQ (stopped.outcome, FileHashResult::Outcome::cancelled);
    EXPECT_FALSE (stopped.digest.isKnown());
    EXPECT_EQ (stopped.bytesRead, (juce::int64) hashFileBlockBytes);

    // Read from the start whatever the descriptor's position, which stays where it was.
    asked = 0;
    const auto whole = hashFile (fd, [&asked] { ++asked; return false; });
    EXPECT_EQ (whole.outcome, FileHashResult::Outcome::hashed);
    EXPECT_EQ (whole.digest, streamedInOrder (content));
    EXPECT_EQ (whole.bytesRead, (juce::int64) content.size());
    EXPECT_EQ (asked, 4);   // three blocks and the read that finds the end
    EXPECT_EQ (::lseek (fd, 0, SEEK_CUR), 12345);
    ::close (fd);

    const auto folder = ::open (temp.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);
    const auto refused = hashFile (folder);
    EXPECT_EQ (refused.outcome, FileHashResult::Outcome::failed);
    EXPECT_FALSE (refused.digest.isKnown());
    EXPECT_TRUE (refused.error.isNotEmpty());
    ::close (folder);

    EXPECT_EQ (hashFile (-1).outcome, FileHashResult::Outcome::failed);
}
