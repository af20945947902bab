#include <map>

#include <gtest/gtest.h>

#include "delivery/CrashRounds.h"

namespace dunmoor
{

// Randomised rounds of the real staging and moves into place, each killed at a random step and
// taken up by the renders after it, with a user's change in between at times (see CrashRounds.h).
// A fixed seed, so that a round that fails here replays with the runner in bench/
// (CrashRoundsBench --seed 20240611 --round R). Every finding is listed with its round.
TEST (CrashRoundsTest, EveryRoundEndsWithOneWholeDeliveryAndNothingOfTheUsersLost)
{
    if (const auto why = crash::whyNoRounds(); why.isNotEmpty())
        GTEST_SKIP() << "The rounds need mounts of their own: " << why;

    constexpr juce::uint64 seed = 20240611;
    constexpr int rounds = 400;
    std::map<juce::String, int> byKind;
    juce::StringArray found;

    for (int round = 0; round < rounds; ++round)
    {
        const auto result = crash::runRound (seed, round);
        std::set<juce::String> kinds;

        for (const auto& finding : result.findings)
        {
            if (kinds.insert (finding.kind).second)
                ++byKind[finding.kind];

            found.add (crash::describeFinding (seed, round, finding) + "\n    " + result.description);
        }
    }

    juce::StringArray counts;

    for (const auto& [kind, count] : byKind)
        counts.add (kind + ": " + juce::String (count) + " rounds");

    EXPECT_TRUE (found.isEmpty()) << counts.joinIntoString ("\n") << "\n\n" << found.joinIntoString ("\n").substring (0, 60000);
}

} // namespace dunmoor
