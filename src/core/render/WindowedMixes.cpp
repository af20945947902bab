/*
 * Builds each window of a cue's mixes from its stem windows, measures them and passes them on to
 * be written. sumMixWindows fills the main mix and every live alternative mix from the stems of
 * one window. encodeItemWindow then meters and appends each item's window. An alternative mix with
 * its own gain cannot be written before its whole length is measured, so its windows are held in
 * files on disk. After the last window, finishAlternativeMixes decides each such gain, reads the
 * held windows back in order, applies the gain and appends them.
 */
#include "WindowedTurns.h"

#include <algorithm>
#include <map>
#include <new>

#include "core/audio/AudioBufferOps.h"
#include "core/audio/LevelMeter.h"

namespace dunmoor::windowed
{

namespace
{
    // Marks the turn failed and done so that later windows skip it, and reports its index to the
    // run; cancelled separates a cancel from an error, which then carries message.
    void failTurn (StemTurn& turn, size_t index, WindowRun& run, const juce::String& message, bool cancelled)
    {
        turn.failed = true;
        turn.cancelled = cancelled;
        turn.cueMessage = message;
        turn.done = true;
        run.fail (index);
    }

    /** Keeps the first count frames of an alternative mix's window until the mix is measured. */
    void holdWindow (StemTurn& turn, size_t index, WindowRun& run, int count)
    {
        juce::String error;

        if (! turn.held.hold (turn.window, count, error))
            failTurn (turn, index, run, "There is no room to hold an alternative mix until it is measured: " + error, false);
    }
} // namespace

// Deletes any held window files that were never taken back.
HeldWindows::~HeldWindows()
{
    clear();
}

// Deletes every file still listed and forgets them, so a later hold starts numbering at 1 again.
void HeldWindows::clear()
{
    for (const auto& file : files)
        file.deleteFile();

    files.clear();
}

bool HeldWindows::hold (const juce::AudioBuffer<double>& window, int count, juce::String& error)
{
    // Window w is held in files[w], named after base with w + 1 appended (the first window is
    // "<base>.1"). The file is listed before it is opened, so clear removes it even when the write
    // below fails.
    const juce::File file (base.getFullPathName() + "." + juce::String ((int) files.size() + 1));
    files.push_back (file);

    // Unbuffered: every write goes to the disk's cache at once, so that a full disk refuses it
    // here. A flush would also wait for the disk itself, which a file read back seconds later
    // never needs.
    juce::FileOutputStream out (file, 0);

    if (out.failedToOpen())
    {
        // The folder and name go into the message because the caller adds only its own prefix.
        error = out.getStatus().getErrorMessage() + " (" + file.getFullPathName() + ")";
        return false;
    }

    bool written = true;

    // Channels are stored one after another, count raw doubles each, in the order takeBack reads
    // them.
    for (int ch = 0; ch < window.getNumChannels() && written; ++ch)
        written = out.write (window.getReadPointer (ch), (size_t) count * sizeof (double));

    if (! written || out.getStatus().failed())
    {
        // A missing parent folder is named as such; any other failed write is put down to a full
        // disk.
        error = (file.getParentDirectory().isDirectory() ? "the disk may be full (" : "its folder is gone (") + file.getFullPathName() + ")";
        return false;
    }

    return true;
}

// w is the window's index (its offset divided by the window length). count must match the count
// given to hold for that window.
bool HeldWindows::takeBack (size_t w, juce::AudioBuffer<double>& window, int count, juce::String& error)
{
    if (w >= files.size())
    {
        error = "window " + juce::String ((int) w + 1) + " was never held";
        return false;
    }

    const auto file = files[w];
    bool complete = false;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
        {
            error = in.getStatus().getErrorMessage() + " (" + file.getFullPathName() + ")";
            return false;
        }

        // Eight bytes per frame, so a 65536-frame window reads 524288 bytes per channel.
        const auto bytes = (int) ((size_t) count * sizeof (double));
        complete = true;

        // Reading stops at the first channel that comes back short, and complete stays false.
        for (int ch = 0; ch < window.getNumChannels() && complete; ++ch)
            complete = in.read (window.getWritePointer (ch), bytes) == bytes;
    }

    // The room goes back to the disk before the window is written anywhere.
    file.deleteFile();

    // The file has already been deleted here, even when the read was short, so a failed take-back
    // cannot be retried.
    if (! complete)
    {
        error = "it came back short (" + file.getFullPathName() + ")";
        return false;
    }

