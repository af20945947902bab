/*
 * Tracks the page's run state. beginRun marks a run in flight and hands out a fresh number, and
 * acceptCompletion ends the run only for a matching number. launchFailed and forgetRun set the
 * idle text, and getButtonStates derives the controls' enabled states from that state.
 */
#include "ExportRunControl.h"

namespace dunmoor::ui
{

int ExportRunControl::beginRun (RunKind newKind)
{
    kind = newKind;
    inFlight = true;
    idleText.clear();
    // Pre-incremented, so the first run is 1 and no completion ever carries a stale 0 that
    // matches.
    return ++runNumber;
}

void ExportRunControl::launchFailed()
{
    inFlight = false;
    idleText = launchFailedText;
}

bool ExportRunControl::acceptCompletion (int completedRun, bool cancelled, const juce::String& runText)
{
    // The first accepted completion clears inFlight, so a second message with the same number is
    // refused.
    if (! inFlight || completedRun != runNumber)
        return false;

    inFlight = false;

    // After an analysis the line said "Last render finished." whenever an export's report was
    // held: nothing of what the analysis found.
    if (kind == RunKind::analysis)
        idleText = cancelled ? juce::String ("Analysis cancelled.") : runText.isNotEmpty() ? runText : juce::String ("Analysis finished.");
    else if (cancelled)
        idleText = runText.isNotEmpty() ? runText : juce::String ("Export cancelled.");
    else
        idleText = "Last render finished.";

    return true;
}

void ExportRunControl::forgetRun (bool holdsExportReport)
{
    // During a run the text is left alone; acceptCompletion replaces it when the run ends.
    if (! inFlight)
        idleText = holdsExportReport ? juce::String ("Last render finished.") : juce::String();
}

ExportRunControl::ButtonStates ExportRunControl::getButtonStates (bool sessionHasTracks, bool cueListVisible) const
{
    ButtonStates states;
    states.analyse = sessionHasTracks && ! inFlight;
    states.render = states.analyse;
    states.cancel = inFlight;
    states.content = ! inFlight;
    states.pulse = states.render && cueListVisible;
    return states;
}

} // namespace dunmoor::ui
