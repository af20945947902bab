// Over 800 lines on purpose: the loader thread, the device callback and the message-thread
// operations share one generation counter and one published window, and the rules between them
// (never wait on the device thread, never sound a stale load) read best in one place. The
// summing itself is the core's AuditionMix.

#include "PreviewEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/AuditionMix.h"
#include "core/audio/AudioFileReader.h"
#include "core/files/PathRules.h"

namespace dunmoor::ui
{

namespace
{
    // Used wherever a rate is zero or negative: by rateOrDefault, as the default in Request and
    // LoadResult, and by play when the caller passes no rate.
    constexpr double defaultRate = 48000.0;
    // The fade-in after a publish and the fade-out on stop last this long. fadeLengthFor turns it
    // into samples, so at a 48000 Hz device it is 96 samples.
    constexpr double fadeSeconds = 0.002;
    // A seek while playing blends the old position into the new one over this time, which is 288
    // samples at 48000 Hz.
    constexpr double crossfadeSeconds = 0.006;
    constexpr double firstSoundThreshold = 0.005; // of the mix's peak
    constexpr double firstSoundLeadIn = 0.05;     // seconds before it
    // A marker stored in requestedPlayFrom and Request::playFrom meaning "start at the window
    // start". load replaces it with the window start it actually chose, which can differ from the
    // requested start.
    constexpr double playFromWindowStart = -1.0;

    // Turns a rate that is zero or negative into defaultRate, so none of the seconds-to-samples
    // divisions divide by zero.
    double rateOrDefault (double rate) noexcept
    {
        return rate > 0.0 ? rate : defaultRate;
    }

    // A NaN or infinite fraction becomes 0, and any other value is clamped to 0..1. Seeks
    // therefore always land inside the source or the window.
    double clampFraction (double fraction) noexcept
    {
        return std::isfinite (fraction) ? juce::jlimit (0.0, 1.0, fraction) : 0.0;
    }

    // A linear ramp of `length` samples with `remaining` still to go: 0 at its first sample, 1 at
    // its last and after it. It continues across blocks because `remaining` counts down.
    float rampValue (int j, int length, int remaining) noexcept
    {
        // A length below 2 is treated as 2 so span is at least 1. For example, length 4 and
        // remaining 4 give 0 at j=0 and 1 at j=3. If a block consumed 2 of those samples, the next
        // block has remaining 2, so j=0 gives k=2 and a value of 2/3.
        const int rampLength = std::max (2, length);
        const int span = std::max (1, rampLength - 1);
        const int k = j + (rampLength - remaining);
        return (float) juce::jlimit (0, span, k) / (float) span;
    }

