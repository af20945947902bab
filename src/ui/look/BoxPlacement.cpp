#include "ui/look/BoxPlacement.h"

namespace dunmoor::ui
{

juce::Rectangle<int> placeBoxOver (juce::Rectangle<int> window, juce::Rectangle<int> userArea, int width, int height)
{
    const auto centre = window.isEmpty() ? userArea.getCentre() : window.getCentre();
    auto box = juce::Rectangle<int> (width, height).withCentre (centre);

    // The right and bottom edges first, so that a box too large for the area ends with its top
    // left corner on it.
    box.setPosition (juce::jmin (box.getX(), userArea.getRight() - width), juce::jmin (box.getY(), userArea.getBottom() - height));
    box.setPosition (juce::jmax (box.getX(), userArea.getX()), juce::jmax (box.getY(), userArea.getY()));
    return box;
}

juce::Component* findWindowToOpenOver (juce::Component* associatedComponent, const juce::Component& box)
{
    if (associatedComponent != nullptr && associatedComponent->isShowing())
        return associatedComponent->getTopLevelComponent();

    juce::Component* largest = nullptr;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        auto* window = juce::TopLevelWindow::getTopLevelWindow (i);

        if (window == &box || ! window->isShowing() || dynamic_cast<juce::AlertWindow*> (window) != nullptr)
            continue;

        if (window->isActiveWindow())
            return window;

        const auto area = [] (const juce::Component& c) { return (juce::int64) c.getWidth() * c.getHeight(); };

        if (largest == nullptr || area (*window) > area (*largest))
            largest = window;
    }

    return largest;
}

void placeOverItsWindow (juce::Component& box, juce::Component* associatedComponent)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* window = findWindowToOpenOver (associatedComponent, box);
    const auto over = window != nullptr ? window->getScreenBounds() : juce::Rectangle<int>();
    const auto* display = window != nullptr ? displays.getDisplayForRect (over) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return;

    // A box given a scale of its own measures itself in other units than the desktop.
    const auto ownScale = box.getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto onDesktop = placeBoxOver (over, display->userArea, juce::roundToInt ((float) box.getWidth() * ownScale), juce::roundToInt ((float) box.getHeight() * ownScale));
    box.setTopLeftPosition ((onDesktop.getPosition().toFloat() / ownScale).roundToInt());

    // The first paint, done now, settles the window at this place while no window manager knows
    // of it yet; its paints after it is shown move it nowhere.
    if (auto* peer = box.getPeer(); peer != nullptr && ! box.isVisible())
    {
        peer->repaint (box.getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
}

} // namespace dunmoor::ui
