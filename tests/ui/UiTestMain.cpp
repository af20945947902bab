#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DesktopSupport.h"
#include "ui/TestProcessHome.h"
#include "ui/look/AppLookAndFeel.h"

#if DUNMOOR_WITH_WINDOW_MANAGER
 #include "wm/WindowManagerDisplay.h"
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The framework's case-insensitive comparisons of non-ASCII names follow the character
    // type locale, and the tests expect the UTF-8 one the application runs in.
    if (std::setlocale (LC_CTYPE, "C.UTF-8") == nullptr)
    {
        std::fprintf (stderr, "The C.UTF-8 locale is not available; the tests need it.\n");
        return 1;
    }

    // Every test process gets a home, settings and data folders of its own.
    const auto home = dunmoor::testing::makeHomeOfTheTestProcess();

#if DUNMOOR_WITH_WINDOW_MANAGER
    // These tests run on a display of their own with a window manager on it; listing them needs none.
    std::unique_ptr<dunmoor::testing::WindowManagerDisplay> display;

    if (! ::testing::GTEST_FLAG (list_tests))
    {
        display = std::make_unique<dunmoor::testing::WindowManagerDisplay>();

        if (! display->isReady())
        {
            std::fprintf (stderr, "No display with a window manager: %s.\n", display->getError().c_str());
            home.deleteRecursively();
            return 1;
        }
    }
#endif

    // Xlib writes to its connection without guarding against a closed one, and a virtual display
    // that resets (its last client gone) closes a connection it has just taken: the write then
    // ended the process with SIGPIPE before it said a word. Ignored, the write fails, the
    // framework opens the display again, and a connection lost later is told by Xlib's handler.
    std::signal (SIGPIPE, SIG_IGN);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        dunmoor::testing::ignoreXErrorsAsTheApplicationDoes();

        // Components are built and painted under the application's own look, as in the app.
        auto lookAndFeel = std::make_unique<dunmoor::ui::AppLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        result = RUN_ALL_TESTS();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    home.deleteRecursively();
    return result;
}
