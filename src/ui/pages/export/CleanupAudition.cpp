/*
 * Plays cleaned previews of gated tracks from the cleanup list by wiring the list's play, seek,
 * playing and playhead callbacks to the app's preview engine and to CleanupPreviews, which makes a
 * preview file for a source with the preset's silence gate and master sample rate. A preview
 * already on disk plays at once. Otherwise it is prepared with a "Preparing" status in the phase
 * bar and played when ready, unless another source was requested meanwhile. The last row asked for
 * is remembered so the toggle key can start it again.
 */
#include "CleanupAudition.h"

#include "ui/app/AppState.h"

namespace dunmoor::ui
{

namespace
{
    // The engine tells sources apart by this id, so a row counts as playing exactly when the
    // engine is active for its file's path.
    juce::String auditionIdOf (const juce::File& file)
    {
        return "cleanup:" + file.getFullPathName();
    }
} // namespace

CleanupAudition::CleanupAudition (AppState& appState, GatedTrackList& gatedList, PhaseBar& bar, std::function<juce::String()> idle)
    : app (appState), list (gatedList), statusBar (bar), idleText (std::move (idle))
{
    auto& engine = app.previewEngine;

    list.onPlay = [this] (const GatedTrackRow& row, double seconds)
    {
        if (! row.path.existsAsFile())
            return;

        remember (row, seconds);
        audition (row.path, row.fileName, seconds, true);
    };

    list.onSeek = [this, &engine] (const GatedTrackRow& row, double seconds)
    {
        if (! row.path.existsAsFile() || row.durationSeconds <= 0.0)
            return;

        // A seek on the row already playing or loading moves the playhead instead of restarting
        // it; any other row starts from the clicked time. Example: 30 s into a 120 s track seeks
        // to 0.25.
        if (engine.isActiveFor (auditionIdOf (row.path)) && (engine.isPlaying() || engine.isLoading()))
        {
            // A newer request than whatever is still being prepared: that must not start later.
            if (previews.isPreparing())
            {
                clearStatus();
                previews.cancel();
            }

            engine.seekToFraction (juce::jlimit (0.0, 1.0, seconds / row.durationSeconds));
            return;
        }

        remember (row, seconds);
        audition (row.path, row.fileName, seconds, false);
    };

    list.isPlaying = [&engine] (const GatedTrackRow& row) { return engine.isActiveFor (auditionIdOf (row.path)); };
    list.getPlayheadFraction = [&engine] (const GatedTrackRow& row)
    {
        // -1 tells the list this row has no playhead to draw.
        return engine.isActiveFor (auditionIdOf (row.path)) ? engine.getPlayheadFraction() : -1.0;
    };
    list.onTogglePlay = [this] { togglePlayback(); };
}

void CleanupAudition::remember (const GatedTrackRow& row, double seconds)
{
    lastFile = row.path;
    lastName = row.fileName;
    lastSeconds = seconds;
}

void CleanupAudition::togglePlayback()
{
    auto& engine = app.previewEngine;

    // Preparing counts as playing: Space stops it before it can start.
    if (engine.isPlaying() || engine.isLoading() || previews.isPreparing())
    {
        stop();
        list.repaint();
        return;
    }

    // With nothing playing, the last row asked for plays again from the time it was asked at;
    // otherwise the first row of an unfolded cue starts from playStartSeconds, through onPlay so
    // that it is remembered.
    if (lastFile.existsAsFile())
    {
        audition (lastFile, lastName, lastSeconds, false);
        list.repaint();
        return;
    }

    if (! list.isVisible() || list.onPlay == nullptr)
        return;

    for (const auto& row : list.getRows())
    {
        if (list.getFoldedCues().contains (row.cueName))
            continue;

        list.onPlay (row, CleanupView::playStartSeconds (row));
        return;
    }
}

bool CleanupAudition::handleKey (bool forward)
{
    return list.isVisible() && list.handlePlayingRowKey (forward);
}

void CleanupAudition::stop()
{
    if (previews.isPreparing())
        clearStatus();

    previews.cancel();
    app.previewEngine.stop();
}

// The error text is dropped here; as in audition, an empty File is the failure.
juce::File CleanupAudition::getPreviewFile (const juce::File& file) const
{
    juce::String error;
    const auto& settings = app.session.getPreset().exportSettings;
    return previews.getPreviewFile (file, settings.silenceGate, settings.masterSampleRate, error);
}

// The text is kept so clearStatus can tell it from text a run put in the bar.
void CleanupAudition::setStatus (const juce::String& text)
{
    status = text;
    statusBar.setText (text);
}

void CleanupAudition::clearStatus()
{
    // Only the text this put there goes; a run's text stays.
    if (status.isNotEmpty() && statusBar.getText() == status)
        statusBar.setText (idleText());

    status.clear();
}

void CleanupAudition::audition (const juce::File& file, const juce::String& name, double seconds, bool toggle)
{
    auto& engine = app.previewEngine;

    // Nothing could be heard: no cleaned preview is written for it.
    if (! engine.isAudioAvailable())
    {
        app.seams->showWarning (PreviewEngine::noAudioOutputTitle, engine.describeNoAudioOutput(), &list);
        return;
    }

    const auto id = auditionIdOf (file);
    const auto& settings = app.session.getPreset().exportSettings;
    const auto rate = settings.masterSampleRate;
    const auto gate = settings.silenceGate;

    // A second press on the track being prepared stops it, as it would stop it playing.
    if (toggle && previews.isPreparing() && previews.getPreparingSource() == file)
    {
        stop();
        return;
    }

    juce::String error;
    const auto preview = previews.getPreviewFile (file, gate, rate, error);

    // An empty File means no preview path could be had; any preparation still in flight is dropped
    // as well.
    if (preview == juce::File())
    {
        previews.cancel();
        setStatus (name + " could not be prepared: " + error);
        return;
    }

    if (preview.existsAsFile())
    {
        // Whatever was still being prepared must not start once it is ready.
        if (previews.isPreparing())
            clearStatus();

        previews.cancel();
        // Passed with each newly prepared preview to limitTotalSize.
        lastPlayedPreview = preview;

        if (toggle)
            engine.toggle (juce::Array<juce::File> { preview }, rate, name, id, seconds, seconds);
        else
            engine.play (juce::Array<juce::File> { preview }, rate, name, id, seconds, seconds);

        return;
    }

    setStatus ("Preparing " + name + " ...");
    // The engine's requested source at the time of asking; the callback plays only if it is
    // unchanged, so a play asked elsewhere while this prepared wins.
    const auto askedBefore = engine.getRequestedSourceId();

    // Only the newest request's outcome arrives, and only while this exists.
    previews.prepare (file, preview, rate, gate, [this, preview, name, id, seconds, rate, askedBefore] (const CleanupPreviews::Outcome& outcome)
                      {
                          if (! outcome.ok)
                          {
                              setStatus (name + " could not be prepared: " + outcome.error);
                              return;
                          }

                          clearStatus();
                          auto& player = app.previewEngine;

                          // Nothing else may have been asked to play meanwhile.
                          if (player.getRequestedSourceId() != askedBefore)
                              return;

                          // Called with the new preview and the one played before it, ahead of
                          // playing the new one.
                          previews.limitTotalSize ({ preview, lastPlayedPreview });
                          lastPlayedPreview = preview;
                          player.play (juce::Array<juce::File> { preview }, rate, name, id, seconds, seconds);
                          list.repaint();
                      });
}

} // namespace dunmoor::ui
