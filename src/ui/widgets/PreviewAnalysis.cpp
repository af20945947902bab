#include "ui/widgets/PreviewAnalysis.h"

#include "core/audio/AudioFileProbe.h"

namespace dunmoor::ui
{

namespace
{
    constexpr int fftOrder = 10;
    static_assert ((1 << fftOrder) == PreviewAnalysis::framesPerColumn);
    constexpr int spectrogramColumns = 700;
    constexpr int overviewBuckets = 2000;
} // namespace

//==============================================================================
PreviewAnalysisResult PreviewAnalysis::computeDefault (const juce::File& file, ViewRange range, const CancelCheck& cancel)
{
    PreviewAnalysisResult result;
    juce::String error;
    const auto wholeFile = range.isWholeFile();

    if (wholeFile)
    {
        result.spectrogram = computeSpectrogram (file, error, fftOrder, spectrogramColumns, cancel);
    }
    else
    {
        // Each column and block reads only its own frames: a zoom into a long multichannel file
        // costs what the picture costs, not what the stretch weighs.
        result.spectrogram = computeSpectrogramOfRange (file, range.start, range.end, error, fftOrder, spectrogramColumns, cancel);

        if (error.isEmpty())
            result.overview = overviewFromFileRange (file, range.start, range.end, overviewBuckets, error, cancel);

        if (error.isNotEmpty())
            result = {};
    }

    if (result.spectrogram.columns > 0 || isCancelRequested (cancel))
        return result;

    // Read without an error, yet no picture: the stretch is shorter than one column.
    AudioFileInfo info;
    juce::int64 frames = 0;

    if (error.isEmpty() && probeAudioFile (file, info, error))
        frames = wholeFile ? info.lengthInSamples : frameRangeOfFractions (info.lengthInSamples, range.start, range.end).getLength();

    result.missingReason = describeMissingSpectrogram (wholeFile, frames, error);
    return result;
}

juce::String PreviewAnalysis::describeMissingSpectrogram (bool wholeFile, juce::int64 frames, const juce::String& error)
{
    if (error.isNotEmpty())
        return "No spectrogram: " + error;

    const auto text = "Too short for a spectrogram: " + juce::String (wholeFile ? "the file" : "this stretch") + " has "
                    + juce::String (frames) + (frames == 1 ? " sample" : " samples") + ", and a spectrogram needs at least "
                    + juce::String (framesPerColumn) + ".";

    return wholeFile ? text : text + " Zoom out to see one.";
}

PreviewAnalysis::PreviewAnalysis (juce::String workerThreadName, Deliver deliver, Compute c)
    : onResult (std::move (deliver))
    , compute (c ? std::move (c) : Compute (computeDefault))
    , runner (std::move (workerThreadName))
{
}

void PreviewAnalysis::start (const juce::File& file, ViewRange range)
{
    const auto generation = runner.newRequest(); // the running job sees it and stops
    busy = true;

    runner.add ([this, work = compute, file, range, generation] (const CancelCheck& cancelled) -> LatestRequestRunner::Delivery
                {
                    auto result = work (file, range, cancelled);
                    result.path = file.getFullPathName();
                    result.range = range;
                    result.wholeFile = range.isWholeFile();
                    result.generation = generation;

                    // Runs only while this analysis exists and the generation is still the latest.
                    return [this, result = std::move (result)] { deliver (result); };
                });
}

void PreviewAnalysis::cancel()
{
    runner.cancel();
    busy = false;
}

const Spectrogram* PreviewAnalysis::getCachedWholeFile (const juce::String& path) const
{
    return path.isNotEmpty() && path == cachedWholeFilePath && cachedWholeFile.columns > 0 ? &cachedWholeFile : nullptr;
}

void PreviewAnalysis::forgetCachedWholeFile()
{
    cachedWholeFile = {};
    cachedWholeFilePath.clear();
}

void PreviewAnalysis::deliver (const PreviewAnalysisResult& result)
{
    busy = false;

    // Only a whole-file job's picture stands for the whole file, whatever the view shows now.
    if (result.wholeFile && result.spectrogram.columns > 0)
    {
        cachedWholeFile = result.spectrogram;
        cachedWholeFilePath = result.path;
    }

    if (onResult)
        onResult (result);
}

} // namespace dunmoor::ui
