#pragma once
// Choosing a compute shader's variant for a renderer and graphics level.
// Renderer code 24 stands for the current device's renderer; on the OpenGL
// ES renderers (8, 11, 17) it also takes the device's GL level and lets a
// lower level of the same range stand in (1-4 OpenGL ES, 5-12 desktop GL).

#include <cstddef>
#include <cstdint>

enum
{
    kComputeRendererCurrent = 24
};

struct ComputeShaderVariantRequest
{
    int32_t renderer;
    int32_t level;
    bool isGLES;
    bool lowerMayStandIn;
    int32_t rangeMin; // lowest level that may stand in
};

bool IsGLESComputeRenderer(int32_t renderer);

ComputeShaderVariantRequest ResolveComputeShaderVariantRequest(int32_t rendererCode, int32_t level,
                                                               int32_t currentRenderer, int32_t deviceGLLevel);

// Index of the matching variant in a list of (renderer, level) pairs, or -1.
// GLES renderers: the first exact match, else (when allowed) the highest
// lower level of the range, earliest among equals. Others: the first
// variant of the renderer, whatever its level.
int FindComputeShaderVariantIndex(const int32_t* renderers, const int32_t* levels, size_t count, size_t stride,
                                  const ComputeShaderVariantRequest& request);

// The variant list holds records with `renderer` and `level` fields; a
// missing variant is appended with the resolved renderer and level and
// otherwise default fields (empty lists, false).
template<class VariantList>
typename VariantList::value_type* FindOrAddVariant(VariantList& variants, int32_t rendererCode, int32_t level,
                                                   int32_t currentRenderer, int32_t deviceGLLevel)
{
    typedef typename VariantList::value_type Variant;
    ComputeShaderVariantRequest request =
        ResolveComputeShaderVariantRequest(rendererCode, level, currentRenderer, deviceGLLevel);
    if (!variants.empty())
    {
        const Variant* first = &variants[0];
        int index = FindComputeShaderVariantIndex(&first->renderer, &first->level, variants.size(), sizeof(Variant),
                                                  request);
        if (index >= 0)
            return &variants[static_cast<size_t>(index)];
    }
    variants.emplace_back();
    Variant& added = variants.back();
    added.renderer = request.renderer;
    added.level = request.level;
    return &added;
}
