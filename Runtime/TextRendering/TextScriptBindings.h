#pragma once
// The native side of the managed Font and TextGenerator classes, and the
// managed-list filling that the UI bindings share.

#include <cstdint>

class XentraList;

namespace TextRendering
{
// Makes the list hold count records of elementSize bytes copied from data:
// a new backing array of exactly count elements (the list's element class)
// when the current one is shorter, the count set, the version raised.
// False when a new array could not be made.
bool FillScriptingList(XentraList* list, const void* data, int32_t count, int32_t elementSize);
} // namespace TextRendering
