#include "ui/look/WheelNeedsFocus.h"

namespace dunmoor::ui
{

namespace
{
    /** The desktop's wheel count when any root last handled a wheel event. */
    int lastWheelEventHandled = 0;
} // namespace

/**
    A few pixels on top of the root, under the pointer where the present wheel gesture began.
    It is hit only while the wheel event being routed continues that gesture, so it receives
    that event in place of whatever has come under the pointer since, and hands it on; every
    other event (a move, a press, the framework's own check of what is under the pointer after
    a scroll) goes through it to what lies below.
*/
class WheelNeedsFocus::GestureCatcher final : public juce::Component
{
public:
    explicit GestureCatcher (WheelNeedsFocus& ownerToServe) : owner (ownerToServe)
    {
        setInterceptsMouseClicks (true, false);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        setAccessible (false);
        setAlwaysOnTop (true);
        setPaintingIsUnclipped (true);
    }

    bool hitTest (int, int) override { return owner.claimsWheelEvent(); }

    // While it takes a wheel event it is what the pointer is over: the pointer keeps the shape
    // of what lies below. (Asked again, the catcher lets the search through: the event is claimed.)
    juce::MouseCursor getMouseCursor() override
    {
        if (auto* parent = getParentComponent())
            if (auto* below = parent->getComponentAt (getBounds().getCentre()); below != nullptr && below != this)
                return below->getMouseCursor();

        return juce::Component::getMouseCursor();
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        owner.continueGesture (e, wheel);
    }

private:
    WheelNeedsFocus& owner;
};

WheelNeedsFocus::WheelNeedsFocus (juce::Component& rootToWatch)
    : root (rootToWatch)
    , catcher (std::make_unique<GestureCatcher> (*this))
    , handledWheelEvents (juce::Desktop::getInstance().getMouseWheelMoveCounter())
{
    root.addAndMakeVisible (*catcher);
    root.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WheelNeedsFocus::~WheelNeedsFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeMouseListener (this);
    root.removeChildComponent (catcher.get());
}

juce::Component* WheelNeedsFocus::findValueControl (juce::Component* component, const juce::Component* rootComponent)
{
    for (auto* c = component; c != nullptr && c != rootComponent; c = c->getParentComponent())
        if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::ComboBox*> (c) != nullptr)
            return c;

    return nullptr;
}

void WheelNeedsFocus::setWheelEnabled (juce::Component& control, bool enabled)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        slider->setScrollWheelEnabled (enabled);
    else if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
        combo->setScrollWheelEnabled (enabled);
}

bool WheelNeedsFocus::hasWheel (juce::Component& control) const
{
    return control.hasKeyboardFocus (true) && pointedControl == &control;
}

void WheelNeedsFocus::updateWheel (juce::Component& control)
{
    setWheelEnabled (control, hasWheel (control));
    coverSteppedBox();
}

juce::ComboBox* WheelNeedsFocus::findSteppedBox() const
{
    auto* box = dynamic_cast<juce::ComboBox*> (pointedControl.getComponent());

    if (box == nullptr || ! hasWheel (*box) || ! box->isShowing() || ! root.isParentOf (box)
        || ! box->getScreenBounds().toFloat().contains (lastPointer))
        return nullptr;

    return box;
}

void WheelNeedsFocus::coverSteppedBox()
{
    // The catcher lies over the box that has the wheel, so that every notch over it comes to
    // the catcher first.
    if (auto* box = findSteppedBox())
        catcher->setBounds (root.getLocalArea (box, box->getLocalBounds()));
}

void WheelNeedsFocus::stepBox (juce::ComboBox& box, int delta)
{
    // As the framework's box steps: to the next enabled choice that way, none past the ends.
    for (int i = box.getSelectedItemIndex() + delta; juce::isPositiveAndBelow (i, box.getNumItems()); i += delta)
    {
        if (box.isItemEnabled (box.getItemId (i)))
        {
            box.setSelectedItemIndex (i);
            return;
        }
    }
}

void WheelNeedsFocus::pointAt (juce::Component* control)
{
    if (pointedControl == control)
        return;

    auto* previous = pointedControl.getComponent();
    pointedControl = control;

    if (previous != nullptr)
        updateWheel (*previous);

    if (control != nullptr)
        updateWheel (*control);
}

bool WheelNeedsFocus::notePointer (const juce::MouseEvent& e)
{
    // A pointer event comes after the routing of any wheel event before it, also of one that
    // went to a window with no root of ours (a menu) and was never marked handled.
    lastWheelEventHandled = juce::Desktop::getInstance().getMouseWheelMoveCounter();

    // The framework repeats the last position when it checks what lies under a resting
    // pointer (after a scroll, for one); a real movement always brings a new one.
    const auto onScreen = e.eventComponent->localPointToGlobal (e.position);
    const auto moved = ! pointerSeen || onScreen.getDistanceFrom (lastPointer) > 0.01f;
    lastPointer = onScreen;
    pointerSeen = true;
    return moved;
}

