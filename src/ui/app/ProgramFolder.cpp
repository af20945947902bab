#include "ProgramFolder.h"

namespace dunmoor::ui
{

juce::File getProgramFolder()
{
    static const juce::File folder = []
    {
       #if JUCE_LINUX
        // The kernel's link names the program by its absolute path, wherever it was started from.
        const juce::File self ("/proc/self/exe");

        if (self.isSymbolicLink())
        {
            const auto target = self.getLinkedTarget();

            if (target.existsAsFile())
                return target.getParentDirectory();
        }
       #endif

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    }();

    return folder;
}

} // namespace dunmoor::ui
