#pragma once

#include <functional>

namespace dunmoor
{

/** Tests: told right before (written false) and right after (written true) each record the
    journal of the moves appends, with the record's number from 1 in its journal, so that a test
    can stop the program at any step. nullptr sets it back. */
void setMoveJournalObserver (std::function<void (int record, bool written)> observer);

} // namespace dunmoor
