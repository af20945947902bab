#include <gtest/gtest.h>

#include "ui/FindByTitle.h"
#include "ui/UiTestSupport.h"
#include "ui/look/Theme.h"
#include "wm/ActivatedWindow.h"

namespace dunmoor::testing
{
namespace
{
    struct AlertPlacement : WithTheMainWindow
    {
        ~AlertPlacement() override { ui::applyUiScale (100); }
    };

    // At 120 % the alert "This preset file cannot be read" opened 13 px past the screen's left
    // edge, centred on the preset library at the window's left side; another alert opened at the
    // screen's top left corner.
    TEST_F (AlertPlacement, AnAlertOpensOverTheMainWindowWholeOnTheScreen)
    {
        ui::applyUiScale (120);
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        window.setBounds (area.getX(), area.getY() + 40, area.getWidth() - 20, area.getHeight() - 60);
        main.showPage (ui::Page::preset);
        auto* library = findByTitle (*main.getPresetPage(), "Preset library panel");
        ASSERT_NE (library, nullptr);

        for (auto* associated : { library, (juce::Component*) nullptr })
        {
            SCOPED_TRACE (associated != nullptr ? "for the preset library" : "for nothing in particular");
            ui::MessageBoxRequest request;
            request.title = "This preset file cannot be read";
            request.message = "/home/composer/.config/Brackenfold/Presets/Publisher Presets/Broken.dunmoor.json\n\n"
                              "ERROR   This is not valid JSON: 1:2: error: Expected a property name in double-quotes\n\n"
                              "The file stays as it is, and no preset is saved over it.";
            request.okText = "Show in file browser";
            request.cancelText = "Close";
            request.associatedComponent = associated;
            main.getAppState().seams->askOkCancel (request, [] (bool) {});

            auto* alert = activatedBox (request.title);
            ASSERT_NE (alert, nullptr);
            const auto shown = alert->getScreenBounds();
            const auto over = window.getScreenBounds();
            EXPECT_TRUE (area.contains (shown)) << shown.toString() << " on " << area.toString();
            // Within the few pixels the window manager may have moved the window since.
            EXPECT_NEAR (shown.getCentreX(), over.getCentreX(), 3) << shown.toString() << " over " << over.toString();
            EXPECT_NEAR (shown.getCentreY(), over.getCentreY(), 3) << shown.toString() << " over " << over.toString();

            alert->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }
    }
} // namespace
} // namespace dunmoor::testing
