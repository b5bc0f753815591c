/*
 * Passes sprite and sorting layer queries on to the engine's internal calls, and carries the
 * engine's requests for an atlas to script handlers. The queries keep no state beyond the bound
 * call, and structures come back through a pointer to a local. RequestAtlas is the path with
 * state: it reads the handlers from atlasRequested, makes registerCallback on first need and
 * invokes the handlers with the tag and that callback. A handler that calls it with an atlas ends
 * up in Register, which gives the atlas to the engine.
 */
#include "Managed/VelmoEngine/Sprite.h"

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
template<class T>
T GetValue(const char* signature, InternalCall<void (*)(XentraObject*, T*)>& call, XentraObject* self)
{
    (void)signature;
    // Zeroed first, so the caller gets a defined value even when the call writes nothing.
    T value = {};
    call(self, &value);
    return value;
}
} // namespace

Rect Sprite::get_rect()
{
    // The call object is static, made on the first use and shared by all sprites; the sprite
    // itself is passed anew each time.
    static InternalCall<void (*)(XentraObject*, Rect*)> s_Call("VelmoEngine.Sprite::INTERNAL_get_rect(VelmoEngine.Rect&)");
    return GetValue<Rect>(nullptr, s_Call, this);
}

Texture2D* Sprite::get_texture()
{
    // An object reference is returned directly, so no local is needed as it is for the rectangle.
    static InternalCall<Texture2D* (*)(XentraObject*)> s_Call("VelmoEngine.Sprite::get_texture()");
    return s_Call(this);
}

Texture2D* Sprite::get_associatedAlphaSplitTexture()
{
    static InternalCall<Texture2D* (*)(XentraObject*)> s_Call("VelmoEngine.Sprite::get_associatedAlphaSplitTexture()");
    return s_Call(this);
}

Rect Sprite::get_textureRect()
{
    static InternalCall<void (*)(XentraObject*, Rect*)> s_Call("VelmoEngine.Sprite::INTERNAL_get_textureRect(VelmoEngine.Rect&)");
    return GetValue<Rect>(nullptr, s_Call, this);
}

bool Sprite::get_packed()
{
    static InternalCall<bool (*)(XentraObject*)> s_Call("VelmoEngine.Sprite::get_packed()");
    return s_Call(this);
}

Vector4 Sprite::get_border()
{
    static InternalCall<void (*)(XentraObject*, Vector4*)> s_Call("VelmoEngine.Sprite::INTERNAL_get_border(VelmoEngine.Vector4&)");
    return GetValue<Vector4>(nullptr, s_Call, this);
}

float Sprite::get_pixelsPerUnit()
{
    static InternalCall<float (*)(XentraObject*)> s_Call("VelmoEngine.Sprite::get_pixelsPerUnit()");
    return s_Call(this);
}

namespace Sprites
{
// The member name is pasted into the engine's signature, so the two have to agree: GetInnerUV
// binds to INTERNAL_CALL_GetInnerUV with a Sprite and a Vector4 reference. Each expansion has its
// own static call object.
#define VELMO_SPRITE_UV(Member)                                                                                        \
    Vector4 DataUtility::Member(Sprite* sprite)                                                                        \
    {                                                                                                                  \
        static InternalCall<void (*)(XentraObject*, Vector4*)> s_Call("VelmoEngine.Sprites.DataUtility::INTERNAL_CALL_" #Member \
                                                                      "(VelmoEngine.Sprite,VelmoEngine.Vector4&)");    \
        Vector4 value = {};                                                                                            \
        s_Call(sprite, &value);                                                                                        \
        return value;                                                                                                  \
    }
// Another entry here also needs its declaration in the header and its row in
// RegisterSpriteClasses.
VELMO_SPRITE_UV(GetInnerUV)
VELMO_SPRITE_UV(GetOuterUV)
VELMO_SPRITE_UV(GetPadding)

Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    // Written out by hand because the engine's entry has the prefix Internal_ instead of
    // INTERNAL_CALL_ and fills two components, not four.
    static InternalCall<void (*)(XentraObject*, Vector2*)> s_Call(
        "VelmoEngine.Sprites.DataUtility::Internal_GetMinSize(VelmoEngine.Sprite,VelmoEngine.Vector2&)");
    Vector2 value = {};
    s_Call(sprite, &value);
    return value;
}
} // namespace Sprites

int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    static InternalCall<int32_t (*)(int32_t)> s_Call("VelmoEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    return s_Call(id);
}