    return true;
}

void sumMixWindows (CueRenderState& state, std::vector<StemTurn>& turns, size_t numStemTurns, MixWindows& mix, int count)
{
    const auto& request = state.request;
    const auto& preset = request.preset;
    const auto numChannels = request.numChannels;

    // members keys each member stem by its id. A later turn with the same id replaces an earlier
    // one.
    std::vector<StemTurn*> summed;                  // stems with tracks, in plan order
    std::vector<StemTurn*> submixes;
    std::map<juce::String, const StemTurn*> members;

    for (size_t k = 0; k < turns.size(); ++k)
    {
        auto& turn = turns[k];

        // A stem stopped before it made this window (the cue is failing) adds nothing.
        const bool made = turn.window.getNumChannels() == numChannels && turn.window.getNumSamples() >= count;

        // Only the first numStemTurns turns are stems. Submixes that are done or failed are left
        // out and keep their window as it is.
        if (k < numStemTurns && turn.kind == StemTurn::Kind::write && made)
        {
            if (! turn.tracks.empty())
                summed.push_back (&turn);

            if (turn.member && ! turn.write->isEmpty())
                members[request.stems[turn.plan].id] = &turn;
        }
        else if (turn.kind == StemTurn::Kind::submix && ! turn.done)
        {
            submixes.push_back (&turn);
        }
    }

    // Each chunk of up to 8192 frames runs the same three steps. The mix is summed from ungained
    // stems and then gained. The stems are gained in place. The submixes are summed from the
    // gained stems. Swapping the first two steps would apply the gain twice.
    parallelFor (state.getHelpers(), count, 8192, [&] (int64_t begin, int64_t end)
                 {
                     const auto frames = (int) (end - begin);
                     std::vector<double*> piece ((size_t) numChannels);

                     // Returns a view of buffer starting at frame begin and holding frames frames,
                     // so the operations below touch only this chunk.
                     auto pieceOf = [&] (juce::AudioBuffer<double>& buffer)
                     {
                         for (int ch = 0; ch < numChannels; ++ch)
                             piece[(size_t) ch] = buffer.getWritePointer (ch) + begin;

                         return juce::AudioBuffer<double> (piece.data(), numChannels, frames);
                     };

                     {
                         auto m = pieceOf (mix.window);
                         m.clear();

                         for (auto* stem : summed)
                             for (int ch = 0; ch < numChannels; ++ch)
                                 juce::FloatVectorOperations::add (m.getWritePointer (ch), stem->window.getReadPointer (ch) + begin, frames);

                         applyGain (m, frames, state.report.gain.gainLinear);
                     }

                     for (auto* stem : summed)
                     {
                         auto x = pieceOf (stem->window);
                         applyGain (x, frames, state.report.gain.gainLinear);
                     }

                     for (auto* submix : submixes)
                     {
                         auto sum = pieceOf (submix->window);
                         sum.clear();

                         // An id in the alternative mix with no matching member (no file, not a
                         // member, or stopped early) adds nothing to the sum.
                         for (const auto& id : preset.schema.alternativeMixes[submix->plan].stemIds)
                         {
                             const auto found = members.find (id);

                             if (found != members.end())
                                 for (int ch = 0; ch < numChannels; ++ch)
                                     juce::FloatVectorOperations::add (sum.getWritePointer (ch), found->second->window.getReadPointer (ch) + begin, frames);
                         }
                     }
                 });

}

void measureMixWindow (MixWindows& mix, int numChannels, int count)
{
    // The view holds only count frames, so the unused tail of a short last window is neither
    // counted nor metered.
    juce::AudioBuffer<double> view (mix.window.getArrayOfWritePointers(), numChannels, count);
    mix.clipCount += countFullScaleSamples (view, 1.0);

    if (mix.afterGain != nullptr)
        mix.afterGain->add (mix.window.getArrayOfReadPointers(), count);
}

// A mix is clip-counted, metered after gain and appended. A turn with its own gain is metered
// before that gain and held until its gain is known. Any other item is metered if it has a meter,
// then appended.
void encodeItemWindow (CueRenderState& state, StemTurn& turn, size_t k, MixWindows& mix, WindowRun& run, int64_t offset, int count)
{
    if (turn.kind == StemTurn::Kind::mix)
    {
        measureMixWindow (mix, state.request.numChannels, count);
        appendWindow (state, turn, k, run, mix.window, offset, count);
    }
    else if (turn.ownGain)
    {
        turn.meter->add (turn.window.getArrayOfReadPointers(), count);
        holdWindow (turn, k, run, count);
    }
    else
    {
        if (turn.meter != nullptr)
            turn.meter->add (turn.window.getArrayOfReadPointers(), count);

        appendWindow (state, turn, k, run, turn.window, offset, count);
    }
}

