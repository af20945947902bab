// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/WindowManagerHints.h"

namespace dunmoor::testing
{

void reportFrameAsAWindowManagerWould (juce::ComponentPeer& peer, juce::BorderSize<int> frame)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    // Without a running X window system or an open display there is no window to mark, so the call
    // does nothing.
    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    // The four values follow the order _NET_FRAME_EXTENTS defines: left, right, top, bottom.
    long extents[] = { frame.getLeft(), frame.getRight(), frame.getTop(), frame.getBottom() };

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = x11->xInternAtom (display, "_NET_FRAME_EXTENTS", False);
    // Format 32 makes Xlib read the data as longs, hence the long array; the count of four is the
    // number of extents.
    x11->xChangeProperty (display, window, atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*> (extents), 4);
    // Flushed so the property reaches the server now rather than at the next request.
    x11->xFlush (display);
}

std::optional<juce::Point<int>> leastSizeGivenToTheWindowManager (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;

    auto* x11 = juce::X11Symbols::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The sync makes the server settle any hints the program has sent before they are read back.
    x11->xSync (display, False);

    // The property holds the size hints as 18 numbers: flags, x, y, width, height, then the
    // minimum width and height, and more.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (x11->xGetWindowProperty (display, window, XA_WM_NORMAL_HINTS, 0, 18, False, XA_WM_SIZE_HINTS, &type, &format, &count, &after, &data) != Success
        || data == nullptr)
        return std::nullopt;

    std::optional<juce::Point<int>> least;
    const auto* hints = reinterpret_cast<const long*> (data);

    // The minimum only counts when the property is 32-bit, holds at least the seven numbers up to
    // the minimum height, and its flags mark PMinSize.
    if (format == 32 && count >= 7 && (hints[0] & PMinSize) != 0)
        least = juce::Point<int> ((int) hints[5], (int) hints[6]);

    // Freed on every path that got data, whether or not a minimum was found.
    x11->xFree (data);
    return least;
}

} // namespace dunmoor::testing
