/*
 * Answers questions about the app from its Info.plist, about language and region from the
 * environment's locale variables, and about the system, the vendor identifier and the screen's
 * safe area from the platform. Nothing is cached here, so each call reads its source again. The
 * language answers share MessagesLocale and Tag, but only the preferred list also looks at
 * LANGUAGE, so language and languageCode can disagree. The installed-apps query takes JSON text
 * and returns JSON text, with a fixed array for input it can't use.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNStringsTable.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Classes/DeviceSettings.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Platform/Plist/PropertyList.h"

const char* const kBNInstalledAppsFallback = "[{ \"bundle_id\": \"invalid\", \"installed\": false }]";

namespace
{
// Reads the file anew on each call. Without a bundle path the read is skipped, as the path would
// otherwise become "/Info.plist" at the root of the disk.
PropertyListValue InfoPlist()
{
    PropertyListValue root;
    const std::string bundle = BNUtils::mainBundlePath();
    if (!bundle.empty())
        ReadPropertyListFile(bundle + "/Info.plist", root);
    return root;
}

// An entry of another type, such as a version written as a number, counts as missing.
std::optional<std::string> InfoString(const PropertyListValue& info, const char* key)
{
    const PropertyListValue* value = info.Find(key);
    if (value == nullptr || value->type != PropertyListValue::kString)
        return std::nullopt;
    return value->text;
}

// The locale the C library would use for messages: LC_ALL, LC_MESSAGES,
// then LANG.
std::string MessagesLocale()
{
    // The first variable with text wins, and one set to nothing is passed over: an empty LC_ALL
    // with LANG=de_DE gives de_DE.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "";
}

// None when the locale has no language tag. The tag is copied into a string because the buffer
// ends with this function.
std::optional<std::string> Tag(const std::string& locale)
{
    char buffer[64];
    const char* tag = Shell::LanguageTagFromLocale(locale.c_str(), buffer, sizeof(buffer));
    if (tag == nullptr)
        return std::nullopt;
    return std::string(tag);
}

// The view whose safe area the scripts ask for: the root view of the
// delegate's window.
OverlayView* SafeAreaView()
{
    // The result is a plain pointer that owns nothing: use it at once and don't store it.
    OverlayWindow* window = OverlayApplication::Shared().delegateWindow();
    OverlayViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    return root != nullptr ? root->view().get() : nullptr;
}
// The view's safe-area insets (the overlay behaves as system version 11 on:
// views have them); none without a view.
BNEdgeInsets ViewSafeAreaInsets(OverlayView* view)
{
    if (view == nullptr)
        return {0, 0, 0, 0};
    const OverlayEdgeInsets insets = view->safeAreaInsets();
    return {insets.top, insets.left, insets.bottom, insets.right};
}
} // namespace

std::optional<std::string> BNDeviceInfo::bundleId()
{
    return InfoString(InfoPlist(), "CFBundleIdentifier");
}

std::string BNDeviceInfo::bundleVersion()
{
    return InfoString(InfoPlist(), "CFBundleShortVersionString").value_or("");
}

std::string BNDeviceInfo::bundleVersionCode()
{
    return InfoString(InfoPlist(), "CFBundleVersion").value_or("");
}

std::optional<std::string> BNDeviceInfo::appName()
{
    // The localised Info.plist strings of the bundle's language first.
    const std::string bundle = BNUtils::mainBundlePath();
    // For the language code "de" this opens de.lproj/InfoPlist.strings in the bundle. The stream
    // is opened before the path is checked, so the next line must test both, or a file at the root
    // could be taken for the bundle's.
    std::ifstream in(bundle + "/" + languageCode().value_or("en") + ".lproj/InfoPlist.strings", std::ios::binary);
    if (in && !bundle.empty())
    {
        std::ostringstream text;
        text << in.rdbuf();
        BNStringsTable table;
        std::string error;
        // A table that doesn't parse, or that lacks the name, falls through to Info.plist; the
        // error text is dropped.
        if (ParseStringsTable(text.str(), table, error))
        {
            auto found = table.entries.find("CFBundleDisplayName");
            if (found != table.entries.end())
                return found->second;
        }
    }
    return InfoString(InfoPlist(), "CFBundleDisplayName");
}

// Most wanted language first: the LANGUAGE entries, then the locale itself. Entries without a tag
// are skipped and repeats keep their first place, so tags fr, en, fr give fr, en.
std::vector<std::string> BNDeviceInfo::preferredLanguageList()
{
    std::vector<std::string> languages;
    auto add = [&languages](const std::optional<std::string>& tag) {
        if (tag && std::find(languages.begin(), languages.end(), *tag) == languages.end())
            languages.push_back(*tag);
    };
    // LANGUAGE is a priority list of its own (honoured unless the locale is C).
    const std::string locale = MessagesLocale();
    const char* list = getenv("LANGUAGE");
    if (list != nullptr && Tag(locale))
    {
        std::stringstream entries(list);
        for (std::string entry; std::getline(entries, entry, ':');)
            add(Tag(entry));
    }
    add(Tag(locale));
    // Guarantees at least one entry; language and BNTextFieldYear::directionFactor call front()
    // without a check.
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

std::optional<std::string> BNDeviceInfo::language()
{
    return preferredLanguageList().front();
}

// Cuts the tag at its first hyphen: "de-DE" gives "de", and a tag without one is kept whole, as
// find then returns npos. A locale without a tag gives "en", so the result always has a value.
std::optional<std::string> BNDeviceInfo::languageCode()
{
    const std::optional<std::string> tag = Tag(MessagesLocale());
    if (!tag)
        return std::string("en");
    return tag->substr(0, tag->find('-'));
}

// The part after the first hyphen: "de-DE" gives "DE", while "de" gives none.
std::optional<std::string> BNDeviceInfo::countryCode()
{
    const std::optional<std::string> tag = Tag(MessagesLocale());
    if (!tag || tag->find('-') == std::string::npos)
        return std::nullopt;
    return tag->substr(tag->find('-') + 1);
}

std::string BNDeviceInfo::preferredLanguages()
{
    std::string joined;
    // The comma goes in front of each entry but the first, so none trails: "de,en". The
    // parentheses are needed, as + binds tighter than the conditional.
    for (const std::string& language : preferredLanguageList())
        joined += (joined.empty() ? "" : ",") + language;
    return joined;
}

// The kernel's name from uname, such as "Linux", or empty text if the call fails.
std::string BNDeviceInfo::operatingSystem()
{
    struct utsname name;
    return uname(&name) == 0 ? name.sysname : "";
}

// The kernel's release, which is not the version number of a distribution.
std::string BNDeviceInfo::operatingSystemVersion()
{
    struct utsname name;
    return uname(&name) == 0 ? name.release : "";
}

bool BNDeviceInfo::hasCamera()
{
    return false;
}

std::string BNDeviceInfo::timeZone()
{
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr || local.tm_zone == nullptr)
        return "";
    // The abbreviation in force now, such as "CET", which can change with daylight saving time; it
    // is not a region name.
    return local.tm_zone;
}

std::optional<std::string> BNDeviceInfo::urlScheme()
{
    const std::optional<std::string> id = bundleId();
    if (!id)
        return std::nullopt;
    return *id + "://";
}

// BNAnalytics.cpp takes this as the distinct id of a new product client.
std::optional<std::string> BNDeviceInfo::vendorId()
{
    const char* id = Shell::CachedVendorIdentifier();
    if (id == nullptr)
        return std::nullopt;
    return std::string(id);
}

std::string BNDeviceInfo::getInstalledAppsWithUrlSchemesJSON(const std::string& json)
{
    const std::optional<BNJSON> parsed = BNUtils::bn_deserializeMessageJSON(json);
    // A dictionary is tested apart from other bad input only for its own log text; both get the
    // same fallback.
    if (parsed && parsed->is_object())
    {
        BNDebug::log("Received a dictionary, but expected a json array.");
        return kBNInstalledAppsFallback;
    }
    if (!parsed || !parsed->is_array())
    {
        BNDebug::log("Received string or invalid data");
        return kBNInstalledAppsFallback;
    }
    BNJSON result = BNJSON::array();
    for (const BNJSON& app : *parsed)
    {
        // Such entries are left out, so the answer can be shorter than the question; match the
        // results by bundle_id and not by position.
        if (!app.is_object() || !app.contains("bundle_id"))
            continue;
        // No application of this system answers a URL scheme.
        const bool installed = false;
        BNJSON entry = BNJSON::object();
        // The order matters, because copying stops at the first key the app lacks. An app without
        // a name keeps only bundle_id, while one without company_name keeps the other four.
        const char* const keys[] = {"bundle_id", "name", "installed", "url_scheme", "company_name"};
        for (const char* key : keys)
        {
            if (std::string(key) == "installed")
            {
                // Written as text, not as a JSON boolean.
                entry[key] = installed ? "true" : "false";
                continue;
            }
            if (!app.contains(key))
                break;
            entry[key] = app[key];
        }
        result.push_back(entry);
    }
    return BNUtils::bn_serializeMessageJSON(result);
}

BNRect BNDeviceInfo::safeAreaRect()
{
    BNRect rect{0, 0, 0, 0};
    if (OverlayView* view = SafeAreaView())
    {
        const BNEdgeInsets insets = ViewSafeAreaInsets(view);
        const double w = view->bounds().width, h = view->bounds().height;
        const float s = (float)OverlayApplication::Shared().screenScale();
        // The bottom inset becomes y because the origin is at the bottom left. A view of 400 by
        // 800 with insets of 40 at the top and 20 at the bottom, at scale 2, gives x 0, y 40,
        // width 800 and height 1480. Without a view the rectangle stays all zero.
        rect = {insets.left * s, insets.bottom * s, (w - insets.left - insets.right) * s, (h - insets.bottom - insets.top) * s};
    }
    BNDebug::log("Safe area rect: '" + OverlayRectToString({rect.x, rect.y, rect.width, rect.height}) + "'");
    return rect;
}

BNEdgeInsets BNDeviceInfo::safeAreaInsets()
{
    const BNEdgeInsets insets = ViewSafeAreaInsets(SafeAreaView());
    BNDebug::log("Safe area insets: '" + OverlayEdgeInsetsToString({insets.top, insets.left, insets.bottom, insets.right}) + "'");
    return insets;
}
