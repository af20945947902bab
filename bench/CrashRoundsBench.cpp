// Runs randomised crash rounds of the delivery (see tests/delivery/CrashRounds.h) for as long as
// asked, with a random seed unless one is given, and prints the seed first and, for every round
// that finds something, the seed and the round, so that
//
//     CrashRoundsBench --seed S --round R
//
// replays that round alone. At the end: the rounds run, how many were killed, and each class of
// finding with its count of rounds and one round that replays it.
//
//     CrashRoundsBench [--rounds N] [--seed S] [--first R] [--round R] [--quiet] [--show]
//
// --show adds to a replayed round's log every file as the recovery finds it.

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include <juce_core/juce_core.h>

#include "delivery/CrashRounds.h"

int main (int argc, char** argv)
{
    using namespace dunmoor;

    juce::uint64 seed = std::random_device {}() * 0x100000001ULL ^ std::random_device {}();
    int rounds = 100, first = 0;
    bool quiet = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--rounds" && hasValue)
            rounds = juce::String (argv[++i]).getIntValue();
        else if (arg == "--seed" && hasValue)
            seed = (juce::uint64) std::strtoull (argv[++i], nullptr, 10);     // every seed it prints, above 2^63 too
        else if (arg == "--first" && hasValue)
            first = juce::String (argv[++i]).getIntValue();
        else if (arg == "--round" && hasValue)
        {
            first = juce::String (argv[++i]).getIntValue();
            rounds = 1;
        }
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--show")
            ::setenv ("DUNMOOR_CRASH_SHOW", "1", 1);   // the world as the recovery finds it, in the log
        else if (arg.startsWith ("--benchmark_"))
            rounds = 2;     // run once as a test: a couple of rounds, so that the runner can't rot
        else
        {
            std::fprintf (stderr, "Unknown argument '%s'.\nUsage: %s [--rounds N] [--seed S] [--first R] [--round R] [--quiet]\n", argv[i], argv[0]);
            return 2;
        }
    }

    if (const auto why = crash::whyNoRounds(); why.isNotEmpty())
    {
        std::printf ("No rounds can run here: %s.\n", why.toRawUTF8());
        return 0;
    }

    std::printf ("seed %llu, rounds %d to %d\n", (unsigned long long) seed, first, first + rounds - 1);
    std::fflush (stdout);

    struct Kind
    {
        int rounds = 0;
        int firstRound = -1;
    };

    std::map<juce::String, Kind> kinds;
    int killed = 0, recoveryKilled = 0, exfat = 0, clean = 0;
    const auto start = std::chrono::steady_clock::now();

    double exfatSeconds = 0.0;

    for (int round = first; round < first + rounds; ++round)
    {
        const auto began = std::chrono::steady_clock::now();
        const auto result = crash::runRound (seed, round);

        if (result.exfat)
            exfatSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

        std::set<juce::String> seen;
        killed += result.killed ? 1 : 0;
        recoveryKilled += result.recoveryKilled ? 1 : 0;
        exfat += result.exfat ? 1 : 0;
        clean += result.findings.empty() ? 1 : 0;

        for (const auto& finding : result.findings)
        {
            auto& kind = kinds[finding.kind];

            if (seen.insert (finding.kind).second)
            {
                ++kind.rounds;

                if (kind.firstRound < 0)
                    kind.firstRound = round;
            }

            if (! quiet)
                std::printf ("%s\n", crash::describeFinding (seed, round, finding).toRawUTF8());
        }

        if (! result.findings.empty() && ! quiet)
            std::printf ("    %s\n", result.description.toRawUTF8());

        if (rounds == 1)
        {
            std::printf ("round %d: %s\n", round, result.description.toRawUTF8());

            for (const auto& line : result.log)
                std::printf ("  %s\n", line.toRawUTF8());
        }

        std::fflush (stdout);
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("\nseed %llu: %d rounds in %.1f s (%d with the render killed, %d with its recovery killed too, %d on exFAT, in %.1f s); %d found nothing\n",
                 (unsigned long long) seed, rounds, seconds, killed, recoveryKilled, exfat, exfatSeconds, clean);

    for (const auto& [name, kind] : kinds)
        std::printf ("  %-28s %5d rounds, e.g. --seed %llu --round %d\n", name.toRawUTF8(), kind.rounds, (unsigned long long) seed, kind.firstRound);

    return 0;
}
