/*
 * Tests two helpers of the export page: ExportRunControl, which decides the button states and the
 * idle status line around one analysis or export run at a time, and PhaseSegments, which turns
 * progress reports tagged with a render phase into coloured bands. ExportRunControl hands out a
 * token from beginRun, and only the current token's first completion ends the run. A launchFailed
 * call ends a run without any completion. PhaseSegments is fed by setProgress, and its bands are
 * read back through getSegments, getProgress and getFilledEnd; finish and clear close or reset the
 * bands.
 */
#include <gtest/gtest.h>

#include "core/render/RenderJob.h"
#include "ui/pages/export/ExportRunControl.h"
#include "ui/pages/export/PhaseSegments.h"

namespace dunmoor::ui
{

TEST (ExportRunControl, StatesAndButtons)
{
    using Buttons = ExportRunControl::ButtonStates;
    ExportRunControl control;

    // { analyse, render, cancel, content, pulse }
    EXPECT_EQ (control.getButtonStates (false, false), (Buttons { false, false, false, true, false }));
    // With no run, only the first argument unlocks Analyse and Render, and the second only sets
    // the pulse.
    EXPECT_EQ (control.getButtonStates (true, false), (Buttons { true, true, false, true, false }));
    EXPECT_EQ (control.getButtonStates (true, true), (Buttons { true, true, false, true, true }));
    // Outside a run, canLaunch simply refuses when given true.
    EXPECT_TRUE (control.canLaunch (false));
    EXPECT_FALSE (control.canLaunch (true));

    // The returned token names this run; while it is in flight every button but Cancel is off,
    // whatever the arguments say.
    const auto run = control.beginRun (ExportRunControl::RunKind::analysis);
    EXPECT_TRUE (control.isAnalysing());
    EXPECT_FALSE (control.isExporting());
    EXPECT_FALSE (control.canLaunch (false));
    EXPECT_EQ (control.getButtonStates (true, true), (Buttons { false, false, true, false, false }));

    // Accepting the current token ends the run. With no run text, an analysis leaves its default
    // line.
    EXPECT_TRUE (control.acceptCompletion (run, false));
    EXPECT_FALSE (control.isRunInFlight());
    EXPECT_EQ (control.getIdleText(), "Analysis finished.");
}

// The idle text was rewritten on every tick, so "Export cancelled." lasted 100 ms before an
// older export's "Last render finished." replaced it; and a completion of an older run could
// end a newer one. After "Analyse levels" the line said "Last render finished." while an
// export's report was held, and nothing otherwise: it says what the analysis found.
TEST (ExportRunControl, CompletionsAndTexts)
{
    using Kind = ExportRunControl::RunKind;

    // runText is the message a run delivers with its completion; text is the idle line expected
    // afterwards.
    struct Case
    {
        Kind kind;
        bool cancelled;
        const char* runText;
        const char* text;
    };

    // A non-empty runText replaces the default line outright. An empty one falls back to a line
    // chosen by kind and by the cancelled flag.
    const Case cases[] {
        { Kind::analysis, true, "", "Analysis cancelled." },
        { Kind::exportRun, true, "", "Export cancelled." },
        { Kind::exportRun, true, "Export cancelled: 1 of 3 cues delivered, the rest not written.", "Export cancelled: 1 of 3 cues delivered, the rest not written." },
        { Kind::exportRun, false, "", "Last render finished." },
        { Kind::analysis, false, "Analysis finished: gain 3.02 dB, no cue needs attention.", "Analysis finished: gain 3.02 dB, no cue needs attention." },
        { Kind::analysis, false, "", "Analysis finished." },
    };

    for (const auto& c : cases)
    {
        ExportRunControl control;
        // A first run is completed so that its token is left over as a stale one.
        const auto older = control.beginRun (c.kind);
        ASSERT_TRUE (control.acceptCompletion (older, false));

        // Starting a new run makes the older token stale, so its late completion must neither end
        // this run nor change the text.
        const auto current = control.beginRun (c.kind);
        EXPECT_FALSE (control.acceptCompletion (older, false));   // a late message of the old run
        EXPECT_TRUE (control.isRunInFlight());

        EXPECT_TRUE (control.acceptCompletion (current, c.cancelled, c.runText));
        EXPECT_FALSE (control.acceptCompletion (current, c.cancelled, c.runText));   // once only
        EXPECT_EQ (control.getIdleText(), c.text);
    }

    // A launch that fails after beginRun must still free the control, or no later run could start.
    ExportRunControl control;
    (void) control.beginRun (Kind::exportRun);
    control.launchFailed();
    EXPECT_FALSE (control.isRunInFlight());
    EXPECT_EQ (control.getIdleText(), ExportRunControl::launchFailedText);
    EXPECT_TRUE (control.canLaunch (false));
}

// Each band runs from the previous progress to the reported one and carries the reported phase. In
// the first case, summing at 0.1 gives { 1, 0.0, 0.1 } and measuring at 0.3 gives { 2, 0.1, 0.3 }.
TEST (PhaseSegments, BandsFollowThePhases)
{
    using Phase = RenderJob::Phase;
    using Segment = PhaseSegments::Segment;

    struct Step
    {
        double progress;
        Phase phase;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Segment> expected;
        double progress;
    };

    // A band only 0.002 or 0.001 wide is merged into its neighbour. Progress is clamped to 0 to 1
    // and never moves back: -1.0 becomes 0.0, the backwards 0.2 is ignored, and 7.0 ends the
    // writing band at 1.0.
    const std::vector<Case> cases {
        { "four phases in turn",
          { { 0.1, Phase::summing }, { 0.3, Phase::measuring }, { 0.6, Phase::writing }, { 0.9, Phase::verifying } },
          { { 1, 0.0, 0.1 }, { 2, 0.1, 0.3 }, { 3, 0.3, 0.6 }, { 4, 0.6, 0.9 } },
          0.9 },
        { "a phase of a moment is absorbed",
          { { 0.2, Phase::summing }, { 0.202, Phase::measuring }, { 0.5, Phase::writing } },
          { { 1, 0.0, 0.202 }, { 3, 0.202, 0.5 } },
          0.5 },
        { "absorbed into the same phase",
          { { 0.2, Phase::summing }, { 0.201, Phase::measuring }, { 0.4, Phase::summing } },
          { { 1, 0.0, 0.4 } },
          0.4 },
        { "out of range and backwards",
          { { -1.0, Phase::summing }, { 0.5, Phase::summing }, { 0.2, Phase::summing }, { 7.0, Phase::writing } },
          { { 1, 0.0, 0.5 }, { 3, 0.5, 1.0 } },
          1.0 },
        { "idle and finished add no band", { { 0.5, Phase::idle }, { 0.7, Phase::finished } }, {}, 0.7 },
        { "idle and finished extend the last band",
          { { 0.2, Phase::summing }, { 0.4, Phase::finished } },
          { { 1, 0.0, 0.4 } },
          0.4 },
    };

    for (const auto& c : cases)
    {
        PhaseSegments segments;

        for (const auto& step : c.steps)
            segments.setProgress (step.progress, (int) step.phase);

        EXPECT_EQ (segments.getSegments(), c.expected) << c.name;
        // getProgress reports the clamped value, which never decreases, even when idle or finished
        // steps added no band.
        EXPECT_EQ (segments.getProgress(), c.progress) << c.name;
    }

    PhaseSegments segments;
    segments.setProgress (0.6, (int) Phase::writing);
    // finish stretches the last band and the filled end to 1.0 from wherever progress stopped,
    // here 0.6.
    segments.finish();
    EXPECT_EQ (segments.getSegments().back().end, 1.0);
    EXPECT_EQ (segments.getFilledEnd(), 1.0);
    segments.clear();
    EXPECT_TRUE (segments.getSegments().empty());
    EXPECT_EQ (segments.getFilledEnd(), 0.0);
}

} // namespace dunmoor::ui
