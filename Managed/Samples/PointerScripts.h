#pragma once
// The sample's scripts that answer the pointer, in the assembly
// "SampleScripts.dll".
//
// MouseTarget logs the mouse messages its object gets while the pointer is
// over it or pressed on it (OnMouseOver and OnMouseDrag once after each
// enter and press, with their counts when the hover or the press ends).
// TapRelay invokes its event `onTap` each time a touch begins; the
// listeners the description stores on it run in their stored order. Tint
// is such a listener: `Say` logs its text and `NextColour` gives its
// renderer's material the next colour of `colours`.

#include <cstdint>

#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace Samples
{
class MouseTarget : public VelmoEngine::MonoBehaviour
{
public:
    void OnMouseDown();
    void OnMouseDrag();
    void OnMouseUpAsButton();
    void OnMouseUp();
    void OnMouseEnter();
    void OnMouseOver();
    void OnMouseExit();

    // Not serialized: the messages since the last press and enter.
    int32_t m_Drags = 0;
    int32_t m_Overs = 0;

private:
    void Log(const char* message, int32_t count = -1);
};

class TapRelay : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Events::VelmoEvent* onTap = nullptr;

    void Construct();
    void Update();
};

class Tint : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Color> colours;

    void Say(XentraString* text);
    void NextColour();

    // Not serialized: the next colour's index.
    int32_t m_Next = 0;
};

// Adds the pointer scripts to the sample assembly's image.
void RegisterPointerScripts(XentraImage* image);
} // namespace Samples
