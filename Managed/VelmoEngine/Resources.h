#pragma once
// Loading assets from the player's resources by path, the asynchronous
// request that carries the path and type, tracked references to engine
// sub-objects, screen-mode records, and the on-screen keyboard handle.

#include <cstdint>

#include "Managed/VelmoEngine/Coroutine.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class ResourceRequest : public AsyncOperation
{
public:
    XentraString* m_Path = nullptr;
    XentraReflectionType* m_Type = nullptr;

    // Loads synchronously when the operation has not finished.
    Object* get_asset();

    // Its references have no native form: converting either way raises the
    // marshalling error.
    static void MarshalToNative(ResourceRequest* managed, void* native);
    static ResourceRequest* MarshalFromNative(void* native);
};

class Resources : public XentraObject
{
public:
    // A null type raises System.NullReferenceException; no match is null.
    static Object* Load(XentraString* path, XentraReflectionType* type);
    static Object* LoadAny(XentraString* path);
    static ResourceRequest* LoadAsync(XentraString* path, XentraReflectionType* type);
    static ResourceRequest* LoadAsyncInternal(XentraString* path, XentraReflectionType* type);
    static Object* GetBuiltinResource(XentraReflectionType* type, XentraString* path);
};

// A script handle of an engine sub-object that is no engine object.
class TrackedReference : public XentraObject
{
public:
    intptr_t nativePointer = 0;

    static bool op_Equality(TrackedReference* x, TrackedReference* y);
    static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
    static bool op_Implicit(TrackedReference* exists) { return !op_Equality(exists, nullptr); }
    bool Equals(XentraObject* o);
    int32_t GetHashCode() { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(nativePointer))); }

    // Native code gets and gives the reference as its pointer.
    static void MarshalToNative(TrackedReference* managed, void* native);
    static void MarshalFromNative(void* native, TrackedReference* managed);
    static void CleanUpNative(void*) {}
};

struct Resolution
{
    int32_t m_Width, m_Height, m_RefreshRate;

    int32_t get_width() { return m_Width; }
    void set_width(int32_t v) { m_Width = v; }
    int32_t get_height() { return m_Height; }
    void set_height(int32_t v) { m_Height = v; }
    int32_t get_refreshRate() { return m_RefreshRate; }
    void set_refreshRate(int32_t v) { m_RefreshRate = v; }
    XentraString* ToString();
};

// The options of a new keyboard, each boolean as 0 or 1.
struct KeyboardConstructorArguments
{
    uint32_t keyboardType, autocorrection, multiline, secure, alert;
};

class TouchScreenKeyboard : public XentraObject
{
public:
    void* nativeKeyboard = nullptr;

    void Construct(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                   XentraString* placeholder);
    void Finalize() override;
    static TouchScreenKeyboard* Open(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                                     XentraString* placeholder);
    static TouchScreenKeyboard* OpenWithoutAlert(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure);
    static TouchScreenKeyboard* OpenPlain(XentraString* text, int32_t keyboardType, bool autocorrection, bool multiline);
    // True for the platform codes that have an on-screen keyboard.
    static bool get_isSupported();
    XentraString* get_text();
    void set_text(XentraString* value);
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();
    static bool get_canGetSelection();
    RangeInt get_selection();
    static void GetSelectionInternal(int32_t* start, int32_t* length);
    void Destroy();
    static void InternalConstructorHelper(TouchScreenKeyboard* self, KeyboardConstructorArguments* arguments, XentraString* text,
                                          XentraString* placeholder);
};

void RegisterResourceClasses(XentraImage* image);
} // namespace VelmoEngine
