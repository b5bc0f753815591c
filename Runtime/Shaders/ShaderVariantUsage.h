#pragma once
// Which shader variants the frames draw, for the tools that list a game's
// variants and check that its warm-up covers them. With the engine option
// -log-shader-variants each (shader, pass type, keywords) applied for the
// first time in the run is logged once:
//   Shader variant first drawn: "Name" pass type N keywords "A B"
// and each draw state (Runtime/GfxDevice/DrawStateRecord.h) a variant is
// first drawn with, once per pair:
//   Shader draw state first drawn: "Name" pass type N keywords "A B" state "v ..."
// Off, a pass application costs one flag test.

#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;

bool IsShaderVariantUsageLogged();
// Turns the log on or off (the option sets it at module start; tests call it).
void SetShaderVariantUsageLogged(bool logged);
// Forgets the variants seen so far.
void ClearShaderVariantUsage();
void NoteShaderVariantApplied(const Shader& shader, int passType, const ShaderKeywordSet& keywords);
