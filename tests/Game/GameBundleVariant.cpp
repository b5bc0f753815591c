#include "tests/Game/GameBundleVariant.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

bool ReplaceFirstScene(const fs::path& level0, const std::string& sceneName)
{
    std::ifstream in(level0);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string key = "\"firstSceneName\": \"";
    const size_t at = s.find(key);
    if (at == std::string::npos)
        return false;
    const size_t end = s.find('"', at + key.size());
    s.replace(at + key.size(), end - at - key.size(), sceneName);
    std::ofstream(level0) << s;
    return true;
}

int Run(const std::string& command) { return std::system(command.c_str()); }
} // namespace

std::string GameBundleStartingIn(const std::string& sceneName, std::string& error)
{
    static std::map<std::string, std::string> built;
    if (auto it = built.find(sceneName); it != built.end())
        return it->second;
    const fs::path root = fs::temp_directory_path() / ("velmo-game-" + sceneName + "-" + std::to_string(::getpid()));
    const fs::path descriptions = root / "descriptions";
    fs::remove_all(root);
    fs::create_directories(descriptions);
    fs::copy(VELMO_GAME_SOURCE, descriptions, fs::copy_options::recursive);
    if (!ReplaceFirstScene(descriptions / "level0.json", sceneName))
    {
        error = "the boot scene has no loader";
        return "";
    }
    const std::string data = (root / "bundle" / "Data").string();
    const std::string tool = std::string("ASAN_OPTIONS=detect_leaks=0 ") + VELMO_DATA_TOOL;
    if (Run(tool + " build " + descriptions.string() + " " + data + " > " + (root / "build.log").string() + " 2>&1") != 0 ||
        Run(tool + " build " + VELMO_BUILTIN_SOURCE + " " + data + " >> " + (root / "build.log").string() + " 2>&1") != 0)
    {
        error = "the data tool refused the variant; see " + (root / "build.log").string();
        return "";
    }
    // The files beside Data (Info.plist and the rest) as the game bundle has them.
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_GAME_BUNDLE))
        if (e.path().filename() != "Data" && e.path().filename() != ".built")
            fs::copy(e.path(), root / "bundle" / e.path().filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    built[sceneName] = (root / "bundle").string();
    return built[sceneName];
}
