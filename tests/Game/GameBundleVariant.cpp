#include "tests/Game/GameBundleVariant.h"
#include "tests/Support/ChildSanitizer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/Game/GameRunCache.h"
#include "tests/Support/ChildProcess.h"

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

// Runs the data tool with its output appended to the log; the wait status,
// or -1 when it could not be started (the reason in the log).
int RunTool(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& log)
{
    ChildProgram child;
    child.program = tool;
    child.arguments = arguments;
    child.setVariables = {"ASAN_OPTIONS=" + VelmoTest::ChildAsanOptions()};
    child.outputFile = log.string();
    child.appendOutput = true;
    std::string error;
    const pid_t pid = SpawnChildProgram(child, error);
    if (pid < 0)
    {
        std::ofstream(log, std::ios::app) << error << "\n";
        return -1;
    }
    return WaitForChildProgram(pid);
}

std::string DescribeToolEnd(int status)
{
    if (status == -1)
        return "could not be started";
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// The last lines of the log, enough to name the cause in a test's own output.
std::string LogTail(const fs::path& log)
{
    constexpr size_t kLines = 12, kBytes = 1500;
    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string tail;
    for (size_t i = lines.size() > kLines ? lines.size() - kLines : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    if (tail.size() > kBytes)
        tail = "..." + tail.substr(tail.size() - kBytes);
    return tail;
}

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

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// prefix, digits, suffix.
bool NumberedName(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()).find_first_not_of("0123456789") == std::string::npos;
}

// A scene's description ("level4") or a scene's shared assets
// ("sharedassets4.assets"): the tool reads nothing from them for the other
// files, so they can be left out of a build that names none of them. The
// managers and the other assets are built every time: the tool takes its
// script assemblies from the managers, which no description names.
bool IsSceneOrSharedAssets(const std::string& name)
{
    return NumberedName(name, "level", "") || NumberedName(name, "sharedassets", ".assets");
}

// The scenes and shared assets that game/ has the same and that no
// description built again names: their built files are the base's. A built
// description's references are resolved against the descriptions of the
// build (a script field's only there), so whatever one names is built with
// it; what nobody built names is the base's, which a build of every
// description writes the same.
std::set<std::string> DescriptionsAsInTheBase(const fs::path& descriptions, const std::set<std::string>* unchanged)
{
    std::map<std::string, std::string> texts;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(descriptions, ec))
        if (e.path().extension() == ".json" && e.is_regular_file(ec))
            texts[e.path().stem().string()] = ReadText(e.path());
    std::set<std::string> same;
    for (const auto& [name, text] : texts)
        if (IsSceneOrSharedAssets(name) &&
            (unchanged ? unchanged->count(name) > 0 : text == ReadText(fs::path(VELMO_GAME_SOURCE) / (name + ".json"))))
            same.insert(name);
    // Each built description is read once for the names it holds.
    std::vector<std::string> built;
    for (const auto& [name, text] : texts)
        if (!same.count(name))
            built.push_back(name);
    while (!built.empty())
    {
        const std::string& text = texts[built.back()];
        built.pop_back();
        for (auto it = same.begin(); it != same.end();)
            if (text.find("\"" + *it + "\"") != std::string::npos)
            {
                built.push_back(*it);
                it = same.erase(it);
            }
            else
                ++it;
    }
    return same;
}

// The tool's build of game/ itself with the built-in resources (nothing
// beside Data), made once per tool and build folder like a variant; empty,
// with the reason in error, when it failed.
std::string BaseData(const std::string& tool, std::string& error);

bool FullBuild(const fs::path& descriptions, const std::string& tool, const fs::path& data, const fs::path& log, std::string& error)
{
    for (const std::string& source : {descriptions.string(), std::string(VELMO_BUILTIN_SOURCE)})
        if (const int status = RunTool(tool, {"build", source, data.string()}, log); status != 0)
        {
            error = "the data tool refused the descriptions (building " + source + "): " + DataToolFailure(status, log.string());
            return false;
        }
    return true;
}

