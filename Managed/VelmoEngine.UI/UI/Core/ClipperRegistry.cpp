/*
 * Keeps one shared set of clippers, made on first use, and has each of them clip when the canvas
 * pass calls Cull. The rectangle functions are independent of that set: RectIntersect narrows a
 * rectangle step by step, and Validated then decides whether what is left has any area.
 */
#include "Managed/VelmoEngine.UI/UI/Core/ClipperRegistry.h"

#include <algorithm>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace VelmoEngine
{
namespace UI
{
ClipperRegistry* ClipperRegistry::s_Instance = nullptr;

ClipperRegistry* ClipperRegistry::get_instance()
{
    if (s_Instance == nullptr)
    {
        ClipperRegistry* made = xentra_new<ClipperRegistry>();
        if (!made)
            xentra_raise_out_of_memory();
        made->m_Clippers = IndexedSet<XentraObject>::New();
        s_Instance = made;
    }
    return s_Instance;
}

void ClipperRegistry::Register(XentraObject* clipper)
{
    if (clipper == nullptr)
        return;
    get_instance()->m_Clippers->AddUnique(clipper);
}

void ClipperRegistry::Unregister(XentraObject* clipper) { get_instance()->m_Clippers->Remove(clipper); }

void ClipperRegistry::Cull()
{
    // The count is read on each step, so a clipper appended by PerformClipping is reached in the
    // same walk.
    for (int32_t i = 0; i < m_Clippers->Count(); ++i)
    {
        IClipper* clipper = InterfaceOf<IClipper>(m_Clippers->Get(i));
        if (!clipper)
            RaiseNullReferenceException("%s", "");
        clipper->PerformClipping();
    }
}

Rect Clipping::RectIntersect(Rect a, Rect b)
{
    // For {0, 0, 10, 10} and {6, 4, 10, 10} the corners are 6 to 10 and 4 to 10, giving {6, 4, 4,
    // 6}.
    const float xMin = std::max(a.x, b.x);
    const float xMax = std::min(a.x + a.width, b.x + b.width);
    const float yMin = std::max(a.y, b.y);
    const float yMax = std::min(a.y + a.height, b.y + b.height);
    if (xMax >= xMin && yMax >= yMin)
        return Rect{xMin, yMin, xMax - xMin, yMax - yMin};
    return Rect{0, 0, 0, 0};
}

Rect Clipping::Validated(Rect current, bool* valid)
{
    // Rectangles that merely touch pass RectIntersect with a zero width or height and are turned
    // down here, losing their position.
    if (current.width <= 0 || current.height <= 0)
    {
        *valid = false;
        return Rect{0, 0, 0, 0};
    }
    *valid = true;
    // From corner to corner, as a min-max rectangle is made.
    const float xMax = current.x + current.width;
    const float yMax = current.y + current.height;
    // The size can differ from the one passed in by float rounding: at x 16777216 a width of 3
    // comes back as 4.
    return Rect{current.x, current.y, xMax - current.x, yMax - current.y};
}

void RegisterClipperClasses(XentraImage* image)
{
    RegisterInterface<IClipper>(image, "VelmoEngine.UI", "IClipper");
    XentraClassBuilder<ClipperRegistry, XentraObject>(image, "VelmoEngine.UI", "ClipperRegistry")
        .Field("m_Clippers", &ClipperRegistry::m_Clippers, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("get_instance", &ClipperRegistry::get_instance)
        .Method("Register", &ClipperRegistry::Register)
        .Method("Unregister", &ClipperRegistry::Unregister)
        .Method("Cull", &ClipperRegistry::Cull);
}
} // namespace UI
} // namespace VelmoEngine
