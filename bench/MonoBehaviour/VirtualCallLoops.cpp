/*
 * Walks pointer arrays in index order with one virtual call per entry; a zero count calls nothing,
 * entries must be non-null.
 */
#include "bench/MonoBehaviour/VirtualCallLoops.h"

#include "bench/MonoBehaviour/BenchScripts.h"
#include "Runtime/GameCode/Behaviour.h"

void TickEachVirtually(benchscripts::Spinner* const* scripts, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        scripts[i]->Tick();
}

void UpdateEachVirtually(Behaviour* const* behaviours, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        behaviours[i]->Update();
}
