#include "tests/Game/Core/RunCompare.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

std::string RepeatableLog(const std::string& log)
{
    static const std::regex measured(R"((UnloadTime: |Total: |FindLiveObjects: |CreateObjectMapping: |MarkObjects: |DeleteObjects: )[0-9.]+)");
    static const std::regex address(R"(registered mono modules 0x[0-9a-f]+)");
    // The graphics device logs its context's address, which follows the heap.
    static const std::regex context(R"(Context handle -?[0-9]+)");
    return std::regex_replace(std::regex_replace(std::regex_replace(log, measured, "$1#"), address, "registered mono modules #"), context,
                              "Context handle #");
}

namespace
{
std::vector<std::string> FilesUnder(const std::string& root)
{
    std::vector<std::string> files;
    if (!fs::exists(root))
        return files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The analytics, crash-report and attribution stand-ins stamp their lines
// with the time of day, like the services they stand for; those stamps are
// masked (a timed event's "$duration" is still compared).
std::string Comparable(const std::string& file, const std::string& text)
{
    static const std::regex stamp(R"("time":[0-9.e+-]+)");
    if (file.ends_with("analytics-events.jsonl") || file.ends_with("crash-reports.jsonl") || file.ends_with("attribution.jsonl"))
        return std::regex_replace(text, stamp, "\"time\":#");
    return text;
}

void CompareFolders(const std::string& a, const std::string& b, const std::string& label, std::vector<std::string>& out)
{
    const std::vector<std::string> fa = FilesUnder(a), fb = FilesUnder(b);
    if (fa != fb)
    {
        out.push_back(label + ": different files");
        return;
    }
    for (const std::string& f : fa)
    {
        // The log and the console are compared line by line.
        if (f == "player.log" || f == "output.txt")
            continue;
        if (Comparable(f, ReadFileText(a + "/" + f)) != Comparable(f, ReadFileText(b + "/" + f)))
            out.push_back(label + ": " + f);
    }
}

// The first line where the two texts differ once masked, if any.
void CompareLines(const std::string& a, const std::string& b, const std::string& label, std::vector<std::string>& out)
{
    std::istringstream la(RepeatableLog(a)), lb(RepeatableLog(b));
    std::string x, y;
    for (int line = 1;; ++line)
    {
        const bool moreA = static_cast<bool>(std::getline(la, x)), moreB = static_cast<bool>(std::getline(lb, y));
        if (!moreA && !moreB)
            return;
        if (moreA != moreB || x != y)
        {
            out.push_back(label + " line " + std::to_string(line) + ": \"" + (moreA ? x : "") + "\" vs \"" + (moreB ? y : "") + "\"");
            return;
        }
    }
}
} // namespace

std::vector<std::string> RunDifferences(const GameRun& a, const std::string& homeA, const GameRun& b, const std::string& homeB)
{
    std::vector<std::string> out;
    CompareLines(a.log, b.log, "log", out);
    CompareLines(a.output, b.output, "console", out);
    CompareFolders(a.out, b.out, "run output", out);
    CompareFolders(homeA, homeB, "persistent data", out);
    return out;
}

std::vector<std::string> LevelsEntered(const std::string& persistentData)
{
    std::istringstream lines(ReadFileText(persistentData + "/analytics-events.jsonl"));
    std::vector<std::string> levels;
    for (std::string line; std::getline(lines, line);)
    {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("event", "") == "Level Entered" && event.contains("properties"))
            levels.push_back(event["properties"].value("level", ""));
    }
    return levels;
}
