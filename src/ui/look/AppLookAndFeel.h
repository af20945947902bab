#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    The application's look-and-feel: the framework's V4 look under the current palette, with flat
    rounded buttons and fields, tick boxes with a tick mark, plus/minus stepper buttons, themed
    table headers, rounded progress bars, and alerts that show whole with their icons inside the
    window. It holds no state: every colour comes from the palette, copied in by applyColours
    whenever the palette changes.
*/
class AppLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AppLookAndFeel();

    /** Copies the current palette into the look-and-feel's colour scheme and colour table. */
    static void applyColours (juce::LookAndFeel_V4& lookAndFeel);

    // Fonts
    /** The framework's typeface for the font, with every character it lacks drawn from an
        installed font that has it (withFallbackGlyphs). The framework asks the default look for
        every font's typeface, so every text of the program goes through this. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Pointer
    /** The component's own pointer, except that the plain arrow turns busy over a component that
        lies in one marked busy (setBusyPointer). */
    juce::MouseCursor getMouseCursorFor (juce::Component&) override;

    // Scrollbars
    int getDefaultScrollbarWidth() override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled, bool highlighted, bool down) override;

    // Alert windows
    /** The framework's alert with its buttons, readied for the screen by putOnDesktopAsLaidOut. */
    juce::AlertWindow* createAlertWindow (const juce::String& title,
                                          const juce::String& message,
                                          const juce::String& button1,
                                          const juce::String& button2,
                                          const juce::String& button3,
                                          juce::MessageBoxIconType iconType,
                                          int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    /** The icon of a message box (warning triangle, or a "?" or "i" in a circle) within the area. */
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType type, juce::Rectangle<float> area);

    // Popup menus
    juce::Font getPopupMenuFont() override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    // Sliders
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Table headers
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    /** The narrowest a table column can be and still show its whole caption, with room for the
        sort arrow when it can be sorted. */
    static int minimumHeaderColumnWidth (const juce::String& caption, bool sortable, int headerHeight);

    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName, int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    // Progress bars
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress, const juce::String& textToShow) override;

    /** A tooltip is where a text shortened in its place is read whole: a word wider than a
        tooltip may be (a long file name) is broken over lines, never cut off at the edge of the
        window. Tooltips whose words all fit are laid out as the framework lays them out. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The tooltip's text as it is laid out, in lines. */
    static juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};

/**
    Marks a component, and everything in it, as waiting for something outside the program (a
    browser being started): the pointer shows busy over it where it would be the plain arrow.
    Every control still works, and pointers that say what a place does (a text beam, a resize
    grip) stay. Takes effect at once, without waiting for the mouse to move.
*/
void setBusyPointer (juce::Component& component, bool busy);

/** Whether the component or one it lies in is marked busy. */
bool showsBusyPointer (const juce::Component& component);

/**
    Readies an alert that has all its fields and buttons for the screen: gives it a new native
    window of its present, full size in place of the one it got when it was made, places it over
    the window it belongs to (that of the associated component, else the main window), whole on
    the screen (placeOverItsWindow), keeps it in front of that window (keepInFrontOfItsWindow), and
    keeps it at that size while it is shown. Call it before the alert is shown.

    An alert is on the desktop from its construction and is laid out from its text before its
    buttons exist; every later layout step resizes its native window. A window manager passes
    these sizes on one by one, and the program takes its window's size back from each notice of
    a change: a late notice of the first, text-only size can shrink the shown alert, and as the
    alert never lays itself out again, its buttons stay below its lower edge. The new window is
    only ever given the full size, and a shown alert made smaller takes its full size back.
*/
void putOnDesktopAsLaidOut (juce::AlertWindow& alert, juce::Component* associatedComponent);

/**
    Makes the alert's title and message fit the widest box the framework lays out (seven tenths
    of the screen): a word wider than that (a name without spaces, a folder's path, the part of a
    name a rename left out) is shortened in its middle, keeping its end and closing quote, and
    shown whole, to be read or copied, in a read-only field "In full" under the text, those of the
    title first. The alert's title (getTitle) stays whole. A title and message that fit stay as
    they are. Call it before the alert has fields of its own and is put on the desktop.
*/
void fitMessageToBox (juce::AlertWindow& alert, const juce::String& message);

/** The buttons of an alert, in the order they were added. */
std::vector<juce::TextButton*> alertButtons (juce::AlertWindow& alert);

/**
    The text of a combo box. A choice too wide for the box shows shortened at its end, and whole at
    the start of the box's tooltip. The label's text stays whole: the combo box compares it with
    its items to tell which one is selected.

    A wheel event goes past it to the box itself. The box listens to its label's mouse events and
    hands a wheel event of the label's on to the page, while the same event also reaches the box
    through the label: over the text, one turn of the wheel both stepped the box and scrolled the
    page, which took the box away from under the pointer.
*/
class ComboBoxText : public juce::Label
{
public:
    ComboBoxText() = default;

    /** The text as it is drawn in the label's room. */
    juce::String getShownText();

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxText)
};

/** The increment or decrement button of a stepper slider: a text-button face with a plus or a
    minus. */
class StepperButton : public juce::TextButton
{
public:
    explicit StepperButton (bool isIncrement);

    bool isIncrementButton() const noexcept { return increment; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool increment;
};

} // namespace dunmoor::ui
