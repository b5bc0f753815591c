#pragma once
// The managed text module ("VelmoEngine.TextRenderingModule.dll"): Font,
// TextGenerator with its settings value, the laid-out records UIVertex,
// UICharInfo and UILineInfo that generators and canvas renderers share,
// and the text enumerations FontStyle and TextAnchor. A generator keeps the
// inputs of its last populate and generates again only when they change.

#include <cstddef>
#include <cstdint>

#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Material;

enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3
};

// Row-major from the upper left.
enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};

// Crosses to native code by this exact layout.
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector2 uv2;
    Vector2 uv3;
    Vector4 tangent;

    static Color32 defaultColor;
    static Vector4 defaultTangent;
    static UIVertex defaultVertex;
    static void Cctor();
};
static_assert(sizeof(UIVertex) == 76, "UIVertex crosses to native code as 76 bytes");
static_assert(offsetof(UIVertex, normal) == 12 && offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 &&
                  offsetof(UIVertex, uv3) == 52 && offsetof(UIVertex, tangent) == 60,
              "UIVertex field offsets");

struct UICharInfo
{
    Vector2 cursorPosition;
    float advance;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo crosses to native code as 12 bytes");

struct UILineInfo
{
    int32_t firstCharIndex;
    int32_t height;
    float top;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo crosses to native code as 16 bytes");

class Font : public Object
{
public:
    class TextureRebuildCallback : public XentraMulticastDelegate
    {
    public:
        void Invoke();
    };
    class FontTextureRebuiltHandler : public XentraMulticastDelegate
    {
    public:
        void Invoke(Font* font);
    };

    TextureRebuildCallback* textureRebuildCallback = nullptr;
    static FontTextureRebuiltHandler* fontTextureRebuilt;

    Material* get_material();
    bool HasCharacter(uint16_t c);
    bool get_dynamic();
    int32_t get_fontSize();
    static void add_fontTextureRebuilt(FontTextureRebuiltHandler* handler);
    static void remove_fontTextureRebuilt(FontTextureRebuiltHandler* handler);
    // Called by name from the engine after the font's texture was rebuilt.
    static void InvokeTextureRebuilt_Internal(Font* font);
};

struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle;
    TextAnchor textAnchor;
    bool alignToGlyphBounds;
    bool bestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool fitExtentsToText;
    int32_t verticalOverflow;   // 1: unlimited height
    int32_t horizontalOverflow; // 1: no wrapping
    Vector2 extents;
    Vector2 pivot;
    bool keepOverflowingLines;

    static bool CompareColors(Color left, Color right);
    static bool CompareVector2(Vector2 left, Vector2 right);
    // keepOverflowingLines takes no part.
    bool Equals(TextGenerationSettings other);
    // The type holds a reference: it never crosses by value.
    static void MarshalToNative(TextGenerationSettings* settings, void* native);
    static TextGenerationSettings MarshalFromNative(void* native);
};

class TextGenerator : public XentraObject
{
public:
    // The native generator; the engine reads it at byte 16.
    void* m_Ptr = nullptr;
    XentraString* lastText = nullptr;
    TextGenerationSettings m_LastSettings{};
    bool hasGenerated = false;
    uint32_t lastError = 0;
    XentraListRef<UIVertex> vertices;
    XentraListRef<UICharInfo> characters;
    XentraListRef<UILineInfo> lines;
    bool verticesFetched = false;
    bool charactersFetched = false;
    bool linesFetched = false;

    void Ctor();
    void CtorWithCapacity(int32_t initialCapacity);
    void Init();
    void Dispose_cpp();
    void Dispose();
    // Runs on the collector's finalizer pass.
    void Finalize() override;

    Rect get_rectExtents();
    int32_t get_characterCount();
    int32_t get_visibleCharacterCount() { return get_characterCount() - 1; }
    int32_t get_lineCount();
    void GetVertices(XentraListRef<UIVertex> vertices);
    void GetCharacters(XentraListRef<UICharInfo> characters);
    void GetLines(XentraListRef<UILineInfo> lines);
    // The script-side copies, fetched once after each populate.
    XentraListRef<UIVertex> get_vertexList();
    XentraListRef<UICharInfo> get_characterList();
    XentraListRef<UILineInfo> get_lineList();
    void Invalidate() { hasGenerated = false; }
    bool Populate(XentraString* str, TextGenerationSettings settings);
    bool PopulateAndReport(XentraString* str, TextGenerationSettings settings, Object* context);
    float GetPreferredWidth(XentraString* str, TextGenerationSettings settings);
    float GetPreferredHeight(XentraString* str, TextGenerationSettings settings);
    // The error word of the populate, which runs only for new inputs.
    uint32_t PopulateCached(XentraString* str, TextGenerationSettings settings);
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
    bool PopulateInternal(XentraString* str, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
                          FontStyle style, bool richText, bool bestFit, int32_t bestFitMinSize,
                          int32_t bestFitMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool fitExtentsToText,
                          TextAnchor anchor, Vector2 extents, Vector2 pivot, bool keepOverflowingLines, bool alignToGlyphBounds,
                          uint32_t* error);
    bool Populate_Internal_cpp(XentraString* str, Font* font, Color color, int32_t fontSize, float scaleFactor, float lineSpacing,
                               FontStyle style, bool richText, bool bestFit, int32_t bestFitMinSize,
                               int32_t bestFitMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool fitExtentsToText,
                               TextAnchor anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                               bool keepOverflowingLines, bool alignToGlyphBounds, uint32_t* error);
    static void MarshalToNative(TextGenerator* generator, void* native);
    static TextGenerator* MarshalFromNative(void* native);
};

void RegisterTextRenderingModuleClasses(XentraImage* image);
void DeclareTextRenderingModuleAssembly();
} // namespace VelmoEngine
