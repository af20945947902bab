// How long the next render takes to answer a staging folder that a render killed while it moved
// its files into place left behind: the list of moves read and checked, every place it names
// looked at once, and the folder removed (or kept, for a list it refuses). Goal: under a second
// for any list, up to 16 MiB (the most a list may hold). The lists name files and folders that
// are not there, so every move is found never begun, as after a render killed before its first
// move.
//
// - current, 16 MiB: this version's list with far more moves than any cue writes: refused as
//   damaged before it is parsed;
// - current, largest: this version's list of the most moves a cue writes (534), into a few folders;
// - current, padded: the same, with white space between its moves up to 16 MiB: parsed whole;
// - older, deepest: the version before's list of 534 moves, each below the output folder as deep as
//   a path of 240 characters allows;
// - damaged: 200 targets 2,040 folders deep, which no render of this program writes: refused as
//   damaged.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <juce_core/juce_core.h>

#include "BenchTime.h"
#include "core/delivery/CueStaging.h"

namespace
{
using namespace dunmoor;

constexpr size_t fullListBytes = 16 * 1024 * 1024 - 4096;

enum class Kind
{
    current,
    older,
    damaged
};

constexpr int mostMovesOfACue = 534;

// The output folder, made once per process and removed at exit.
struct Place
{
    ~Place() { root.deleteRecursively(); }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-recovery-bench-" + juce::Uuid().toString());
    juce::File output = root.getChildFile ("1M1 Main Title");
};

Place& place()
{
    static Place shared;
    return shared;
}

/** The list's text, of moves up to the count or the bytes given, whichever comes first. */
juce::String makeList (Kind kind, size_t bytes, int count)
{
    const auto output = place().output.getFullPathName();
    juce::MemoryOutputStream text;

    if (kind == Kind::current)
    {
        text << "{\"rooms\":[{\"path\":\"" << output << "/.bf-staging\",\"device\":\"1\",\"inode\":\"1\"}],\"folders\":[";

        for (int f = 0; f < 4; ++f)
            text << (f > 0 ? "," : "") << "{\"path\":\"" << output << "/FORMAT " << f << "/STEMS\",\"shown\":\"" << output << "/FORMAT " << f
                 << "/STEMS\",\"device\":\"1\",\"inode\":\"" << (f + 2) << "\"}";

        text << "],\"moves\":[";

        for (int i = 0; (size_t) text.getDataSize() < bytes && i < count; ++i)
            text << (i > 0 ? "," : "") << "{\"room\":0,\"staged\":\"" << (i + 1) << ".wav\",\"folder\":" << (i % 4)
                 << ",\"name\":\"1M1_Main_Title_v12_" << juce::String (i).paddedLeft ('0', 6) << "_Strings_High_Long_Sustains_Divisi.wav\","
                 << "\"new\":\"file 123456789 1765000000.123456789 " << (1000 + i) << "\",\"before\":\"nothing\"}";

        text << "]}";
    }
    else
    {
        // The parts a path may have: as many one-letter folders as 240 characters take.
        const auto depth = kind == Kind::damaged ? 2040 : (240 - output.length() - 16) / 2;
        juce::String folders;

        for (int d = 0; d < depth; ++d)
            folders << "abcdefghijklmnopqrstuvwxyz"[d % 26] << "/";

        text << "{\"moves\":[";

        for (int i = 0; (size_t) text.getDataSize() < bytes && i < count; ++i)
            text << (i > 0 ? "," : "") << "{\"staged\":\"" << (i + 1) << ".wav\",\"target\":\"" << folders << juce::String (i % 100000).paddedLeft ('0', 5)
                 << ".wav\",\"new\":\"file 1 1.000000001\",\"before\":\"nothing\"}";

        text << "]}";
    }

    return text.toString();
}

/** A staging folder left by a killed render, with the list. */
bool leaveStagingFolder (const juce::String& list)
{
    const auto staging = place().output.getChildFile (".bf-staging");
    return staging.createDirectory().wasOk()
        && staging.getChildFile (CueStaging::markName).replaceWithText ("Brackenfold staging folder\nleft by a killed render\n", false, false, "\n")
        && staging.getChildFile ("moves").replaceWithText (list, false, false, "\n");
}

void answerLeftover (benchmark::State& state, Kind kind, size_t bytes, int count, bool refused, bool padded = false)
{
    const auto smoke = std::getenv ("DUNMOOR_BENCH_SMOKE") != nullptr;
    auto list = makeList (kind, smoke ? std::min<size_t> (bytes, 262144) : bytes, count);

    // White space between the moves, up to the size given: the list has to be parsed whole.
    if (padded)
        list = list.replaceFirstOccurrenceOf ("\"moves\":[", "\"moves\":[" + juce::String::repeatedString (" ", (int) (smoke ? 65536 : bytes) - list.length()));

    bool answered = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        answered = answered && leaveStagingFolder (list);
        state.ResumeTiming();

        const auto leftovers = CueStaging::removeLeftovers (place().output);
        answered = answered && leftovers.kept.size() == (refused ? 1 : 0);

        state.PauseTiming();
        (void) place().output.getChildFile (".bf-staging").deleteRecursively();
        state.ResumeTiming();
    }

    state.counters["list MiB"] = (double) list.getNumBytesAsUTF8() / (1024.0 * 1024.0);

    if (! answered)
        state.SkipWithError ("The leftover was not answered as expected.");
}

void BM_RefuseFullCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, 1 << 30, true); }
void BM_RecoverLargestCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false); }
void BM_RecoverPaddedCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false, true); }
void BM_RecoverOlderDeepestList (benchmark::State& state) { answerLeftover (state, Kind::older, fullListBytes, mostMovesOfACue, false); }
void BM_RefuseDamagedDeepList (benchmark::State& state) { answerLeftover (state, Kind::damaged, fullListBytes, 200, true); }

BENCHMARK (BM_RefuseFullCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverLargestCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverPaddedCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverOlderDeepestList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RefuseDamagedDeepList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
} // namespace

BENCHMARK_MAIN();
