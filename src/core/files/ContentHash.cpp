/*
 * Computes ContentDigest values in two ways that must agree. ContentHasher takes writes as they
 * happen: it keeps the first headBytes in a buffer with a bitmap of the bytes written, and streams
 * later bytes into an XXH3 state. hashFile reads a descriptor a block at a time into two states
 * split at the same point. Both finish in combine, which hashes the two 128-bit results plus the
 * size, so the split and the record layout must stay identical on both paths. ContentDigest also
 * converts to and from 32 hex digits.
 */
#include "ContentHash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <xxhash.h>

namespace dunmoor
{

namespace
{
    constexpr size_t headSize = (size_t) ContentHasher::headBytes;

    void appendCanonical (unsigned char* out, XXH128_hash_t hash)
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash (&canonical, hash);
        // The canonical form is big-endian, so the record's bytes do not depend on the machine's
        // byte order.
        std::memcpy (out, canonical.digest, sizeof (canonical.digest));
    }

    /** The digest of a file of size bytes from the hashes of its two parts (see ContentDigest). */
    ContentDigest combine (XXH128_hash_t head, XXH128_hash_t rest, juce::uint64 size)
    {
        unsigned char record[40];
        appendCanonical (record, head);
        appendCanonical (record + 16, rest);

        // The size is stored little-endian by shifting; 70000 (0x11170) gives 0x70, 0x11, 0x01,
        // then five zero bytes.
        for (int i = 0; i < 8; ++i)
            record[32 + i] = (unsigned char) (size >> (8 * i));

        const auto hash = XXH3_128bits (record, sizeof (record));
        ContentDigest digest;
        digest.high = hash.high64;
        digest.low = hash.low64;
        digest.known = true;
        return digest;
    }

    struct StateDeleter
    {
        void operator() (XXH3_state_t* state) const noexcept { XXH3_freeState (state); }
    };

    using State = std::unique_ptr<XXH3_state_t, StateDeleter>;

    /** A fresh 128-bit state; null when there is no memory for it. */
    State makeState()
    {
        State state (XXH3_createState());

        // A failed reset also yields null, so callers only need to test for null.
        if (state != nullptr && XXH3_128bits_reset (state.get()) != XXH_OK)
            state.reset();

        return state;
    }

    int hexValue (juce::juce_wchar c) noexcept
    {
        if (c >= '0' && c <= '9')
            return (int) (c - '0');

        if (c >= 'a' && c <= 'f')
            return (int) (c - 'a') + 10;

        return -1;
    }
} // namespace

//==============================================================================
juce::String ContentDigest::toText() const
{
    if (! known)
        return {};

    // toHexString drops leading zeros, so each half is padded back to 16 digits; a high half of 1
    // would otherwise give a short text that fromText rejects.
    return juce::String::toHexString ((juce::int64) high).paddedLeft ('0', 16)
         + juce::String::toHexString ((juce::int64) low).paddedLeft ('0', 16);
}

bool ContentDigest::fromText (const juce::String& text, ContentDigest& digest)
{
    // This is reset first, so every false return leaves the digest unknown.
    digest = {};

    if (text.isEmpty())
        return true;

    if (text.length() != 32)
        return false;

    juce::uint64 halves[2] = {};
    auto p = text.getCharPointer();

    for (int i = 0; i < 32; ++i)
    {
        const auto value = hexValue (p.getAndAdvance());

        if (value < 0)
            return false;

        // The first 16 digits build the high half and the next 16 the low half, four bits per
        // digit, most significant first.
        halves[i / 16] = (halves[i / 16] << 4) | (juce::uint64) value;
    }

    digest.high = halves[0];
    digest.low = halves[1];
    digest.known = true;
    return true;
}

//==============================================================================
struct ContentHasher::Rest
{
    State state = makeState();
};

ContentHasher::ContentHasher() = default;
ContentHasher::~ContentHasher() = default;

void ContentHasher::wrote (juce::int64 position, const void* data, size_t count)
{
    // Once broken, the hasher stays broken, because nothing clears the flag.
    if (broken || count == 0)
        return;

    if (position < 0 || data == nullptr)
    {
        broken = true;
        return;
    }

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto writeEnd = position + (juce::int64) count;
    // end only grows, so a later, shorter rewrite of the header does not pull it back; digestFor
    // requires it to equal the file size.
    end = std::max (end, writeEnd);

    if (position < headBytes)
    {
        if (head.empty())
        {
            head.resize (headSize);
            // The bitmap needs one bit per head byte, so the 65536 head bytes take 1024 words.
            headWritten.resize (headSize / 64);
        }

        const auto from = (size_t) position;
        // Only the part of the write below headBytes is copied here: a 100-byte write at 65500
        // copies 36 bytes and leaves 64 for the streamed part.
        const auto to = (size_t) std::min (writeEnd, headBytes);
        std::memcpy (head.data() + from, bytes, to - from);

        for (auto i = from; i < to;)
        {
            // Whole words where the range covers them, single bits at its ends.
            if (i % 64 == 0 && to - i >= 64)
            {
                headWritten[i / 64] = ~(juce::uint64) 0;
                i += 64;
            }
            else
            {
                headWritten[i / 64] |= (juce::uint64) 1 << (i % 64);
                ++i;
            }
        }
    }

    if (writeEnd <= headBytes)
        return;

    // Past the head only the next bytes in order can be hashed: anything else (written again,
    // or leaving bytes out) would need the file read back.
    const auto from = std::max (position, headBytes);

    // restEnd starts at headBytes, so the first byte past the head must arrive at exactly 65536,
    // and each later write must begin where the previous one ended.
    if (from != restEnd)
    {
        broken = true;
        return;
    }

    if (rest == nullptr)
        rest = std::make_unique<Rest>();

    // The offset from - position skips the part of the write that already went into head.
    if (rest->state == nullptr
        || XXH3_128bits_update (rest->state.get(), bytes + (from - position), (size_t) (writeEnd - from)) != XXH_OK)
    {
        broken = true;
        return;
    }

    restEnd = writeEnd;
}

