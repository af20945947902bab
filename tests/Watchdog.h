#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace dunmoor::testing
{

/** Runs the work on a thread of its own and says whether it ended within a minute, far longer
    than any load makes a finite piece of work take: false means that it hung. A hung thread is
    never killed; it is left to the end of the process, so the work must own (capture by value)
    everything it uses. */
inline bool endsWithinAMinute (std::function<void()> work)
{
    auto ended = std::make_shared<std::promise<void>>();
    auto future = ended->get_future();
    std::thread ([work = std::move (work), ended] { work(); ended->set_value(); }).detach();
    return future.wait_for (std::chrono::minutes (1)) == std::future_status::ready;
}

} // namespace dunmoor::testing
