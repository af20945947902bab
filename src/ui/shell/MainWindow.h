#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/app/AppState.h"

namespace dunmoor::ui
{

class MainComponent;

/**
    The application's only top-level window: native title bar, its content resizable between
    1100 x 720 and 8000 x 6000 interface units at every interface size (the window manager's
    frame comes on top), holding the main component. Closing it goes through the main
    component's guarded close, which asks first about unsaved work and while a render runs.
*/
class MainWindow final : public juce::DocumentWindow, private juce::Timer
{
public:
    /** The seams default to the desktop's own, the locations to the program's own. */
    explicit MainWindow (const juce::String& title, std::unique_ptr<Seams> seams = nullptr, const AppState::Locations& where = AppState::Locations::standard());

    /** The title bar's close, the window manager's close and a request of the desktop to end
        the program: the main component's guarded close, then onCloseConfirmed. */
    void closeButtonPressed() override;
    void focusGained (FocusChangeType cause) override;
    void parentSizeChanged() override;
    void moved() override;
    void resized() override;

    MainComponent* getMainComponent() const noexcept;

    /** Where the window opens on a display's free area (both in interface units): at its size,
        shrunk to the area but never below the smallest window, and centred; its top-left corner
        (and with it the title bar) always on the area. */
    static juce::Rectangle<int> startingBounds (juce::Rectangle<int> userArea, int width, int height);

    /** What a close does once nothing is left to ask about; ends the program unless replaced. */
    std::function<void()> onCloseConfirmed = [] { juce::JUCEApplicationBase::quit(); };

    static constexpr int minimumWidth = 1100;
    static constexpr int minimumHeight = 720;
    static constexpr int maximumWidth = 8000;
    static constexpr int maximumHeight = 6000;

private:
    /** Gives the window manager the window's limits at the present interface size and frame:
        when they changed, or always (after the framework has placed the window, which drops
        them). */
    void updateSizeLimits (bool sendAnyway = false);
    void timerCallback() override;

    juce::ComponentBoundsConstrainer sizeLimits;
    juce::Component::SafePointer<MainComponent> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace dunmoor::ui
