#pragma once
// The text module: the engine's one text-rendering interface, the cache of
// laid-out text meshes (keyed by text and settings, dropped after five
// frames unused), the native side of the script text generator, and the
// module's start and stop.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/TextRendering/ITextRendering.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextTypes.h"

class Mesh;

namespace TextRendering
{
struct CachedTextMesh
{
    Mesh* mesh = nullptr;
    int32_t fontInstanceId = 0;
    Rectf rect;
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = true;
    int32_t fontSize = 0;
    float pixelsPerPoint = 1.0f;
    int32_t fontStyle = 0;
    ColorRGBA32 color;
    dynamic_array<uint16_t> text;
    dynamic_array<Vector2f> cursorPositions;
    int32_t lastUsedFrame = 0;
};

class TextRenderingModule final : public ITextRendering
{
public:
    CachedTextMesh* GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment, bool richText,
                                bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize, float lineSpacing,
                                float pixelsPerPoint, int fontSize, int fontStyle) override;
    Vector2f GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int index) override;
    int GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) override;
    void ClearTextMeshCache() override;
    int GetCharacterIndexAtWidth(Font* font, const uint16_t* text, int length, int size, int style, float width) override;
};

// The top-left of the cached mesh's text block in the rectangle, rounded
// when the mesh snaps.
Vector2f GetCachedMeshAnchorPoint(const CachedTextMesh& mesh, const Rectf& rect);

// Ageing: entries last used more than five frames ago are destroyed.
void AgeTextMeshCache();
size_t GetTextMeshCacheSize();
const CachedTextMesh* GetTextMeshCacheEntry(size_t index);

// The native object of a script TextGenerator.
struct NativeTextGenerator
{
    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool generated = false;
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;

    NativeTextGenerator();
};

struct TextGenerationRequest
{
    const uint16_t* text = nullptr;
    int length = 0;
    Font* font = nullptr;
    ColorRGBA32 color;
    int fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = true;
    bool bestFit = false;
    int bestFitMinSize = 0;
    int bestFitMaxSize = 0;
    int verticalOverflow = 0;
    int horizontalOverflow = 0;
    bool fitExtentsToText = false;
    int anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool keepOverflowingLines = false;
    bool alignToGlyphBounds = false;
};

// The script generator's populate: best fit, anchoring and the y-up flip.
// Returns the generated flag; error gets 4 without a font, else the size
// and style override bits.
bool PopulateTextGenerator(NativeTextGenerator& generator, const TextGenerationRequest& request, uint32_t& error);

// Module start and stop (the module registration adds them), and the
// registration itself.
void TextRenderingModuleInitialize();
void TextRenderingModuleCleanup();
void RegisterTextRenderingModule();
void RegisterTextRenderingClasses();

void RegisterTextRenderingInternalCalls();
InternalCallTable GetTextRenderingInternalCallTable();
int GetTextRenderingInternalCallCount();
const char* GetTextRenderingInternalCallName(int index);
} // namespace TextRendering
