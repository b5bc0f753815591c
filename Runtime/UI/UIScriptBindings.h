#pragma once
// The UI module: its classes, its (empty) module lifecycle steps and its 51
// internal calls.

#include "Runtime/Mono/InternalCallTable.h"

namespace UI
{
void RegisterUIClasses();
void RegisterUIModule();
void RegisterUIInternalCalls();
InternalCallTable GetUIInternalCallTable();
int GetUIInternalCallCount();
const char* GetUIInternalCallName(int index);
} // namespace UI
