/*
 * Tests PreviewAnalysis, which runs a compute function for a file and a view range on a worker
 * thread and hands each result to a deliver callback; the tests pump the message loop until it
 * arrives. BlockingCompute stands in for the compute function, so a test can hold a job, see it
 * start and see it stop. Delivered collects every result handed over. The tests check three
 * things. A new start, a cancel or destruction stops the running job, and only the newest
 * generation is delivered. A whole-file result is cached under its exact path. computeDefault
 * gives a spectrogram, an overview for a stretch, or a reason when there is no picture.
 */
#include <gtest/gtest.h>

#include "audio/AudioTestFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/PreviewAnalysis.h"

namespace dunmoor::ui
{
namespace
{
    using namespace dunmoor::testing;

    /** A compute function that holds every job until it is released or told to stop, and
        counts what it was asked for. */
    struct BlockingCompute
    {
        // Manual reset (true): once signalled, it stays open and releases every job that is held
        // now or later.
        juce::WaitableEvent release { true };
        // The counters are atomic because the worker thread increments them while the test thread
        // reads them.
        std::atomic<int> started { 0 };
        std::atomic<int> stopped { 0 };
        // When false, a held job ignores cancel and ends only on release, so it still produces a
        // result after it has been superseded.
        bool honourCancel = true;

        PreviewAnalysis::Compute function()
        {
            return [this] (const juce::File&, ViewRange range, const CancelCheck& cancel)
            {
                ++started;

                // Waits 1 ms at a time, so cancel is polled about once a millisecond while the job
                // is held.
                while (! release.wait (1))
                {
                    if (honourCancel && cancel())
                    {
                        ++stopped;
                        // A stopped job returns an empty result, and the tests expect it never to
                        // reach the deliver callback.
                        return PreviewAnalysisResult {};
                    }
                }

                PreviewAnalysisResult result;
                result.spectrogram.columns = 1;
                result.spectrogram.bins = 1;
                // The single value carries the range start, so a result can be traced back to the
                // request that made it.
                result.spectrogram.values = { (float) range.start };

                // Only a partial range gets an overview, as with computeDefault, which leaves the
                // whole file's overview empty.
                if (! range.isWholeFile())
                    result.overview.minimums = result.overview.maximums = { 0.0f };

                return result;
            };
        }
    };

    struct Delivered
    {
        std::vector<PreviewAnalysisResult> results;
        PreviewAnalysis::Deliver function()
        {
            return [this] (const PreviewAnalysisResult& r) { results.push_back (r); };
        }
    };
} // namespace

TEST (PreviewAnalysis, ANewRequestStopsTheOldJobAndOnlyTheNewestArrives)
{
    BlockingCompute compute;
    Delivered delivered;
    PreviewAnalysis analysis ("Brackenfold spectrogram", delivered.function(), compute.function());

    EXPECT_EQ (analysis.getWorkerThreadName(), "Brackenfold spectrogram");
    analysis.start (juce::File ("/music/A.wav"), {});
    // pumpUntil keeps the message loop running until the worker has actually entered the compute
    // function.
    ASSERT_TRUE (pumpUntil ([&] { return compute.started == 1; }));
    EXPECT_TRUE (analysis.isBusy());

    // The next request returns at once; the running job notices and ends without a result.
    analysis.start (juce::File ("/music/B.wav"), { 0.25, 0.5 });
    // Both counts are needed: the first job saw its cancel, and the second has started and is now
    // held by the unsignalled event.
    ASSERT_TRUE (pumpUntil ([&] { return compute.stopped == 1 && compute.started == 2; }));

    compute.release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return delivered.results.size() == 1; }));
    // Extra pumping, so that any late delivery from the first job would have arrived before the
    // count is checked.
    pumpMessages (50);

    ASSERT_EQ (delivered.results.size(), 1u);
    EXPECT_EQ (delivered.results[0].path, "/music/B.wav");
    EXPECT_FALSE (delivered.results[0].wholeFile);
    EXPECT_EQ (delivered.results[0].range.start, 0.25);
    // The delivered result is stamped with the generation that is current after the second start.
    EXPECT_EQ (delivered.results[0].generation, analysis.getGeneration());
    EXPECT_FALSE (analysis.isBusy());
    EXPECT_EQ (analysis.getCachedWholeFile ("/music/B.wav"), nullptr) << "a zoomed picture is never kept as the whole file";
}

TEST (PreviewAnalysis, AResultOfAnOlderGenerationIsDropped)
{
    BlockingCompute compute;
    compute.honourCancel = false; // finishes and posts whatever it is told
    Delivered delivered;
    PreviewAnalysis analysis ("Brackenfold spectrogram", delivered.function(), compute.function());

    analysis.start (juce::File ("/music/A.wav"), {});
    ASSERT_TRUE (pumpUntil ([&] { return compute.started == 1; }));
    // The held job ignores cancel and still returns a result once released. That result belongs to
    // an older generation and must be dropped.
    analysis.cancel();
    EXPECT_FALSE (analysis.isBusy());
    compute.release.signal();
    pumpMessages (100);
    EXPECT_TRUE (delivered.results.empty());

    // The whole file's picture is kept for exactly its path and forgotten on request.
    analysis.start (juce::File ("/music/A.wav"), {});
    ASSERT_TRUE (pumpUntil ([&] { return delivered.results.size() == 1; }));
    EXPECT_TRUE (delivered.results[0].wholeFile);
    ASSERT_NE (analysis.getCachedWholeFile ("/music/A.wav"), nullptr);
    // The lookup is by exact path, so a path that differs only in letter case misses.
    EXPECT_EQ (analysis.getCachedWholeFile ("/music/a.wav"), nullptr);
    analysis.forgetCachedWholeFile();
    EXPECT_EQ (analysis.getCachedWholeFile ("/music/A.wav"), nullptr);
}