void WheelNeedsFocus::mouseEnter (const juce::MouseEvent& e)
{
    // The pointer reaches a control before any wheel event can: the control is set up here, so
    // controls built after this object are covered too.
    auto* control = findValueControl (e.eventComponent, &root);

    // A component that comes under a resting pointer (a page scrolled it there) was not pointed at.
    if (notePointer (e))
        pointAt (control);

    if (control == nullptr)
        return;

    // A slider does not take the focus on a click by itself; without it, it could never earn the wheel.
    if (dynamic_cast<juce::Slider*> (control) != nullptr && ! control->getWantsKeyboardFocus())
        control->setWantsKeyboardFocus (true);

    updateWheel (*control);
}

void WheelNeedsFocus::mouseMove (const juce::MouseEvent& e)
{
    // A real move ends the wheel gesture, however short: the catcher under the pointer is
    // larger than a pixel.
    if (notePointer (e))
    {
        gestureTarget = nullptr;
        pointAt (findValueControl (e.eventComponent, &root));
        coverSteppedBox();
    }
}

void WheelNeedsFocus::mouseDrag (const juce::MouseEvent& e)
{
    notePointer (e);
}

void WheelNeedsFocus::mouseUp (const juce::MouseEvent& e)
{
    notePointer (e);
}

void WheelNeedsFocus::mouseDown (const juce::MouseEvent& e)
{
    // A press ends the wheel gesture, and a pressed control counts as pointed at.
    gestureTarget = nullptr;
    notePointer (e);
    pointAt (findValueControl (e.eventComponent, &root));

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* control = findValueControl (focused, &root);

    if (control == nullptr || ! root.isParentOf (control))
        return;

    if (control->getScreenBounds().contains (e.getScreenPosition()))
        return;

    // A press elsewhere on a page would leave the focus where it was (the page holds the
    // control); the control then kept the wheel while the user scrolls on.
    if (root.getWantsKeyboardFocus())
        root.grabKeyboardFocus();
    else
        focused->giveAwayKeyboardFocus();
}

bool WheelNeedsFocus::claimsWheelEvent()
{
    // Only a wheel event in routing: the desktop counts it before it looks for its target. A
    // count this object never saw handled (a wheel over another window) is claimed once at the
    // most, so no press or hover is ever held back by it.
    const auto count = juce::Desktop::getInstance().getMouseWheelMoveCounter();

    if (count == handledWheelEvents || count == claimedWheelEvent)
        return false;

    auto* target = gestureTarget.getComponent();
    const auto continues = target != nullptr && target->isShowing() && root.isParentOf (target)
                        && juce::Time::getMillisecondCounter() - lastWheelTime < restMilliseconds;

    if (! continues)
    {
        // The first notch over a box that has the wheel begins a gesture over it.
        auto* box = findSteppedBox();

        if (box == nullptr)
            return false;

        gestureTarget = box;
        gestureStart = box->getLocalPoint (nullptr, lastPointer);
    }

    claimedWheelEvent = count;
    return true;
}

bool WheelNeedsFocus::isWheelEventBeingRouted()
{
    return juce::Desktop::getInstance().getMouseWheelMoveCounter() != lastWheelEventHandled;
}

void WheelNeedsFocus::noteWheelHandled()
{
    handledWheelEvents = juce::Desktop::getInstance().getMouseWheelMoveCounter();
    lastWheelEventHandled = handledWheelEvents;
    lastWheelTime = juce::Time::getMillisecondCounter();
}

void WheelNeedsFocus::continueGesture (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    noteWheelHandled();

    auto* target = gestureTarget.getComponent();

    // A box with the wheel steps one choice a notch, as up and down do. The framework's box adds
    // up five times the notches and steps each time the sum passes one: a notch of the display
    // (50/256) falls just short of it, so the first notch did nothing, and now and then a later one.
    if (auto* box = dynamic_cast<juce::ComboBox*> (target); box != nullptr && hasWheel (*box) && wheel.deltaY != 0.0f)
    {
        stepBox (*box, wheel.deltaY > 0.0f ? -1 : 1);
        return;
    }

    // The target takes it as if the pointer were still where the gesture began over it: what
    // it does not use goes on to what holds it, the page or the list that has been scrolling.
    // (A view that zooms over one part of itself and passes the wheel on over another decides
    // by the position, which the scroll has moved inside it.)
    if (target != nullptr)
        target->mouseWheelMove (e.getEventRelativeTo (target).withNewPosition (gestureStart), wheel);
}

void WheelNeedsFocus::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    // The catcher's events have been handed on already.
    if (e.eventComponent == catcher.get())
        return;

    // A new gesture, begun over this component: the catcher waits under the pointer. The
    // position the pointer was last seen at is taken, as the event's own has moved with the
    // page it scrolled (the wheel never moves the pointer; a move is told before it).
    noteWheelHandled();
    gestureTarget = e.eventComponent;
    gestureStart = e.position;
    const auto at = root.getLocalPoint (nullptr, lastPointer).roundToInt();
    catcher->setBounds (at.x - 1, at.y - 1, 3, 3);
}

void WheelNeedsFocus::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* control = root.isParentOf (focusedComponent) ? findValueControl (focusedComponent, &root) : nullptr;
    auto* previous = focusedControl.getComponent();
    focusedControl = control;

    if (previous != nullptr && previous != control)
        updateWheel (*previous);

    if (control != nullptr)
        updateWheel (*control);
}

} // namespace dunmoor::ui
