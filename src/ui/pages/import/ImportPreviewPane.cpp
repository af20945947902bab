/*
 * Shows one selected import file in a preview player with waveform and spectrogram views, a
 * transport, autoplay and jump-silence toggles kept in the app settings, and zoom buttons over the
 * player's top row. showTrack resets the player for a new file, takes the whole-file waveform
 * overview from the waveform cache and starts an analysis, and applyAnalysis later puts the
 * resulting peaks in the waveform view. A zoom changes the visible range at once, but the zoomed
 * stretch is analysed only once the settle timer fires after the last zoom step. Going back to the
 * whole file reuses the kept pictures. The audition id ties the shared preview engine's state to
 * the shown track.
 */
#include "ui/pages/import/ImportPreviewPane.h"

#include "ui/app/PlayerTransport.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    // Each zoom step restarts the settle timer with this delay, so a burst of wheel steps leads to
    // one analysis of the final range.
    constexpr int zoomSettleMs = 220;
    constexpr int zoomButtonWidth = 30;
    constexpr int zoomButtonGap = 3;
    constexpr int zoomGroupGap = 9;
    // The space to the left of the jump-silence toggle; it is counted in the trailing width and
    // trimmed off the toggle's bounds again in resized.
    constexpr int jumpSilenceGap = 6;

    // Keys in the app settings; autoplay is read with a default of off and jump silence with a
    // default of on.
    const juce::String autoplayKey ("importAutoplay");
    const juce::String jumpSilenceKey ("importJumpSilence");
} // namespace

//==============================================================================
void ImportPreviewPane::ZoomSettleTimer::timerCallback()
{
    // Stopped first so that one startTimer gives exactly one zoomSettled call.
    stopTimer();
    pane.zoomSettled();
}

//==============================================================================
ImportPreviewPane::ImportPreviewPane (AppState& appState, PreviewAnalysis::Compute compute)
    : app (appState), player ("Brackenfold spectrogram", std::move (compute))
{
    // The page paints the panel; clicks between the controls are the page's.
    setInterceptsMouseClicks (false, true);

    auto& p = player;
    p.autoplayToggle.setTooltip ("Audition each file as soon as it is selected.");
    jumpSilenceToggle.setTooltip ("Start playback at the first sound instead of the top of the file, past the silence the DAW wrote before the first note.");
    zoomInButton.setTooltip ("Show less of the file, in more detail. The wheel over either display does the same.");
    zoomOutButton.setTooltip ("Show more of the file.");
    wholeFileButton.setTooltip ("Back to the whole file.");

    // app.settings is dereferenced here, so it must already exist when the pane is built.
    const auto& settings = *app.settings;
    // dontSendNotification: restoring the saved states does not count as a change.
    p.autoplayToggle.setToggleState (settings.getBoolValue (autoplayKey, false), juce::dontSendNotification);
    jumpSilenceToggle.setToggleState (settings.getBoolValue (jumpSilenceKey, true), juce::dontSendNotification);

    p.fileNameLabel.setFullText ("Nothing selected");
    p.fileNameLabel.setFittedFont (fontBold16());
    p.timeLabel.setFont (fontMono13_5());
    p.timeLabel.setJustificationType (juce::Justification::centredRight);
    setLabelTone (p.timeLabel, LabelTone::secondary);
    p.waveformView.setPlaceholderText ("No file selected");

    // Every control is found by its title, as a screen reader finds it.
    p.fileNameLabel.setTitle ("File name");
    p.transportButton.setTitle ("Play");
    p.autoplayToggle.setTitle ("Autoplay");
    jumpSilenceToggle.setTitle ("Jump silence");
    p.spectrogramView.setTitle ("Spectrogram");
    p.waveformView.setTitle ("Waveform");
    p.timeLabel.setTitle ("Time");
    zoomInButton.setTitle ("Zoom in");
    zoomOutButton.setTitle ("Zoom out");
    wholeFileButton.setTitle ("Whole file");

    // The player first: the controls in the right end of its top row lie over it.
    addAllAndMakeVisible (*this, { &player, &jumpSilenceToggle, &zoomInButton, &zoomOutButton, &wholeFileButton });

    // A factor of 0.5 halves the shown span and 2.0 doubles it, both with an anchor of 0.5 handed
    // to ViewRange::zoomedBy.
    zoomInButton.onClick = [this] { zoomBy (0.5, 0.5); };
    zoomOutButton.onClick = [this] { zoomBy (2.0, 0.5); };
    wholeFileButton.onClick = [this] { setZoomRange (0.0, 1.0); };
    p.transportButton.onClick = [this] { togglePlayback(); };
    // Each toggle writes its state to the settings as soon as it is clicked, so the next pane
    // built starts the same way.
    p.autoplayToggle.onClick = [this] { app.settings->setValue (autoplayKey, player.autoplayToggle.getToggleState()); };
    jumpSilenceToggle.onClick = [this] { app.settings->setValue (jumpSilenceKey, jumpSilenceToggle.getToggleState()); };

    p.setHoverMirrored (true);
    p.onSeek = [this] (double position) { seek (position); };
    p.onContextMenu = [this] (double position)
    {
        if (onContextMenu != nullptr)
            onContextMenu (position);
    };
    p.onWheel = [this] (float delta, double position)
    {
        // The wheel step is ignored when getWheelZoomFactor gives zero or less.
        if (const auto factor = getWheelZoomFactor (delta); factor > 0.0)
            zoomBy (factor, position);
    };
    p.onAnalysed = [this] (const PreviewAnalysisResult& result) { applyAnalysis (result); };

    // The view starts as the whole file, so there is no zoom to undo.
    wholeFileButton.setEnabled (false);
    updateTransport();
    startTimerHz (15);
}