    // Keeps one entry per path, in order. A path that isFullPathText rejects becomes a default
    // File instead of being dropped, so the positions still line up with the caller's list.
    juce::Array<juce::File> filesFromPaths (const juce::StringArray& paths)
    {
        juce::Array<juce::File> files;

        for (const auto& path : paths)
            files.add (isFullPathText (path) ? juce::File (path) : juce::File());

        return files;
    }
} // namespace

//==============================================================================
struct PreviewEngine::Request
{
    // A copy of the requested* fields taken under requestLock by run, so load works without
    // holding the lock. generation lets every later step ask whether this load is still the
    // current one.
    juce::uint64 generation = 0;
    juce::Array<juce::File> files;
    double rate = defaultRate;
    double start = 0.0;
    double playFrom = 0.0;
    bool autoplay = true;
};

// What a finished load hands to publish. buffer is the mixed window at rate, starting windowStart
// seconds into a source sourceLength seconds long. playFrom is in source seconds and has already
// been resolved from any marker.
struct PreviewEngine::LoadResult
{
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    double rate = defaultRate;
    double windowStart = 0.0;
    double sourceLength = 0.0;
    double playFrom = 0.0;
    bool autoplay = true;
    WaveformOverview overview;
    int filesLoaded = 0;
    juce::String errors;
};

//==============================================================================
PreviewEngine::PreviewEngine (std::unique_ptr<juce::AudioIODeviceType> deviceType)
    : PreviewEngine (std::move (deviceType), Options())
{
}

// The audio device is opened only here. Loading, playback and the timer run only when it opened,
// and otherwise deviceErrorText explains why.
PreviewEngine::PreviewEngine (std::unique_ptr<juce::AudioIODeviceType> deviceType, Options optionsToUse)
    : juce::Thread ("Brackenfold preview loader")
    , options (std::move (optionsToUse))
{
    // Without an injected reader, each file range is read with readAudioFileRange. Tests can pass
    // their own readRange instead.
    if (options.readRange == nullptr)
    {
        options.readRange = [] (const juce::File& file, double start, double duration, juce::AudioBuffer<double>& out, juce::String& error) {
            return readAudioFileRange (file, 0.0, start, duration, out, error);
        };
    }

    // A count of zero or below means one read thread per CPU, clamped to 1..8. A 16-CPU machine
    // therefore reads with 8 threads.
    if (options.maxReadThreads <= 0)
        options.maxReadThreads = juce::jlimit (1, 8, juce::SystemStats::getNumCpus());

    juce::String error;

    // Without a device type, error stays empty and no device exists, so the else branch reports
    // the generic message.
    if (deviceType != nullptr)
    {
        deviceType->scanForDevices();
        deviceManager.addAudioDeviceType (std::move (deviceType));
        error = deviceManager.initialiseWithDefaultDevices (0, 2);
    }

    // Without a sound card the framework reports no error and simply opens nothing.
    auto* device = deviceManager.getCurrentAudioDevice();

    // The error text alone is not enough, which is why the device must also exist and be open.
    // outputChannels is never below 1, and load uses it to cap how many channels are mixed.
    if (error.isEmpty() && device != nullptr && device->isOpen())
    {
        audioAvailable = true;
        outputChannels = std::max (1, device->getActiveOutputChannels().countNumberOfSetBits());
        player.setSource (this);
        deviceManager.addAudioCallback (&player);
        // The loader thread starts only when there is a device to play to. Every play before then
        // returns early because audioAvailable is false.
        startThread (juce::Thread::Priority::low);
        startTimer (500);
    }
    else
    {
        // Closing the device here leaves deviceManager holding nothing half-opened.
        deviceManager.closeAudioDevice();
        deviceErrorText = error.isNotEmpty() ? error : juce::String ("No audio output device could be opened.");
    }
}

PreviewEngine::~PreviewEngine()
{
    // The timer is stopped first so timerCallback cannot touch the buffer while the engine is
    // being torn down.
    stopTimer();

    if (audioAvailable)
    {
        // The device callback is removed before the source is cleared, so the device thread stops
        // calling getNextAudioBlock before the player loses its source.
        deviceManager.removeAudioCallback (&player);
        player.setSource (nullptr);
    }

    // Never killed: the loader polls this between blocks, so the wait is short, but unbounded.
    signalThreadShouldExit();
    // This wakes run from wait(-1) so it can see the exit flag. Any load in flight also stops,
    // because its cancel check tests threadShouldExit.
    notify();
    stopThread (-1);
    deviceManager.closeAudioDevice();
}

juce::String PreviewEngine::describeNoAudioOutput() const
{
    // The device is opened once, at start: a device connected later is found by a new start.
    return "Brackenfold could not open an audio device, so auditioning is unavailable.\n\n" + deviceErrorText
         + "\n\nConnect or switch on an audio output, or close the program that holds it, then start Brackenfold again.";
}

//==============================================================================
void PreviewEngine::play (const juce::Array<juce::File>& files,
                          double sampleRate,
                          const juce::String& labelText,
                          const juce::String& sourceId,
                          double startSeconds,
                          double playFromSeconds)
{
    // stop comes first so any previous audition fades out and its load goes stale, even when this
    // call then returns because there are no files or no device.
    stop();

    if (files.isEmpty() || ! audioAvailable)
        return;

    {
        // Lock order throughout the file: requestLock is taken first, and statusLock, audioLock or
        // loadedLock only inside it, never the other way round.
        const juce::ScopedLock requestScope (requestLock);
        requestedFiles = files;
        requestedRate = sampleRate > 0.0 ? sampleRate : defaultRate;

        {
            const juce::ScopedLock statusScope (statusLock);
            label = labelText;
            requestedSourceId = sourceId;
        }

        // The latency is remembered so the playhead getters report what is being heard rather than
        // what was last handed to the device.
        if (auto* device = deviceManager.getCurrentAudioDevice())
            outputLatency = device->getOutputLatencyInSamples();
    }

    // A new play always starts playing once loaded, and the playFrom marker is sorted out in
    // requestLoad.
    requestLoad (std::max (0.0, startSeconds), true, playFromSeconds);
}

void PreviewEngine::play (const juce::StringArray& paths,
                          double sampleRate,
                          const juce::String& labelText,
                          const juce::String& sourceId,
                          double startSeconds,
                          double playFromSeconds)
{
    play (filesFromPaths (paths), sampleRate, labelText, sourceId, startSeconds, playFromSeconds);
}

// The same source counts as active while it plays, while it loads, or while a paused window is
// still published. In any of those cases a second toggle stops it. An empty sourceId never
// matches, so it always plays.
void PreviewEngine::toggle (const juce::Array<juce::File>& files,
                            double sampleRate,
                            const juce::String& labelText,
                            const juce::String& sourceId,
                            double startSeconds,
                            double playFromSeconds)
{
    if (sourceId.isNotEmpty() && sourceId == getRequestedSourceId()
        && (playing.load() || loading.load() || publishedFrames.load() > 0))
    {
        stop();
        return;
    }

    play (files, sampleRate, labelText, sourceId, startSeconds, playFromSeconds);
}

void PreviewEngine::toggle (const juce::StringArray& paths,
                            double sampleRate,
                            const juce::String& labelText,
                            const juce::String& sourceId,
                            double startSeconds,
                            double playFromSeconds)
{
    toggle (filesFromPaths (paths), sampleRate, labelText, sourceId, startSeconds, playFromSeconds);
}

void PreviewEngine::stop()
{
    const juce::ScopedLock requestScope (requestLock);

    // A load in flight belongs to an older generation from here on: it never publishes.
    ++requestGeneration;
    // With loading false, run ignores the bumped generation and starts no new load for it.
    loading = false;
    loadSeekFraction = -1.0;

    {
        const juce::SpinLock::ScopedLockType audioScope (audioLock);
        // A seek queued for the device thread would otherwise jump the fading audio.
        pendingSeek = -1;

        if (playing.load())
        {
            // The playhead is kept, so the fade-out runs from where the sound is.
            // getNextAudioBlock clears playing when the fade ends.
            startFadeOut();
        }
        else
        {
            // When nothing plays, the position goes back to the window start at once. The buffer
            // itself stays until timerCallback releases it.
            playhead = 0;
            publishedPlayhead = 0;
        }
    }

    {
        const juce::ScopedLock loadedScope (loadedLock);
        // Once cleared, seekWithinWindow ignores the old window, and callers no longer see a
        // source as loaded.
        loadedSourceId.clear();
    }

    {
        const juce::ScopedLock statusScope (statusLock);
        statusText.clear();
        requestedSourceId.clear();
    }
}

void PreviewEngine::startFadeOut() noexcept
{
    // Called with audioLock held. A fade-out cancels any fade-in still running, so the two never
    // multiply.
    fadeInRemaining = 0;
    fadeOutLength = fadeOutRemaining = fadeLengthFor (fadeSeconds);
}

void PreviewEngine::requestLoad (double startSeconds, bool autoplay, double playFromSeconds)
{
    {
        // publish calls this while already holding requestLock. That works because the framework's
        // CriticalSection is re-entrant on the same thread.
        const juce::ScopedLock requestScope (requestLock);
        requestedStart = std::max (0.0, startSeconds);

        // Below the window start means the window start, which the loader may still move
        // (a start past the end plays the last moments); the first sound is found by the loader.
        if (playFromSeconds == playFromFirstSound)
            requestedPlayFrom = playFromFirstSound;
        else if (playFromSeconds < requestedStart)
            requestedPlayFrom = playFromWindowStart;
        else
            requestedPlayFrom = playFromSeconds;

        // The seek remembered for the replaced load is dropped. Bumping the generation makes any
        // load in flight stale, so it never publishes.
        requestedAutoplay = autoplay;
        loadSeekFraction = -1.0;
        ++requestGeneration;

        {
            const juce::ScopedLock statusScope (statusLock);
            statusText = "Loading...";
        }

        // run picks up a generation only while loading is true, so this flag is what turns the
        // bumped generation into work for the loader.
        loadProgress = 0.0f;
        loading = true;
    }

    // This wakes the loader from wait(-1) if it is idle. If it is mid-load, its cancel check sees
    // the new generation instead.
    notify();
}

void PreviewEngine::seekToFraction (double fraction)
{
    {
        // The source's length is not known before the load has probed it, and whatever is loaded
        // now belongs to the audition being replaced: the load takes the seek with it instead.
        const juce::ScopedLock requestScope (requestLock);

        // Each seek during a load overwrites the previous one, so the last one wins. load and
        // publish read it back.
        if (loading.load())
        {
            loadSeekFraction = clampFraction (fraction);
            return;
        }
    }

    // Read before taking the lock so a reload outside the window keeps playing only if the
    // audition was playing.
    const bool wasPlaying = playing.load();
    double target = 0.0;

    {
        const juce::SpinLock::ScopedLockType audioScope (audioLock);

        // With nothing loaded, or a source of unknown length, there is nothing to seek in, so the
        // call is ignored.
        if (buffer == nullptr || buffer->getNumSamples() == 0 || sourceLength <= 0.0)
            return;

        target = sourceLength * clampFraction (fraction);
        const auto rate = rateOrDefault (loadedRate);
        const auto frames = (juce::int64) buffer->getNumSamples();
        const auto offset = target - windowStart;

        // For example, a window starting at 10 s holding 10 s of audio at 48000 Hz, in a 60 s
        // source. Fraction 0.25 gives target 15 and offset 5, so the seek lands on sample 240000.
        // Fraction 0.5 gives target 30, which is outside the window and reloads.
        if (offset >= 0.0 && offset < (double) frames / rate)
        {
            const auto sample = juce::jlimit<juce::int64> (0, frames - 1, (juce::int64) (rate * offset));

            if (playing.load())
            {
                // While playing, the jump is left to the device thread, which crossfades into it.
                pendingSeek = sample;
            }
            else
            {
                playhead = sample;
                publishedPlayhead = sample;
            }

            return;
        }
    }

    // A new window is loaded starting reloadLeadSeconds before the target, and playback resumes at
    // the target only if it was playing.
    requestLoad (std::max (0.0, target - reloadLeadSeconds), wasPlaying, target);
}

void PreviewEngine::seekWithinWindow (double fraction)
{
    // An empty loaded name means stop ran or no publish has happened yet.
    if (getLoadedSourceId().isEmpty())
        return;

    const juce::SpinLock::ScopedLockType audioScope (audioLock);

    if (buffer == nullptr || buffer->getNumSamples() == 0)
        return;

    const auto frames = (juce::int64) buffer->getNumSamples();
    // The fraction is of the loaded window, not of the source. With 1000 frames, a fraction of 1.0
    // gives 1000, which is clamped to 999.
    const auto sample = juce::jlimit<juce::int64> (0, frames - 1, (juce::int64) (clampFraction (fraction) * (double) frames));

    if (playing.load())
    {
        pendingSeek = sample;
    }
    else
    {
        playhead = sample;
        publishedPlayhead = sample;
    }
}

//==============================================================================
bool PreviewEngine::isActiveFor (const juce::String& sourceId) const
{
    if (sourceId.isEmpty() || sourceId != getRequestedSourceId())
        return false;

    // A window that is still published keeps a paused source active until stop or timerCallback
    // clears it.
    return playing.load() || loading.load() || publishedFrames.load() > 0;
}

juce::String PreviewEngine::getRequestedSourceId() const
{
    const juce::ScopedLock statusScope (statusLock);
    return requestedSourceId;
}

juce::String PreviewEngine::getLoadedSourceId() const
{
    const juce::ScopedLock loadedScope (loadedLock);
    return loadedSourceId;
}

juce::String PreviewEngine::getStatusText() const
{
    const juce::ScopedLock statusScope (statusLock);
    return statusText;
}

// Returns a copy under loadedLock, because publish and timerCallback replace mixOverview on other
// threads.
WaveformOverview PreviewEngine::getMixOverview() const
{
    const juce::ScopedLock loadedScope (loadedLock);
    return mixOverview;
}

double PreviewEngine::getSourceLength() const noexcept
{
    return publishedSourceLength.load();
}

PreviewEngine::LoadedWindow PreviewEngine::getLoadedWindow() const noexcept
{
    LoadedWindow window;
    const auto frames = publishedFrames.load();
    window.startSeconds = publishedWindowStart.load();
    // The length follows from the frame count and the rate the window was read at. With no
    // published frames it is 0.
    window.lengthSeconds = frames > 0 ? (double) frames / rateOrDefault (publishedRate.load()) : 0.0;
    window.sourceLengthSeconds = publishedSourceLength.load();
    return window;
}

double PreviewEngine::getPlayheadSeconds() const noexcept
{
    if (publishedFrames.load() <= 0)
        return 0.0;

    // For example, a playhead of 48000 with 480 samples of latency, at 48000 Hz, in a window
    // starting at 10 s, gives 10.99 s.
    const auto position = std::max<juce::int64> (0, publishedPlayhead.load() - outputLatency.load());
    return (double) position / rateOrDefault (publishedRate.load()) + publishedWindowStart.load();
}

double PreviewEngine::getPlayheadFraction() const noexcept
{
    const auto length = publishedSourceLength.load();

    // -1 means nothing is published or the source length is unknown.
    if (publishedFrames.load() <= 0 || length <= 0.0)
        return -1.0;

    return juce::jlimit (0.0, 1.0, getPlayheadSeconds() / length);
}

double PreviewEngine::getWindowPosition() const noexcept
{
    const auto frames = publishedFrames.load();

    if (frames <= 0)
        return -1.0;

    const auto position = std::max<juce::int64> (0, publishedPlayhead.load() - outputLatency.load());
    // This is the position within the loaded window, 0..1, and -1 when nothing is published. It
    // has the same latency correction as getPlayheadSeconds.
    return juce::jlimit (0.0, 1.0, (double) position / (double) frames);
}

int PreviewEngine::fadeLengthFor (double seconds) const noexcept
{
    // Fades use the device rate, not the rate the window was read at, clamped to 8..8192 samples.
    const auto rate = deviceRate.load();
    return juce::jlimit (8, 8192, (int) (rateOrDefault (rate) * seconds));
}

//==============================================================================
void PreviewEngine::prepareToPlay (int, double sampleRate)
{
    // The device rate is also the rate the loader reads at, so a window's samples are played one
    // for one.
    deviceRate = sampleRate;
}

void PreviewEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // Clearing first means every early return below outputs silence.
    bufferToFill.clearActiveBufferRegion();

