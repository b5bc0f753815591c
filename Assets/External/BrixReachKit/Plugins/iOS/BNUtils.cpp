/*
 * Converts JSON and Base64 text, and finds strings and images in the library's resource bundle.
 * The conversions keep no state. The lookups share one BundleState: it fixes the bundle path on
 * first use and keeps each strings table after its first request, so later lookups in that table
 * read no file.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDebug.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNStringsTable.h"
#include "Classes/DeviceSettings.h"
#include "Platform/Overlay/OverlayImage.h"

namespace
{
struct BundleState
{
    std::once_flag once;
    std::string path;
    std::map<std::string, BNStringsTable> tables;
};

// Returns a reference to the pointer itself, so that resetForTests can put a new state in its
// place. The state is not freed at exit, so code that runs during shutdown can still use it.
BundleState*& State()
{
    static BundleState* state = new BundleState;
    return state;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The caller's text changes only when the file could be opened. An empty file counts as read
    // and gives empty text.
    text = bytes.str();
    return true;
}

// The table from the first localisation folder that has it: the current
// language's, then English, then the bundle's top level.
BNStringsTable LoadTable(const std::string& table)
{
    BNStringsTable result;
    const std::string language = BNDeviceInfo::languageCode().value_or("en");
    // Base.lproj is tried between English and the top level. For the language "fr" and the table
    // "Main", the first path ends in "fr.lproj/Main.strings".
    const std::string candidates[] = {language + ".lproj/", "en.lproj/", "Base.lproj/", ""};
    for (const std::string& folder : candidates)
    {
        std::string text, error;
        const std::string path = BNUtils::frameworkResourcePath(folder + table + ".strings");
        if (!ReadFile(path, text))
            continue;
        // The first file that opens ends the search, even a damaged one: the problem is logged,
        // and whatever the parser left in the result is used.
        if (!ParseStringsTable(text, result, error))
            BNSystemLog("BrixReachKit: the strings table " + path + " is damaged (" + error + ")");
        break;
    }
    return result;
}
} // namespace

std::optional<BNJSON> BNUtils::bn_deserializeMessageJSON(const std::string& text)
{
    // The last argument turns exceptions off, so bad text gives a discarded value instead. The
    // text "null" is valid JSON and returns a null value, not nullopt.
    BNJSON value = BNJSON::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string BNUtils::bn_serializeMessageJSON(const BNJSON& value)
{
    // Text that is not valid UTF-8 is written with replacement characters
    // instead of ending the program.
    return value.dump(-1, ' ', false, BNJSON::error_handler_t::replace);
}

std::string BNUtils::mainBundlePath()
{
    const char* bundle = Shell::GetBundlePath();
    return bundle != nullptr ? bundle : "";
}

const std::string& BNUtils::frameworkBundle()
{
    BundleState& state = *State();
    std::call_once(state.once, [&state] { state.path = mainBundlePath() + "/BrixReachKit.bundle"; });
    return state.path;
}

std::string BNUtils::frameworkResourcePath(const std::string& name)
{
    return frameworkBundle() + "/" + name;
}

std::string BNUtils::localizedString(const std::string& key, const std::string& fallback, const std::string& table)
{
    BundleState& state = *State();
    auto found = state.tables.find(table);
    // A table found in no folder is kept as well, as an empty one, so its files are not looked for
    // again until resetForTests.
    if (found == state.tables.end())
        found = state.tables.emplace(table, LoadTable(table)).first;
    auto entry = found->second.entries.find(key);
    if (entry != found->second.entries.end())
        return entry->second;
    // With an empty fallback the key itself is shown.
    return fallback.empty() ? key : fallback;
}

std::shared_ptr<OverlayImage> BNUtils::bundleImageNamed(const std::string& name)
{
    // Without a main bundle there is no folder to look in (never the file
    // system's root).
    const std::string main = mainBundlePath();
    if (!main.empty())
        if (std::shared_ptr<OverlayImage> image = OverlayImageNamedInFolder(main, name))
            return image;
    return OverlayImageNamedInFolder(frameworkBundle(), name);
}

// References returned earlier by frameworkBundle point into the deleted state and must not be used
// after this call.
void BNUtils::resetForTests()
{
    // The once flag cannot be re-armed: a new state replaces the old.
    delete State();
    State() = new BundleState;
}

namespace
{
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string BNBase64Encode(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        // The cast to uint8_t comes first because a negative char would otherwise set all the
        // higher bits of the group.
        uint32_t group = (uint32_t)(uint8_t)bytes[i] << 16;
        if (n > 1)
            group |= (uint32_t)(uint8_t)bytes[i + 1] << 8;
        if (n > 2)
            group |= (uint8_t)bytes[i + 2];
        // "Hi" is 0x48 0x69, so the group is 0x486900. Its 6-bit parts are 18, 6 and 36, and the
        // missing third byte becomes padding: "SGk=".
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return out;
}

bool BNBase64Decode(const std::string& text, std::string& bytes)
{
    if (text.size() % 4 != 0)
        return false;
    // Decoded into a local string, so the caller's bytes stay as they were when the text is
    // refused. Empty text decodes to empty bytes and succeeds.
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. Anywhere else '=' has
            // no Base64 value and the text is refused.
            if (c == '=' && last && k >= 2)
            {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false; // data after padding
            values[k] = Base64Value(c);
            if (values[k] < 0)
                return false;
        }
        const uint32_t group = (uint32_t)values[0] << 18 | (uint32_t)values[1] << 12 | (uint32_t)values[2] << 6 | (uint32_t)values[3];
        // Each padding character drops one byte: "SGk=" has one, so two bytes are written.
        out += (char)(group >> 16);
        if (padding < 2)
            out += (char)(group >> 8);
        if (padding < 1)
            out += (char)group;
    }
    bytes = std::move(out);
    return true;
}
