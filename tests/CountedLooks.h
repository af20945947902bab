#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "core/files/FileSystem.h"

namespace dunmoor::testing
{

/** While it lives, every look at a place (lookAtPlace, isAnythingAt) is counted, and answered
    with the given answer when one is given. Past the cap every look finds the place free: a
    search for a free name that would never end then ends, and the count shows how far it went. */
class CountedLooks
{
public:
    explicit CountedLooks (int cap, std::optional<PlaceLook> answer = {})
    {
        setPlaceLookSeam ([looks = looks, cap, answer] (const juce::File&) -> std::optional<PlaceLook>
        {
            if (++*looks > cap)
                return PlaceLook {};

            return answer;
        });
    }

    ~CountedLooks() { setPlaceLookSeam (nullptr); }

    int count() const { return looks->load(); }

    CountedLooks (const CountedLooks&) = delete;
    CountedLooks& operator= (const CountedLooks&) = delete;

private:
    std::shared_ptr<std::atomic<int>> looks = std::make_shared<std::atomic<int>> (0);
};

} // namespace dunmoor::testing