bool ContentHasher::isHeadWritten (juce::int64 length) const
{
    if (length == 0)
        return true;

    if (headWritten.empty())
        return false;

    // For a length of 100, word 0 must be full and the low 36 bits of word 1 must be set.
    const auto whole = (size_t) length / 64;

    for (size_t w = 0; w < whole; ++w)
        if (headWritten[w] != ~(juce::uint64) 0)
            return false;

    const auto bits = (size_t) length % 64;
    const auto mask = ((juce::uint64) 1 << bits) - 1;
    // bits == 0 is tested first, so a length of exactly headBytes never reads the word past the
    // end of the bitmap.
    return bits == 0 || (headWritten[whole] & mask) == mask;
}

ContentDigest ContentHasher::digestFor (juce::int64 fileSize) const
{
    const auto headLength = std::min (fileSize, headBytes);

    // restEnd must reach max(fileSize, headBytes). A file no longer than the head needs no
    // streamed bytes, while a longer one needs every byte up to fileSize streamed.
    if (broken || fileSize < 0 || fileSize != end || ! isHeadWritten (headLength)
        || restEnd != std::max (fileSize, headBytes))
        return {};

    const auto headHash = XXH3_128bits (head.data(), (size_t) headLength);

    // No write went past the head, so the rest is the hash of no bytes, as in hashFile's untouched
    // second state.
    if (rest == nullptr)
        return combine (headHash, XXH3_128bits (nullptr, 0), (juce::uint64) fileSize);

    if (rest->state == nullptr)
        return {};

    return combine (headHash, XXH3_128bits_digest (rest->state.get()), (juce::uint64) fileSize);
}

//==============================================================================
FileHashResult hashFile (int fileDescriptor, const std::function<bool()>& cancelled)
{
    FileHashResult result;
    const auto headState = makeState();
    const auto restState = makeState();
    std::vector<unsigned char> buffer;

    try
    {
        // An allocation failure is caught and reported as the memory error below instead of
        // propagating.
        buffer.resize (hashFileBlockBytes);
    }
    catch (const std::bad_alloc&)
    {
    }

    if (headState == nullptr || restState == nullptr || buffer.empty())
    {
        result.error = "There is not enough memory to read the file.";
        return result;
    }

    juce::int64 offset = 0;

    for (;;)
    {
        if (cancelled != nullptr && cancelled())
        {
            result.outcome = FileHashResult::Outcome::cancelled;
            return result;
        }

        // Read at an offset, so that the descriptor's own position stays where it was.
        const auto got = ::pread (fileDescriptor, buffer.data(), buffer.size(), (off_t) offset);

        if (got < 0)
        {
            // An interrupted read is retried at the same offset, after another cancel check.
            if (errno == EINTR)
                continue;

            result.error = juce::String (std::strerror (errno));
            return result;
        }

        // A zero-byte read ends the loop, so the digest covers whatever the reads returned up to
        // that point.
        if (got == 0)
            break;

        const auto count = (size_t) got;
        // Each block is split at headBytes: the first 1 MiB block gives 65536 bytes to the head
        // state and the remainder to the other, and later blocks give none to the head.
        const auto inHead = offset < ContentHasher::headBytes ? std::min (count, (size_t) (ContentHasher::headBytes - offset)) : (size_t) 0;

        if (XXH3_128bits_update (headState.get(), buffer.data(), inHead) != XXH_OK
            || XXH3_128bits_update (restState.get(), buffer.data() + inHead, count - inHead) != XXH_OK)
        {
            result.error = "The file could not be hashed.";
            return result;
        }

        offset += (juce::int64) count;
        // This is updated after each block, so a later cancel or failure still reports how far it
        // got.
        result.bytesRead = offset;
    }

    result.outcome = FileHashResult::Outcome::hashed;
    result.digest = combine (XXH3_128bits_digest (headState.get()), XXH3_128bits_digest (restState.get()), (juce::uint64) offset);
    return result;
}

} // namespace dunmoor