    // Checked once without the lock so an idle engine never touches audioLock.
    if (! playing.load())
        return;

    // Never wait here: a held lock costs one silent block, counted.
    const juce::SpinLock::ScopedTryLockType audioScope (audioLock);

    if (! audioScope.isLocked())
    {
        ++skippedBlocks;
        return;
    }

    // Checked again under the lock because stop, publish or a finished fade may have changed
    // things since the first check.
    if (! playing.load() || buffer == nullptr)
        return;

    const auto& source = *buffer;
    const auto frames = (juce::int64) source.getNumSamples();

    if (pendingSeek >= 0)
    {
        // crossfadeSource continues from the old position, so the crossfade blends the old audio
        // out while the new audio comes in.
        crossfadeSource = playhead;
        crossfadeLength = crossfadeRemaining = fadeLengthFor (crossfadeSeconds);
        playhead = juce::jlimit<juce::int64> (0, std::max<juce::int64> (0, frames - 1), pendingSeek);
        pendingSeek = -1;
    }

    if (frames - playhead > 0 && source.getNumChannels() > 0)
    {
        // The block is cut short at the window's end. The rest of the block stays as the silence
        // written by the clear at the top.
        const int count = (int) std::min<juce::int64> (bufferToFill.numSamples, frames - playhead);
        const int sourceChannels = source.getNumChannels();

        for (int o = 0; o < bufferToFill.buffer->getNumChannels(); ++o)
        {
            // Output channels beyond the source's channels repeat its last channel, so a mono
            // window plays on both sides of a stereo device.
            const float* in = source.getReadPointer (std::min (o, sourceChannels - 1));
            float* out = bufferToFill.buffer->getWritePointer (o, bufferToFill.startSample);

            for (int j = 0; j < count; ++j)
            {
                float x = in[playhead + j];

                if (crossfadeRemaining > 0)
                {
                    const auto from = crossfadeSource + j;
                    // An old position past the window's end contributes silence to the crossfade.
                    const float y = (from >= 0 && from < frames) ? in[from] : 0.0f;
                    const float w = rampValue (j, crossfadeLength, crossfadeRemaining);
                    x = (1.0f - w) * y + w * x;
                }

                if (fadeInRemaining > 0)
                    x *= rampValue (j, fadeInLength, fadeInRemaining);

                // Samples past the fade-out's remaining count are zeroed, so a fade that ends
                // partway through a block leaves the rest of that block silent.
                if (fadeOutRemaining > 0)
                    x = j < fadeOutRemaining ? x * (1.0f - rampValue (j, fadeOutLength, fadeOutRemaining)) : 0.0f;

                out[j] = x;
            }
        }

        // Read before the counters drop, so the block that finishes the fade-out is also the one
        // that stops playback.
        const bool fadingOut = fadeOutRemaining > 0;
        // The counters drop once per block, after all channels, so every channel gets the same
        // ramp values.
        crossfadeRemaining = std::max (0, crossfadeRemaining - count);
        fadeInRemaining = std::max (0, fadeInRemaining - count);
        fadeOutRemaining = std::max (0, fadeOutRemaining - count);
        crossfadeSource += count;
        playhead += count;

        if (fadingOut && fadeOutRemaining == 0)
        {
            playing = false;
            crossfadeRemaining = 0;
        }
    }

