// The Levels & Export page under load (needs a display; run under xvfb-run):
//
//  - updateWarnings over 2048 tracks in 40 cues (it plans the whole batch), and the summary
//    text, cue rows and cleanup rows of a 40-cue report laid out on the page;
//  - a 48-track, 4-minute cue rendered through the page (the Render button, the 10 Hz poll,
//    the completion message) against the same requests rendered by runQueue alone, while a
//    1 ms timer on the message thread records how late it ever fires and every poll of the
//    page is timed.
//
// Usage: ExportPageBench [--data <folder>] [--minutes <n>] [--skip-render] [benchmark flags]
// The generated tracks stay in the data folder and are reused by later runs.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "LongCue.h"
#include "ShortTrack.h"
#include "ui/DesktopSupport.h"
#include "core/model/BuiltInPresets.h"
#include "ui/app/AppState.h"
#include "ui/pages/export/ExportPage.h"
#include "ui/TestProcessHome.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace dunmoor;
using namespace dunmoor::ui;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

void pumpFor (double milliseconds)
{
    const auto end = nowMs() + milliseconds;

    while (nowMs() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

//==============================================================================
/** 2048 short tracks in 40 cue folders, written once per process. */
struct ManyCues
{
    ManyCues()
    {
        juce::WavAudioFormat wav;
        const char* names[] = { "Kick", "Snare", "Bass", "Strings", "Violins", "Horns", "Choir", "Piano", "Synth Pad", "Timpani" };

        for (int i = 0; i < 2048; ++i)
        {
            const auto cue = i % 40;
            const auto folder = root.getChildFile ("1M" + juce::String (cue + 1).paddedLeft ('0', 2));
            folder.createDirectory();
            (void) bench::writeShortTrack (folder.getChildFile (juce::String (names[i % 10]) + " " + juce::String (i) + ".wav"), wav, 24);
        }
    }

    ~ManyCues() { root.deleteRecursively(); }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dunmoor-export-bench", "", false);
};

struct PageWithCues
{
    PageWithCues()
    {
        static ManyCues cues;
        app.session.setPreset (makeHybridOrchestraExamplePreset());
        (void) app.session.importFiles ({ cues.root }, true);
        page.setSize (1360, 860);
    }

    AppState app;
    ExportPage page { app };
};

// Built on first use and destroyed before the framework shuts down.
std::unique_ptr<PageWithCues> sharedPage;

PageWithCues& pageWithCues()
{
    if (sharedPage == nullptr)
        sharedPage = std::make_unique<PageWithCues>();

    return *sharedPage;
}

/** A report of 40 cues of 16 stems, each with a few gated tracks, as a run leaves it. */
BatchReport makeReport (const Session& session)
{
    BatchReport report;
    const auto cues = session.getCuesWithTracks();

    for (const auto& cue : cues)
    {
        CueReport r;
        r.ok = true;
        r.cueKey = cue.key;
        r.cueName = cue.name;
        r.sampleRate = 48000.0;
        r.lengthInFrames = 48000 * 180;
        r.numChannels = 2;
        r.mixSamplePeak = r.mixTruePeak = 0.7;

        for (const auto& stem : session.getPreset().schema.stems)
            r.stems.push_back ({ stem.id, stem.displayName, stem.index, {}, 1, false });

        for (int t = 0; t < 4; ++t)
        {
            GatedTrackReport gated;
            gated.sourceFile = "/audio/" + cue.name + "/track" + juce::String (t) + ".wav";
            gated.fileName = "track" + juce::String (t) + ".wav";
            gated.lengthSeconds = 180.0;
            gated.regions.push_back ({ 0.1, 0.2, 0.11, 0.19 });
            gated.overview.minimums.assign (3000, -0.5f);
            gated.overview.maximums.assign (3000, 0.5f);
            r.gatedTracks.push_back (std::move (gated));
        }

        report.cues.push_back (std::move (r));
    }

    return report;
}

void BM_UpdateWarnings2048Tracks40Cues (benchmark::State& state)
{
    auto& p = pageWithCues();

    for (auto _ : state)
        p.page.updateWarnings();

    state.counters["tracks"] = (double) p.app.session.getTracks().size();
    state.counters["cues"] = (double) p.app.session.getCuesWithTracks().size();
}
BENCHMARK (BM_UpdateWarnings2048Tracks40Cues)->Unit (benchmark::kMillisecond);

void BM_SummaryAndRows40Cues (benchmark::State& state)
{
    auto& p = pageWithCues();
    const auto report = makeReport (p.app.session);

    // As after an analysis: the page takes the report's overviews (its copy is not timed).
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = report;
        state.ResumeTiming();
        p.page.formatBatchSummary (std::move (copy), ExportRunControl::RunKind::analysis);
    }

    state.counters["cues"] = (double) report.cues.size();
    state.counters["gatedRows"] = (double) p.page.getContent().gatedList.getRows().size();
}
BENCHMARK (BM_SummaryAndRows40Cues)->Unit (benchmark::kMillisecond);

// The parts of the above: the plain summary text and cue rows, and the page's layout.
void BM_SummaryTextAndCueRowsOnly (benchmark::State& state)
{
    auto& p = pageWithCues();
    const auto report = makeReport (p.app.session);
    const auto cues = p.app.session.getCuesWithTracks();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (BatchSummary::formatText (report, p.app.session.getPreset(), cues, BatchSummary::RunKind::analysis));
        benchmark::DoNotOptimize (BatchSummary::buildCueRows (report, cues));
    }
}
BENCHMARK (BM_SummaryTextAndCueRowsOnly)->Unit (benchmark::kMillisecond);

