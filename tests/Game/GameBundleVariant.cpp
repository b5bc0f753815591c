#include "tests/Game/GameBundleVariant.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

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

nlohmann::json ReadJson(const fs::path& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// The probe's script asset (in the tests' assembly) and one object carrying
// it at the end of the level, at path ids of their own.
void AddProbe(const fs::path& descriptions, const std::string& levelFile, const std::string& probeClass)
{
    const int script = 9000, go = 9001, transform = 9002, behaviour = 9003;
    nlohmann::json assets = ReadJson(descriptions / "globalgamemanagers.assets.json");
    assets["objects"].push_back({{"class", "MonoScript"}, {"pathID", script},
                                 {"fields", {{"m_Name", probeClass}, {"m_ClassName", probeClass}, {"m_Namespace", "GameTests"},
                                             {"m_AssemblyName", "GameTests.dll"}}}});
    std::ofstream(descriptions / "globalgamemanagers.assets.json") << assets.dump(1);
    nlohmann::json managers = ReadJson(descriptions / "globalgamemanagers.json");
    for (nlohmann::json& o : managers["objects"])
        if (o["class"] == "MonoManager")
        {
            o["fields"]["m_Scripts"].push_back({{"file", "globalgamemanagers.assets"}, {"pathID", script}});
            o["fields"]["m_AssemblyNames"].push_back("GameTests.dll");
            o["fields"]["m_AssemblyTypes"].push_back(1);
        }
    std::ofstream(descriptions / "globalgamemanagers.json") << managers.dump(1);
    nlohmann::json level = ReadJson(descriptions / (levelFile + ".json"));
    level["objects"].push_back({{"class", "GameObject"}, {"pathID", go},
                                {"fields", {{"m_Name", probeClass}, {"m_IsActive", true},
                                            {"m_Component", {{{"component", {{"pathID", transform}}}}, {{"component", {{"pathID", behaviour}}}}}}}}});
    level["objects"].push_back({{"class", "Transform"}, {"pathID", transform}, {"fields", {{"m_GameObject", {{"pathID", go}}}}}});
    level["objects"].push_back({{"class", "MonoBehaviour"}, {"pathID", behaviour},
                                {"fields", {{"m_GameObject", {{"pathID", go}}}, {"m_Enabled", 1},
                                            {"m_Script", {{"file", "globalgamemanagers.assets"}, {"pathID", script}}}}}});
    std::ofstream(descriptions / (levelFile + ".json")) << level.dump(1);
}

// Variant bundles live for the whole test process and go when it exits; a
// variant whose build failed stays behind so that its build.log can be read.
struct VariantRoots
{
    std::vector<fs::path> roots;
    ~VariantRoots()
    {
        if (std::getenv("VELMO_KEEP_VARIANTS") != nullptr)
            return;
        for (const fs::path& root : roots)
        {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
};

std::string BuildVariant(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass, std::string& error)
{
    static std::map<std::string, std::string> built;
    static VariantRoots roots;
    const std::string key = sceneName + "/" + probeClass;
    if (auto it = built.find(key); it != built.end())
        return it->second;
    const fs::path root = fs::temp_directory_path() /
                          ("velmo-game-" + sceneName + (probeClass.empty() ? "" : "-" + probeClass) + "-" + std::to_string(::getpid()));
    const fs::path descriptions = root / "descriptions";
    fs::remove_all(root);
    fs::create_directories(descriptions);
    fs::copy(VELMO_GAME_SOURCE, descriptions, fs::copy_options::recursive);
    if (!ReplaceFirstScene(descriptions / "level0.json", sceneName))
    {
        error = "the boot scene has no loader";
        return "";
    }
    if (!probeClass.empty())
        AddProbe(descriptions, levelFile, probeClass);
    const std::string data = (root / "bundle" / "Data").string();
    const std::string tool = std::string("ASAN_OPTIONS=detect_leaks=0 ") + (probeClass.empty() ? VELMO_DATA_TOOL : VELMO_GAME_TEST_DATA_TOOL);
    if (Run(tool + " build " + descriptions.string() + " " + data + " > " + (root / "build.log").string() + " 2>&1") != 0 ||
        Run(tool + " build " + VELMO_BUILTIN_SOURCE + " " + data + " >> " + (root / "build.log").string() + " 2>&1") != 0)
    {
        error = "the data tool refused the variant; see " + (root / "build.log").string();
        return "";
    }
    // The clips the build writes into Data/Raw (the intro movies), and the
    // files beside Data (Info.plist and the rest), as the game bundle has them.
    const fs::path raw = fs::path(VELMO_GAME_BUNDLE) / "Data" / "Raw";
    if (fs::exists(raw))
        fs::copy(raw, fs::path(data) / "Raw", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_GAME_BUNDLE))
        if (e.path().filename() != "Data" && e.path().filename() != ".built")
            fs::copy(e.path(), root / "bundle" / e.path().filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    roots.roots.push_back(root);
    built[key] = (root / "bundle").string();
    return built[key];
}
} // namespace

std::string GameBundleStartingIn(const std::string& sceneName, std::string& error) { return BuildVariant(sceneName, "", "", error); }

std::string GameBundleStartingInWithProbe(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass,
                                          std::string& error)
{
    return BuildVariant(sceneName, levelFile, probeClass, error);
}
