// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/app/WindowActivation.h"

namespace dunmoor::ui
{

bool bringProcessWindowsToFront (int processId)
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr || processId <= 0)
        return false;

    using Property = juce::XWindowSystemUtilities::GetXProperty;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x->xDefaultRootWindow (display);
    const auto clientList = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_CLIENT_LIST");
    const auto processProperty = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_WM_PID");
    const auto activeWindow = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_ACTIVE_WINDOW");

    if (clientList == None || processProperty == None || activeWindow == None)
        return false;

    // The windows the window manager manages, and the process each says it belongs to.
    const Property clients (display, root, clientList, 0, 4096, false, XA_WINDOW);

    if (! clients.success || clients.actualFormat != 32 || clients.data == nullptr)
        return false;

    const auto* windows = juce::unalignedPointerCast<const unsigned long*> (clients.data);
    bool found = false;

    for (unsigned long i = 0; i < clients.numItems; ++i)
    {
        const Property owner (display, (::Window) windows[i], processProperty, 0, 1, false, XA_CARDINAL);

        if (! owner.success || owner.actualFormat != 32 || owner.numItems != 1
            || (int) *juce::unalignedPointerCast<const unsigned long*> (owner.data) != processId)
            continue;

        // From a pager's standing (source 2): the window manager does not hold it back as a
        // window taking the keyboard on its own.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = (::Window) windows[i];
        event.xclient.message_type = activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        x->xSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        found = true;
    }

    if (found)
        x->xFlush (display);

    return found;
#else
    juce::ignoreUnused (processId);
    return false;
#endif
}

} // namespace dunmoor::ui
