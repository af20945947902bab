// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/BoxPlacement.h"

namespace dunmoor::ui
{

namespace
{
#if JUCE_LINUX || JUCE_BSD
    /**
        Keeps a box's idea of its place true to the display while it shows.

        A window manager takes a new box into a frame at the screen's corner and then moves the
        frame over the window. A notice of the box's place read in between says the corner, and no
        notice follows the frame's move: the box then believes it stands at the corner, and the next
        change of its size moved it there for real. So while it shows, the box asks the display
        where it is a few times a second (a round trip of microseconds), and takes that answer.
        Deletes itself with the box.
    */
    class PlaceCheck final : private juce::Timer,
                             private juce::ComponentListener
    {
    public:
        static void attachTo (juce::Component& box)
        {
            if (! box.getProperties().contains (propertyName))
                new PlaceCheck (box);
        }

    private:
        static constexpr const char* propertyName = "boxPlaceCheck";
        static constexpr int interval = 100;

        explicit PlaceCheck (juce::Component& boxToCheck) : box (boxToCheck)
        {
            box.getProperties().set (propertyName, true);
            box.addComponentListener (this);
            startTimer (interval);
        }

        void timerCallback() override
        {
            if (! box.isVisible())
                return;

            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            auto* display = system != nullptr ? system->getDisplay() : nullptr;
            auto* peer = box.getPeer();

            if (display == nullptr || peer == nullptr)
                return;

            auto* x11 = juce::X11Symbols::getInstance();
            const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            ::Window child = 0;
            int x = 0, y = 0;
            juce::XWindowSystemUtilities::ScopedXLock lock;

            if (! x11->xTranslateCoordinates (display, window, x11->xDefaultRootWindow (display), 0, 0, &x, &y, &child))
                return;

            // The display's pixels, in the box's own units.
            const auto unscaled = juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y));

            if ((unscaled.toFloat() / box.getDesktopScaleFactor()).roundToInt().getDistanceFrom (box.getPosition()) <= 1)
                return;

            // A notice of its own that it was moved makes the framework read its place from the
            // display again; moving it would ask the window manager for a place it already has.
            XEvent event {};
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.send_event = True;
            event.xconfigure.display = display;
            event.xconfigure.event = window;
            event.xconfigure.window = window;
            event.xconfigure.x = x;
            event.xconfigure.y = y;
            event.xconfigure.width = peer->getBounds().getWidth();
            event.xconfigure.height = peer->getBounds().getHeight();
            x11->xSendEvent (display, window, False, StructureNotifyMask, &event);
            x11->xFlush (display);
        }

        void componentBeingDeleted (juce::Component&) override
        {
            box.removeComponentListener (this);
            delete this;
        }

        juce::Component& box;
    };
#endif

    /** Keeps a field of a box across the box's width as the box lays it out again. Deletes
        itself with the field. */
    class FieldAcrossBox final : private juce::ComponentListener
    {
    public:
        explicit FieldAcrossBox (juce::Component& fieldToKeep) : field (fieldToKeep)
        {
            field.addComponentListener (this);
            place();
        }

    private:
        void place()
        {
            if (auto* box = field.getParentComponent())
                field.setBounds (placeFieldAcrossBox (field.getBounds(), box->getWidth()));
        }

        // The framework lays every field out again at eight tenths of the box's width.
        void componentMovedOrResized (juce::Component&, bool, bool) override { place(); }

        void componentBeingDeleted (juce::Component&) override
        {
            field.removeComponentListener (this);
            delete this;
        }

        juce::Component& field;
    };
} // namespace

juce::Rectangle<int> placeFieldAcrossBox (juce::Rectangle<int> field, int boxWidth)
{
    return { boxFieldMargin, field.getY(), juce::jmax (0, boxWidth - 2 * boxFieldMargin), field.getHeight() };
}

void keepFieldAcrossBox (juce::Component& field)
{
    new FieldAcrossBox (field);
}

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

#if JUCE_LINUX || JUCE_BSD
    PlaceCheck::attachTo (box);
#endif

    // The first paint, done now, settles the window at this place while no window manager knows
    // of it yet; its paints after it is shown move it nowhere.
    if (auto* peer = box.getPeer(); peer != nullptr && ! box.isVisible())
    {
        peer->repaint (box.getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
}

void keepInFrontOfItsWindow (juce::Component& box, juce::Component* associatedComponent)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* owner = findWindowToOpenOver (associatedComponent, box);
    auto* boxPeer = box.getPeer();
    auto* ownerPeer = owner != nullptr ? owner->getPeer() : nullptr;

    if (display == nullptr || boxPeer == nullptr || ownerPeer == nullptr || boxPeer == ownerPeer)
        return;

    const auto boxWindow = (::Window) (juce::pointer_sized_uint) boxPeer->getNativeHandle();
    auto ownerWindow = (::Window) (juce::pointer_sized_uint) ownerPeer->getNativeHandle();
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The window it is a dialog of, and its modal state beside the states the framework set.
    x11->xChangeProperty (display, boxWindow, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace, (unsigned char*) &ownerWindow, 1);
    auto modal = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_STATE_MODAL");
    x11->xChangeProperty (display, boxWindow, system->getAtoms().windowState, XA_ATOM, 32, PropModeAppend, (unsigned char*) &modal, 1);
#else
    juce::ignoreUnused (box, associatedComponent);
#endif
}

} // namespace dunmoor::ui
