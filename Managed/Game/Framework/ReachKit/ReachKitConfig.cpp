/*
 * Finds the app's settings in a catalog resource and supplies the small helpers that the rest of
 * the framework shares. AppCatalog::Instance loads and caches the catalog, and PlatformHelpers
 * goes through it to one platform's element and searches the lists there in order. A missing
 * catalog ends in null, while a platform index outside the array raises. The event functions treat
 * a delegate field as a list that is replaced as a whole by an atomic exchange, so a list that is
 * being invoked is not edited. RegisterReachKitConfigClasses makes the classes known to the
 * runtime under text names.
 */
#include "Managed/Game/Framework/ReachKit/ReachKitConfig.h"

#include <atomic>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/ReachKit/ReachKitCore.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Resources.h"

namespace Game
{
using VelmoEngine::Object;

const char* const kCapabilityYes = "yes";
const char* const kCapabilityNo = "no";

// Gives null for a number outside 0 to 3. ReachKitCore::FeedEnvironmentValue compares a
// std::string with the result for 0 to 3, so each of those numbers must keep a non-null name.
const char* FeedEnvironmentName(int32_t value)
{
    switch (value)
    {
    case 0: return "Off";
    case 1: return "Live";
    case 2: return "Staging";
    case 3: return "Test";
    default: return nullptr;
    }
}

// ---- the catalog ------------------------------------------------------------------

AppCatalog* AppCatalog::instance = nullptr;
// Once this is true, Instance() loads nothing more and can only hand out a catalog that is still
// alive.
bool AppCatalog::destroyed = false;
const char* const AppCatalog::kResourcePath = "ReachKitCatalog";

// The resource may be the AppCatalog itself or a prefab that carries one, and both forms are tried
// in that order. A failed load leaves the cache null, so the next call tries again.
AppCatalog* AppCatalog::Instance()
{
    // The engine's own test is used instead of a plain null check, because a cached pointer can
    // outlive the object behind it. Such a catalog is loaded again unless destroyed is set.
    if (!Object::op_Implicit(instance) && !destroyed)
    {
        instance = VelmoEngine::Generic::As<AppCatalog>(VelmoEngine::Resources::LoadAny(xentra_string_new(kResourcePath)));
        if (!instance)
        {
            VelmoEngine::GameObject* prefab = VelmoEngine::Generic::As<VelmoEngine::GameObject>(VelmoEngine::Resources::LoadAny(xentra_string_new(kResourcePath)));
            instance = prefab ? VelmoEngine::Generic::GetComponent<AppCatalog>(prefab) : nullptr;
        }
        // Keeping the object across scene loads is asked for only while the application is
        // playing.
        if (instance && VelmoEngine::Application::get_isPlaying())
            Object::DontDestroyOnLoad(instance);
    }
    // The cached pointer is tested once more, so callers get either a live catalog or null and
    // need only a null check.
    return Object::op_Implicit(instance) ? instance : nullptr;
}

VelmoEngine::Object* AppCatalog::PlatformData(int32_t platform)
{
    // A null array raises the same index error as a bad index. With a length of 2, the indices 0
    // and 1 pass and -1 and 2 raise.
    if (!platforms || platform < 0 || platform >= static_cast<int32_t>(platforms.Length()))
        RaiseIndexOutOfRange();
    // The element itself may be null, so callers test it before use.
    return platforms.Data()[platform];
}

void AppCatalog::SetPlatformData(int32_t platform, VelmoEngine::Object* value)
{
    // The index must already exist: this replaces an element and does not grow the array.
    if (!platforms || platform < 0 || platform >= static_cast<int32_t>(platforms.Length()))
        RaiseIndexOutOfRange();
    platforms.Data()[platform] = value;
}

namespace PlatformHelpers
{
XentraArrayRef<int32_t> AllPlatforms()
{
    // A new array is made for each call, so a caller may change its copy. Its one value, 1, is the
    // index that AppCatalog::CurrentPlatformData uses.
    XentraArrayRef<int32_t> all{xentra_array_new(xentra_core_classes().int32, 1)};
    all.Data()[0] = 1;
    return all;
}

int32_t FromInt(int32_t value) { return value; }
int32_t Identity(int32_t value) { return value; }

// The result points at the catalog's own entry, so a change made through it is seen by later
// lookups. If two entries share a key, the first one wins.
AppEntry* FindEntry(XentraString* bundleId, int32_t platform)
{
    AppCatalog* catalog = AppCatalog::Instance();
    if (!catalog)
        return nullptr;
    // PlatformData raises for a platform outside the array. Null is returned only for a missing
    // catalog, an unusable element or a key that is not found.
    CatalogPlatform* element = VelmoEngine::Generic::As<CatalogPlatform>(catalog->PlatformData(platform));
    if (!Object::op_Implicit(element) || !element->entries)
        return nullptr;
    for (int32_t i = 0; i < element->entries.Count(); ++i)
        if (element->entries.At(i) && StringEquals(element->entries.At(i)->key, bundleId))
            return element->entries.At(i);
    return nullptr;
}

namespace
{
// Reads the current platform's items. Without a catalog or a usable element the result is a null
// list reference, which is why both callers test it in their loop condition.
XentraListRef<CatalogItem*> Items()
{
    AppCatalog* catalog = AppCatalog::Instance();
    CatalogPlatform* element = catalog ? VelmoEngine::Generic::As<CatalogPlatform>(catalog->CurrentPlatformData()) : nullptr;
    return Object::op_Implicit(element) ? element->items : XentraListRef<CatalogItem*>{};
}
} // namespace

CatalogItem* FindItem(XentraString* key)
{
    XentraListRef<CatalogItem*> items = Items();
    for (int32_t i = 0; items && i < items.Count(); ++i)
        if (items.At(i) && StringEquals(items.At(i)->key, key))
            return items.At(i);
    return nullptr;
}

// The two arguments are compared with different fields: key with each item's alias, fallbackKey
// with each item's key. For one item with key "a" and alias "x", the call ("x", "b") finds it, but
// ("a", "b") goes on to look for the key "b" and returns null.
CatalogItem* FindItemOr(XentraString* key, XentraString* fallbackKey)
{
    XentraListRef<CatalogItem*> items = Items();
    for (int32_t i = 0; items && i < items.Count(); ++i)
        if (items.At(i) && StringEquals(items.At(i)->alias, key))
            return items.At(i);
    return FindItem(fallbackKey);
}
} // namespace PlatformHelpers

// ---- texts --------------------------------------------------------------------------

namespace TextUtils
{
std::string Capitalize(const std::string& text)
{
    // Writing to the first character below needs at least one, so an empty text raises here.
    if (text.empty())
        RaiseIndexOutOfRange();
    std::string out = text;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Cuts the text at underscores and joins the capitalized parts: "page_url" gives "PageUrl". An
// empty text gives an empty result and does not raise.
std::string ToPascalCase(const std::string& text)
{
    std::string out, part;
    // The index runs one past the last character so that the final part, which has no underscore
    // after it, is added too.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == '_')
        {
            // Leading, trailing and doubled underscores make empty parts. Skipping them keeps
            // Capitalize from raising, so "_promo__tile_" gives "PromoTile".
            if (!part.empty())
                out += Capitalize(part);
            part.clear();
        }
        else
            part += text[i];
    }
    return out;
}

// Each capital after the first character starts a new word, so "pageUrl" gives "page_url" and
// "PageURL" gives "page_u_r_l". ToPascalCase therefore does not always restore the original text.
std::string ToSnakeCase(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i > 0 && std::isupper(c))
            out += '_';
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}
} // namespace TextUtils

