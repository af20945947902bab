#pragma once

#include <cstddef>

namespace dunmoor::testing
{

/**
    While it lives, the bytes this thread asks of operator new and new[] are counted: what a text
    that grows by copies costs, as every copy of the framework's String or of a std::string takes a
    block of its whole size. The request that passes the cap is refused with std::bad_alloc and
    the count stops, so that work growing past its bound ends at once instead of running for hours.

    Blocks taken with malloc (the framework's MemoryBlock and HeapBlock) are not counted. One
    count at a time, on the thread that made it.
*/
class CountedAllocations
{
public:
    explicit CountedAllocations (std::size_t capBytes);
    ~CountedAllocations();

    CountedAllocations (const CountedAllocations&) = delete;
    CountedAllocations& operator= (const CountedAllocations&) = delete;

    /** The bytes asked for so far, the refused request included. */
    std::size_t bytes() const;
};

} // namespace dunmoor::testing
