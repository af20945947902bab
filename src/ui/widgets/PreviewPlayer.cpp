/*
 * Shows a preview in one component: a top row with the transport button, autoplay toggle, file
 * name and time, then a spectrogram view with a waveform view below it. The spectrogram analysis
 * runs on its own PreviewAnalysis. The views work in positions within the visible range. The
 * player turns those into file fractions with view before calling onSeek or onContextMenu, and
 * turns marker and playhead fractions the other way. When hoverMirrored is set, hovering in one
 * view is copied to the other. analyse marks the spectrogram busy and starts a job, whose result
 * comes back through applyAnalysis.
 */
#include "ui/widgets/PreviewPlayer.h"

#include "core/model/Types.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    constexpr int timeWidth = 170;
    constexpr int nameGap = 6;
    constexpr int nameRowGap = 4;
    constexpr int nameRowHeight = 22;
    constexpr int viewsGap = 6;
    constexpr int waveformGap = 5;
} // namespace

PreviewPlayer::PreviewPlayer (const juce::String& analysisThreadName, PreviewAnalysis::Compute compute)
    : analysis (analysisThreadName, [this] (const PreviewAnalysisResult& result) { applyAnalysis (result); }, std::move (compute))
{
    // Clicks between the controls belong to whatever lies under the player.
    setInterceptsMouseClicks (false, true);

    addAllAndMakeVisible (*this, { &transportButton, &autoplayToggle, &fileNameLabel, &timeLabel, &spectrogramView, &waveformView });

    const auto seek = [this] (double position)
    {
        if (onSeek != nullptr)
            onSeek (view.toFile (position));
    };

    const auto contextMenu = [this] (double position)
    {
        if (onContextMenu != nullptr)
            onContextMenu (view.toFile (position));
    };

    // Unlike seek and the context menu, the wheel passes on the view position without converting
    // it to a file fraction.
    const auto wheel = [this] (float delta, double position)
    {
        if (onWheel != nullptr)
            onWheel (delta, position);
    };

    waveformView.onSeek = spectrogramView.onSeek = seek;
    waveformView.onContextMenu = spectrogramView.onContextMenu = contextMenu;
    waveformView.onWheel = spectrogramView.onWheel = wheel;

    waveformView.onHover = [this] (double position)
    {
        if (hoverMirrored)
            spectrogramView.setHoverPosition (position);
    };

    spectrogramView.onHover = [this] (double position)
    {
        if (hoverMirrored)
            waveformView.setHoverPosition (position);
    };
}

PreviewPlayer::~PreviewPlayer()
{
    // Cancelling first means a result that has not yet been delivered never reaches applyAnalysis
    // on a player being destroyed.
    analysis.cancel();
}

void PreviewPlayer::setLayout (const Layout& newLayout)
{
    layout = newLayout;
    resized();
}

void PreviewPlayer::resized()
{
    auto area = getLocalBounds();
    auto row = area.removeFromTop (topRowHeight);

    transportButton.setBounds (row.removeFromLeft (transportWidth));
    row.removeFromLeft (layout.gapAfterTransport);

    // A layout width of zero or less means the toggle's text width in the plain 14.5 font plus 30
    // px.
    const auto autoplayWidth = layout.autoplayWidth > 0 ? layout.autoplayWidth
                                                        : measureTextWidthCeil (fontPlain14_5(), autoplayToggle.getButtonText()) + 30;

    if (layout.autoplayBesideTransport)
    {
        autoplayToggle.setBounds (row.removeFromLeft (autoplayWidth));
        row.removeFromLeft (layout.gapAfterAutoplay);
    }

    // The trailing width is reserved at the right end of the row before the name and time get what
    // is left.
    trailingArea = row.removeFromRight (layout.trailingWidth);

    if (! layout.autoplayBesideTransport)
        autoplayToggle.setBounds (row.removeFromRight (autoplayWidth));

    // Buttons that leave too little of the row for a name give the name and the time a row of
    // their own rather than let them vanish.
    if (layout.minimumNameWidth > 0 && row.getWidth() < timeWidth + nameGap + layout.minimumNameWidth)
    {
        // For example, with minimumNameWidth 120, a row narrower than 296 px moves the name and
        // time to their own 22 px row, 4 px lower.
        area.removeFromTop (nameRowGap);
        row = area.removeFromTop (nameRowHeight);
    }

    timeLabel.setBounds (row.removeFromRight (timeWidth));
    row.removeFromRight (nameGap);
    fileNameLabel.setBounds (row);

    area.removeFromTop (viewsGap);
    // The waveform keeps its fixed height at the bottom, and the spectrogram takes whatever height
    // remains.
    waveformView.setBounds (area.removeFromBottom (waveformHeight));
    area.removeFromBottom (waveformGap);
    spectrogramView.setBounds (area);
}