namespace ReachKitVersion
{
namespace
{
// The order matters: Current() returns the last element, so a new version has to be added at the
// end.
const char* const kVersions[] = {"1.0.0", "2.0.1", "2.1.0", "2.2.0", "2.2.1"};
}
// Five entries give the index 5 - 1 = 4, which is "2.2.1".
const char* Current() { return kVersions[sizeof(kVersions) / sizeof(kVersions[0]) - 1]; }
} // namespace ReachKitVersion

namespace ReachKitEvents
{
// ReachKitCore passes these texts to the analytics component as event names, so editing one
// changes the name under which the event is tracked.
const char* const kLaunchCount = "App Launch";
const char* const kSessionTime = "Session";
const char* const kParentsTileTap = "Parents Tile Tapped";
const char* const kUnused = "Promotion Closed";
const char* const kPromoTileTap = "Promotion Tile Tapped";
const char* const kPromoImpression = "Promotion Shown";
} // namespace ReachKitEvents

namespace LibraryVersion
{
namespace
{
const char* const kVersions[] = {"1.0.0", "1.0.1", "1.1.0", "1.1.1", "1.3.0", "1.4.0", "1.5.0", "1.5.1", "1.5.2",
                                 "1.5.3", "2.0.0", "2.0.1", "2.0.2", "2.0.3", "2.0.4", "2.0.5", "2.0.6", "2.0.7"};
}
// As with the framework's version, the last element counts: 18 entries give the index 17, "2.0.7".
const char* Current() { return kVersions[sizeof(kVersions) / sizeof(kVersions[0]) - 1]; }
} // namespace LibraryVersion