ImportPreviewPane::~ImportPreviewPane()
{
    // Both timers are stopped so that neither callback can reach the pane while it is destroyed.
    stopTimer();
    zoomSettleTimer.stopTimer();
}

void ImportPreviewPane::resized()
{
    PreviewPlayer::Layout layout;
    // With the constants, 3 * 30 + 2 * 3 + 9 = 105 pixels for the zoom group, plus the toggle's
    // text width, 30 more for the toggle and the 6-pixel gap; a text of 80 pixels gives 221.
    layout.trailingWidth = 3 * zoomButtonWidth + 2 * zoomButtonGap + zoomGroupGap
                         + measureTextWidthCeil (fontPlain14_5(), jumpSilenceToggle.getButtonText()) + 30 + jumpSilenceGap;
    player.setLayout (layout);
    player.setBounds (getLocalBounds().reduced (12, 6));

    // The right end of the player's top row, right to left.
    auto row = player.getTrailingArea() + player.getPosition();
    wholeFileButton.setBounds (row.removeFromRight (zoomButtonWidth));
    row.removeFromRight (zoomButtonGap);
    zoomOutButton.setBounds (row.removeFromRight (zoomButtonWidth));
    row.removeFromRight (zoomButtonGap);
    zoomInButton.setBounds (row.removeFromRight (zoomButtonWidth));
    row.removeFromRight (zoomGroupGap);
    // Whatever is left of the row goes to the toggle, less the gap on its left.
    jumpSilenceToggle.setBounds (row.withTrimmedLeft (jumpSilenceGap));
}

//==============================================================================
double ImportPreviewPane::getShownDuration() const
{
    const auto* track = app.session.findTrack (shownTrackId);

    // Written as a negated "greater than zero" test, so a NaN sample rate also gives a duration of
    // 0.
    if (track == nullptr || ! (track->info.sampleRate > 0.0))
        return 0.0;

    // For example, 441000 samples at 44100 Hz give 10 seconds.
    return (double) track->info.lengthInSamples / track->info.sampleRate;
}

juce::String ImportPreviewPane::getAuditionId() const
{
    // Empty when no file is shown, so engine state read for it never matches a track.
    return shownFile == juce::File() ? juce::String() : "track:" + shownTrackId;
}

