#pragma once
// Plain C++ virtual call loops whose calls stay virtual: VirtualCallLoops.cpp
// is compiled without devirtualisation, so each iteration loads the object's
// function from its vtable and calls it, as a loop over objects of several
// classes must. (With a single class in view the compiler otherwise replaces
// the call by a check of the function and an inlined copy of its body.)

#include <cstddef>

namespace benchscripts
{
class Spinner;
}
class Behaviour;

// Calls Tick on each of the count scripts.
void TickEachVirtually(benchscripts::Spinner* const* scripts, size_t count);
// Calls the virtual Update of each of the count behaviours.
void UpdateEachVirtually(Behaviour* const* behaviours, size_t count);
