#pragma once

#include <vector>

#include "core/audio/SilenceGate.h"
#include "core/audio/WaveformOverview.h"

namespace dunmoor::ui
{

/** One cue in the cue list under the summary: what the session says about the cue and what
    the last run found for it. */
struct CueResultRow
{
    juce::String key;
    juce::String name;
    juce::String runProblem;            // what the last run found wrong with the cue; empty when nothing
    bool hasResult = false;             // the last run has a report for this cue
    double durationSeconds = 0.0;       // after the cut
    bool hasLevels = false;             // the run measured the mix and decided its gain: peakDb and gainDb hold
    double peakDb = -400.0;             // mix true peak before gain; -400 stands for minus infinity
    double gainDb = 0.0;
    int assignedStems = 0;
    int emptyStems = 0;
    bool included = true;
    bool silenceMeasured = false;       // the last run looked for the leading silence: silenceFoundSeconds holds
    double silenceFoundSeconds = 0.0;   // leading silence the last run measured
    double trimSeconds = 0.0;           // the cut chosen for the cue
    juce::String planProblem;           // what stops the cue from being rendered now; empty when nothing
    juce::String outdatedNote;          // why the last run's findings may no longer hold; empty while they do

    /** The last run's findings no longer hold for certain: the cue has changed since. */
    bool isOutdated() const noexcept { return outdatedNote.isNotEmpty(); }

    /** The row is marked for what the page says under the list or over it: the cue is ticked
        and cannot be rendered now (an unticked one stops nothing; its row still says what would
        stop it), or the last run found a problem that still holds. */
    bool showsProblem() const noexcept { return (included && planProblem.isNotEmpty()) || (runProblem.isNotEmpty() && ! isOutdated()); }
};

/** One track the noise-floor cleanup read, for the cleanup preview. */
struct GatedTrackRow
{
    juce::File path;
    juce::String cueKey;
    juce::String cueName;               // "Delivery" when the report's cue has no name
    juce::String fileName;
    juce::String stemName;
    double gatedSeconds = 0.0;
    double durationSeconds = 0.0;
    int regionCount = 0;
    bool wholeFileSilent = false;
    std::vector<GateRegion> regions;
    WaveformOverview overview;
};

} // namespace dunmoor::ui
