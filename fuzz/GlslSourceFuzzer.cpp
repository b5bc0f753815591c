// GLSL program text of any bytes: the split into stages under caps of each
// context level (with and without clip distances), the instancing insertion
// at the markers found, the leading-directive split, and the vertex and
// fragment patches. Checks that marker positions lie inside their texts and
// that the directive split gives back the text.

#include <cstdint>
#include <cstdlib>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the caps; the rest is the program text.
    const uint8_t selector = data[0];
    const core::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    GraphicsCaps caps;
    caps.gles.level = 1 + (selector & 7);
    caps.gles.hasClipDistance = (selector & 8) != 0;
    GlslStagesGLES stages;
    SplitGLSLStages(text, caps, stages);
    for (int stage = 0; stage < kGlslStageCount; ++stage)
    {
        const int64_t marker = stages.instancingMarker[stage];
        if (marker >= 0 && static_cast<size_t>(marker) > stages.texts[stage].size())
            abort();
        const core::string variant = InsertInstancingArraySize(stages.texts[stage], marker, 1 + (selector >> 4));
        if (marker < 0 && variant != stages.texts[stage])
            abort();
    }
    core::string head, rest;
    SplitLeadingDirectives(text, head, rest);
    if (head + rest != text)
        abort();
    PatchVertexText(stages.texts[kGlslStageVertex], caps);
    PatchFragmentText(stages.texts[kGlslStageFragment], caps, (selector & 0x10) != 0);
    return 0;
}
