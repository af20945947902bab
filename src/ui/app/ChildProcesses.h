#pragma once

#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace dunmoor::ui
{

/** A process this program started, as the system lists it. */
struct ChildProcessState
{
    int id = 0;
    bool ended = false; // it has ended and waits to be reaped (a defunct process)
};

/** Every process this program started that the system still lists: running, or ended and not
    yet reaped. Empty where the system lists no processes (no /proc). */
std::vector<ChildProcessState> listChildProcesses();

/**
    Reaps processes of this program that nothing else will wait for, such as a desktop chooser
    the framework killed when it was replaced: a process that was never waited for stays listed,
    defunct, until the program ends. A process that has ended is reaped at once; one that has not
    yet ended is looked at again every tenth of a second until it has, and the destructor waits up
    to a second for those still running. Message thread only.
*/
class ChildReaper : private juce::Timer
{
public:
    ChildReaper() = default;
    ~ChildReaper() override;

    /** Takes on a process of ours; one that is not ours, or already reaped, is dropped. */
    void reap (int processId);

private:
    void timerCallback() override;

    /** Reaps what has ended; keeps the others. */
    void reapEnded();

    std::vector<int> waiting;

    JUCE_DECLARE_NON_COPYABLE (ChildReaper)
};

} // namespace dunmoor::ui
