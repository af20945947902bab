#include "CountedAllocations.h"

#include <cstdlib>
#include <new>

#include <dlfcn.h>

namespace dunmoor::testing
{
namespace
{
    struct Count
    {
        bool on = false;
        std::size_t bytes = 0;
        std::size_t cap = 0;
    };

    thread_local Count count;

    void countRequest (std::size_t size)
    {
        if (! count.on)
            return;

        count.bytes += size;

        // Counting stops with the refusal, so that what the refusal ends in can be told.
        if (count.bytes > count.cap)
        {
            count.on = false;
            throw std::bad_alloc();
        }
    }

    using NewFunction = void* (*) (std::size_t);

    /** The operator the program would have used (the C++ library's, or a sanitizer's), so that
        blocks still go back through its own delete. */
    NewFunction nextNew (const char* mangledName)
    {
        auto* next = reinterpret_cast<NewFunction> (::dlsym (RTLD_NEXT, mangledName));

        if (next == nullptr)
            std::abort();

        return next;
    }
} // namespace

CountedAllocations::CountedAllocations (std::size_t capBytes)
{
    count = Count { true, 0, capBytes };
}

CountedAllocations::~CountedAllocations()
{
    count.on = false;
}

std::size_t CountedAllocations::bytes() const
{
    return count.bytes;
}

} // namespace dunmoor::testing

void* operator new (std::size_t size)
{
    static const auto next = dunmoor::testing::nextNew ("_Znwm");
    dunmoor::testing::countRequest (size);
    return next (size);
}

void* operator new[] (std::size_t size)
{
    static const auto next = dunmoor::testing::nextNew ("_Znam");
    dunmoor::testing::countRequest (size);
    return next (size);
}
