#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace dunmoor
{

/**
    What a file held, in 128 bits, or that this is not known.

    The digest of a file of N bytes F[0..N) (XXH3 is the 128-bit variant with seed 0 and the
    default secret; a 128-bit hash is written as its canonical 16 bytes, high half first, each
    half big-endian):

        head   = XXH3-128 (F[0 .. min (N, 65536)))
        rest   = XXH3-128 (F[65536 .. N))       (of no bytes when N <= 65536)
        digest = XXH3-128 of 40 bytes: head's 16, rest's 16, then N as 8 bytes little-endian

    The file is cut in two so that a writer that goes back to its header (inside the first
    64 KiB) can still be hashed while it writes, without reading the file back: ContentHasher
    keeps the head and streams the rest; hashFile reads a file and gives the same value.
*/
struct ContentDigest
{
    juce::uint64 high = 0, low = 0;     // both 0 when not known
    bool known = false;

    bool isKnown() const noexcept { return known; }

    /** The 32 lowercase hexadecimal digits of the canonical bytes (high half first); empty
        for a digest that is not known. */
    juce::String toText() const;

    /** Reads what toText writes, and nothing else: 32 lowercase hexadecimal digits give a known
        digest, the empty text an unknown one. False for anything else (upper case, spaces, a
        sign, another length), with digest left unknown. */
    [[nodiscard]] static bool fromText (const juce::String& text, ContentDigest& digest);

    /** Compares as values: two unknown digests are equal too, and say nothing about whether two
        files hold the same bytes, so a caller that recognises a file asks isKnown() first. */
    bool operator== (const ContentDigest& other) const noexcept
    {
        return known == other.known && high == other.high && low == other.low;
    }

    bool operator!= (const ContentDigest& other) const noexcept { return ! operator== (other); }
};

/**
    Hashes a file from the writes that make it, as they are made, so that the file need not be
    read back. Every write goes through wrote() with the position it lands at. The first
    headBytes of the file are kept in memory and may be written anywhere, in any order, any
    number of times (a format writer going back to complete its header); from headBytes on the
    file must arrive in order, each byte once. A write that breaks that (one that goes back
    past headBytes, or leaves a gap there) makes the digest unknown. Used by one thread at a time.
*/
class ContentHasher
{
public:
    /** The part of the file kept in memory while it is written. */
    static constexpr juce::int64 headBytes = 65536;

    ContentHasher();
    ~ContentHasher();

    ContentHasher (const ContentHasher&) = delete;
    ContentHasher& operator= (const ContentHasher&) = delete;

    /** count bytes of data were written at position. */
    void wrote (juce::int64 position, const void* data, size_t count);

    /** The digest of the file, now fileSize bytes long, as the writes made it; unknown when
        they don't give it: a write it could not follow, a byte of the file that was never
        written, or a size other than the end of what was written. */
    ContentDigest digestFor (juce::int64 fileSize) const;

private:
    struct Rest;

    bool isHeadWritten (juce::int64 length) const;

    std::vector<unsigned char> head;        // headBytes, once anything is written there
    std::vector<juce::uint64> headWritten;  // one bit per byte of head: written at least once
    std::unique_ptr<Rest> rest;             // the hash of everything from headBytes on
    juce::int64 restEnd = headBytes;        // where the next write past the head must start
    juce::int64 end = 0;                    // the furthest any write reached
    bool broken = false;
};

/** What hashFile did. */
struct FileHashResult
{
    enum class Outcome
    {
        hashed,     // digest holds the file's digest
        failed,     // the system refused a read; error says why
        cancelled   // the cancel check said yes
    };

    Outcome outcome = Outcome::failed;
    ContentDigest digest;       // known only when hashed
    juce::int64 bytesRead = 0;  // what it read, whatever the outcome
    juce::String error;         // the system's reason, when failed
};

/** The bytes hashFile reads at a time; the cancel check is asked before each read. */
constexpr size_t hashFileBlockBytes = 1 << 20;

/** Reads the open file from its start to its end (whatever the descriptor's position, which
    it leaves as it was) a block at a time and gives its digest, the one ContentHasher gives for
    the same bytes. cancelled is asked before each block. */
[[nodiscard]] FileHashResult hashFile (int fileDescriptor, const std::function<bool()>& cancelled = {});

} // namespace dunmoor
