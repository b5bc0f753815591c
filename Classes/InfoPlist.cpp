/*
 * Reads the bundle's Info.plist into one cached record and answers the getters from its fields.
 * The first getter called makes Keys() do the read, and later ones share that record until
 * ReloadInfoPlist() drops it. The bundle path has to be set before that first call.
 */
#include "Classes/InfoPlist.h"

#include <cstdlib>
#include <memory>

#include "Classes/DeviceSettings.h"
#include "Platform/Plist/PropertyList.h"

namespace
{
struct InfoKeys
{
    // Kept apart from the string so that a name that is present but empty gives an empty string,
    // not null.
    bool hasStoryboard = false;
    std::string storyboard;
    std::vector<std::string> orientations;
    int indicatorStyle = -1;
    bool statusBarHidden = true;
    int statusBarStyle = 0;
};

// A value read as a whole number, whatever its kind: a number (a real one
// truncated), a boolean (1 or 0), or a string's leading integer (0 when it
// has none); -1 for an absent key or one of another kind.
int IntValue(const PropertyListValue& root, const char* key)
{
    const PropertyListValue* v = root.Find(key);
    if (v == nullptr)
        return -1;
    switch (v->type)
    {
        case PropertyListValue::kInteger: return int(v->integer);
        case PropertyListValue::kReal: return int(v->real);
        case PropertyListValue::kBoolean: return v->boolean ? 1 : 0;
        case PropertyListValue::kString: return int(std::strtol(v->text.c_str(), nullptr, 10));
        default: return -1;
    }
}

std::unique_ptr<InfoKeys>& Cached()
{
    static std::unique_ptr<InfoKeys> keys;
    return keys;
}

const InfoKeys& Keys()
{
    std::unique_ptr<InfoKeys>& keys = Cached();
    if (keys)
        return *keys;
    // Stored before the read, so a missing path or an unreadable file leaves the defaults cached
    // and later getters do not try the file again.
    keys.reset(new InfoKeys);
    const char* bundle = Shell::GetBundlePath();
    PropertyListValue root;
    if (!bundle || !ReadPropertyListFile(std::string(bundle) + "/Info.plist", root))
        return *keys;
    // A name of any kind other than a string counts as absent.
    if (const PropertyListValue* v = root.Find("UILaunchStoryboardName"); v && v->type == PropertyListValue::kString)
    {
        keys->hasStoryboard = true;
        keys->storyboard = v->text;
    }
    keys->orientations = root.GetStrings("UISupportedInterfaceOrientations");
    keys->indicatorStyle = IntValue(root, "Velmo_LoadingActivityIndicatorStyle");
    keys->statusBarHidden = root.GetBoolean("UIStatusBarHidden", true);
    keys->statusBarStyle = root.GetString("UIStatusBarStyle") == "UIStatusBarStyleLightContent" ? 1 : 0;
    return *keys;
}
} // namespace

namespace Shell
{
    const char* GetLaunchStoryboardName() { return Keys().hasStoryboard ? Keys().storyboard.c_str() : nullptr; }
    const std::vector<std::string>& GetSupportedInterfaceOrientations() { return Keys().orientations; }
    int GetLoadingActivityIndicatorStyle() { return Keys().indicatorStyle; }
    bool GetStatusBarHidden() { return Keys().statusBarHidden; }
    int GetStatusBarStyle() { return Keys().statusBarStyle; }
    // Destroys the record: the storyboard pointer and the orientations reference handed out
    // earlier end with it.
    void ReloadInfoPlist() { Cached().reset(); }
}