namespace CodeTextTable
{
namespace
{
const std::map<int32_t, const char*>& Table()
{
    // Built on the first call and shared by later ones. Code 0 must stay in the table because Get
    // falls back to it.
    static const std::map<int32_t, const char*> table = {
        {0, ""},
        {1, "The page could not be loaded."},
        {2, "There is no connection to the internet."},
        {3, "The server did not answer."},
        {4, "The server's answer could not be read."},
        {5, "The page was closed."},
        {6, "The parental gate was passed."},
        {7, "The parental gate was failed."},
        {8, "The movie could not be played."},
        {9, "The movie finished."},
        {10, "The promotion is not available."},
        {11, "The promotion was shown."},
        {12, "The app is installed."},
        {13, "The app is not installed."},
        {14, "The link could not be opened."},
        {15, "The catalog has no entry for this app."},
        {16, "Analytics is off for this app."},
        {17, "Analytics started."},
        {18, "The tile image could not be loaded."},
        {19, "The tile was shown."},
        {20, "The tile was hidden."},
        {21, "The framework is quitting."},
        {22, "An unknown error occurred."},
    };
    return table;
}
} // namespace

XentraString* Get(int32_t code)
{
    const auto& table = Table();
    const auto found = table.find(code);
    // A code without a row, such as 99, takes the text of code 0. The lookup with at() would throw
    // if that row were removed.
    return xentra_string_new(found != table.end() ? found->second : table.at(0));
}
} // namespace CodeTextTable

// ---- configuration components ---------------------------------------------------------

const char* const PlatformConfig::kPattern = "^[A-Za-z0-9._-]+$";
int32_t PlatformConfigA::valueA = 26;
int32_t PlatformConfigA::valueB = 26;
const char* const PlatformConfigA::kTexts[6] = {"phone", "tablet", "desktop", "portrait", "landscape", "any"};
// Holds 0 until the first PlatformConfigB is constructed.
int32_t PlatformConfigB::copied = 0;

// Leaves entries alone, so that array can still be null afterwards; Lookup allows for this.
void PlatformConfig::Ctor()
{
    values = NewList<XentraString*>();
    label = xentra_string_new("");
    first = 1;
    second = 1;
}

// A null text is not valid, and neither is an empty one, since the pattern asks for at least one
// character. "a_b-1.2" passes, while "a b" fails on the space.
bool PlatformConfig::IsValidText(XentraString* text)
{
    // The expression is compiled once and kept, because building a std::regex costs far more than
    // using it.
    static const std::regex pattern(kPattern);
    // regex_search accepts a match anywhere in the text, so it is the pattern's ^ and $ that make
    // the check cover the whole of it.
    return text && std::regex_search(Utf8(text), pattern);
}

