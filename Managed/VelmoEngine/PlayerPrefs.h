#pragma once
// VelmoEngine.PlayerPrefs, the game's values kept between launches in the
// platform's user-defaults store, and VelmoEngine.QualitySettings, the
// quality level, vertical sync and anti-aliasing. Every member is an
// internal call; the setters of preferences raise PlayerPrefsException when
// the store refuses a value.

#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

class XentraImage;

namespace VelmoEngine
{
class PlayerPrefsException : public XentraException
{
public:
    void CtorWithMessage(XentraString* error) { message = error; }
};

class PlayerPrefs : public XentraObject
{
public:
    static void SetInt(XentraString* key, int32_t value);
    static void SetString(XentraString* key, XentraString* value);
    static int32_t GetInt(XentraString* key, int32_t defaultValue);
    static int32_t GetIntOrZero(XentraString* key) { return GetInt(key, 0); }
    static XentraString* GetString(XentraString* key, XentraString* defaultValue);
    static XentraString* GetStringOrEmpty(XentraString* key);
    static bool HasKey(XentraString* key);
    // Removes the keys written through the preferences (only those), then
    // saves.
    static void DeleteAll();
    static void Save();

    static bool TrySetInt(XentraString* key, int32_t value);
    static bool TrySetSetString(XentraString* key, XentraString* value);
};

class QualitySettings : public XentraObject
{
public:
    static int32_t GetQualityLevel();
    static void set_vSyncCount(int32_t value);
    static void set_antiAliasing(int32_t value);
    static int32_t get_activeColorSpace();
};

void RegisterPlayerPrefsClasses(XentraImage* image);
} // namespace VelmoEngine
