/*
 * Builds a test bundle by loading the JSON descriptions into memory, letting the caller edit them,
 * writing them out and running the data tool on the result. Edits touch only the copy under the
 * given directory.
 */
#include "tests/Classes/TestBundle.h"
#include "tests/Support/ChildSanitizer.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be opened gives an empty string, so callers can poll for output that doesn't
// exist yet.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns a reference into 'files', so assigning through it changes what gets written.
json& BuildSettingsFields(BundleFiles& files)
{
    for (json& object : files["globalgamemanagers"]["objects"])
        if (object["class"] == "BuildSettings")
            return object["fields"];
    return files["globalgamemanagers"];
}

bool WriteTestBundle(const std::string& dir, const BundleEdit& edit, std::string& log)
{
    BundleFiles files;
    for (const auto& entry : fs::directory_iterator(VELMO_TEST_BUNDLE))
        files[entry.path().stem().string()] = json::parse(ReadWholeFile(entry.path().string()));
    if (edit)
        edit(files);
    const std::string description = dir + "/description";
    // A directory may be reused: files left from an earlier call would otherwise undo an edit that
    // erases one.
    fs::remove_all(description);
    fs::remove_all(dir + "/bundle");
    fs::create_directories(description);
    for (const auto& file : files)
        std::ofstream(description + "/" + file.first + ".json") << file.second.dump(1);
    const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + VELMO_DATA_TOOL + "' build '" + description +
                                "' '" + dir + "/bundle/Data' > '" + dir + "/tool.log' 2>&1";
    const int status = system(command.c_str());
    log = ReadWholeFile(dir + "/tool.log");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