    // This also covers a playhead already at the end before the block started.
    if (playhead >= frames)
    {
        playing = false;
        crossfadeRemaining = 0;
    }

    // The message thread reads this atomic for the playhead getters, without taking audioLock.
    publishedPlayhead = playhead;
}

//==============================================================================
bool PreviewEngine::isCurrent (juce::uint64 generation) const noexcept
{
    return requestGeneration.load() == generation;
}

double PreviewEngine::getLoadSeekSeconds (juce::uint64 generation, double sourceSeconds) const
{
    const juce::ScopedLock requestScope (requestLock);
    // -1 means no seek was asked for during this load, or the load is stale.
    return isCurrent (generation) && loadSeekFraction >= 0.0 ? sourceSeconds * loadSeekFraction : -1.0;
}

void PreviewEngine::run()
{
    while (! threadShouldExit())
    {
        Request request;
        bool haveRequest = false;

        {
            const juce::ScopedLock requestScope (requestLock);
            const auto generation = requestGeneration.load();

            // handledGeneration makes each generation load once. A generation bumped by stop
            // leaves loading false, so nothing is loaded for it.
            if (handledGeneration != generation && loading.load())
            {
                handledGeneration = generation;
                request.generation = generation;
                request.files = requestedFiles;
                request.rate = requestedRate;
                request.start = requestedStart;
                request.playFrom = requestedPlayFrom;
                request.autoplay = requestedAutoplay;
                haveRequest = true;
            }
        }

        if (haveRequest)
            load (request);
        else
            wait (-1);
    }
}

