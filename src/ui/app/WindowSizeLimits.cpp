// The framework's X11 declarations are needed here; they must be asked for before its header is
// first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/app/WindowSizeLimits.h"

namespace dunmoor::ui
{

void sendSizeLimitsToWindowManager (juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating(); system != nullptr && peer.getNativeHandle() != nullptr)
        system->updateConstraints ((::Window) (juce::pointer_sized_uint) peer.getNativeHandle());
#else
    juce::ignoreUnused (peer);
#endif
}

} // namespace dunmoor::ui