bool PlatformConfig::ListContains(XentraString* value)
{
    for (int32_t i = 0; values && i < values.Count(); ++i)
        if (StringEquals(values.At(i), value))
            return true;
    return false;
}

// Null can mean that no entry has the name or that the entry found has a null value. With
// duplicate names the first entry decides.
XentraString* PlatformConfig::Lookup(XentraString* name)
{
    for (uint32_t i = 0; entries && i < entries.Length(); ++i)
        if (entries.Data()[i] && StringEquals(entries.Data()[i]->name, name))
            return entries.Data()[i]->value;
    return nullptr;
}

void PlatformConfigB::Ctor()
{
    // The value is taken anew at each construction. A later change of valueB does not reach copied
    // until another PlatformConfigB is constructed.
    copied = PlatformConfigA::valueB;
    PlatformConfigA::Ctor();
}

ConfigRecord* ConfigRecord::New(XentraObject* a, int32_t n, XentraObject* b)
{
    ConfigRecord* r = xentra_new<ConfigRecord>();
    if (!r)
        xentra_raise_out_of_memory();
    r->first = a;
    r->number = n;
    r->second = b;
    return r;
}

// ---- callbacks and events -----------------------------------------------------------

void SenderCallback::Invoke(VelmoEngine::Component* sender)
{
    // The invoker takes an array with one slot for each parameter, here the object pointer itself.
    void* args[1] = {sender};
    InvokeDelegateOrRaise(this, args);
}

void PlainCallback::Invoke() { InvokeDelegateOrRaise(this, nullptr); }

void TextCallback::Invoke(XentraString* text)
{
    void* args[1] = {text};
    InvokeDelegateOrRaise(this, args);
}