void PreviewEngine::load (const Request& request)
{
    const auto generation = request.generation;
    // Checked between steps. A cancelled load returns without touching the status, because a newer
    // generation, or stop, owns it.
    const CancelCheck cancelled = [this, generation] { return threadShouldExit() || ! isCurrent (generation); };
    const auto deviceRateNow = deviceRate.load();
    // The device rate is read at load time. Before the device has been prepared, the requested
    // rate is used.
    const auto readingRate = deviceRateNow > 0.0 ? deviceRateNow : request.rate;
    const int n = request.files.size();

    if (n == 0)
    {
        finishWithoutAudio (generation, "Nothing to play.");
        return;
    }

    // Probe everything first: the longest file sets the source length.
    std::vector<AuditionSource> sources;
    double sourceSeconds = 0.0;

    for (int k = 0; k < n; ++k)
    {
        if (cancelled())
            return;

        AuditionSource source;
        source.file = request.files[k];
        // Files that fail to probe are still kept in sources, with their probe error, and handed
        // on to the mix.
        source.probed = probeAudioFile (source.file, source.info, source.probeError);

        if (source.probed && source.info.sampleRate > 0.0)
            sourceSeconds = std::max (sourceSeconds, (double) source.info.lengthInSamples / source.info.sampleRate);

        sources.push_back (std::move (source));

        // Probing fills the first tenth of the progress. For example, 2 of 4 files gives 0.05.
        if (isCurrent (generation))
            loadProgress = 0.1f * (float) (k + 1) / (float) n;
    }

    // Either every probe failed or all lengths were zero.
    if (sourceSeconds <= 0.0)
    {
        finishWithoutAudio (generation, "Nothing to play.");
        return;
    }

    // A seek asked for while the files were probed moves the window when it falls outside it.
    auto firstSecond = request.start;

    if (const auto seek = getLoadSeekSeconds (generation, sourceSeconds); seek >= 0.0 && (seek < firstSecond || seek >= firstSecond + maxWindowSeconds))
        firstSecond = std::max (0.0, seek - reloadLeadSeconds);

    AuditionMixSettings settings;
    settings.readingRate = readingRate;
    // The start is clamped to no later than 0.05 s before the end. A 30 s source asked to start at
    // 40 s therefore plays from 29.95 s for 0.05 s. A 0.03 s source starts at 0.
    settings.windowStart = juce::jlimit (0.0, std::max (0.0, sourceSeconds - 0.05), firstSecond);
    settings.windowLength = std::min (sourceSeconds - settings.windowStart, maxWindowSeconds);
    settings.maxChannels = outputChannels; // a 64-channel file costs what the device plays
    settings.numThreads = options.maxReadThreads;
    settings.readFrames = options.readFrames;
    settings.overviewBuckets = overviewBuckets;

    AuditionMix mix;
    const auto onProgress = [this, generation] (float settled) {
        // Mixing fills progress from 0.1 to 0.9. A stale load no longer moves it.
        if (isCurrent (generation))
            loadProgress = 0.1f + 0.8f * settled;
    };

    // A false return or a cancellation ends the load here without publishing.
    if (! mixAuditionWindow (options.readRange, std::move (sources), settings, cancelled, onProgress, mix) || cancelled())
        return;

    if (mix.audio == nullptr || mix.audio->getNumSamples() == 0)
    {
        // The mix's own errors are shown when it has any, otherwise the generic text.
        finishWithoutAudio (generation, mix.errors.isNotEmpty() ? mix.errors : juce::String ("Nothing to play."));
        return;
    }

    LoadResult result;
    result.buffer = std::move (mix.audio);
    result.overview = std::move (mix.overview);
    result.rate = readingRate;
    result.windowStart = settings.windowStart;
    result.sourceLength = sourceSeconds;
    result.autoplay = request.autoplay;
    result.filesLoaded = mix.filesLoaded;
    result.errors = mix.errors;
    result.playFrom = request.playFrom;

    if (result.playFrom == playFromWindowStart)
        result.playFrom = settings.windowStart;

    if (result.playFrom == playFromFirstSound)
    {
        result.playFrom = settings.windowStart;

        // For example, a window starting at 10 s with an overview lasting 20 s, whose first sound
        // lies at 0.1 of it, plays from 12 s. An empty overview plays from the window start.
        if (! result.overview.isEmpty() && result.overview.duration > 0.0)
            result.playFrom += result.overview.firstSoundPosition ((float) firstSoundThreshold, firstSoundLeadIn) * result.overview.duration;
    }

    loadProgress = 0.9f;
    publish (generation, std::move (result));
}

