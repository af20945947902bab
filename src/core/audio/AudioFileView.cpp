/*
 * Every call passes to the source, or to a buffered stream over it once a read-ahead is set, and
 * each read then overwrites the bytes that fall under a patch. Hidden chunk positions become
 * four-byte "JUNK" patches merged with the walk's own. Each read also notes where the first read
 * since startWatching began and where the first short one ended.
 */
#include "AudioFileView.h"

#include <algorithm>
#include <cstring>

namespace dunmoor
{

AudioFileView::AudioFileView (std::unique_ptr<juce::InputStream> sourceToUse,
                              const std::vector<juce::int64>& hiddenChunkPositions,
                              std::vector<AudioFilePatch> patchesToShow)
    : source (std::move (sourceToUse))
    , patches (std::move (patchesToShow))
{
    for (const auto position : hiddenChunkPositions)
        patches.push_back ({ position, { 'J', 'U', 'N', 'K' }, 4 });

    // read finds its first patch by binary search, which needs this order.
    std::sort (patches.begin(), patches.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
}

juce::int64 AudioFileView::getTotalLength()
{
    return stream().getTotalLength();
}

bool AudioFileView::isExhausted()
{
    return stream().isExhausted();
}

juce::int64 AudioFileView::getPosition()
{
    return stream().getPosition();
}

bool AudioFileView::setPosition (juce::int64 position)
{
    return stream().setPosition (position);
}

void AudioFileView::setReadAhead (int bytes)
{
    // The source has read ahead of the buffer; it goes back to where the reader is.
    const auto position = stream().getPosition();
    // The buffer holds a reference to the source, so it goes before the source is moved back.
    buffered.reset();
    source->setPosition (position);

    if (bytes > 0)
        buffered = std::make_unique<juce::BufferedInputStream> (*source, bytes);
}

void AudioFileView::startWatching() noexcept
{
    firstRead = -1;
    shortEnd = -1;
}

int AudioFileView::read (void* destination, int maxBytes)
{
    const auto position = stream().getPosition();
    const auto got = stream().read (destination, maxBytes);

    if (firstRead < 0)
        firstRead = position;

    // A failed read (negative count) marks the end at the position itself.
    if (got < maxBytes && shortEnd < 0)
        shortEnd = position + std::max (0, got);

    if (got <= 0 || patches.empty())
        return got;

    // Every patch that overlaps what was read (a field may be read a byte at a time).
    const auto end = position + got;
    auto* bytes = static_cast<char*> (destination);
    const auto startsBefore = [] (const AudioFilePatch& patch, juce::int64 at) { return patch.position < at; };

    // A patch of up to four bytes starting three before the read can still reach into it: a patch
    // at 100 read from 102 gives its bytes 2 and 3.
    for (auto it = std::lower_bound (patches.begin(), patches.end(), position - 3, startsBefore); it != patches.end() && it->position < end; ++it)
        for (int i = 0; i < it->size; ++i)
            if (const auto at = it->position + i; at >= position && at < end)
                bytes[at - position] = it->bytes[i];

    return got;
}

} // namespace dunmoor