// Only the descriptions a scene of the base does not stand for are built
// (in a folder beside data, with the folders they read); the rest of data
// is the base's files, which a build of every description writes the same.
bool BuildOverBase(const fs::path& descriptions, const std::set<std::string>& asInBase, const fs::path& base, const std::string& tool,
                   const fs::path& data, const fs::path& log, std::string& error)
{
    const fs::path changed = data.parent_path() / "changed-descriptions";
    std::error_code ec;
    fs::remove_all(changed, ec);
    fs::create_directories(changed);
    std::set<std::string> built;
    for (const fs::directory_entry& e : fs::directory_iterator(descriptions))
    {
        const std::string name = e.path().stem().string();
        if (e.is_directory())
            fs::copy(e.path(), changed / e.path().filename(), fs::copy_options::recursive);
        else if (e.path().extension() != ".json" || !asInBase.count(name))
        {
            fs::copy_file(e.path(), changed / e.path().filename());
            built.insert(name);
        }
    }
    if (const int status = RunTool(tool, {"build", changed.string(), data.string()}, log); status != 0)
    {
        error = "the data tool refused the descriptions (building " + changed.string() + "): " + DataToolFailure(status, log.string());
        return false;
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(base))
    {
        const std::string relative = fs::relative(e.path(), base).string();
        const std::string file = relative.size() > 5 && relative.ends_with(".resS") ? relative.substr(0, relative.size() - 5) : relative;
        if (!e.is_regular_file() || built.count(file))
            continue;
        fs::create_directories((data / relative).parent_path());
        fs::copy_file(e.path(), data / relative, fs::copy_options::overwrite_existing);
    }
    return true;
}

// Builds the variant's descriptions and bundle in root; false, with the
// reason in error, when the data tool refused them (root/build.log).
bool BuildVariantIn(const fs::path& root, const std::string& sceneName, const std::string& levelFile, const std::string& probeClass,
                    const std::string& tool, std::string& error)
{
    const fs::path descriptions = root / "descriptions";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(descriptions);
    fs::copy(VELMO_GAME_SOURCE, descriptions, fs::copy_options::recursive);
    if (!ReplaceFirstScene(descriptions / "level0.json", sceneName))
    {
        error = "the boot scene has no loader";
        return false;
    }
    if (!probeClass.empty())
        AddProbe(descriptions, levelFile, probeClass);
    const std::string data = (root / "bundle" / "Data").string();
    if (!BuildGameDescriptions(descriptions.string(), tool, data, (root / "build.log").string(), error))
    {
        error = "the variant was not built: " + error;
        return false;
    }
    // The clips the build writes into Data/Raw (the intro movies), and the
    // files beside Data (Info.plist and the rest), as the game bundle has them.
    const fs::path raw = fs::path(VELMO_GAME_BUNDLE) / "Data" / "Raw";
    if (fs::exists(raw))
        fs::copy(raw, fs::path(data) / "Raw", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The shader warm-up's draw states, which the game bundle's build copies.
    fs::copy_file(descriptions / "shader_draw_states.txt", fs::path(data) / "shader_draw_states.txt", fs::copy_options::overwrite_existing, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_GAME_BUNDLE))
        if (e.path().filename() != "Data" && e.path().filename() != ".built")
            fs::copy(e.path(), root / "bundle" / e.path().filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return true;
}

// What a variant is made of: the descriptions, the built-in resources, the
// tool, and the game bundle's files it copies.
std::string VariantKey(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass, const std::string& tool)
{
    ContentKey key;
    for (const std::string& text : {std::string("variant 1"), sceneName, levelFile, probeClass})
        key.AddText(text);
    key.AddProgram(tool);
    key.AddFolder(VELMO_GAME_SOURCE);
    key.AddFolder(VELMO_BUILTIN_SOURCE);
    key.AddFolder((fs::path(VELMO_GAME_BUNDLE) / "Data" / "Raw").string());
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(VELMO_GAME_BUNDLE, ec))
        if (e.path().filename() != "Data" && e.path().filename() != ".built")
        {
            key.AddText(e.path().filename().string());
            e.is_directory(ec) ? key.AddFolder(e.path().string()) : key.AddFile(e.path().string());
        }
    return key.Hex();
}