namespace
{
// Two delegate objects count as the same call if target and method match. A handler can thus be
// removed with a newly made delegate and not only with the object that was added.
bool SameCall(const XentraDelegate* a, const XentraDelegate* b) { return a->target == b->target && a->method == b->method; }

// The list without the last member that makes the same call as the handler.
XentraDelegate* Without(XentraDelegate* list, XentraDelegate* handler)
{
    if (!list || !handler)
        return list;
    std::vector<XentraDelegate*> members;
    // A combined delegate carries its members in invocationList; a single one has none and stands
    // for itself.
    if (list->invocationList)
    {
        XentraDelegate* const* items = static_cast<XentraDelegate* const*>(list->invocationList->GetElements());
        members.assign(items, items + list->invocationList->GetLength());
    }
    else
        members.push_back(list);
    // The search runs from the end and stops at the first hit, so removing A from A, B, A leaves
    // A, B. The decrement inside the condition lets the unsigned index reach 0 without wrapping
    // round.
    for (size_t i = members.size(); i-- > 0;)
        if (SameCall(members[i], handler))
        {
            members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // The members are combined into a new list and the old one is left as it was for whoever still
    // holds it. If no member remains the result is null, which EventHasSubscribers relies on.
    XentraDelegate* rebuilt = nullptr;
    for (XentraDelegate* m : members)
        rebuilt = xentra_delegate_combine(rebuilt, m);
    return rebuilt;
}

// The change function runs again after each lost exchange, so it must only compute a new list from
// the one it is given and have no other effect.
template<class F>
void CompareExchangeLoop(XentraDelegate** field, F&& change)
{
    XentraDelegate* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
    for (;;)
    {
        XentraDelegate* next = change(seen);
        // On failure the built-in writes the field's present value into seen, so the next round
        // starts from the other thread's list and its handler is not lost.
        if (__atomic_compare_exchange_n(field, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}
} // namespace

void EventAdd(XentraDelegate** field, XentraDelegate* handler)
{
    CompareExchangeLoop(field, [&](XentraDelegate* seen) { return xentra_delegate_combine(seen, handler); });
}

void EventRemove(XentraDelegate** field, XentraDelegate* handler)
{
    CompareExchangeLoop(field, [&](XentraDelegate* seen) { return Without(seen, handler); });
}

// A null test is enough because EventRemove stores null once the last handler is gone.
bool EventHasSubscribers(XentraDelegate* const* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE) != nullptr; }

void NoticeComponent::MarkNotice(bool flag)
{
    ReachKitLog::Debug((std::string("NoticeComponent: notice ") + (flag ? "true" : "false")).c_str());
    // Instance() may build the core at this point. It gives null when there is no live core and
    // the application is not playing or is quitting, and then this raises.
    ReachKitCore* core = ReachKitCore::Instance();
    if (!core || !core->GetNative())
        RaiseNullReference();
    core->GetNative()->MarkNotice();
}

// ---- folders ------------------------------------------------------------------------

namespace FolderHelpers
{
const char* const kFirstFolder = "ReachKit";
const char* const kSecondFolder = "Pages";
const char* const kExtension = ".html";

// Takes the folder that contains the data folder: for a data path of /game/Data the root is /game,
// and Second() is /game/ReachKit/Pages.
std::string Root()
{
    const std::filesystem::path data(Utf8(VelmoEngine::Application::get_dataPath()));
    return data.parent_path().string();
}

std::string First() { return (std::filesystem::path(Root()) / kFirstFolder).string(); }
std::string Second() { return (std::filesystem::path(First()) / kSecondFolder).string(); }

std::vector<std::string> ListFilesIn(const std::string& folder)
{
    std::vector<std::string> files, folders;
    // The slash at the end keeps a sibling such as /game2 from matching and leaves the shortened
    // path without a leading slash.
    const std::string prefix = Root() + "/";
    std::error_code ignored;
    // With the error code passed in, a folder that is missing or cannot be opened gives an empty
    // listing instead of an exception. The order of the entries is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    {
        if (entry.is_directory(ignored))
            folders.push_back(entry.path().string());
        else if (entry.path().extension() == kExtension)
        {
            std::string path = (std::filesystem::path(folder) / entry.path().filename()).string();
            // /game/ReachKit/Pages/a.html becomes ReachKit/Pages/a.html. A path outside the root
            // is kept whole.
            if (path.compare(0, prefix.size(), prefix) == 0)
                path.erase(0, prefix.size());
            files.push_back(path);
        }
    }
    // Subfolders are visited after the loop, so a folder's own files come before those of the
    // folders below it.
    for (const std::string& sub : folders)
    {
        std::vector<std::string> below = ListFilesIn(sub);
        files.insert(files.end(), below.begin(), below.end());
    }
    return files;
}

std::vector<std::string> ListFiles() { return ListFilesIn(Second()); }
} // namespace FolderHelpers

// The runtime sees the names given here as texts, so renaming a C++ member does not rename the
// field or method that is looked up by name.
void RegisterReachKitConfigClasses(XentraImage* image)
{
    const uint32_t serializable = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    XentraClassBuilder<SenderCallback, XentraMulticastDelegate>(image, "", "SenderCallback", sealed)
        .Method("Invoke", &SenderCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<PlainCallback, XentraMulticastDelegate>(image, "", "PlainCallback", sealed)
        .Method("Invoke", &PlainCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<TextCallback, XentraMulticastDelegate>(image, "", "TextCallback", sealed)
        .Method("Invoke", &TextCallback::Invoke, kXentraMethodPublic | kXentraMethodVirtual);
    XentraClassBuilder<AppEntry, XentraObject>(image, "", "AppEntry", serializable)
        .Field("key", &AppEntry::key)
        .Field("displayName", &AppEntry::displayName)
        .Field("analyticsEnvironment", &AppEntry::analyticsEnvironment)
        .Field("parentsTileAllowed", &AppEntry::parentsTileAllowed)
        .Field("parentsUrl", &AppEntry::parentsUrl)
        .Field("promoTileAllowed", &AppEntry::promoTileAllowed)
        .Field("feed", &AppEntry::feed);
    XentraClassBuilder<CatalogItem, XentraObject>(image, "", "CatalogItem", serializable)
        .Field("key", &CatalogItem::key)
        .Field("alias", &CatalogItem::alias)
        .Field("value", &CatalogItem::value);
    XentraClassBuilder<CatalogPlatform, VelmoEngine::MonoBehaviour>(image, "", "CatalogPlatform")
        .Field("entries", &CatalogPlatform::entries)
        .Field("items", &CatalogPlatform::items)
        .Field("analyticsProjectToken1", &CatalogPlatform::analyticsProjectToken1)
        .Field("analyticsProjectToken2", &CatalogPlatform::analyticsProjectToken2);
    XentraClassBuilder<AppCatalog, VelmoEngine::MonoBehaviour>(image, "", "AppCatalog")
        .Field("platforms", &AppCatalog::platforms)
        .StaticField("instance", &AppCatalog::instance, kXentraFieldPrivate)
        .Method("PlatformData", &AppCatalog::PlatformData);
    XentraClassBuilder<PlatformConfigEntry, XentraObject>(image, "", "PlatformConfigEntry", serializable)
        .Field("name", &PlatformConfigEntry::name)
        .Field("value", &PlatformConfigEntry::value);
    XentraClassBuilder<PlatformConfig, VelmoEngine::MonoBehaviour>(image, "", "PlatformConfig")
        .Constructor(&PlatformConfig::Ctor)
        .Field("values", &PlatformConfig::values)
        .Field("label", &PlatformConfig::label)
        .Field("first", &PlatformConfig::first)
        .Field("second", &PlatformConfig::second)
        .Field("entries", &PlatformConfig::entries)
        .Method("ListContains", &PlatformConfig::ListContains)
        .Method("Lookup", &PlatformConfig::Lookup);
    XentraClassBuilder<PlatformConfigA, PlatformConfig>(image, "", "PlatformConfigA")
        .Constructor(&PlatformConfigA::Ctor)
        .Field("variant", &PlatformConfigA::variant);
    XentraClassBuilder<PlatformConfigB, PlatformConfigA>(image, "", "PlatformConfigB").Constructor(&PlatformConfigB::Ctor);
    XentraClassBuilder<PlatformConfigC, PlatformConfig>(image, "", "PlatformConfigC");
    XentraClassBuilder<PlatformConfigD, PlatformConfig>(image, "", "PlatformConfigD");
    XentraClassBuilder<ConfigRecord, XentraObject>(image, "", "ConfigRecord", serializable)
        .Field("first", &ConfigRecord::first)
        .Field("number", &ConfigRecord::number)
        .Field("second", &ConfigRecord::second);
    XentraClassBuilder<FlagComponentA, VelmoEngine::MonoBehaviour>(image, "", "FlagComponentA")
        .Field("flag", &FlagComponentA::flag)
        .Method("Touch", &FlagComponentA::Touch);
    XentraClassBuilder<FlagComponentB, VelmoEngine::MonoBehaviour>(image, "", "FlagComponentB")
        .Field("flag", &FlagComponentB::flag)
        .Method("Raise", &FlagComponentB::Raise);
    XentraClassBuilder<NoticeComponent, VelmoEngine::MonoBehaviour>(image, "", "NoticeComponent")
        .Method("Idle", &NoticeComponent::Idle)
        .Method("StopRoutines", &NoticeComponent::StopRoutines);
    XentraClassBuilder<ValueComponent, VelmoEngine::MonoBehaviour>(image, "", "ValueComponent")
        .Method("get_Value", &ValueComponent::get_Value)
        .Method("set_Value", &ValueComponent::set_Value);
}
} // namespace Game