void BM_PageLayout (benchmark::State& state)
{
    auto& p = pageWithCues();

    for (auto _ : state)
        p.page.resized();
}
BENCHMARK (BM_PageLayout)->Unit (benchmark::kMillisecond);

//==============================================================================
// The render through the page.

struct Options
{
    juce::File data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dunmoor-export-page-bench");
    double minutes = 4.0;
    bool skipRender = false;
};

juce::File writeRenderCue (const Options& options)
{
    return bench::writeLongCue (options.data.getChildFile ("1M01 Long Cue"), options.minutes);
}

struct TimerProbe : public juce::Timer
{
    void timerCallback() override
    {
        const auto now = nowMs();

        if (last > 0.0 && now - last - 1.0 > worstLateMs)
        {
            worstLateMs = now - last - 1.0;
            worstAtMs = now - started;
        }

        last = now;
    }

    double started = nowMs();
    double last = 0.0;
    double worstLateMs = 0.0;
    double worstAtMs = 0.0;
};

struct PageRun
{
    double ms = 0.0;
    std::vector<double> ticks;
    double worstLateMs = 0.0;
    double worstAtMs = 0.0;
    bool delivered = false;
    int files = 0;
};

double renderAlone (AppState& app, const juce::File& out)
{
    out.deleteRecursively();
    const auto plan = buildBatchPlan (app.session.getPreset(), app.session.getTracks(), app.session.getCuesWithTracks(), out, false);
    std::vector<RenderRequest> requests;

    for (const auto& cue : plan.cues)
        requests.push_back (cue.request);

    const auto start = nowMs();
    const auto report = runQueue (requests, {}, {});
    const auto ms = nowMs() - start;

    if (! report.allOk)
        std::printf ("runQueue alone did not deliver: %s\n", report.cues.empty() ? "no cue" : report.cues[0].errors.joinIntoString ("; ").toRawUTF8());

    return ms;
}