namespace U2D
{
// Null while no handler was added, which RequestAtlas reports to the engine as false.
SpriteAtlasManager::RequestAtlasCallback* SpriteAtlasManager::atlasRequested = nullptr;
// Made by the first request that finds a handler and then reused, so later requests hand out the
// same object.
SpriteAtlasCallback* SpriteAtlasManager::registerCallback = nullptr;

void SpriteAtlasCallback::Invoke(SpriteAtlas* atlas)
{
    // The cast to XentraObject comes before the conversion to void*, because after it the compiler
    // can no longer adjust the pointer to the base class.
    void* args[] = {static_cast<XentraObject*>(atlas)};
    Events::InvokeCallbackChain(this, args);
}

namespace
{
// The handler made from a native function calls this member, which converts
// the arguments and calls it.
class NativeAtlasRequestTarget : public VelmoEngineInternal::NativeFunctionTarget
{
public:
    void InvokeRequest(XentraString* tag, SpriteAtlasCallback* action)
    {
        // A copy that outlives the call, freed when it returns (or raises).
        const core::string text = tag ? xentra_string_to_utf8(tag) : core::string();
        // Looked up before the native function is entered, so a callback without a function
        // pointer raises here and the handler never runs.
        void* function = VelmoEngineInternal::NativeFunctionOf(action);
        // A null tag goes out as a null pointer and an empty tag as an empty text, so the handler
        // can tell them apart. The text dies with this call; a handler that needs it longer has to
        // copy it. The pointer is cast back to the very type FromNativeFunction was given, as
        // calling it through another type would be undefined.
        reinterpret_cast<SpriteAtlasManager::RequestAtlasCallback::NativeFunction>(m_Function)(tag ? text.c_str() : nullptr, function);
    }
};
} // namespace

SpriteAtlasManager::RequestAtlasCallback* SpriteAtlasManager::RequestAtlasCallback::FromNativeFunction(NativeFunction function)
{
    // The name and the count of 2 must match InvokeRequest and its row in RegisterSpriteClasses;
    // renaming the member means changing all three places.
    return static_cast<RequestAtlasCallback*>(VelmoEngineInternal::NativeFunctionCallback<NativeAtlasRequestTarget>(
        XentraClassBinding<RequestAtlasCallback>::klass, reinterpret_cast<void*>(function), "InvokeRequest", 2));
}

void SpriteAtlasManager::RequestAtlasCallback::Invoke(XentraString* tag, SpriteAtlasCallback* action)
{
    // The order is that of the handler's parameters: tag first, then callback.
    void* args[] = {static_cast<XentraObject*>(tag), static_cast<XentraObject*>(action)};
    Events::InvokeCallbackChain(this, args);
}

XentraIAsyncResult* SpriteAtlasManager::RequestAtlasCallback::BeginInvoke(XentraString* tag, SpriteAtlasCallback* action,
                                                                         XentraAsyncCallback* callback, XentraObject* state)
{
    // The completion callback and its state come first here, then the delegate's own arguments,
    // the reverse of this method's parameter order.
    return XentraBeginInvoke(this, callback, state, tag, static_cast<XentraObject*>(action));
}

// Takes the result that BeginInvoke returned on this same delegate; the handler itself returns
// nothing, hence void.
void SpriteAtlasManager::RequestAtlasCallback::EndInvoke(XentraIAsyncResult* result) { XentraEndInvoke<void>(this, result); }

void SpriteAtlasManager::Register(SpriteAtlas* spriteAtlas)
{
    static InternalCall<void (*)(XentraObject*)> s_Call("VelmoEngine.U2D.SpriteAtlasManager::Register(VelmoEngine.U2D.SpriteAtlas)");
    s_Call(spriteAtlas);
}

// True means that handlers were asked, not that an atlas was found. A handler may also keep the
// callback and call it later, since the static field holds on to it.
bool SpriteAtlasManager::RequestAtlas(XentraString* tag)
{
    // The local copy keeps the test and the call on the same handlers, even if one of them adds or
    // removes a handler while it runs.
    RequestAtlasCallback* requested = atlasRequested;
    if (!requested)
        return false;
    if (!registerCallback)
    {
        XentraClass* klass = XentraClassOf<SpriteAtlasManager>::Get();
        // Found by name and by its single parameter, so this depends on the Register row in
        // RegisterSpriteClasses.
        const XentraMethod* reg = klass ? klass->FindMethod("Register", 1) : nullptr;
        // The target is null because Register is static.
        registerCallback = static_cast<SpriteAtlasCallback*>(
            xentra_delegate_new(XentraClassBinding<SpriteAtlasCallback>::klass, nullptr, reg));
        if (!registerCallback)
            xentra_raise_out_of_memory();
    }
    requested->Invoke(tag, registerCallback);
    return true;
}

void SpriteAtlasManager::add_atlasRequested(RequestAtlasCallback* value)
{
    // The flag chooses the change: true adds the handler, false in the method below removes it.
    // The field's address is passed so that the combined delegate can be stored in it.
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&atlasRequested), value, true,
                           XentraClassBinding<RequestAtlasCallback>::klass);
}

