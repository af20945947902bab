#include "MoveJournal.h"

namespace dunmoor
{

void setMoveJournalObserver (std::function<void (int, bool)>)
{
}

} // namespace dunmoor
