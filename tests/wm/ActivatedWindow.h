#pragma once

#include <gtest/gtest.h>

#include "ui/UiTestSupport.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainWindow.h"

namespace dunmoor::testing
{

/** The window once the window manager has activated it and the framework has given the
    keyboard to it or to something in it: the moment a user sees it and starts to type. */
inline bool isActivated (juce::Component* window)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return window != nullptr && window->getPeer() != nullptr && window->getPeer()->isFocused()
        && (focused == window || window->isParentOf (focused));
}

/** The open alert with that title once it is activated; null when it does not come. */
inline juce::AlertWindow* activatedBox (const juce::String& title)
{
    juce::AlertWindow* box = nullptr;
    pumpUntil ([&] {
        box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        return box != nullptr && box->getName() == title && isActivated (box);
    });
    return box != nullptr && box->getName() == title ? box : nullptr;
}

/** Whether the window is activated and has then held its place and size for a quarter of a
    second: the window manager can still move or resize a window just after activating it, and
    a click aimed at a control would land elsewhere. */
inline bool isSettled (juce::Component& window)
{
    auto bounds = window.getBounds();
    auto since = juce::Time::getMillisecondCounterHiRes();

    return pumpUntil ([&]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! isActivated (&window) || window.getBounds() != bounds)
        {
            bounds = window.getBounds();
            since = now;
        }

        return now - since >= 250.0;
    });
}

/** The application's window, activated and placed by the window manager: boxes open over it. */
struct WithTheMainWindow : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE (isSettled (window)); }

    ui::MainWindow window { "Brackenfold" };
    ui::MainComponent& main = *window.getMainComponent();
};

} // namespace dunmoor::testing
