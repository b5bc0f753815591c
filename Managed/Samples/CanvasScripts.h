#pragma once
// The sample's canvas elements, in the assembly "SampleScripts.dll". Each
// builds its own mesh and hands it to the CanvasRenderer beside it; the
// canvas batches and draws it.
//
// CanvasQuad fills its rect transform's rectangle with `color` over
// `texture` (the default UI material).
//
// CanvasTextLine lays `text` out in its rectangle with TextGenerator, in
// `font` at `fontSize`, markup included, and shows the glyph quads over the
// font's texture. With `countSeconds` it shows "Seconds: N" for the seconds
// since the level loaded, so new glyphs are asked of the font mid-run. When
// the font's texture is rebuilt every line lays its text out again.

#include <cstdint>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraImage;

namespace VelmoEngine
{
class Mesh;
class Texture;
} // namespace VelmoEngine

namespace Samples
{
class CanvasQuad : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Texture* texture = nullptr;
    VelmoEngine::Color color{1, 1, 1, 1};

    void Start();
};

class CanvasTextLine : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Font* font = nullptr;
    XentraString* text = nullptr;
    int32_t fontSize = 0;
    VelmoEngine::Color color{1, 1, 1, 1};
    bool countSeconds = false;

    void Start();
    void Update();
    void OnDestroy();
    void OnFontTextureRebuilt(VelmoEngine::Font* rebuilt);

    // Not serialized.
    VelmoEngine::TextGenerator* m_Generator = nullptr;
    VelmoEngine::Mesh* m_Mesh = nullptr;
    VelmoEngine::Font::FontTextureRebuiltHandler* m_OnRebuilt = nullptr;
    int32_t m_Seconds = -1;
    bool m_Stale = true;

private:
    void Show();
};

void RegisterCanvasScripts(XentraImage* image);
} // namespace Samples