// An entry (a variant, a base) is built once per build folder and shared by
// the test processes (built by the first to ask, under a lock the others
// wait on); an entry of an older build of the tool goes when a new one is
// made. An entry whose build failed stays in its ".partial" folder so that
// its build.log can be read, and is built anew at the next ask. The entry's
// folder, or empty with the reason in error.
std::string SharedEntry(const std::string& key, const std::string& tool, const std::function<bool(const fs::path&, std::string&)>& build,
                        std::string& error)
{
    const fs::path folder = fs::path(GameRunCacheFolder()) / "variants";
    const fs::path entry = folder / key, partial = folder / (key + ".partial");
    KeptResultLock lock((folder / (key + ".lock")).string());
    std::error_code ec;
    if (lock.Held() && fs::exists(entry / "made-by", ec))
        return entry.string();
    if (!build(partial, error))
        return "";
    const std::string identity = ProgramIdentity(tool);
    std::ofstream(partial / "made-by") << tool << "\n" << identity << "\n";
    if (!lock.Held())
        return partial.string();
    fs::remove_all(entry, ec);
    fs::rename(partial, entry, ec);
    if (ec)
    {
        error = "the build could not be kept in " + entry.string() + ": " + ec.message();
        return "";
    }
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    {
        std::ifstream in(e.path() / "made-by");
        std::string madeBy, madeIdentity;
        if (e.path() == entry || !std::getline(in, madeBy) || !std::getline(in, madeIdentity) || madeBy != tool || madeIdentity == identity)
            continue;
        KeptResultLock stale(e.path().string() + ".lock");
        fs::remove_all(e.path(), ec);
    }
    return entry.string();
}

std::string SharedVariant(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass, const std::string& tool,
                          std::string& error)
{
    const std::string entry = SharedEntry(VariantKey(sceneName, levelFile, probeClass, tool), tool,
                                          [&](const fs::path& root, std::string& reason) {
                                              return BuildVariantIn(root, sceneName, levelFile, probeClass, tool, reason);
                                          },
                                          error);
    return entry.empty() ? entry : (fs::path(entry) / "bundle").string();
}

std::string BaseData(const std::string& tool, std::string& error)
{
    // The key once per process and tool: the sources stay as they are while
    // the tests run, and a test that builds several bundles would hash them
    // for each.
    static std::map<std::string, std::string> keys;
    std::string& hex = keys[tool];
    if (hex.empty())
    {
        ContentKey key;
        key.AddText("base 1");
        key.AddProgram(tool);
        key.AddFolder(VELMO_GAME_SOURCE);
        key.AddFolder(VELMO_BUILTIN_SOURCE);
        hex = key.Hex();
    }
    const std::string entry = SharedEntry(hex, tool,
                                          [&](const fs::path& root, std::string& reason) {
                                              std::error_code ec;
                                              fs::remove_all(root, ec);
                                              fs::create_directories(root);
                                              return FullBuild(VELMO_GAME_SOURCE, tool, root / "Data", root / "build.log", reason);
                                          },
                                          error);
    return entry.empty() ? entry : (fs::path(entry) / "Data").string();
}

std::string BuildVariant(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass, std::string& error)
{
    static std::map<std::string, std::string> built;
    const std::string key = sceneName + "/" + probeClass;
    if (auto it = built.find(key); it != built.end())
        return it->second;
    const std::string tool = probeClass.empty() ? VELMO_DATA_TOOL : VELMO_GAME_TEST_DATA_TOOL;
    const std::string bundle = SharedVariant(sceneName, levelFile, probeClass, tool, error);
    if (!bundle.empty())
        built[key] = bundle;
    return bundle;
}
} // namespace

std::string DataToolFailure(int waitStatus, const std::string& logFile)
{
    return "it " + DescribeToolEnd(waitStatus) + "; " + logFile + " ends:\n" + LogTail(logFile);
}

std::string GameBundleStartingIn(const std::string& sceneName, std::string& error) { return BuildVariant(sceneName, "", "", error); }

std::string GameBundleStartingInWithProbe(const std::string& sceneName, const std::string& levelFile, const std::string& probeClass,
                                          std::string& error)
{
    return BuildVariant(sceneName, levelFile, probeClass, error);
}

bool BuildGameDescriptions(const std::string& descriptions, const std::string& tool, const std::string& data, const std::string& log,
                           std::string& error, bool overBase, const std::set<std::string>* unchanged)
{
    if (overBase)
    {
        const std::set<std::string> asInBase = DescriptionsAsInTheBase(descriptions, unchanged);
        std::string baseError;
        const std::string base = asInBase.empty() ? std::string() : BaseData(tool, baseError);
        if (!base.empty())
            return BuildOverBase(descriptions, asInBase, base, tool, data, log, error);
        if (!asInBase.empty())
            std::ofstream(log, std::ios::app) << "the base build failed, every description is built: " << baseError << "\n";
    }
    return FullBuild(descriptions, tool, data, log, error);
}
