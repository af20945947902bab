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

/** The application's window, activated by the window manager: boxes open over it. */
struct WithTheMainWindow : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE (pumpUntil ([&] { return isActivated (&window); })); }

    ui::MainWindow window { "Brackenfold" };
    ui::MainComponent& main = *window.getMainComponent();
};

} // namespace dunmoor::testing
