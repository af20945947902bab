// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "wm/WindowManagerRequests.h"

namespace dunmoor::testing
{
namespace
{
    ::Window windowOf (juce::ComponentPeer& peer)
    {
        return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    }
} // namespace

bool isStackedOver (juce::ComponentPeer& upper, juce::ComponentPeer& lower)
{
    // Without a framework X connection there is no display to ask, so this answers false rather
    // than creating one.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    // The framework's lock is held across every X call below, until the function returns.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto stacking = x11->xInternAtom (display, "_NET_CLIENT_LIST_STACKING", False);

    // The managed windows, bottom first.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    // Reads at most 1024 entries. A failed read or a missing property counts as not stacked over.
    if (x11->xGetWindowProperty (display, x11->xDefaultRootWindow (display), stacking, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success
        || data == nullptr)
        return false;

    int upperIndex = -1, lowerIndex = -1;
    const auto* windows = reinterpret_cast<const unsigned long*> (data);

    // Xlib hands back 32-bit items as unsigned longs; any other format leaves both indices at -1.
    for (unsigned long i = 0; format == 32 && i < count; ++i)
    {
        if (windows[i] == windowOf (upper))
            upperIndex = (int) i;
        else if (windows[i] == windowOf (lower))
            lowerIndex = (int) i;
    }

    x11->xFree (data);
    // Later in the list means higher in the stack. For example, lower at index 2 and upper at
    // index 5 gives true.
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

} // namespace dunmoor::testing
