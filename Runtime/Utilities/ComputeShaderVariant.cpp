/*
 * Selects a variant in two steps: the request is first resolved to a concrete renderer, level and
 * fallback rule, then matched against the list. Keeping the steps apart lets FindOrAddVariant give
 * a newly added variant the resolved values.
 */
#include "Runtime/Utilities/ComputeShaderVariant.h"

bool IsGLESComputeRenderer(int32_t renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}

ComputeShaderVariantRequest ResolveComputeShaderVariantRequest(int32_t rendererCode, int32_t level,
                                                               int32_t currentRenderer, int32_t deviceGLLevel)
{
    ComputeShaderVariantRequest r;
    r.renderer = rendererCode == kComputeRendererCurrent ? currentRenderer : rendererCode;
    r.level = level;
    r.isGLES = IsGLESComputeRenderer(r.renderer);
    r.lowerMayStandIn = false;
    r.rangeMin = 1;
    // Naming a GLES renderer directly keeps the caller's level and demands an exact match.
    if (rendererCode == kComputeRendererCurrent && r.isGLES)
    {
        r.level = deviceGLLevel;
        r.lowerMayStandIn = true;
        r.rangeMin = (deviceGLLevel >= 1 && deviceGLLevel <= 4) ? 1 : 5;
    }
    return r;
}

namespace
{
// The stride is in bytes, which lets the search read one field out of an array of larger records.
inline int32_t At(const int32_t* base, size_t stride, size_t i)
{
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(base) + i * stride);
}
} // namespace

int FindComputeShaderVariantIndex(const int32_t* renderers, const int32_t* levels, size_t count, size_t stride,
                                  const ComputeShaderVariantRequest& request)
{
    if (!request.isGLES)
    {
        for (size_t i = 0; i < count; ++i)
            if (At(renderers, stride, i) == request.renderer)
                return static_cast<int>(i);
        return -1;
    }
    for (size_t i = 0; i < count; ++i)
        if (At(renderers, stride, i) == request.renderer && At(levels, stride, i) == request.level)
            return static_cast<int>(i);
    if (!request.lowerMayStandIn)
        return -1;
    int best = -1;
    int32_t bestLevel = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (At(renderers, stride, i) != request.renderer)
            continue;
        int32_t l = At(levels, stride, i);
        // For level 7 with range minimum 5, candidates 3, 5 and 6 yield 6; 3 belongs to the other
        // range. The strict comparison keeps the earliest of equal levels.
        if (l >= request.rangeMin && l < request.level && (best < 0 || l > bestLevel))
        {
            best = static_cast<int>(i);
            bestLevel = l;
        }
    }
    return best;
}
