// How long the next render takes to answer what a render killed while it moved its files into
// place left behind, as a whole: the list of moves and its journal read and checked, every staged
// file and every place it names looked at, the moves brought to an end, and the folder removed (or
// kept, for a list it refuses). Goal: under a second for any list, up to 16 MiB (the most a list
// may hold), where no move had begun. Every staged file still waits in the staging folder.
//
// - current, 16 MiB: this version's list with far more moves than any cue writes: refused as
//   damaged before it is parsed;
// - current, largest: this version's list of the most moves a cue writes (534), into 4 folders,
//   with no journal: no move had begun (a render killed before its first move);
// - current, padded: the same, with white space between its moves up to 16 MiB: parsed whole;
// - current, unknown field, four lists: four staging folders (the most the recovery takes up),
//   each with that list and a field this version does not know, a text that fills it to 16 MiB:
//   each parsed whole, the field passed over;
// - current, begun, four lists: the same four, each with a journal that says its first move had
//   begun: each of its 534 new files confirmed by its content and moved into place (a record of
//   the journal put on the disk before each), the folders then removed;
// - earlier, full paths: the list of the version before, which named every place by its full path;
// - oldest, deepest: a list of 534 moves of the version that recorded targets below the output
//   folder, each as deep as a path of 240 characters allows;
// - damaged: 200 targets 2,040 folders deep, which no render of this program writes: refused as
//   damaged.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <sys/stat.h>

#include <juce_core/juce_core.h>

#include "BenchTime.h"
#include "core/delivery/CueStaging.h"
#include "core/delivery/MoveJournal.h"
#include "core/files/ContentHash.h"

namespace
{
using namespace dunmoor;

constexpr size_t fullListBytes = 16 * 1024 * 1024 - 4096;

enum class Kind
{
    current,
    fullPaths,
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
    juce::File staging = output.getChildFile (".bf-staging");

