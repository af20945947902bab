/*
 * Runs the audition controls of the Review page: it plays the selected tracks or a cue's mix
 * through the shared app.previewEngine, shows what plays as a waveform with a time readout, and
 * feeds per-stem level meters. The selection object gives it the selected track ids and their
 * preview key, and the cue choice it is given gives it the chosen cue. The owner calls tick
 * regularly and refreshWaveform on selection changes. tick mirrors the engine into the buttons,
 * the waveform and the time, and starts the 60 Hz MeterTimer, which stops itself once the meters
 * have fallen and nothing plays. shownWaveformPath, shownOverview and shownWindowKey record what
 * the waveform currently holds, so peaks are reloaded only when that changes.
 */
#include "ReviewAuditionStrip.h"

#include "ui/look/Theme.h"
#include "ui/pages/review/ReviewAudition.h"

namespace dunmoor::ui
{

ReviewAuditionStrip::ReviewAuditionStrip (AppState& appState, const ReviewCueChoice& cues, Selection selected)
    : app (appState), cueChoice (cues), selection (std::move (selected))
{
    // The meter clock gives seconds as a double; meters.update takes its timestamps from it.
    meterClock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };

    trackButton.setTooltip ("Audition the selection, or stop it. A track plays on its own. A stem heading plays everything under it, summed.");
    mixButton.setTooltip ("Audition the sum of every assigned track in the chosen cue, or stop it. Choose a cue first: separate cues are separate pieces of music and are never summed together.");
    mixBox.setTooltip ("What the Mix button plays: everything, or one of the alternative mixes defined in step 2.");
    waveformView.setTooltip ("What is being auditioned. Click anywhere to jump to that point.");
    waveformView.setPlaceholderText ("Press Track or Mix to audition");

    mixBox.setTitle ("Mix choice");
    trackButton.setTitle ("Track");
    mixButton.setTitle ("Mix");
    waveformView.setTitle ("Audition waveform");
    timeLabel.setTitle ("Audition time");

    timeLabel.setJustificationType (juce::Justification::centredRight);
    setLabelTone (timeLabel, LabelTone::secondary);

    mixBox.onChange = [this]
    {
        mixChoice.choose (mixBox.getSelectedId());
        // Any running audition stops when the mix changes, so the old mix does not keep playing
        // under the new choice.
        app.previewEngine.stop();

        // The owner hears of the change; the Review page refreshes its status line and button
        // states.
        if (onMixChosen != nullptr)
            onMixChosen();
    };

    trackButton.onClick = [this] { auditionSelection(); };
    mixButton.onClick = [this] { toggleMixAudition(); };
    waveformView.onSeek = [this] (double fraction) { seekPreview (fraction); };

    addAllAndMakeVisible (*this, { &trackButton, &mixButton, &mixBox, &waveformView, &timeLabel });
    // The destructor removes this listener, after it stops the meter timer.
    app.waveformCache.addListener (this);
}

ReviewAuditionStrip::~ReviewAuditionStrip()
{
    meterTimer.stopTimer();
    app.waveformCache.removeListener (this);
}

void ReviewAuditionStrip::resized()
{
    auto row = getLocalBounds();

    // Each control takes its width from the left of the row (cut to what is left), at its own
    // top and height, then a gap.
    const auto take = [&row] (juce::Component& c, int width, int gap, int top, int height)
    {
        // Widths and gaps are clamped to what is left of the row, so a narrow strip gives later
        // controls zero width instead of negative bounds.
        c.setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth())).withTrimmedTop (top).withHeight (height));
        row.removeFromLeft (juce::jmin (gap, row.getWidth()));
    };

    take (trackButton, 110, 5, 4, 30);
    take (mixButton, 86, 5, 4, 30);
    take (mixBox, 170, 12, 5, 28);

    // The time gets at most half of what is left, and only the room its text needs.
    stripWidth = row.getWidth();
    const auto timeWidth = juce::jmin (stripWidth / 2, getTimeLabelWidth());
    timeLabel.setBounds (row.removeFromRight (timeWidth));

    // The gap before the waveform exists only when the time label has any width.
    if (timeWidth > 0)
        row.removeFromRight (juce::jmin (6, row.getWidth()));

    waveformView.setBounds (row);
}

