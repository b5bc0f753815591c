#pragma once
// The app framework's configuration: the app catalog (an asset of the
// resources, one element per platform, each with the maker's app entries
// and items), the platform helpers, the framework's version history, its
// event names, the text-case helpers of its JSON, and the small
// configuration classes the maker's tools fill in.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace Game
{
// The framework's feed environments (the catalog's setting, by name).
enum class FeedEnvironment : int32_t
{
    Off = 0,
    Live = 1,
    Staging = 2,
    Test = 3
};
const char* FeedEnvironmentName(int32_t value);

// An app of the catalog: its key is the app's bundle identifier.
class AppEntry : public XentraObject
{
public:
    XentraString* key = nullptr;
    XentraString* displayName = nullptr;
    int32_t analyticsEnvironment = 0; // 0 off, 1 and 2 the two projects
    bool parentsTileAllowed = true;
    XentraString* parentsUrl = nullptr;
    bool promoTileAllowed = true;
    // The catalog's feed setting, a name of the framework's feed
    // environments ("Off", "Live", "Staging", "Test").
    XentraString* feed = nullptr;
};

class CatalogItem : public XentraObject
{
public:
    XentraString* key = nullptr;
    XentraString* alias = nullptr;
    XentraString* value = nullptr;
};

// A platform's element of the catalog. The two analytics projects' tokens
// (an entry's environment 1 and 2) are settings of the catalog, not texts
// of the code.
class CatalogPlatform : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<AppEntry*> entries;
    XentraListRef<CatalogItem*> items;
    XentraString* analyticsProjectToken1 = nullptr;
    XentraString* analyticsProjectToken2 = nullptr;
};

class AppCatalog : public VelmoEngine::MonoBehaviour
{
public:
    XentraArrayRef<VelmoEngine::Object*> platforms;

    static AppCatalog* instance;
    static bool destroyed;
    static const char* const kResourcePath;

    // Loads the catalog from the resources on first use (kept across scene
    // loads while playing); none once destroyed.
    static AppCatalog* Instance();
    static void MarkDestroyed() { destroyed = true; }
    // Index errors outside the array.
    VelmoEngine::Object* PlatformData(int32_t platform);
    VelmoEngine::Object* CurrentPlatformData() { return PlatformData(1); }
    void SetPlatformData(int32_t platform, VelmoEngine::Object* value);

    template<class T>
    T* GetPlatformComponent(int32_t platform)
    {
        VelmoEngine::Object* element = PlatformData(platform);
        if (!VelmoEngine::Object::op_Implicit(element))
            return nullptr;
        if (T* direct = VelmoEngine::Generic::As<T>(element))
            return direct;
        VelmoEngine::Component* component = VelmoEngine::Generic::As<VelmoEngine::Component>(element);
        return component ? VelmoEngine::Generic::GetComponent<T>(component) : nullptr;
    }
    template<class T>
    T* GetCurrentPlatformComponent()
    {
        return GetPlatformComponent<T>(1);
    }
};

namespace PlatformHelpers
{
// Every platform value, and the value of a number.
XentraArrayRef<int32_t> AllPlatforms();
int32_t FromInt(int32_t value);
int32_t Identity(int32_t value);
constexpr bool kAlwaysTrue = true;
// The platform's entry whose key is the identifier (ordinal), or none.
AppEntry* FindEntry(XentraString* bundleId, int32_t platform);
CatalogItem* FindItem(XentraString* key);
CatalogItem* FindItemOr(XentraString* key, XentraString* fallbackKey);

template<class T>
T* GetPlatformComponent(int32_t platform)
{
    AppCatalog* catalog = AppCatalog::Instance();
    return catalog ? catalog->GetPlatformComponent<T>(platform) : nullptr;
}
template<class T>
T* GetCurrentPlatformComponent()
{
    return GetPlatformComponent<T>(1);
}
} // namespace PlatformHelpers

namespace TextUtils
{
// Raise System.IndexOutOfRangeException for an empty text.
std::string Capitalize(const std::string& text);
std::string ToPascalCase(const std::string& text);
std::string ToSnakeCase(const std::string& text);
} // namespace TextUtils

