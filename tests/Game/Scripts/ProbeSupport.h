#pragma once
// What the rooms' probes share: the "PROBE" log line and new game objects
// made active or inactive (an inactive one wakes its behaviours only when
// it is activated, after the probe has set their fields).

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace GameTests
{
inline void ProbeLine(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VelmoEngine::Debug::Log((std::string("PROBE ") + text).c_str());
}

inline VelmoEngine::GameObject* NewProbeObject(const char* name, bool active)
{
    VelmoEngine::GameObject* go = xentra_new<VelmoEngine::GameObject>();
    if (!go)
        xentra_raise_out_of_memory();
    go->CtorWithName(xentra_string_new(name));
    go->SetActive(active);
    return go;
}
} // namespace GameTests
