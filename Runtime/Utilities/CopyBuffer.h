#pragma once
// The process-wide copy-buffer text behind the scripting API's system copy
// buffer.

#include "Runtime/Containers/String.h"

core::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const core::string& text);