void PreviewEngine::finishWithoutAudio (juce::uint64 generation, const juce::String& status)
{
    const juce::ScopedLock requestScope (requestLock);

    // A stale load reports nothing. The status belongs to whichever request is current.
    if (! isCurrent (generation))
        return;

    loading = false;

    {
        // Whatever still plays (a window that was to be replaced) fades out instead of clicking.
        const juce::SpinLock::ScopedLockType audioScope (audioLock);

        if (playing.load())
            startFadeOut();
    }

    const juce::ScopedLock statusScope (statusLock);
    statusText = status;
}

void PreviewEngine::setPublishedWindow (const std::shared_ptr<juce::AudioBuffer<float>>& newBuffer,
                                        double rate,
                                        double start,
                                        double length) noexcept
{
    // With a null buffer the frame count is 0, which makes the position getters return -1 or 0 and
    // makes isActiveFor false. Called under audioLock.
    publishedFrames = newBuffer != nullptr ? (juce::int64) newBuffer->getNumSamples() : 0;
    publishedRate = rate;
    publishedWindowStart = start;
    publishedSourceLength = length;
}

void PreviewEngine::publish (juce::uint64 generation, LoadResult&& result)
{
    // The old buffer is freed after all locks are released, so freeing a large buffer never holds
    // audioLock while the device thread tries it.
    std::shared_ptr<juce::AudioBuffer<float>> previous; // released after every lock

    {
        const juce::ScopedLock requestScope (requestLock);

        // Checked under requestLock, so a stop or a new request cannot slip in between this check
        // and the swap below.
        if (! isCurrent (generation) || threadShouldExit())
            return;

        // The last seek asked for during the load wins over where the request meant to start;
        // one beyond the window read is served by a load of its own window.
        if (loadSeekFraction >= 0.0)
        {
            const auto target = result.sourceLength * loadSeekFraction;
            // windowEnd is the window start plus frames divided by rate. For example, 480000
            // frames at 48000 Hz starting at 10 s end at 20 s.
            const auto windowEnd = result.windowStart + (double) result.buffer->getNumSamples() / result.rate;

            if (target < result.windowStart || target >= windowEnd)
            {
                // The nested requestLoad bumps the generation, so this result is dropped. loading
                // stays true for the new load.
                requestLoad (std::max (0.0, target - reloadLeadSeconds), result.autoplay, target);
                return;
            }

            result.playFrom = target;
            loadSeekFraction = -1.0;
        }

        loadProgress = 1.0f;
        juce::String sourceId;

        {
            const juce::ScopedLock statusScope (statusLock);
            sourceId = requestedSourceId;
        }

        const auto frames = (juce::int64) result.buffer->getNumSamples();
        // For example, playFrom 12 s in a window starting at 10 s at 48000 Hz gives sample 96000,
        // clamped to the last frame. A window under two frames starts at 0.
        const auto start = frames < 2 ? (juce::int64) 0
                                      : juce::jlimit<juce::int64> (0, frames - 1, (juce::int64) (std::max (0.0, result.playFrom - result.windowStart) * result.rate));

        {
            const juce::SpinLock::ScopedLockType audioScope (audioLock);
            previous = std::move (buffer);
            buffer = std::move (result.buffer);
            loadedRate = result.rate;
            windowStart = result.windowStart;
            sourceLength = result.sourceLength;
            playhead = start;
            pendingSeek = -1;
            // The crossfade and fade-out counters are cleared because they referred to the old
            // buffer. A fade-in is set up only when playback starts at once.
            crossfadeRemaining = 0;
            fadeOutRemaining = 0;
            fadeInLength = fadeLengthFor (fadeSeconds);
            fadeInRemaining = result.autoplay ? fadeInLength : 0;
            setPublishedWindow (buffer, loadedRate, windowStart, sourceLength);
            publishedPlayhead = playhead;
            // Set last inside the lock, so the device thread sees the whole new window whenever it
            // sees playing.
            playing = result.autoplay;
        }

        loading = false;

        {
            const juce::ScopedLock statusScope (statusLock);

            // For example, "Playing (2 file(s); ...)" followed by the mix's errors, when some
            // files failed.
            if (result.errors.isNotEmpty())
                statusText = "Playing (" + juce::String (result.filesLoaded) + " file(s); " + result.errors + ")";
            else
                statusText = result.autoplay ? "Playing" : "Ready";
        }

        // Named as loaded last, once it plays and says so: whoever sees the name sees the rest.
        const juce::ScopedLock loadedScope (loadedLock);
        mixOverview = std::move (result.overview);
        loadedSourceId = sourceId;
    }
}

void PreviewEngine::timerCallback()
{
    // Runs every 500 ms. The buffer is freed only when nothing plays or loads and stop has cleared
    // the requested source.
    if (playing.load() || loading.load() || getRequestedSourceId().isNotEmpty())
        return;

    std::shared_ptr<juce::AudioBuffer<float>> previous;

    {
        const juce::SpinLock::ScopedLockType audioScope (audioLock);

        // A fade-out still running needs the buffer. With no buffer there is nothing to free.
        if (fadeOutRemaining > 0 || buffer == nullptr)
            return;

        previous = std::move (buffer);
        windowStart = 0.0;
        sourceLength = 0.0;
        playhead = 0;
        // The published frames go to 0, so the getters report nothing loaded. The old buffer is
        // freed after the lock, through previous.
        setPublishedWindow (nullptr, loadedRate, 0.0, 0.0);
        publishedPlayhead = 0;
    }

    const juce::ScopedLock loadedScope (loadedLock);
    mixOverview = {};
}

} // namespace dunmoor::ui