PageRun renderThroughPage (AppState& app, const juce::File& out)
{
    out.deleteRecursively();
    PageRun run;
    ExportPage page (app);
    page.setSize (1360, 860);
    bool finished = false;
    page.onExportFinished = [&] { finished = true; };

    TimerProbe probe;
    probe.startTimer (1);

    const auto start = nowMs();
    page.getRenderBar().renderButton.triggerClick();
    pumpFor (1);
    double nextTick = nowMs() + 100.0;

    while (! finished && (page.getRunControl().isRunInFlight() || nowMs() - start < 50.0))
    {
        if (nowMs() >= nextTick)
        {
            const auto t0 = nowMs();
            page.tick();
            run.ticks.push_back (nowMs() - t0);
            nextTick += 100.0;
        }

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    run.ms = nowMs() - start;
    probe.stopTimer();
    run.worstLateMs = probe.worstLateMs;
    run.worstAtMs = probe.worstAtMs - (start - probe.started);
    run.delivered = app.hasLastReport && app.lastReport.allOk;
    run.files = app.lastReport.countFilesWritten();
    return run;
}

void renderThroughThePage (const Options& options)
{
    const auto folder = writeRenderCue (options);
    const auto out = options.data.getChildFile ("out");

    AppState app;
    app.session.setPreset (makeHybridOrchestraExamplePreset());
    (void) app.session.importFiles ({ folder }, true);
    app.setOutputFolder (out);

    // Tracks the keywords leave unplaced go to the sound design stem, so that all 48 are summed.
    juce::StringArray unplaced;

    for (const auto* track : app.session.getUnassignedTracks())
        unplaced.add (track->id);

    for (const auto& stem : app.session.getPreset().schema.stems)
        if (stem.displayName == "Sound Design")
            app.session.assignTracks (unplaced, stem.id, false);

    // Alternating runs, so that neither way pays for the other's disk writes more often; the
    // fastest of each counts.
    double aloneMs = 1.0e12;
    PageRun best;
    best.ms = 1.0e12;
    double worstLate = 0.0, worstAt = 0.0;
    std::vector<double> ticks;

    for (int round = 0; round < 2; ++round)
    {
        aloneMs = std::min (aloneMs, renderAlone (app, out));
        const auto run = renderThroughPage (app, out);

        if (run.ms < best.ms)
            best = run;

        if (run.worstLateMs > worstLate)
        {
            worstLate = run.worstLateMs;
            worstAt = run.worstAtMs;
        }

        ticks.insert (ticks.end(), run.ticks.begin(), run.ticks.end());
    }

    double sum = 0.0, worst = 0.0;

    for (auto t : ticks)
    {
        sum += t;
        worst = std::max (worst, t);
    }

    std::printf ("\nRender of 48 tracks x %.1f min through the page (fastest of two runs each, alternating)\n", options.minutes);
    std::printf ("  runQueue alone          %10.0f ms\n", aloneMs);
    std::printf ("  through the page        %10.0f ms  (%+.2f %%; goal within 2 %%)\n", best.ms, 100.0 * (best.ms - aloneMs) / aloneMs);
    std::printf ("  page polls              %10zu, mean %.3f ms (goal < 1), worst %.3f ms (goal < 5)\n",
                 ticks.size(), ticks.empty() ? 0.0 : sum / (double) ticks.size(), worst);
    std::printf ("  1 ms timer worst late   %10.2f ms at %.0f ms into the run (goal < 16)\n", worstLate, worstAt);
    std::printf ("  delivered               %10s, %d files\n\n", best.delivered ? "yes" : "NO", best.files);
}
} // namespace

int main (int argc, char** argv)
{
    std::setlocale (LC_CTYPE, "C.UTF-8");

    // Settings, presets and templates of this run stay out of the user's folders.
    const auto home = dunmoor::testing::makeHomeOfTheTestProcess();

    Options options;
    std::vector<char*> rest { argv[0] };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--data" && i + 1 < argc)
            options.data = juce::File (juce::String (argv[++i]));
        else if (arg == "--minutes" && i + 1 < argc)
            options.minutes = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--skip-render")
            options.skipRender = true;
        else
            rest.push_back (argv[i]);
    }

    int restCount = (int) rest.size();
    {
        juce::ScopedJuceInitialiser_GUI gui;
        dunmoor::testing::ignoreXErrorsAsTheApplicationDoes();
        benchmark::Initialize (&restCount, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        sharedPage.reset();

        if (! options.skipRender)
            renderThroughThePage (options);

        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return 0;
}
