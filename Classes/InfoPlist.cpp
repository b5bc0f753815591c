#include "Classes/InfoPlist.h"

#include <memory>

#include "Classes/DeviceSettings.h"
#include "Platform/Plist/PropertyList.h"

namespace
{
struct InfoKeys
{
    bool hasStoryboard = false;
    std::string storyboard;
    std::vector<std::string> orientations;
    int indicatorStyle = -1;
    bool statusBarHidden = true;
    int statusBarStyle = 0;
};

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
    keys.reset(new InfoKeys);
    const char* bundle = Shell::GetBundlePath();
    PropertyListValue root;
    if (!bundle || !ReadPropertyListFile(std::string(bundle) + "/Info.plist", root))
        return *keys;
    if (const PropertyListValue* v = root.Find("UILaunchStoryboardName"); v && v->type == PropertyListValue::kString)
    {
        keys->hasStoryboard = true;
        keys->storyboard = v->text;
    }
    keys->orientations = root.GetStrings("UISupportedInterfaceOrientations");
    keys->indicatorStyle = int(root.GetInteger("Velmo_LoadingActivityIndicatorStyle", -1));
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
    void ReloadInfoPlist() { Cached().reset(); }
}
