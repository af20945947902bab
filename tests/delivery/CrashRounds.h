#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace dunmoor::crash
{

/**
    Randomised rounds of the real staging and moves into place, each a pure function of a seed and
    its number. A round picks a layout (a plain output folder, or its STEMS sub-folder a link on
    the same disk, a link to another disk, a mount point, on an exFAT disk through FUSE), a way the
    disks move files (a rename only to a free name, a second name, a reservation; with or without
    locks), an earlier delivery V1 (sometimes none) and a later one V2. It delivers V1 whole, then
    kills a render of V2 at a random step, sometimes changes something as a user would (an edit in
    place, an emptied, renamed or re-saved file, the output folder copied or moved, the disk taken
    away or mounted again, the STEMS link led to a copy), and renders V2 again, up to four times,
    the first of them sometimes killed in its recovery, carrying out every piece of advice as a
    user would. Then the oracle: the folder holds V1 or V2 whole after every recovery and V2 at the
    end, no byte the user wrote is lost, no staging folder is left, every word names a place that
    is there, and nothing changes without a word.

    Each round runs in a process of its own, with mounts of its own (its disks are file systems in
    memory, or an exFAT image), and each render in a child of that: a render that crashes or hangs
    is a finding, not the end of the run.
*/

/** What a round found wrong: its class (one of the names below) and what differs, in a line. */
struct Finding
{
    juce::String kind;
    juce::String detail;
};

/** The classes of findings, as the runner counts them. */
namespace kinds
{
    constexpr const char* mixed = "mixed delivery";                 // neither V1 nor V2 after a recovery, nor V2 after a render that succeeded
    constexpr const char* userBytesLost = "user bytes lost";        // a file the user wrote is nowhere, whole
    constexpr const char* stagingLeft = "staging folder left";      // a hidden staging folder is still there at the end
    constexpr const char* adviceLoops = "advice loops";             // four renders, each advice carried out, and still no V2
    constexpr const char* keptWithoutAdvice = "kept without advice"; // a render refused, with no advice as data
    constexpr const char* refusedForGood = "refused for good";      // refused again with the same words, or four times, with no advice
    constexpr const char* badAdvice = "advice can't be carried out"; // a piece of advice that names nothing there, or nothing the test can bring back
    constexpr const char* missingPlace = "word names a missing place";
    constexpr const char* silent = "silent change";                 // the recovery changed the delivery and said nothing
    constexpr const char* originalChanged = "copied folder changed"; // the folder a copy was made of changed afterwards
    constexpr const char* crash = "crash";                          // a render ended by a signal it was not sent, or with an error code
    constexpr const char* hang = "hang";                            // a render or the round did not end
    constexpr const char* setup = "setup";                          // the round could not build its world (not a finding of the delivery)
} // namespace kinds

struct RoundResult
{
    juce::String description;       // what the round did, printable
    std::vector<Finding> findings;
    bool killed = false;            // the render of V2 was killed (it may run through before the step)
    bool recoveryKilled = false;
    bool exfat = false;
    int renders = 0;                // renders after the killed one
    juce::StringArray log;          // what each render did and said, the change between
};

/** Runs the round in a process of its own and gives what it found. */
RoundResult runRound (juce::uint64 seed, int round);

/** Why rounds can't run here (no mounts of its own); empty when they can. The exFAT layouts are
    left out where there is no exFAT disk through FUSE, and the rounds that would have used them
    run on a disk in memory. */
juce::String whyNoRounds();

/** The runner's line for a finding: "seed S round R: class: detail". */
juce::String describeFinding (juce::uint64 seed, int round, const Finding& finding);

} // namespace dunmoor::crash