//==============================================================================
void PreviewPlayer::setVisibleRange (ViewRange range)
{
    // A marker or playhead already shown is not moved here; it follows the new range the next time
    // it is set.
    view = range;
    waveformView.setVisibleRange (view.start, view.end);
    spectrogramView.setVisibleRange (view.start, view.end);
}

void PreviewPlayer::setDuration (double seconds)
{
    waveformView.setDuration (seconds);
    spectrogramView.setDuration (seconds);
}

void PreviewPlayer::setMarker (double fileFraction)
{
    // A negative fraction means no marker and is passed on as -1 without conversion.
    const auto position = fileFraction < 0.0 ? -1.0 : view.toView (fileFraction);
    waveformView.setMarkerPosition (position);
    spectrogramView.setMarkerPosition (position);
}

double PreviewPlayer::getHoverFraction() const
{
    // The waveform's hover wins; the spectrogram's is used only when the waveform reports none,
    // and -1 means neither view is hovered.
    auto position = waveformView.getHoverPosition();

    if (position < 0.0)
        position = spectrogramView.getHoverPosition();

    return position < 0.0 ? -1.0 : view.toFile (position);
}

//==============================================================================
void PreviewPlayer::showTransport (const Transport& transport)
{
    transportButton.setEnabled (transport.enabled);
    transportButton.setPlaying (transport.active && transport.playing);
    transportButton.setLoading (transport.active && transport.loading);

    // The playhead shows only while the transport is active with a fraction of zero or more;
    // otherwise -1 hides it.
    const auto fraction = transport.active ? transport.playheadFraction : -1.0;
    const auto playhead = fraction >= 0.0 ? view.toView (fraction) : -1.0;
    waveformView.setPlayheadPosition (playhead);
    spectrogramView.setPlayheadPosition (playhead);

    timeLabel.setText (describeTime (transport), juce::dontSendNotification);
}

juce::String PreviewPlayer::describeTime (const Transport& transport)
{
    // While playing a loaded source, the time reads as "position / length"; idle, only the idle
    // length shows, and a negative idle length leaves the label empty.
    if (transport.active && transport.sourceLengthSeconds > 0.0)
        return formatDuration (transport.playheadSeconds) + " / " + formatDuration (transport.sourceLengthSeconds);

    return transport.idleLengthSeconds >= 0.0 ? formatDuration (transport.idleLengthSeconds) : juce::String();
}

//==============================================================================
void PreviewPlayer::analyse (const juce::File& file, ViewRange range)
{
    spectrogramView.setBusy (true);
    analysis.start (file, range);
}

void PreviewPlayer::clearSpectrogram (const juce::String& reason)
{
    // Cancelling first stops an earlier job from replacing the reason shown here.
    analysis.cancel();
    spectrogramView.clear (reason);
    spectrogramView.setBusy (false);
}

void PreviewPlayer::applyAnalysis (const PreviewAnalysisResult& result)
{
    if (result.spectrogram.columns == 0)
        spectrogramView.clear (result.missingReason);
    else
        spectrogramView.setSpectrogram (result.spectrogram);

    // The data range is set even when the spectrogram is empty, so the view knows which stretch
    // the result covers.
    spectrogramView.setDataRange (result.range.start, result.range.end);
    spectrogramView.setBusy (false);

    // onAnalysed receives every delivered result, including an empty one.
    if (onAnalysed != nullptr)
        onAnalysed (result);
}

} // namespace dunmoor::ui