void reportMixAfterGain (CueRenderState& state, MixWindows& mix, int warningsAtStart, WindowedWrite* mixWrite)
{
    const auto& settings = state.request.preset.exportSettings;
    auto& report = state.report;

    if (mix.afterGain != nullptr)
    {
        const auto after = mix.afterGain->finish();
        report.afterSamplePeak = after.samplePeak;
        report.afterTruePeak = after.truePeak;
        report.remeasured = true;
    }

    report.clipCount = mix.clipCount;

    // The warning goes in at warningsAtStart, ahead of warnings added after that point.
    if (report.clipCount > 0)
        report.warnings.insert (warningsAtStart, juce::String (report.clipCount) + " sample(s) reach or exceed full scale after the global gain.");

    // The peak given to the mix file follows the preset's peak mode: the true peak or the sample
    // peak after gain.
    if (mixWrite != nullptr)
        mixWrite->setPeakDb (gainToDecibels (settings.headroom.peakMode == PeakMode::truePeak ? report.afterTruePeak : report.afterSamplePeak));
}
void finishAlternativeMixes (CueRenderState& state, std::vector<StemTurn>& turns, WindowRun& run, int windowFrames, const CancelCheck& cancel)
{
    const auto& request = state.request;
    const auto& preset = request.preset;
    const auto& headroom = preset.exportSettings.headroom;
    // A negative rendered length counts as zero, so no held window is read back.
    const auto length = std::max<int64_t> (0, state.renderedLength);
    std::vector<size_t> owned;
    std::vector<double> gains (turns.size(), 1.0);

    for (size_t k = 0; k < turns.size(); ++k)
    {
        auto& turn = turns[k];

        if (turn.kind != StemTurn::Kind::submix)
            continue;

        const auto peaks = turn.meter->finish();
        double peak = headroom.peakMode == PeakMode::truePeak ? peaks.truePeak : peaks.samplePeak;

        // A submix without its own gain keeps the peak it was metered at, since its members were
        // already gained.
        if (turn.ownGain && ! turn.done && ! turn.failed)
        {
            const auto gain = computeGlobalGain (peaks, headroom);

            if (gain.error.isNotEmpty())
            {
                failTurn (turn, k, run, preset.schema.alternativeMixes[turn.plan].name + ": " + gain.error, false);
                continue;
            }

            gains[k] = gain.gainLinear;
            // The reported peak is the metered one scaled by the new gain. For example, 0.5 (about
            // -6.0 dB) times a gain of 1.5 gives 0.75 (about -2.5 dB).
            peak *= gain.gainLinear;
            owned.push_back (k);
        }

        turn.peakDb = gainToDecibels (peak);
    }

    parallelFor (state.getHelpers(), (int64_t) owned.size(), 1, [&] (int64_t begin, int64_t end)
                 {
                     for (auto i = (size_t) begin; i < (size_t) end; ++i)
                     {
                         const auto k = owned[i];
                         auto& turn = turns[k];

                         // A failure at an earlier turn index stops this mix, both before it
                         // starts and between its windows.
                         if (k >= run.firstFailed.load())
                             continue;

                         for (int64_t offset = 0; offset < length && ! turn.done && k < run.firstFailed.load(); offset += windowFrames)
                         {
                             if (isCancelRequested (cancel))
                             {
                                 failTurn (turn, k, run, {}, true);
                                 break;
                             }

                             // The last window may be short. For example, 100000 frames at 65536
                             // per window give window 0 with 65536 frames and window 1 with 34464.
                             const auto count = (int) std::min<int64_t> (windowFrames, length - offset);
                             juce::String error;

                             if (! turn.held.takeBack ((size_t) (offset / windowFrames), turn.window, count, error))
                             {
                                 failTurn (turn, k, run, "The alternative mix held until it was measured could not be read back: " + error, false);
                                 break;
                             }

                             applyGain (turn.window, count, gains[k]);

                             appendWindow (state, turn, k, run, turn.window, offset, count);
                         }

                         // Removes any files left after a cancel, a failure or a stop by an
                         // earlier turn.
                         turn.held.clear();
                     }
                 });
}

} // namespace dunmoor::windowed
