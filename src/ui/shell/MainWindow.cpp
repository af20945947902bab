#include "ui/shell/MainWindow.h"

#include "ui/shell/MainComponent.h"
#include "ui/app/WindowSizeLimits.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

MainWindow::MainWindow (const juce::String& title, std::unique_ptr<Seams> seams, const AppState::Locations& where)
    : DocumentWindow (title, currentPalette().windowBackground, DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setConstrainer (&sizeLimits);

    auto component = std::make_unique<MainComponent> (std::move (seams), where);
    mainComponent = component.get();
    setContentOwned (component.release(), true);
    updateSizeLimits();

    // The main component has applied the stored interface size by now, so the display's area is
    // in the units the window is measured in: at 120 % a 1600 x 1000 screen holds 1333 x 833,
    // less than the default window, which centred would have started above and left of it.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (startingBounds (display->userArea, getWidth(), getHeight()));
    else
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
    updateSizeLimits();
    startTimerHz (4);
}

juce::Rectangle<int> MainWindow::startingBounds (juce::Rectangle<int> userArea, int width, int height)
{
    const auto w = juce::jmax (minimumWidth, juce::jmin (width, userArea.getWidth()));
    const auto h = juce::jmax (minimumHeight, juce::jmin (height, userArea.getHeight()));
    const auto centred = userArea.withSizeKeepingCentre (w, h);
    return centred.withPosition (juce::jmax (centred.getX(), userArea.getX()), juce::jmax (centred.getY(), userArea.getY()));
}

void MainWindow::parentSizeChanged()
{
    // A change of the interface size reaches the window as a change of its display.
    updateSizeLimits();
    DocumentWindow::parentSizeChanged();
}

// On X11 the framework places a window by handing the window manager new size hints that hold
// its place and size only; the limits come back when the display next reports the window's
// place, which a bare display does not do when nothing moved. They are handed on again here.
void MainWindow::moved()
{
    DocumentWindow::moved();
    updateSizeLimits (true);
}

void MainWindow::resized()
{
    DocumentWindow::resized();
    updateSizeLimits (true);
}

void MainWindow::updateSizeLimits (bool sendAnyway)
{
    // The framework hands these limits to the window manager in the display's pixels, leaving
    // the interface size out: at 120 % the window could be dragged a sixth smaller than the
    // pages are laid out for, and the Review page's cue choice shrank to a sliver. So they are
    // kept in the display's pixels of the present interface size.
    //
    // It also takes the frame the window manager reported off them, as if they were the whole
    // window's: the content could be made a title bar shorter than its least size, and the
    // Preset page's bottom buttons showed only their tops. So the frame is added back (the
    // framework measures it over the platform's own scale and leaves that out of it).
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    auto* peer = getPeer();
    const auto reported = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    const auto frame = reported ? *reported : juce::BorderSize<int>();
    const auto platformScale = peer != nullptr ? juce::jmax (0.01, peer->getPlatformScaleFactor()) : 1.0;

    const auto limit = [scale, platformScale] (int size, int framePart)
    {
        return juce::roundToInt ((float) size * scale) + juce::roundToInt (framePart / platformScale);
    };

    const auto minW = limit (minimumWidth, frame.getLeftAndRight());
    const auto minH = limit (minimumHeight, frame.getTopAndBottom());
    const auto maxW = limit (maximumWidth, frame.getLeftAndRight());
    const auto maxH = limit (maximumHeight, frame.getTopAndBottom());

    const auto changed = minW != sizeLimits.getMinimumWidth() || minH != sizeLimits.getMinimumHeight()
                      || maxW != sizeLimits.getMaximumWidth() || maxH != sizeLimits.getMaximumHeight();

    if (changed)
        sizeLimits.setSizeLimits (minW, minH, maxW, maxH);

    if ((changed || sendAnyway) && peer != nullptr)
        sendSizeLimitsToWindowManager (*peer);
}

void MainWindow::timerCallback()
{
    // The frame is reported by the window manager whenever it gets to it, with no call to the
    // window; it is looked at a few times a second.
    updateSizeLimits();
}

void MainWindow::focusGained (FocusChangeType)
{
    // Keys go to the focused component and up through its parents, never down: when the window
    // itself is given the focus (as it is when it becomes active), it hands it to the main
    // component, so the number keys and Space work before the first click.
    if (auto* main = mainComponent.getComponent())
        main->grabKeyboardFocus();
}

MainComponent* MainWindow::getMainComponent() const noexcept
{
    return mainComponent.getComponent();
}

void MainWindow::closeButtonPressed()
{
    const auto close = [safe = juce::Component::SafePointer<MainWindow> (this)]
    {
        if (safe != nullptr && safe->onCloseConfirmed != nullptr)
            safe->onCloseConfirmed();
    };

    if (auto* component = mainComponent.getComponent())
        component->requestClose (close);
    else
        close();
}

} // namespace dunmoor::ui
