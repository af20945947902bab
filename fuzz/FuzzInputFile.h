#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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

/** When the arguments hold "--write-seeds <folder>" (a folder relative to the working one), writes
    the starting corpus there with write, says where, and ends the process; else nothing happens. */
inline void writeSeedsIfAsked (int argc, char** argv, const std::function<bool (const juce::File&)>& write)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--write-seeds") == 0)
        {
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
            const bool written = write (folder);
            std::printf ("%s %s\n", written ? "Seeds written to" : "Could not write the seeds to", folder.getFullPathName().toRawUTF8());
            std::exit (written ? 0 : 1);
        }
    }
}

} // namespace dunmoor::fuzz
