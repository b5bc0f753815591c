/*
 * Binds static preference and quality calls to engine functions named by their managed signature
 * text. A write goes through a private try-call that returns a bool, and a false is turned into a
 * raised exception; reads and quality calls hand the engine's answer back unchanged. Registration
 * at the end publishes the functions to the managed runtime, where some C++ names become overloads
 * of one managed name.
 */
#include "Managed/VelmoEngine/PlayerPrefs.h"

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Both paths must end in a raise: the out-of-memory call may not return, since the next statement
// uses e. The setters rely on this and have no code after it.
[[noreturn]] void RaiseNotStored()
{
    PlayerPrefsException* e = xentra_new<PlayerPrefsException>();
    if (!e)
        xentra_raise_out_of_memory();
    // Stores the text in the exception's message field, so it has to run before the raise for a
    // handler to find it.
    e->CtorWithMessage(xentra_string_new("Could not store preference value"));
    xentra_raise_exception(e);
}
}

bool PlayerPrefs::TrySetInt(XentraString* key, int32_t value)
{
    // A function-local static is built once, on the first call, and reused afterwards. The
    // compiler cannot check the signature text against the C++ function type beside it, so both
    // have to be changed together.
    static InternalCall<bool (*)(XentraString*, int32_t)> s_Call("VelmoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    return s_Call(key, value);
}

bool PlayerPrefs::TrySetSetString(XentraString* key, XentraString* value)
{
    // The doubled Set belongs to the engine's signature and to the name registered below; renaming
    // the C++ method alone changes neither.
    static InternalCall<bool (*)(XentraString*, XentraString*)> s_Call(
        "VelmoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    return s_Call(key, value);
}

void PlayerPrefs::SetInt(XentraString* key, int32_t value)
{
    if (!TrySetInt(key, value))
        RaiseNotStored();
}

void PlayerPrefs::SetString(XentraString* key, XentraString* value)
{
    if (!TrySetSetString(key, value))
        RaiseNotStored();
}

// No key test is made on this side. A caller that gets the default back cannot tell it from an
// equal stored value and has to ask HasKey.
int32_t PlayerPrefs::GetInt(XentraString* key, int32_t defaultValue)
{
    static InternalCall<int32_t (*)(XentraString*, int32_t)> s_Call("VelmoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_Call(key, defaultValue);
}

XentraString* PlayerPrefs::GetString(XentraString* key, XentraString* defaultValue)
{
    static InternalCall<XentraString* (*)(XentraString*, XentraString*)> s_Call(
        "VelmoEngine.PlayerPrefs::GetString(System.String,System.String)");
    return s_Call(key, defaultValue);
}

// The default string is created on each call before the engine is asked, even when the key is
// stored.
XentraString* PlayerPrefs::GetStringOrEmpty(XentraString* key) { return GetString(key, xentra_string_new("")); }

bool PlayerPrefs::HasKey(XentraString* key)
{
    static InternalCall<bool (*)(XentraString*)> s_Call("VelmoEngine.PlayerPrefs::HasKey(System.String)");
    return s_Call(key);
}

void PlayerPrefs::DeleteAll()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.PlayerPrefs::DeleteAll()");
    s_Call();
}

void PlayerPrefs::Save()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.PlayerPrefs::Save()");
    s_Call();
}

int32_t QualitySettings::GetQualityLevel()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.QualitySettings::GetQualityLevel()");
    return s_Call();
}

// The value is passed on as given, with no range check on this side.
void QualitySettings::set_vSyncCount(int32_t value)
{
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.QualitySettings::set_vSyncCount(System.Int32)");
    s_Call(value);
}

void QualitySettings::set_antiAliasing(int32_t value)
{
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.QualitySettings::set_antiAliasing(System.Int32)");
    s_Call(value);
}

int32_t QualitySettings::get_activeColorSpace()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.QualitySettings::get_activeColorSpace()");
    return s_Call();
}

void RegisterPlayerPrefsClasses(XentraImage* image)
{
    const uint32_t flags = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<PlayerPrefsException, XentraException>(image, "VelmoEngine", "PlayerPrefsException")
        .Method(".ctor", &PlayerPrefsException::CtorWithMessage, kXentraMethodPublic | kXentraMethodSpecialName);
    // GetIntOrZero and GetStringOrEmpty are published as one-argument overloads of GetInt and
    // GetString, so each pair shares a name and differs in its parameters.
    XentraClassBuilder<PlayerPrefs, XentraObject>(image, "VelmoEngine", "PlayerPrefs", flags)
        .Method("SetInt", &PlayerPrefs::SetInt)
        .Method("SetString", &PlayerPrefs::SetString)
        .Method("GetInt", &PlayerPrefs::GetInt)
        .Method("GetInt", &PlayerPrefs::GetIntOrZero)
        .Method("GetString", &PlayerPrefs::GetString)
        .Method("GetString", &PlayerPrefs::GetStringOrEmpty)
        .Method("HasKey", &PlayerPrefs::HasKey)
        .Method("DeleteAll", &PlayerPrefs::DeleteAll)
        .Method("Save", &PlayerPrefs::Save)
        .Method("TrySetInt", &PlayerPrefs::TrySetInt, kXentraMethodPrivate)
        .Method("TrySetSetString", &PlayerPrefs::TrySetSetString, kXentraMethodPrivate);
    XentraClassBuilder<QualitySettings, XentraObject>(image, "VelmoEngine", "QualitySettings", flags)
        .Method("GetQualityLevel", &QualitySettings::GetQualityLevel)
        .Method("set_vSyncCount", &QualitySettings::set_vSyncCount)
        .Method("set_antiAliasing", &QualitySettings::set_antiAliasing)
        .Method("get_activeColorSpace", &QualitySettings::get_activeColorSpace);
}
} // namespace VelmoEngine
