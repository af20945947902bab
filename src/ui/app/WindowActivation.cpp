// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/app/WindowActivation.h"

#include <vector>

namespace dunmoor::ui
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using Property = juce::XWindowSystemUtilities::GetXProperty;

    ::Display* displayOfTheProgram()
    {
        // Null until the framework has opened its X display; every caller then gives up rather
        // than opening one.
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        return system != nullptr ? system->getDisplay() : nullptr;
    }

    /** The process a window says it belongs to; 0 when it does not say. */
    int processOf (::Display* display, ::Window window)
    {
        // The atom is only looked up, never created: if nothing has named it yet, no window can
        // carry the property, and the answer is 0.
        const auto processProperty = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_PID");

        if (processProperty == None || window == 0)
            return 0;

        // Reads a single 32-bit item at offset 0 without deleting the property.
        const Property owner (display, window, processProperty, 0, 1, false, XA_CARDINAL);

        if (! owner.success || owner.actualFormat != 32 || owner.numItems != 1 || owner.data == nullptr)
            return 0;

        // Xlib hands back format-32 data as an array of unsigned long, whatever the width of long,
        // which is why the cast is not to a 32-bit type.
        return (int) *juce::unalignedPointerCast<const unsigned long*> (owner.data);
    }

    /** The windows a property of the root lists (the window manager's lists). */
    std::vector<::Window> windowsListedAs (::Display* display, const char* name)
    {
        std::vector<::Window> windows;
        const auto property = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (property == None)
            return windows;

        // The length is counted in 32-bit units, so at most 4096 windows are read from the root;
        // any listed beyond them are not returned.
        const Property listed (display, juce::X11Symbols::getInstance()->xDefaultRootWindow (display), property, 0, 4096, false, XA_WINDOW);

        if (listed.success && listed.actualFormat == 32 && listed.data != nullptr)
        {
            const auto* items = juce::unalignedPointerCast<const unsigned long*> (listed.data);
            // Each item is one window id, one unsigned long apiece, as with the process property.
            windows.assign (items, items + listed.numItems);
        }

        return windows;
    }

    /** Asks the window manager to activate the window from a pager's standing (source 2), as a
        click on it in a task bar does: it does not hold it back as a window taking the keyboard
        on its own. */
    void askToActivate (::Display* display, Atom activeWindow, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        // No timestamp of a user action is given, so the window manager judges the request by its
        // source alone.
        event.xclient.data.l[1] = CurrentTime;
        // Sent to the root rather than to the window, with these masks, because that is where the
        // window manager takes such requests.
        x->xSendEvent (display, x->xDefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
} // namespace
#endif

bool bringProcessWindowsToFront (int processId)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = displayOfTheProgram();

    if (display == nullptr || processId <= 0)
        return false;

    // Holds the framework's X lock over every read and send on the display it shares with the
    // framework.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto activeWindow = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_ACTIVE_WINDOW");

    if (activeWindow == None)
        return false;

    bool found = false;

    // Every listed window of the process is asked for, not only the first; one it has not shown
    // yet is not listed and is not reached.
    for (const auto window : windowsListedAs (display, "_NET_CLIENT_LIST"))
    {
        if (processOf (display, window) != processId)
            continue;

        askToActivate (display, activeWindow, window);
        found = true;
    }

    // Flushed only when a request was queued, so the requests leave at once instead of waiting for
    // the framework's next flush.
    if (found)
        juce::X11Symbols::getInstance()->xFlush (display);

    return found;
#else
    juce::ignoreUnused (processId);
    return false;
#endif
}

void activateThroughTheWindowManager (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = displayOfTheProgram();

    if (display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto activeWindow = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_ACTIVE_WINDOW");

    if (activeWindow == None)
        return;

    // On X11 the peer's native handle is its window id.
    askToActivate (display, activeWindow, (::Window) (juce::pointer_sized_uint) peer.getNativeHandle());
    juce::X11Symbols::getInstance()->xFlush (display);
#else
    juce::ignoreUnused (peer);
#endif
}

bool isProcessWindowActive (int processId)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = displayOfTheProgram();

    if (display == nullptr || processId <= 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto active = windowsListedAs (display, "_NET_ACTIVE_WINDOW");
    // With no window active the list can hold 0, for which processOf gives 0, so a positive
    // processId does not match it.
    return ! active.empty() && processOf (display, active.front()) == processId;
#else
    juce::ignoreUnused (processId);
    return false;
#endif
}

} // namespace dunmoor::ui
