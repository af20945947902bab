#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <juce_core/juce_core.h>

namespace dunmoor::fuzz
{

/** Writes one input as a whole file, with the C library rather than the framework's streams, so
    the reader under test is the only framework code that touches it. */
inline bool writeInput (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (out == nullptr)
        return false;

    const bool written = std::fwrite (data, 1, size, out) == size;
    return std::fclose (out) == 0 && written;
}

} // namespace dunmoor::fuzz
