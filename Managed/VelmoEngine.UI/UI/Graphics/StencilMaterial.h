#pragma once
// The shared, reference-counted copies of materials set up for stencil
// masking. Every graphic and mask with the same base material and stencil
// settings draws with one copy, destroyed when its last user lets go.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Material;

namespace Rendering
{
enum class StencilOp : int32_t
{
    Keep = 0,
    Zero = 1,
    Replace = 2
};
enum class CompareFunction : int32_t
{
    Equal = 3,
    Always = 8
};
} // namespace Rendering

namespace UI
{
class StencilMaterial : public XentraObject
{
public:
    class Entry : public XentraObject
    {
    public:
        Material* baseMaterial = nullptr;
        Material* customMaterial = nullptr;
        int32_t count = 0;
        int32_t stencilId = 0;
        Rendering::StencilOp operation = Rendering::StencilOp::Keep;
        Rendering::CompareFunction compareFunction = Rendering::CompareFunction::Always;
        int32_t readMask = 0;
        int32_t writeMask = 0;
        bool useAlphaClip = false;
        int32_t colorMask = 0;
    };

    static constexpr int32_t kColorWriteAll = 15;

    static Material* Add(Material* baseMat, int32_t stencilID, Rendering::StencilOp operation, Rendering::CompareFunction compareFunction,
                         int32_t colorWriteMask, int32_t readMask, int32_t writeMask);
    static Material* AddFull(Material* baseMat, int32_t stencilID, Rendering::StencilOp operation,
                             Rendering::CompareFunction compareFunction, int32_t colorWriteMask)
    {
        return Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }
    // The old form: refused at compile time where it is marked obsolete.
    static Material* AddObsolete(Material*, int32_t) { return nullptr; }
    static void Remove(Material* customMat);
    static void ClearAll();
    // The cache as it stands, for inspection.
    static XentraListRef<Entry*> Entries();
};

void RegisterStencilMaterialClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