void ImportPreviewPane::showTrack (const juce::File& file, const juce::String& trackId)
{
    // Compared exactly: two files whose names differ only in case are two tracks here.
    if (trackId == shownTrackId && file.getFullPathName() == shownFile.getFullPathName())
        return;

    shownFile = file;
    shownTrackId = trackId;
    const auto duration = getShownDuration();
    player.setDuration (duration);

    // Marker, visible range and the analysed range are all reset before anything is shown for the
    // new file.
    player.setMarker (-1.0);
    player.setVisibleRange ({});
    // data holds the range of the last zoomed analysis; the default value means no zoomed stretch
    // has been analysed.
    data = {};
    player.waveformView.setDataRange (0.0, 1.0);
    player.spectrogramView.setDataRange (0.0, 1.0);
    wholeFileButton.setEnabled (false);
    zoomSettleTimer.stopTimer();

    // With no file, both views are cleared and no analysis or playback starts.
    if (file == juce::File())
    {
        player.fileNameLabel.setFullText ("Nothing selected");
        player.clearSpectrogram();
        refreshWaveform();
        updateTransport();
        return;
    }

    player.fileNameLabel.setFullText (file.getFileName());
    // The waveform is refreshed before playback so that a cached overview is already there for the
    // jump-silence start position.
    refreshWaveform();
    startAnalysis();

    // Autoplay skips silently when there is no audio output; it does not raise the warning that
    // checkAudioOutput does. A first sound found at 0.1 of a 30-second file starts playback at 3
    // seconds.
    if (player.autoplayToggle.getToggleState() && app.previewEngine.isAudioAvailable())
        play (getStartPosition() * duration);

    updateTransport();
}

void ImportPreviewPane::refreshWaveform()
{
    auto& waveform = player.waveformView;

    if (shownFile == juce::File())
    {
        shownOverview = {};
        shownOverviewFile.clear();
        waveform.clear();
        waveform.setBusy (false);
        return;
    }

    const auto path = shownFile.getFullPathName();

    // The overview already shown for this path is kept; nothing is fetched again.
    if (shownOverviewFile == path && ! shownOverview.isEmpty())
        return;

    // On a cache miss the view is cleared and marked busy until an overview turns up.
    if (const auto overview = app.waveformCache.get (path))
    {
        shownOverview = *overview;
        shownOverviewFile = path;

        // A zoomed picture of the stretch stays; the whole file's overview comes with its range.
        if (getViewRange().isWholeFile() || ! data.differsFrom (ViewRange {}))
        {
            waveform.setPeaks (shownOverview);
            waveform.setDataRange (0.0, 1.0);
        }

        waveform.setBusy (false);
    }
    else
    {
        shownOverview = {};
        shownOverviewFile.clear();
        waveform.clear();
        waveform.setBusy (true);
    }
}

//==============================================================================
void ImportPreviewPane::zoomBy (double factor, double anchor)
{
    // With no file shown there is nothing to zoom, so the buttons and the wheel do nothing.
    if (shownFile == juce::File())
        return;

    const auto next = getViewRange().zoomedBy (factor, anchor);
    setZoomRange (next.start, next.end);
}

void ImportPreviewPane::setZoomRange (double start, double end)
{
    const auto next = ViewRange::clamped (start, end);

    // An unchanged range does nothing, so the settle timer is not restarted either.
    if (! next.differsFrom (getViewRange()))
        return;

    player.setVisibleRange (next);
    wholeFileButton.setEnabled (! next.isWholeFile());
    updateTransport();

    auto& analysis = player.getAnalysis();
    const auto* cached = analysis.getCachedWholeFile (shownFile.getFullPathName());

    if (next.isWholeFile() && cached != nullptr)
    {
        // Back at the whole file: the kept pictures, nothing computed again.
        data = {};
        // A running analysis of a zoomed stretch is cancelled so that its late result cannot
        // replace the whole-file pictures.
        analysis.cancel();
        player.spectrogramView.setSpectrogram (*cached);
        player.spectrogramView.setDataRange (0.0, 1.0);
        player.spectrogramView.setBusy (false);

        if (const auto overview = app.waveformCache.get (shownFile.getFullPathName()))
        {
            shownOverview = *overview;
            shownOverviewFile = shownFile.getFullPathName();
            player.waveformView.setPeaks (shownOverview);
            player.waveformView.setDataRange (0.0, 1.0);
            player.waveformView.setBusy (false);
        }

        zoomSettleTimer.stopTimer();
        return;
    }

    // Any other range, including the whole file when no spectrogram is cached, is analysed only
    // after the delay; restarting the timer keeps pushing that analysis back while zooming goes
    // on.
    zoomSettleTimer.startTimer (zoomSettleMs);
}