int ReviewAuditionStrip::getTimeLabelWidth() const
{
    const auto text = timeLabel.getText();

    // An empty label asks for no room, so an idle strip gives the whole remainder to the waveform.
    if (text.isEmpty())
        return 0;

    // getLabelFont takes a non-const label, hence the cast; the label itself is only read.
    const auto font = getLookAndFeel().getLabelFont (const_cast<juce::Label&> (timeLabel));
    return measureTextWidthCeil (font, text) + 6;
}

void ReviewAuditionStrip::setButtonsEnabled (bool track, bool mix)
{
    trackButton.setEnabled (track);
    mixButton.setEnabled (mix);
}

void ReviewAuditionStrip::refreshMixChoices()
{
    // The items are rebuilt only when the mix list reports a change or the box is still empty. Id
    // 1 is the full mix and the entries follow from id 2 in their order.
    if (mixChoice.refresh (app.session.getPreset().schema) || mixBox.getNumItems() == 0)
    {
        mixBox.clear (juce::dontSendNotification);
        mixBox.addItem ("Full mix", 1);
        int id = 2;
        for (const auto& entry : mixChoice.getEntries())
            mixBox.addItem (entry.name, id++);
    }

    // The selection is set without notification, so restoring it does not run onChange and stop
    // the engine.
    mixBox.setSelectedId (mixChoice.getSelectedBoxId(), juce::dontSendNotification);
}

//==============================================================================
void ReviewAuditionStrip::tick()
{
    // The buttons and waveform are brought up to date first, so the checks below see the engine as
    // it is now.
    refreshPreview();

    auto& engine = app.previewEngine;

    // The meter timer only ever starts here, while this strip's audition plays; it stops itself.
    if (isPreviewing() && engine.isPlaying() && ! meterTimer.isTimerRunning())
        meterTimer.startTimerHz (60);

    juce::String timeText;

    if (isPreviewing())
    {
        const auto length = engine.getSourceLength();
        // While playing with a known length the label reads position over length. Otherwise it
        // shows the engine's status text. It is left empty when the engine is busy with an id this
        // strip does not own.
        timeText = engine.isPlaying() && length > 0.0
                       ? formatDuration (engine.getPlayheadSeconds()) + " / " + formatDuration (length)
                       : engine.getStatusText();
    }

    // The text is set only when it differs, which avoids a repaint on every tick.
    if (timeLabel.getText() != timeText)
        timeLabel.setText (timeText, juce::dontSendNotification);

    // The label gets at most half the strip, so that is what its width is compared with.
    if (std::abs (juce::jmin (stripWidth / 2, getTimeLabelWidth()) - timeLabel.getWidth()) > 4)
        resized();
}

void ReviewAuditionStrip::MeterTimer::timerCallback()
{
    strip.updateMeters();

    // The timer stops only when every level has fallen, no peak hold remains and nothing of this
    // strip plays. Clearing the meters first leaves them empty rather than frozen.
    if (strip.meters.allLevelsDown())
    {
        const auto playing = strip.isPreviewing() && strip.app.previewEngine.isPlaying();

        if (strip.meters.getHolds().empty() && ! playing)
        {
            strip.meters.clear();
            stopTimer();
        }
    }

    // The Review page repaints its tree here, since the stem headings draw these meters.
    if (strip.onMetersMoved != nullptr)
        strip.onMetersMoved();

    ++strip.meterRepaintCount;
}

//==============================================================================
juce::StringArray ReviewAuditionStrip::getMixFiles() const
{
    return getMixTrackFiles (app.session, cueChoice.getChosenKey(), mixChoice.getChosenId());
}

bool ReviewAuditionStrip::isPreviewing() const
{
    auto& engine = app.previewEngine;

    // The engine is shared, so being busy is not enough: only requests whose id starts with
    // "track:" or "mix:" count as this strip's audition.
    if (! (engine.isPlaying() || engine.isLoading()))
        return false;

    const auto id = engine.getRequestedSourceId();
    return id.startsWith ("track:") || id.startsWith ("mix:");
}

void ReviewAuditionStrip::auditionSelection (std::optional<double> startFraction)
{
    // startFraction is only given when a click on the waveform starts the selection at that point.
    const auto request = makeSelectionAudition (app.session, selection.getTrackIds());
    startPreview (request.files, request.caption, request.id, startFraction);
}