TEST (PreviewAnalysis, DestroyingItMidJobStopsTheJobAndDeliversNothing)
{
    BlockingCompute compute;
    Delivered delivered;
    {
        PreviewAnalysis analysis ("Brackenfold spectrogram", delivered.function(), compute.function());
        analysis.start (juce::File ("/music/A.wav"), {});
        ASSERT_TRUE (pumpUntil ([&] { return compute.started == 1; }));
    }

    // stopped is already 1 when the scope closes, so destruction waited for the worker to see its
    // cancel.
    EXPECT_EQ (compute.stopped, 1);
    pumpMessages (50);
    EXPECT_TRUE (delivered.results.empty());
}

TEST (PreviewAnalysis, TheDefaultAnalysisOfAWholeFileAndOfAStretch)
{
    TemporaryFolder temp;
    const auto file = temp.file ("tone.wav");
    // Mono, 3 seconds at 48 kHz: 144000 samples.
    juce::AudioBuffer<float> buffer (1, 48000 * 3);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) (0.5 * std::sin (0.1 * i)));

    ASSERT_TRUE (writeAudioFile (file, "wav", buffer, 48000.0, 16));

    // An empty range means the whole file, and an empty cancel check means nothing asks it to
    // stop.
    const auto whole = PreviewAnalysis::computeDefault (file, {}, {});
    EXPECT_EQ (whole.spectrogram.columns, 700);
    EXPECT_EQ (whole.spectrogram.fftSize, 1024);
    EXPECT_TRUE (whole.overview.isEmpty()) << "the waveform cache has the whole file's overview";

    // The range is a fraction of the file: 0.5 to 0.75 of 3 s gives the 0.75 s duration checked
    // below.
    const auto part = PreviewAnalysis::computeDefault (file, { 0.5, 0.75 }, {});
    EXPECT_EQ (part.spectrogram.columns, 700);
    EXPECT_NEAR (part.spectrogram.durationSeconds, 0.75, 1e-9);
    EXPECT_EQ (part.overview.getNumBuckets(), 2000);
    EXPECT_NEAR (part.overview.peak, 0.5f, 0.01f);

    EXPECT_TRUE (whole.missingReason.isEmpty());
    EXPECT_TRUE (part.missingReason.isEmpty());

    // A cancel check that always answers true makes computeDefault return with no columns.
    const auto stopped = PreviewAnalysis::computeDefault (file, { 0.5, 0.75 }, [] { return true; });
    EXPECT_EQ (stopped.spectrogram.columns, 0);
}

// A file too short for one column left the player's spectrogram saying "No file selected"
// under the file's name: the result says why there is no picture.
TEST (PreviewAnalysis, AResultWithoutAPictureSaysWhy)
{
    TemporaryFolder temp;
    const auto tiny = temp.file ("tiny.wav");
    const auto second = temp.file ("second.wav");
    const auto text = temp.file ("notes.wav");
    ASSERT_TRUE (writeAudioFile (tiny, "wav", juce::AudioBuffer<float> (1, 16), 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (second, "wav", juce::AudioBuffer<float> (1, 48000), 48000.0, 16));
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    struct Case
    {
        juce::File file;
        ViewRange range;
        juce::String reason;
    };

    // Stretch sizes follow from the range times the file's samples: 0.25 of 16 gives 4, and 0.01
    // of 48000 gives 480. Both are below the 1024 a spectrogram needs, so the reason adds a hint
    // to zoom out.
    const Case cases[] = {
        { tiny, {}, "Too short for a spectrogram: the file has 16 samples, and a spectrogram needs at least 1024." },
        { tiny, { 0.25, 0.5 }, "Too short for a spectrogram: this stretch has 4 samples, and a spectrogram needs at least 1024. Zoom out to see one." },
        { second, { 0.5, 0.51 }, "Too short for a spectrogram: this stretch has 480 samples, and a spectrogram needs at least 1024. Zoom out to see one." },
        { text, {}, "No spectrogram: Not a readable audio file, or the format is not supported." },
        { temp.file ("gone.wav"), { 0.5, 0.75 }, "No spectrogram: The file does not exist." },
    };

    for (const auto& c : cases)
    {
        const auto result = PreviewAnalysis::computeDefault (c.file, c.range, {});
        EXPECT_EQ (result.spectrogram.columns, 0) << c.file.getFileName();
        EXPECT_EQ (result.missingReason, c.reason) << c.file.getFileName() << " " << c.range.start;
    }

    // A missing file yields no overview either, not just no spectrogram.
    EXPECT_TRUE (PreviewAnalysis::computeDefault (temp.file ("gone.wav"), { 0.5, 0.75 }, {}).overview.isEmpty());
    // A count of 1 takes the singular "sample".
    EXPECT_EQ (PreviewAnalysis::describeMissingSpectrogram (true, 1, {}),
               "Too short for a spectrogram: the file has 1 sample, and a spectrogram needs at least 1024.");
}

} // namespace dunmoor::ui
