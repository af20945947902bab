#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    The desktop's rules for the mouse wheel inside one root (the main component, a dialog).

    A slider or combo box takes the wheel only while it has the keyboard focus, which a click
    gives it, and only when the pointer was put on it: a focused control that a scrolling page
    brings under a resting pointer does not take the wheel. Otherwise the wheel goes on to what
    holds the control, so scrolling a page over a "Target level" slider scrolls the page instead
    of turning the level down.

    A wheel gesture belongs to what the pointer was over when it began: until the wheel has
    rested for restMilliseconds or the pointer has moved (or a button is pressed), every wheel
    event goes where the first one went, so a page that has started scrolling goes on scrolling
    when a list, a zooming view or a control arrives under the pointer. A small catcher on top
    of the root, placed under the pointer, takes the gesture's later wheel events and hands them
    to the component the gesture began over; any other mouse event passes through it. While
    it takes an event it is what the pointer is over, so what lies below hears the pointer leave
    and come back (a hover mark may blink as the page scrolls); the pointer keeps its shape.

    When the pointer is put on a slider or combo box, its wheel is switched on only if it holds
    the focus, and a slider is made to take the focus when clicked; when the focus moves, the
    control that lost it gives up the wheel. A combo box with the wheel steps one choice a notch:
    the catcher lies over it and takes its wheel events. A press outside the focused control ends
    its focus, so the wheel over it scrolls again. Controls made later are covered the first time the
    pointer reaches them. Message thread only; lives no longer than the root.
*/
class WheelNeedsFocus : private juce::MouseListener, private juce::FocusChangeListener
{
public:
    explicit WheelNeedsFocus (juce::Component& root);
    ~WheelNeedsFocus() override;

    /** The slider or combo box the component is, or lies inside (up to the root); null when none. */
    static juce::Component* findValueControl (juce::Component* component, const juce::Component* root);

    /** True while the framework looks for the target of a wheel event that no root has handled
        yet: a component may then let the event go to what holds it. */
    static bool isWheelEventBeingRouted();

    /** How long the wheel must rest before the next wheel event begins a new gesture. */
    static constexpr juce::uint32 restMilliseconds = 800;

private:
    class GestureCatcher;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** Notes where the pointer is; true when it has moved since the last event seen. */
    bool notePointer (const juce::MouseEvent& e);

    /** The control the pointer was last put on (null: none); the wheel follows. */
    void pointAt (juce::Component* control);
    bool hasWheel (juce::Component& control) const;
    void updateWheel (juce::Component& control);

    /** The combo box the pointer was put on, when it has the wheel and the pointer is still on it. */
    juce::ComboBox* findSteppedBox() const;
    void coverSteppedBox();
    static void stepBox (juce::ComboBox& box, int delta);

    /** Whether the wheel event being routed now continues the present gesture: asked once per
        wheel event, by the framework's search for its target; any later search (of a move, a
        press, the check after a scroll) is let through. */
    bool claimsWheelEvent();
    void continueGesture (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    void noteWheelHandled();

    static void setWheelEnabled (juce::Component& control, bool enabled);

    juce::Component& root;
    std::unique_ptr<GestureCatcher> catcher;
    juce::Component::SafePointer<juce::Component> focusedControl; // its wheel is on while pointed at
    juce::Component::SafePointer<juce::Component> pointedControl; // the control the pointer was put on
    juce::Point<float> lastPointer;                                // on the screen
    bool pointerSeen = false;

    juce::Component::SafePointer<juce::Component> gestureTarget; // what the pointer was over when the gesture began
    juce::Point<float> gestureStart;                               // where, in the target
    juce::uint32 lastWheelTime = 0;
    int handledWheelEvents = 0; // the desktop's wheel count when the last one was handled
    int claimedWheelEvent = 0;  // the desktop's wheel count when the catcher last took one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelNeedsFocus)
};

} // namespace dunmoor::ui
