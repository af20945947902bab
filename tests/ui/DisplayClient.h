#pragma once

// Include after the framework's headers: the display's own declarations come last, and the one
// of their macros that the framework's names need goes.

#include <dlfcn.h>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

namespace dunmoor::testing
{

/**
    A second client of the display, in the place of a window manager or another program: it reads
    what the display holds of the program's windows and changes them as a window manager does.
    Xlib is looked up in the library the framework loads, as the framework does; its connection
    is its own, so the program's notices of what it changes arrive as they would.
*/
class DisplayClient
{
public:
    DisplayClient()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

        if (library == nullptr)
            return;

        const auto find = [this] (auto& function, const char* name) { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name)); return function != nullptr; };

        if (find (openDisplay, "XOpenDisplay") && find (closeDisplay, "XCloseDisplay") && find (rootWindow, "XDefaultRootWindow")
            && find (selectInputOf, "XSelectInput") && find (syncDisplay, "XSync") && find (pending, "XPending") && find (nextEventOf, "XNextEvent")
            && find (resizeWindow, "XResizeWindow") && find (moveWindow, "XMoveWindow") && find (queryTree, "XQueryTree")
            && find (windowAttributes, "XGetWindowAttributes") && find (translate, "XTranslateCoordinates") && find (normalHints, "XGetWMNormalHints")
            && find (sendEvent, "XSendEvent") && find (internAtom, "XInternAtom") && find (windowProperty, "XGetWindowProperty") && find (freeData, "XFree")
            && find (createWindow, "XCreateSimpleWindow") && find (destroyWindow, "XDestroyWindow") && find (mapWindow, "XMapWindow")
            && find (reparentWindow, "XReparentWindow"))
            display = openDisplay (nullptr);
    }

    ~DisplayClient()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    /** The display's window of a component on the desktop; 0 when it has none. */
    static ::Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }

    ::Window root() { return rootWindow (display); }

    /** Until the display has done all that was asked of it. */
    void sync() { syncDisplay (display, False); }

    void selectInput (::Window window, long mask)
    {
        selectInputOf (display, window, mask);
        sync();
    }

    /** The next notice that has arrived, if any. */
    bool nextEvent (XEvent& event)
    {
        if (pending (display) <= 0)
            return false;

        nextEventOf (display, &event);
        return true;
    }

    void resize (::Window window, int width, int height)
    {
        resizeWindow (display, window, (unsigned int) width, (unsigned int) height);
        sync();
    }

    void move (::Window window, juce::Point<int> place)
    {
        moveWindow (display, window, place.x, place.y);
        sync();
    }

    /** The window that holds it: the window manager's frame once it manages it, else the root. */
    ::Window parentOf (::Window window)
    {
        ::Window rootOfIt = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (queryTree (display, window, &rootOfIt, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            freeData (children);

        return parent;
    }

    bool isViewable (::Window window)
    {
        XWindowAttributes attributes {};
        return windowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** Where the window's top left corner is on the screen now. */
    juce::Point<int> placeOnScreen (::Window window)
    {
        int x = 0, y = 0;
        ::Window child = 0;
        translate (display, window, root(), 0, 0, &x, &y, &child);
        return { x, y };
    }

    /** The place the program last asked the window manager to give the window; (-1, -1) for none. */
    juce::Point<int> askedPlace (::Window window)
    {
        XSizeHints hints {};
        long supplied = 0;

        if (normalHints (display, window, &hints, &supplied) == 0 || (hints.flags & (USPosition | PPosition)) == 0)
            return { -1, -1 };

        return { hints.x, hints.y };
    }

    /** What a window manager sends a window it has moved: where the window is now on the screen. */
    void tellMoved (::Window window)
    {
        XWindowAttributes attributes {};
        windowAttributes (display, window, &attributes);
        const auto place = placeOnScreen (window);

        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.send_event = True;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        event.xconfigure.x = place.x;
        event.xconfigure.y = place.y;
        event.xconfigure.width = attributes.width;
        event.xconfigure.height = attributes.height;
        sendEvent (display, window, False, StructureNotifyMask, &event);
        sync();
    }

    /** A plain shown window of this client's own at the place, as a window manager makes a frame;
        gone with destroy. */
    ::Window makeFrame (juce::Rectangle<int> area)
    {
        const auto frame = createWindow (display, root(), area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), 0, 0, 0);
        mapWindow (display, frame);
        sync();
        return frame;
    }

    void destroy (::Window window)
    {
        destroyWindow (display, window);
        sync();
    }

    /** Puts the window into another at the place inside it, as a window manager takes a new window
        into its frame. */
    void reparent (::Window window, ::Window parent, juce::Point<int> place)
    {
        reparentWindow (display, window, parent, place.x, place.y);
        sync();
    }

    /** The window the window manager says is active; 0 for none. */
    ::Window activeWindow()
    {
        const auto values = cardinals (root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return values.empty() ? 0 : (::Window) values.front();
    }

    /** The process a window says it belongs to; 0 when it does not say. */
    int processOf (::Window window)
    {
        const auto values = cardinals (window, "_NET_WM_PID", XA_CARDINAL);
        return values.empty() ? 0 : (int) values.front();
    }

private:
    std::vector<unsigned long> cardinals (::Window window, const char* name, Atom type)
    {
        std::vector<unsigned long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (windowProperty (display, window, internAtom (display, name, False), 0, 1024, False, type, &actualType, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 32)
        {
            const auto* items = reinterpret_cast<const unsigned long*> (data);
            values.assign (items, items + count);
        }

        if (data != nullptr)
            freeData (data);

        return values;
    }

    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    ::Window (*rootWindow) (Display*) = nullptr;
    int (*selectInputOf) (Display*, ::Window, long) = nullptr;
    int (*syncDisplay) (Display*, int) = nullptr;
    int (*pending) (Display*) = nullptr;
    int (*nextEventOf) (Display*, XEvent*) = nullptr;
    int (*resizeWindow) (Display*, ::Window, unsigned int, unsigned int) = nullptr;
    int (*moveWindow) (Display*, ::Window, int, int) = nullptr;
    int (*queryTree) (Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*) = nullptr;
    int (*windowAttributes) (Display*, ::Window, XWindowAttributes*) = nullptr;
    int (*translate) (Display*, ::Window, ::Window, int, int, int*, int*, ::Window*) = nullptr;
    int (*normalHints) (Display*, ::Window, XSizeHints*, long*) = nullptr;
    int (*sendEvent) (Display*, ::Window, int, long, XEvent*) = nullptr;
    Atom (*internAtom) (Display*, const char*, int) = nullptr;
    int (*windowProperty) (Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*freeData) (void*) = nullptr;
    ::Window (*createWindow) (Display*, ::Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long) = nullptr;
    int (*destroyWindow) (Display*, ::Window) = nullptr;
    int (*mapWindow) (Display*, ::Window) = nullptr;
    int (*reparentWindow) (Display*, ::Window, ::Window, int, int) = nullptr;
};

} // namespace dunmoor::testing