void ReviewAuditionStrip::auditionTrack (const juce::String& trackId)
{
    // Does nothing when the id names no track in the session.
    if (const auto* track = app.session.findTrack (trackId))
        startPreview (juce::StringArray (track->file.getFullPathName()), track->file.getFileName(), "track:" + trackId, std::nullopt);
}

void ReviewAuditionStrip::toggleMixAudition()
{
    const auto request = makeMixAudition (app.session, cueChoice.getChosenKey(), mixChoice.getChosenId());
    startPreview (request.files, request.caption, request.id, std::nullopt);
}

void ReviewAuditionStrip::startPreview (const juce::StringArray& files, const juce::String& caption, const juce::String& id, std::optional<double> startFraction)
{
    // Nothing to play is no reason to complain about the audio device.
    if (files.isEmpty())
        return;

    auto& engine = app.previewEngine;

    // The engine's own description of the missing output is shown through onWarning, and nothing
    // is played.
    if (! engine.isAudioAvailable())
    {
        if (onWarning != nullptr)
            onWarning (PreviewEngine::noAudioOutputTitle, engine.describeNoAudioOutput());
        return;
    }

    const auto rate = app.session.getPreset().exportSettings.masterSampleRate;

    if (startFraction.has_value())
    {
        // The start point is worked out against the duration of the waveform actually shown, and
        // against 0 when nothing is shown.
        const auto duration = shownOverview.isEmpty() ? 0.0 : shownOverview.duration;
        const auto start = computePreviewStart (startFraction, duration);
        engine.play (files, rate, caption, id, start.windowStart, start.playFrom);
    }
    else if (engine.isActiveFor (id) && (engine.isPlaying() || engine.isLoading()))
    {
        // Second press stops; an audition that ran to its end starts again at once.
        engine.stop();
    }
    else
    {
        // A fresh audition starts at 0 s.
        engine.play (files, rate, caption, id, 0.0, -2.0);
    }

    // The buttons and waveform follow the new engine state at once, without waiting for the next
    // tick.
    refreshPreview();
}

void ReviewAuditionStrip::seekPreview (double fraction)
{
    auto& engine = app.previewEngine;
    const auto active = engine.isActiveFor (selection.getPreviewKey()) && (engine.isPlaying() || engine.isLoading());

    // The action depends on four things: whether a file's waveform is shown, whether the
    // selection's audition is active, whether a mix was requested and whether the engine plays.
    switch (chooseSeekAction (shownWaveformPath.isNotEmpty(), active, engine.getRequestedSourceId().startsWith ("mix:"), engine.isPlaying()))
    {
        case SeekAction::seekInFile:
            engine.seekToFraction (fraction);
            refreshPreview();
            break;
        case SeekAction::seekInWindow:
            engine.seekWithinWindow (fraction);
            refreshPreview();
            break;
        case SeekAction::startAtPoint:
            // Starts the selection from the clicked fraction instead of moving an existing
            // playhead.
            auditionSelection (fraction);
            break;
    }
}

