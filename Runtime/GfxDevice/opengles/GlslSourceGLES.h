#pragma once
// The text operations on a program's GLSL before it is compiled: the split
// of the one combined text into its stages, the instancing marker, the
// clip-distance declarations, and the per-compile patches that depend on
// the context level and on GPU quirks recorded in the caps.

#include <cstdint>

#include "Runtime/Containers/String.h"

struct GraphicsCaps;

enum GlslStageGLES
{
    kGlslStageVertex = 0,
    kGlslStageFragment,
    kGlslStageGeometry,
    kGlslStageHull,
    kGlslStageDomain,
    kGlslStageCount
};

struct GlslStagesGLES
{
    core::string texts[kGlslStageCount];
    // Byte position of the instancing marker in each text, -1 when absent.
    int64_t instancingMarker[kGlslStageCount] = {-1, -1, -1, -1, -1};
    uint32_t clipDistanceMask = 0;

    bool HasInstancingMarker() const;
};

extern const char kGlslInstancingMarker[];

// Cuts the combined text into stage texts (common text prepended to each
// non-trivial stage, trimmed), finds the instancing markers and, when the
// caps have clip distances, the clip-distance mask.
void SplitGLSLStages(const core::string& text, const GraphicsCaps& caps, GlslStagesGLES& stages);
// The stage text of an instancing variant: the array-size define inserted at
// the marker (the text itself without one).
core::string InsertInstancingArraySize(const core::string& text, int64_t markerPosition, int arraySize);

// The leading block of preprocessor lines and comments, and the rest.
void SplitLeadingDirectives(const core::string& text, core::string& head, core::string& rest);
core::string InsertAfterLeadingDirectives(const core::string& text, const char* insertion);

// The per-compile patches of a stage's text. Every stage's patch promotes
// medium and low precision to high where the caps ask for it (all stages
// alike, as a uniform's precision must agree between them).
core::string PatchVertexText(const core::string& text, const GraphicsCaps& caps);
core::string PatchFragmentText(const core::string& text, const GraphicsCaps& caps, bool applyCubeRename);
core::string PatchOtherStageText(const core::string& text, const GraphicsCaps& caps);
// The text with every "mediump" and "lowp" qualifier made "highp".
core::string PromoteToHighPrecision(const core::string& text);
