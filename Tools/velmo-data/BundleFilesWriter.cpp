/*
 * Turns the JSON files found in the description's bundle folder into their counterparts beside the
 * Data folder, then copies streaming assets into it. WriteBundleFiles runs the steps in a fixed
 * order and stops at the first failure, leaving what earlier steps wrote in place. A step reads
 * its source through ReadJson, checks its shape and reports a problem through Fail, so a false
 * result comes with a line on stderr. The steps share no state and get their paths as arguments.
 */
#include "Tools/velmo-data/BundleFilesWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "Platform/Image/PNGFile.h"

namespace
{
using json = nlohmann::json;
namespace fs = std::filesystem;

// The result is false in every case, so a caller can report and leave in one return statement. The
// path is the source for bad content and the target for a failed write.
bool Fail(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "velmo-data: %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// Parsing runs with exceptions off, so malformed text yields a discarded value. A file that cannot
// be opened leaves the text empty, which is not valid JSON either, and ends in the same false.
bool ReadJson(const fs::path& path, json& out)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    out = json::parse(text.str(), nullptr, false);
    return !out.is_discarded();
}

// Quotes pass unchanged because the result is placed between tags, not inside an attribute. Each
// input character is handled once, so the ampersand a replacement brings in is not escaped again.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s)
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    return out;
}

// The whole plist is built in memory and the target is opened only after every value has passed,
// so a bad value leaves an existing Info.plist untouched. Keys come out sorted, since plain
// nlohmann::json keeps objects in an ordered map.
bool WriteInfoPlist(const fs::path& source, const fs::path& target)
{
    json info;
    if (!ReadJson(source, info) || !info.is_object())
        return Fail(source.string(), "expected an object of Info.plist keys");
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    for (auto it = info.begin(); it != info.end(); ++it)
    {
        text += "\t<key>" + Escape(it.key()) + "</key>\n";
        const json& v = it.value();
        // A fraction such as 1.5, a null or a nested object matches no branch and fails the whole
        // file.
        if (v.is_string())
            text += "\t<string>" + Escape(v.get<std::string>()) + "</string>\n";
        else if (v.is_boolean())
            text += v.get<bool>() ? "\t<true/>\n" : "\t<false/>\n";
        else if (v.is_number_integer())
            text += "\t<integer>" + std::to_string(v.get<int64_t>()) + "</integer>\n";
        else if (v.is_array())
        {
            text += "\t<array>\n";
            for (const json& e : v)
            {
                if (!e.is_string())
                    return Fail(source.string(), "the list of \"" + it.key() + "\" holds a non-string");
                text += "\t\t<string>" + Escape(e.get<std::string>()) + "</string>\n";
            }
            text += "\t</array>\n";
        }
        else
            return Fail(source.string(), "\"" + it.key() + "\" is not a string, integer, boolean or string list");
    }
    text += "</dict>\n</plist>\n";
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? true : Fail(target.string(), "cannot be written");
}