void ReviewAuditionStrip::refreshPreview()
{
    auto& engine = app.previewEngine;
    const auto trackKey = selection.getPreviewKey();
    const auto mixKey = makeMixPreviewKey (cueChoice.getChosenKey(), mixChoice.getChosenId());

    // Each button lights only for its own key, so playing a mix never lights the Track button and
    // the reverse.
    const auto trackActive = engine.isActiveFor (trackKey);
    trackButton.setPlaying (trackActive && engine.isPlaying());
    trackButton.setLoading (trackActive && engine.isLoading());

    const auto mixActive = engine.isActiveFor (mixKey);
    mixButton.setPlaying (mixActive && engine.isPlaying());
    mixButton.setLoading (mixActive && engine.isLoading());

    const auto previewing = isPreviewing();
    const auto mixing = previewing && engine.getRequestedSourceId().startsWith ("mix:");

    // With exactly one track selected and no mix playing, the strip shows that file's own
    // waveform. The playhead is placed only while that track is the active audition.
    if (selection.getTrackIds().size() == 1 && ! mixing)
    {
        refreshWaveform();
        // shownWindowKey is cleared, so a later mix or multi-track audition redraws its peaks.
        shownWindowKey.clear();
        waveformView.setPlayheadPosition (trackActive ? engine.getPlayheadFraction() : -1.0);
        return;
    }

    if (previewing)
    {
        // shownWaveformPath is cleared, so returning to a single track reloads that file's
        // waveform instead of skipping it as already shown.
        shownWaveformPath.clear();
        const auto loadedId = engine.getLoadedSourceId();
        // The key joins the loaded id with the window start to the millisecond, so a new window of
        // the same source also reloads the peaks.
        const auto key = loadedId + "@" + juce::String (engine.getLoadedWindow().startSeconds, 3);

        // The key is left alone until a source has loaded, so the peaks are fetched once it
        // arrives.
        if (loadedId.isNotEmpty() && key != shownWindowKey)
        {
            shownWindowKey = key;
            shownOverview = engine.getMixOverview();

            if (shownOverview.isEmpty())
                waveformView.clear();
            else
                waveformView.setPeaks (shownOverview);
        }

        if (engine.isLoading())
        {
            waveformView.setBusyText (mixing ? "Preparing the mix" : "Preparing");
            waveformView.setBusyProgress (engine.getLoadProgress());
        }

        // The busy state follows loading, and the playhead is placed within the loaded window.
        waveformView.setBusy (engine.isLoading());
        waveformView.setPlayheadPosition (engine.getWindowPosition());
        return;
    }

    // When nothing of this strip plays, the playhead is hidden and the view falls back to the
    // selection's own waveform.
    waveformView.setPlayheadPosition (-1.0);
    shownWindowKey.clear();
    refreshWaveform();
}

void ReviewAuditionStrip::refreshWaveform()
{
    const auto ids = selection.getTrackIds();
    // Only a single selected track has a waveform of its own; a heading or several tracks leave
    // the view empty.
    const auto* track = ids.size() == 1 ? app.session.findTrack (ids[0]) : nullptr;

    if (track != nullptr && track->isReadable())
    {
        const auto path = track->file.getFullPathName();

        // The path is compared case-insensitively and returns early when it is already shown, so
        // repeated refreshes do not reset the view.
        if (shownWaveformPath.equalsIgnoreCase (path))
            return;

        if (const auto overview = app.waveformCache.get (path))
        {
            shownWaveformPath = path;
            shownOverview = *overview;
            waveformView.setPeaks (shownOverview);
            waveformView.setBusy (false);
            shownWindowKey.clear();
        }
        else
        {
            // When the cache has no peaks yet, the view is cleared and marked busy.
            shownWaveformPath.clear();
            shownOverview = {};
            waveformView.clear();
            waveformView.setBusy (true);
        }

        return;
    }

    // Cleared together with the view, so that a click on the placeholder never starts at a
    // point of a file the strip no longer shows.
    shownWaveformPath.clear();
    shownOverview = {};
    waveformView.clear();
    waveformView.setBusy (false);
}

//==============================================================================
void ReviewAuditionStrip::updateMeters()
{
    auto& engine = app.previewEngine;
    // Each stem id maps to the level its playing tracks reach at the playhead. An empty map lets
    // every meter fall.
    std::map<juce::String, float> targets;

    if (isPreviewing() && engine.isPlaying())
    {
        // What an audition id plays is looked up once per id and session state, not 60 times
        // a second; overviews that are not ready yet are asked for again at each step.
        const auto id = engine.getRequestedSourceId();

        // The list of playing tracks is rebuilt only when the requested id or the session
        // generation changes.
        if (id != playing.id || sessionGeneration != playing.generation)
        {
            playing = { id, sessionGeneration, {} };

            for (const auto* track : getPlayingTracks (app.session, id))
                playing.sources.push_back ({ track->file.getFullPathName(), track->stemId, nullptr });
        }

        const auto t = engine.getPlayheadSeconds();

        for (auto& source : playing.sources)
        {
            // The overview is asked for again on each step until the cache has it; a source
            // without one adds no target yet.
            if (source.overview == nullptr)
                source.overview = app.waveformCache.get (source.path);

            if (source.overview != nullptr)
                addMeterTarget (targets, source.stemId, meterTargetAt (*source.overview, t));
        }
    }

    // update runs even when nothing plays, so the meters fall over time instead of freezing.
    meters.update (targets, meterClock());
}

} // namespace dunmoor::ui
