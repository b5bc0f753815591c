#pragma once
// Sprite assets as scripts see them: VelmoEngine.Sprite (geometry and
// textures), VelmoEngine.Sprites.DataUtility (the UV rectangles, padding and
// minimum size image meshes are built from), VelmoEngine.SortingLayer and
// VelmoEngine.U2D.SpriteAtlasManager, through which the engine asks scripts
// for an atlas it has not loaded.

#include <cstdint>

#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraAsyncCall.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Texture2D;

class Sprite : public Object
{
public:
    Rect get_rect();
    Texture2D* get_texture();
    Texture2D* get_associatedAlphaSplitTexture();
    Rect get_textureRect();
    bool get_packed();
    Vector4 get_border();
    float get_pixelsPerUnit();
};

namespace Sprites
{
class DataUtility : public XentraObject
{
public:
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace Sprites

class SortingLayer : public XentraObject
{
public:
    static int32_t GetLayerValueFromID(int32_t id);
};

namespace U2D
{
class SpriteAtlas : public Object
{
};

// The callback a script calls with the atlas it found.
class SpriteAtlasCallback : public XentraMulticastDelegate
{
public:
    void Invoke(SpriteAtlas* atlas);
};

class SpriteAtlasManager : public XentraObject
{
public:
    class RequestAtlasCallback : public XentraMulticastDelegate
    {
    public:
        // A native function as a handler: it gets the tag as text (null for
        // a null tag, valid for the call only) and the callback as a
        // function pointer (null for none; a callback of managed methods
        // has none and raises System.NotSupportedException).
        typedef void (*NativeFunction)(const char* tag, void* action);
        static RequestAtlasCallback* FromNativeFunction(NativeFunction function);

        void Invoke(XentraString* tag, SpriteAtlasCallback* action);
        XentraIAsyncResult* BeginInvoke(XentraString* tag, SpriteAtlasCallback* action, XentraAsyncCallback* callback, XentraObject* state);
        void EndInvoke(XentraIAsyncResult* result);
    };

    static RequestAtlasCallback* atlasRequested;
    static SpriteAtlasCallback* registerCallback;

    // Called by the engine by name.
    static bool RequestAtlas(XentraString* tag);
    static void Register(SpriteAtlas* spriteAtlas);
    static void add_atlasRequested(RequestAtlasCallback* value);
    static void remove_atlasRequested(RequestAtlasCallback* value);
};
} // namespace U2D

void RegisterSpriteClasses(XentraImage* image);
} // namespace VelmoEngine