void ImportPreviewPane::zoomSettled()
{
    // Skipped when the range is the one already analysed.
    if (shownFile == juce::File() || ! data.differsFrom (getViewRange()))
        return;

    data = getViewRange();
    startAnalysis();
}

void ImportPreviewPane::startAnalysis()
{
    const auto view = getViewRange();
    // The whole file is sent as the default ViewRange, the same value showTrack starts from.
    player.analyse (shownFile, view.isWholeFile() ? ViewRange {} : view);
}

void ImportPreviewPane::applyAnalysis (const PreviewAnalysisResult& result)
{
    auto& waveform = player.waveformView;

    if (result.wholeFile)
    {
        // A whole-file result takes its peaks from shownOverview, not from the result.
        if (shownOverview.isEmpty())
            return; // the waveform cache brings it

        waveform.setPeaks (shownOverview);
        waveform.setDataRange (0.0, 1.0);
    }
    else
    {
        // A zoomed result brings its own peaks, placed over the stretch it covers.
        waveform.setPeaks (result.overview);
        waveform.setDataRange (result.range.start, result.range.end);
    }

    waveform.setBusy (false);
}

//==============================================================================
bool ImportPreviewPane::checkAudioOutput()
{
    // With no file there is nothing to play, and no warning is given.
    if (shownFile == juce::File())
        return false;

    if (app.previewEngine.isAudioAvailable())
        return true;

    // The warning is optional; without a handler the refusal is silent.
    if (onWarning != nullptr)
        onWarning (PreviewEngine::noAudioOutputTitle, app.previewEngine.describeNoAudioOutput());

    return false;
}

double ImportPreviewPane::getStartPosition() const
{
    // Returns a fraction of the file, found from the overview's peaks; without an overview,
    // playback starts at the top.
    if (jumpSilenceToggle.getToggleState() && ! shownOverview.isEmpty())
        return shownOverview.firstSoundPosition (0.005f, 0.05);

    return 0.0;
}

void ImportPreviewPane::play (double startSeconds)
{
    // The shown file is played alone, at the preset's master sample rate, under this pane's
    // audition id.
    app.previewEngine.play (juce::StringArray (shownFile.getFullPathName()), app.session.getPreset().exportSettings.masterSampleRate,
                            shownFile.getFileName(), getAuditionId(), startSeconds, -1.0);
}

void ImportPreviewPane::playFrom (double fileFraction)
{
    if (! checkAudioOutput())
        return;

    // The track's own length: the overview may not be there yet, and a click at 80 % must not
    // play from the top.
    play (getShownDuration() * juce::jlimit (0.0, 1.0, fileFraction));
    updateTransport();
}

void ImportPreviewPane::togglePlayback()
{
    if (! checkAudioOutput())
        return;

    auto& engine = app.previewEngine;

    // Stops only when the engine is busy with this track; a different track that is playing is
    // replaced by this one played from its start position.
    if (engine.isActiveFor (getAuditionId()) && (engine.isPlaying() || engine.isLoading()))
    {
        engine.stop();
        updateTransport();
        return;
    }

    playFrom (getStartPosition());
}

void ImportPreviewPane::seek (double fileFraction)
{
    auto& engine = app.previewEngine;

    // While this track plays or loads, a click moves the playhead; otherwise it starts playback
    // from the clicked fraction.
    if (shownFile != juce::File() && engine.isActiveFor (getAuditionId()) && (engine.isPlaying() || engine.isLoading()))
    {
        engine.seekToFraction (fileFraction);
        updateTransport();
        return;
    }

    playFrom (fileFraction);
}

void ImportPreviewPane::updateTransport()
{
    auto transport = readPlayerTransport (app.previewEngine, getAuditionId());
    transport.enabled = shownFile != juce::File();
    // -1 for the idle length means no overview is loaded yet.
    transport.idleLengthSeconds = shownOverview.isEmpty() ? -1.0 : shownOverview.duration;
    player.showTransport (transport);
}

} // namespace dunmoor::ui
