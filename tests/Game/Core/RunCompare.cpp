#include "tests/Game/Core/RunCompare.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace
{
// Replaces, after every occurrence of `label`, the run of characters that
// `figure` accepts (with an optional leading '-' when `signedFigure`) by
// `mask`; an occurrence with no figure after it stays. A scan by hand: the
// logs of a long play run to megabytes, and the sanitized build's regular
// expressions took seconds per log.
template <typename Figure>
std::string MaskAfter(const std::string& text, const std::string& label, bool signedFigure, Figure figure, const std::string& mask)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, from))
    {
        size_t end = at + label.size();
        if (signedFigure && end < text.size() && text[end] == '-' && end + 1 < text.size() && figure(text[end + 1]))
            ++end;
        const size_t figureStart = end;
        while (end < text.size() && figure(text[end]))
            ++end;
        if (end == figureStart)
        {
            // Not a figure: keep the label's first character and look again
            // from the next one.
            out.append(text, from, at + 1 - from);
            from = at + 1;
            continue;
        }
        out.append(text, from, at - from);
        out += mask;
        from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool IsDecimalFigure(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsTimeFigure(char c) { return IsDecimalFigure(c) || c == 'e' || c == '+' || c == '-'; }
} // namespace

std::string RepeatableLog(const std::string& log)
{
    std::string text = log;
    for (const char* measured : {"UnloadTime: ", "Total: ", "FindLiveObjects: ", "CreateObjectMapping: ", "MarkObjects: ", "DeleteObjects: "})
        text = MaskAfter(text, measured, false, IsDecimalFigure, std::string(measured) + "#");
    text = MaskAfter(text, "registered mono modules 0x", false, IsHexDigit, "registered mono modules #");
    // The graphics device logs its context's address, which follows the heap.
    return MaskAfter(text, "Context handle ", true, IsDigit, "Context handle #");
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
    if (file.ends_with("analytics-events.jsonl") || file.ends_with("crash-reports.jsonl") || file.ends_with("attribution.jsonl"))
        return MaskAfter(text, "\"time\":", false, IsTimeFigure, "\"time\":#");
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
