/*
 * Brackets a pass with a debug group by pushing its name in the constructor and popping it in the
 * destructor, through functions the backend registers.
 */
#include "Runtime/GfxDevice/GfxPassMarkers.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
GfxPassMarkerPush s_Push = nullptr;
GfxPassMarkerPop s_Pop = nullptr;

bool Push(const char* name)
{
    if (s_Push == nullptr || !IsRealGfxDeviceThread())
        return false;
    s_Push(name);
    return true;
}
} // namespace

void SetGfxPassMarkerFunctions(GfxPassMarkerPush push, GfxPassMarkerPop pop)
{
    // Both pointers are kept or neither, so testing s_Push alone tells whether markers are on.
    const bool wanted = push != nullptr && pop != nullptr && HasCommandLineArgument("gfx-pass-markers");
    s_Push = wanted ? push : nullptr;
    s_Pop = wanted ? pop : nullptr;
}

bool GfxPassMarkersEnabled()
{
    return s_Push != nullptr;
}

GfxPassMarker::GfxPassMarker(const char* name) : m_Pushed(s_Push != nullptr && Push(name))
{
}

GfxPassMarker::GfxPassMarker(const char* name, const char* detail) : m_Pushed(false)
{
    if (s_Push == nullptr)
        return;
    char text[128];
    snprintf(text, sizeof(text), "%s %s", name, detail != nullptr ? detail : "");
    m_Pushed = Push(text);
}

GfxPassMarker::~GfxPassMarker()
{
    // A marker that pushed nothing, being off or made on another thread, must not close a group
    // that belongs to an enclosing marker.
    if (m_Pushed && s_Pop != nullptr)
        s_Pop();
}