// Images are checked and written one at a time, so an error in the third entry leaves the first
// two PNGs on disk. An empty list succeeds and writes nothing.
bool WriteLaunchImages(const fs::path& source, const fs::path& bundle)
{
    json list;
    if (!ReadJson(source, list) || !list.is_array())
        return Fail(source.string(), "expected a list of launch images");
    for (const json& image : list)
    {
        // The null default makes a missing key fail its type test just like a key of the wrong
        // type. The object test must come first, because value() throws on other types. Once this
        // passes, the look-ups below on the const object are sure to find their keys.
        if (!image.is_object() || !image.value("name", json()).is_string() || !image.value("width", json()).is_number_integer() ||
            !image.value("height", json()).is_number_integer() || !image.value("color", json()).is_array() ||
            image["color"].size() != 4)
            return Fail(source.string(), "a launch image needs \"name\", \"width\", \"height\" and a 4-entry \"color\"");
        const std::string name = image["name"].get<std::string>();
        const int64_t width = image["width"].get<int64_t>(), height = image["height"].get<int64_t>();
        // The name becomes a file directly in the bundle, so a slash is refused. The size limit
        // bounds the buffer too: 4096 x 4096 x 4 bytes is 64 MiB, well within an int.
        if (name.empty() || name.find('/') != std::string::npos || width < 1 || height < 1 || width > 4096 || height > 4096)
            return Fail(source.string(), "bad launch image \"" + name + "\"");
        uint8_t rgba[4];
        for (int k = 0; k < 4; ++k)
        {
            const json& c = image["color"][size_t(k)];
            // Checked before the narrowing below, where 256 would wrap to 0.
            if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() > 255)
                return Fail(source.string(), "a colour channel is not 0 to 255");
            rgba[k] = uint8_t(c.get<int64_t>());
        }
        // Four bytes per pixel with rows packed tightly: a 2 x 3 image takes 24 bytes, and a row
        // spans width * 4 = 8.
        std::vector<uint8_t> pixels(size_t(width * height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::copy(rgba, rgba + 4, pixels.begin() + std::ptrdiff_t(i));
        const fs::path target = bundle / (name + ".png");
        if (!WritePNGFile(target.c_str(), pixels.data(), int(width), int(height), int(width * 4), false))
            return Fail(target.string(), "cannot be written");
    }
    return true;
}

// Pictures are copied first and the JSON is written last, so a missing picture leaves the target
// JSON untouched. The document is dumped from its parsed form, so keys come out sorted and the
// layout may differ from the source.
bool CopyGameCenterDescriptions(const fs::path& source, const fs::path& target)
{
    json doc;
    if (!ReadJson(source, doc) || !doc.is_object() || !doc.contains("achievements") || !doc["achievements"].is_array())
        return Fail(source.string(), "expected an object with an \"achievements\" list");
    // The pictures it names (the achievements' images and the player's
    // photo) travel with it: plain file names beside it.
    std::vector<std::string> pictures;
    // Entries without a string "image" are passed over without an error, as is a missing player
    // photo below.
    for (const json& a : doc["achievements"])
        if (a.is_object() && a.contains("image") && a["image"].is_string())
            pictures.push_back(a["image"].get<std::string>());
    if (doc.contains("player") && doc["player"].is_object() && doc["player"].contains("photo") && doc["player"]["photo"].is_string())
        pictures.push_back(doc["player"]["photo"].get<std::string>());
    for (const std::string& name : pictures)
    {
        // The name is appended to both the source and the target folder, so separators and the two
        // dot entries are refused to keep each path directly inside its folder.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return Fail(source.string(), "a picture must be a file name beside it, not \"" + name + "\"");
        std::error_code ec;
        // Overwriting lets two achievements name the same picture, and lets a build run again over
        // its earlier output.
        fs::copy_file(source.parent_path() / name, target.parent_path() / name, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Fail((source.parent_path() / name).string(), "cannot be copied: " + ec.message());
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << doc.dump(1) << "\n";
    return out ? true : Fail(target.string(), "cannot be written");
}
} // namespace

bool WriteBundleFiles(const std::string& descriptionDir, const std::string& dataDir)
{
    const fs::path folder = fs::path(descriptionDir) / "bundle";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return true;
    // For a dataDir of "Out/Game.app/Data" the files land in "Out/Game.app". The path must not end
    // in a slash, or parent_path() would give the Data folder itself.
    const fs::path bundle = fs::path(dataDir).parent_path();
    fs::create_directories(bundle, ec);
    if (fs::exists(folder / "info.json") && !WriteInfoPlist(folder / "info.json", bundle / "Info.plist"))
        return false;
    if (fs::exists(folder / "launch-images.json") && !WriteLaunchImages(folder / "launch-images.json", bundle))
        return false;
    if (fs::exists(folder / "GameCenter.json") &&
        !CopyGameCenterDescriptions(folder / "GameCenter.json", bundle / "GameCenter.json"))
        return false;
    // Streaming assets travel as they are, into Data/Raw where the player looks.
    if (fs::is_directory(folder / "StreamingAssets", ec))
    {
        // Raw and its parents are created first, because a recursive fs::copy makes the target
        // directory but not missing parents. The copy sets ec anew, so the test after it reflects
        // the copy alone.
        fs::create_directories(fs::path(dataDir) / "Raw", ec);
        fs::copy(folder / "StreamingAssets", fs::path(dataDir) / "Raw", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Fail((folder / "StreamingAssets").string(), "cannot be copied: " + ec.message());
    }
    return true;
}