void SpriteAtlasManager::remove_atlasRequested(RequestAtlasCallback* value)
{
    Events::ChangeCallback(reinterpret_cast<XentraDelegate**>(&atlasRequested), value, false,
                           XentraClassBinding<RequestAtlasCallback>::klass);
}
} // namespace U2D

void RegisterSpriteClasses(XentraImage* image)
{
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t invoke = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<Sprite, Object>(image, "VelmoEngine", "Sprite", sealed)
        .Method("get_rect", &Sprite::get_rect)
        .Method("get_texture", &Sprite::get_texture)
        .Method("get_associatedAlphaSplitTexture", &Sprite::get_associatedAlphaSplitTexture)
        .Method("get_textureRect", &Sprite::get_textureRect)
        .Method("get_packed", &Sprite::get_packed)
        .Method("get_border", &Sprite::get_border)
        .Method("get_pixelsPerUnit", &Sprite::get_pixelsPerUnit);
    XentraClassBuilder<Sprites::DataUtility, XentraObject>(image, "VelmoEngine.Sprites", "DataUtility", sealed)
        .Method("GetInnerUV", &Sprites::DataUtility::GetInnerUV)
        .Method("GetOuterUV", &Sprites::DataUtility::GetOuterUV)
        .Method("GetPadding", &Sprites::DataUtility::GetPadding)
        .Method("GetMinSize", &Sprites::DataUtility::GetMinSize);
    XentraClassBuilder<SortingLayer, XentraObject>(image, "VelmoEngine", "SortingLayer", sealed).Method("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID);
    XentraClassBuilder<U2D::SpriteAtlas, Object>(image, "VelmoEngine.U2D", "SpriteAtlas", sealed);
    // System.Action`1<SpriteAtlas> in the class library; one of our own here.
    XentraClassBuilder<U2D::SpriteAtlasCallback, XentraMulticastDelegate>(image, "VelmoEngine.U2D", "SpriteAtlasCallback", sealed)
        .Method("Invoke", &U2D::SpriteAtlasCallback::Invoke, invoke);
    // The manager is made first because RequestAtlasCallback is nested in it. If that fails, the
    // classes registered above stay and the rest is skipped.
    XentraClass* manager = XentraClassBuilder<U2D::SpriteAtlasManager, XentraObject>(image, "VelmoEngine.U2D", "SpriteAtlasManager", sealed);
    if (!manager)
        return;
    XentraClassBuilder<U2D::SpriteAtlasManager::RequestAtlasCallback, XentraMulticastDelegate>(image, "", "RequestAtlasCallback", sealed)
        .NestedIn(manager)
        .Method("Invoke", &U2D::SpriteAtlasManager::RequestAtlasCallback::Invoke, invoke)
        .Method("BeginInvoke", &U2D::SpriteAtlasManager::RequestAtlasCallback::BeginInvoke, invoke)
        .Method("EndInvoke", &U2D::SpriteAtlasManager::RequestAtlasCallback::EndInvoke, invoke);
    // This row is what lets FromNativeFunction find InvokeRequest by name.
    XentraClassBuilder<U2D::NativeAtlasRequestTarget, VelmoEngineInternal::NativeFunctionTarget>(image, "VelmoEngine.U2D",
                                                                                                "NativeAtlasRequestTarget", kXentraTypeAttrSealed)
        .Method("InvokeRequest", &U2D::NativeAtlasRequestTarget::InvokeRequest);
    // The manager's members come last, when the callback classes that its fields and methods use
    // have been registered.
    XentraClassBuilder<U2D::SpriteAtlasManager>(manager)
        .StaticField("atlasRequested", &U2D::SpriteAtlasManager::atlasRequested, kXentraFieldPrivate)
        .StaticField("registerCallback", &U2D::SpriteAtlasManager::registerCallback, kXentraFieldPrivate)
        .Method("RequestAtlas", &U2D::SpriteAtlasManager::RequestAtlas, priv)
        .Method("Register", &U2D::SpriteAtlasManager::Register, priv)
        .Method("add_atlasRequested", &U2D::SpriteAtlasManager::add_atlasRequested)
        .Method("remove_atlasRequested", &U2D::SpriteAtlasManager::remove_atlasRequested);
}
} // namespace VelmoEngine