    /** The staging folder of the number given: the first is the one a render makes first. */
    juce::File stagingFolder (int number) const { return number == 0 ? staging : output.getChildFile (".bf-staging" + juce::String (number)); }
};

Place& place()
{
    static Place shared;
    return shared;
}

/** Leaves a staging folder with its mark and the staged files of count moves, and gives what
    each of them is, as a list records it (without its inode for the oldest kind). */
juce::StringArray leaveStagedFiles (const juce::File& staging, int count, bool withInodes)
{
    juce::StringArray states;

    StagingMark::Note note;
    note.id = juce::String::repeatedString ("5", 32);

    if (! staging.createDirectory().wasOk() || ! staging.getChildFile (CueStaging::markName).replaceWithText (StagingMark::text (note), false, false, "\n"))
        return states;

    for (int i = 0; i < count; ++i)
    {
        const auto file = staging.getChildFile (juce::String (i + 1) + ".wav");
        struct stat info {};

        if (! file.replaceWithText ("staged") || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return {};

        states.add ("file " + juce::String ((juce::int64) info.st_size) + " " + juce::String ((juce::int64) info.st_mtim.tv_sec) + "."
                    + juce::String ((juce::int64) info.st_mtim.tv_nsec).paddedLeft ('0', 9) + (withInodes ? " " + juce::String ((juce::uint64) info.st_ino) : juce::String()));
    }

    return states;
}

/** The folder below the output folder that a list of the staging folder of that number delivers
    into, the fourth of four. */
juce::String folderBelow (int list, int folder)
{
    return "L" + juce::String (list) + " FORMAT " + juce::String (folder) + "/STEMS";
}

/** The list's text, of moves up to the count or the bytes given, whichever comes first. */
juce::String makeList (Kind kind, size_t bytes, int count, const juce::StringArray& states, int number = 0)
{
    const auto output = place().output.getFullPathName();
    juce::MemoryOutputStream text;
    const auto state = [&states] (int i) { return states[i % std::max (1, states.size())]; };

    if (kind == Kind::current || kind == Kind::fullPaths)
    {
        // What every staged file holds ("staged"), as a render notes it.
        ContentHasher hasher;
        hasher.wrote (0, "staged", 6);
        const auto content = hasher.digestFor (6).toText();
        const bool current = kind == Kind::current;
        text << "{" << (current ? "\"version\":6,\"output\":\"" + output + "\"," : juce::String()) << "\"rooms\":[{"
             << (current ? "\"id\":\"" + juce::String::repeatedString ("5", 32) + "\",\"times\":\"1\"," : "\"path\":\"" + output + "/.bf-staging\",")
             << "\"device\":\"1\",\"inode\":\"1\"}],\"folders\":[";

        for (int f = 0; f < 4; ++f)
            text << (f > 0 ? "," : "") << "{" << (current ? "\"below\":\"" + folderBelow (number, f) + "\"," : "\"shown\":\"" + output + "/" + folderBelow (number, f) + "\",")
                 << "\"path\":\"" << output << "/" << folderBelow (number, f) << "\",\"device\":\"1\",\"inode\":\"" << (f + 2) << "\"}";

        text << "],\"moves\":[";

        for (int i = 0; (size_t) text.getDataSize() < bytes && i < count; ++i)
            text << (i > 0 ? "," : "") << "{\"room\":0,\"staged\":\"" << (i + 1) << ".wav\",\"folder\":" << (i % 4)
                 << ",\"name\":\"1M1_Main_Title_v12_" << juce::String (i).paddedLeft ('0', 6) << "_Strings_High_Long_Sustains_Divisi.wav\","
                 << "\"new\":\"" << state (i) << "\",\"before\":\"nothing\"" << (current ? ",\"content\":\"" + content + "\"" : juce::String()) << "}";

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
                 << ".wav\",\"new\":\"" << state (i) << "\",\"before\":\"nothing\"}";

        text << "]}";
    }

    return text.toString();
}

/** What fills a list up to the size given, so that it has to be parsed whole. */
enum class Fill
{
    none,
    spaces,         // white space between the moves
    unknownField    // a field this version does not know, with a long text
};

void answerLeftover (benchmark::State& state, Kind kind, size_t bytes, int count, bool refused, Fill fill = Fill::none, int lists = 1, bool begun = false)
{
    const auto smoke = std::getenv ("DUNMOOR_BENCH_SMOKE") != nullptr;
    const auto size = smoke ? std::min<size_t> (bytes, 262144) : bytes;
    const auto filledTo = (int) (smoke ? 65536 : bytes);
    // A list refused is refused before any staged file is looked at.
    const auto staged = refused ? 0 : std::min (count, mostMovesOfACue);
    bool answered = true;
    size_t listBytes = 0;
    juce::StringArray states;
    juce::String list;

    for (auto _ : state)
    {
        // Made, and the one before let go of, while the clock stands.
        state.PauseTiming();

        for (int i = 0; i < lists; ++i)
        {
            const auto staging = place().stagingFolder (i);
            states = leaveStagedFiles (staging, staged, kind != Kind::older);
            list = makeList (kind, size, count, states, i);

            for (int f = 0; f < 4; ++f)
                answered = answered && place().output.getChildFile (folderBelow (i, f)).createDirectory().wasOk();

            // The journal of a render killed as it began its first move.
            if (begun)
                answered = answered && staging.getChildFile (MoveJournal::name).replaceWithText ("       1 p-     0 ir\n", false, false, "\n");

            if (fill == Fill::spaces)
                list = list.replaceFirstOccurrenceOf ("\"moves\":[", "\"moves\":[" + juce::String::repeatedString (" ", filledTo - list.length()));
            else if (fill == Fill::unknownField)
                list = "{\"remark\":\"" + juce::String::repeatedString ("x", filledTo - list.length() - 14) + "\"," + list.substring (1);

            listBytes = list.getNumBytesAsUTF8();
            answered = answered && states.size() == staged && staging.getChildFile ("moves").replaceWithText (list, false, false, "\n");
        }

        state.ResumeTiming();

        const auto leftovers = CueStaging::removeLeftovers (place().output);
        answered = answered && leftovers.kept.size() == (refused ? lists : 0) && leftovers.movesFinished == (begun ? lists : 0) && leftovers.movesUndone == 0;

        state.PauseTiming();

        for (int i = 0; i < lists; ++i)
        {
            answered = answered && place().stagingFolder (i).exists() == refused;
            (void) place().stagingFolder (i).deleteRecursively();

            for (int f = 0; f < 4; ++f)
                (void) place().output.getChildFile (folderBelow (i, f)).getParentDirectory().deleteRecursively();
        }

        state.ResumeTiming();
    }

    state.counters["list MiB"] = (double) listBytes / (1024.0 * 1024.0);

    if (! answered)
        state.SkipWithError ("The leftover was not answered as expected.");
}

void BM_RefuseFullCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, 1 << 30, true); }
void BM_RecoverLargestCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false); }
void BM_RecoverPaddedCurrentList (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false, Fill::spaces); }
void BM_RecoverFourListsWithUnknownField (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false, Fill::unknownField, 4); }
void BM_RecoverFourBegunListsWithUnknownField (benchmark::State& state) { answerLeftover (state, Kind::current, fullListBytes, mostMovesOfACue, false, Fill::unknownField, 4, true); }
void BM_RecoverFullPathsList (benchmark::State& state) { answerLeftover (state, Kind::fullPaths, fullListBytes, mostMovesOfACue, false); }
void BM_RecoverOlderDeepestList (benchmark::State& state) { answerLeftover (state, Kind::older, fullListBytes, mostMovesOfACue, false); }
void BM_RefuseDamagedDeepList (benchmark::State& state) { answerLeftover (state, Kind::damaged, fullListBytes, 200, true); }

BENCHMARK (BM_RefuseFullCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverLargestCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverPaddedCurrentList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverFourListsWithUnknownField)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverFourBegunListsWithUnknownField)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverFullPathsList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RecoverOlderDeepestList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
BENCHMARK (BM_RefuseDamagedDeepList)->Unit (benchmark::kMillisecond)->MinTime (bench::benchMinTime (2.0));
} // namespace

BENCHMARK_MAIN();
