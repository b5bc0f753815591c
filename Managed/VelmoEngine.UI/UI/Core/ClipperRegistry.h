#pragma once
// Rectangular clipping, run once per pass between the layout and the render
// stages: the registry of everything that clips and the rectangle
// arithmetic a clipper combines its ancestors' rectangles with.

#include "Managed/VelmoEngine.UI/UI/Core/IndexedSet.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"

namespace VelmoEngine
{
namespace UI
{
class IClipper
{
public:
    virtual void PerformClipping() = 0;

protected:
    ~IClipper() = default;
};

class ClipperRegistry : public XentraObject
{
public:
    IndexedSet<XentraObject>* m_Clippers = nullptr;

    static ClipperRegistry* get_instance();
    // The clipper is a managed object implementing IClipper; null is ignored.
    static void Register(XentraObject* clipper);
    // Null raises the set's argument-null error; an absent clipper is ignored.
    static void Unregister(XentraObject* clipper);
    // Every clipper, a clipper registered meanwhile included; what one
    // raises ends the walk and reaches the caller.
    void Cull();

private:
    static ClipperRegistry* s_Instance;
};

struct Clipping : public XentraObject
{
    // The overlap of the two rectangles; touching ones give a zero width or
    // height, apart ones the empty rectangle.
    static Rect RectIntersect(Rect a, Rect b);
    // The overlap of the rectangles in order, valid when it has a positive
    // width and height; the empty rectangle otherwise (and for none).
    template<class Rects>
    static Rect FindCullAndClipWorldRect(int32_t count, Rects rectAt, bool* valid)
    {
        if (count <= 0)
        {
            *valid = false;
            return Rect{0, 0, 0, 0};
        }
        Rect current = rectAt(0);
        for (int32_t i = 0; i < count; ++i)
            current = RectIntersect(current, rectAt(i));
        return Validated(current, valid);
    }
    static Rect Validated(Rect current, bool* valid);
};

void RegisterClipperClasses(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