namespace ReachKitVersion
{
const char* Current(); // "2.2.1"
}

namespace ReachKitEvents
{
extern const char* const kLaunchCount;
extern const char* const kSessionTime;
extern const char* const kParentsTileTap;
extern const char* const kUnused;
extern const char* const kPromoTileTap;
extern const char* const kPromoImpression;
} // namespace ReachKitEvents

// ---- configuration data of the maker's tools ------------------------------------------

class PlatformConfigEntry : public XentraObject
{
public:
    XentraString* name = nullptr;
    XentraString* value = nullptr;
};

class PlatformConfig : public VelmoEngine::MonoBehaviour
{
public:
    XentraListRef<XentraString*> values;
    XentraString* label = nullptr;
    int32_t first = 1;
    int32_t second = 1;
    XentraArrayRef<PlatformConfigEntry*> entries;
    static const char* const kPattern;

    void Ctor();
    static bool IsValidText(XentraString* text);
    bool ListContains(XentraString* value);
    XentraString* Lookup(XentraString* name);
};

class PlatformConfigA : public PlatformConfig
{
public:
    int32_t variant = -1;
    static int32_t valueA;
    static int32_t valueB;
    static const char* const kTexts[6];
    void Ctor()
    {
        PlatformConfig::Ctor();
        variant = -1;
    }
};

class PlatformConfigB : public PlatformConfigA
{
public:
    static int32_t copied;
    void Ctor();
};

class PlatformConfigC : public PlatformConfig
{
};
class PlatformConfigD : public PlatformConfig
{
};

namespace CodeTextTable
{
// The code's text; the empty text of code 0 for a code the table lacks.
XentraString* Get(int32_t code);
} // namespace CodeTextTable

namespace LibraryVersion
{
const char* Current(); // "2.0.7"
}

class ConfigRecord : public XentraObject
{
public:
    XentraObject* first = nullptr;
    int32_t number = 0;
    XentraObject* second = nullptr;
    static ConfigRecord* New(XentraObject* a, int32_t n, XentraObject* b);
};

// Callbacks: one taking the sending component, one taking nothing, one
// taking a text.
class SenderCallback : public XentraMulticastDelegate
{
public:
    void Invoke(VelmoEngine::Component* sender);
};
class PlainCallback : public XentraMulticastDelegate
{
public:
    void Invoke();
};
class TextCallback : public XentraMulticastDelegate
{
public:
    void Invoke(XentraString* text);
};

// The event fields' subscription: the combined (or reduced) list is stored
// only if the field still holds what was read, else it is built again.
void EventAdd(XentraDelegate** field, XentraDelegate* handler);
void EventRemove(XentraDelegate** field, XentraDelegate* handler);
bool EventHasSubscribers(XentraDelegate* const* field);

class FlagComponentA : public VelmoEngine::MonoBehaviour
{
public:
    bool flag = true;
    void Touch() {}
};
class FlagComponentB : public VelmoEngine::MonoBehaviour
{
public:
    bool flag = false;
    void Raise() { flag = true; }
};
class NoticeComponent : public VelmoEngine::MonoBehaviour
{
public:
    void Idle() {}
    void StopRoutines() { StopAllCoroutines(); }
    // Needs the core and its native component.
    static void MarkNotice(bool flag);
};
class ValueComponent : public VelmoEngine::MonoBehaviour
{
public:
    XentraObject* value = nullptr;
    XentraObject* get_Value() { return value; }
    void set_Value(XentraObject* v) { value = v; }
};

namespace FolderHelpers
{
std::string Root();
std::string First();
std::string Second();
// The files below Second with the extension, relative to Root.
std::vector<std::string> ListFiles();
std::vector<std::string> ListFilesIn(const std::string& folder);
extern const char* const kFirstFolder;
extern const char* const kSecondFolder;
extern const char* const kExtension;
} // namespace FolderHelpers

// The capabilities' answers.
extern const char* const kCapabilityYes;
extern const char* const kCapabilityNo;

void RegisterReachKitConfigClasses(XentraImage* image);
} // namespace Game
