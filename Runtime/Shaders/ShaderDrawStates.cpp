/*
 * Loads the draw-state list into a map keyed by shader name, pass type and keywords, and answers
 * lookups from it. Reading adds to what the map holds, so several texts can be read one after
 * another.
 */
#include "Runtime/Shaders/ShaderDrawStates.h"

#include <cstdlib>
#include <sstream>

#include "Runtime/Files/DataFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Files/FileUtilities.h"

const char* const ShaderDrawStates::kFileName = "shader_draw_states.txt";

int ShaderDrawStates::ReadText(const std::string& text, const std::string& source)
{
    std::stringstream in(text);
    std::string line;
    int number = 0, read = 0;
    while (std::getline(in, line))
    {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        // Once a tab is missing, npos carries on through b and c, so testing c alone covers all
        // three.
        const size_t a = line.find('\t');
        const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        const size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        GfxDrawStateRecord record;
        const std::string passText = line.substr(0, a == std::string::npos ? 0 : a);
        char* end = nullptr;
        const long passType = c == std::string::npos ? -1 : std::strtol(passText.c_str(), &end, 10);
        // The pass type must be a whole non-negative number; an empty one needs the test of a,
        // since strtol gives 0 for it. The shader name must not be empty, but the keywords may be.
        if (c == std::string::npos || end == nullptr || *end != '\0' || a == 0 || passType < 0 || b == a + 1 ||
            !record.Parse(line.substr(c + 1)))
        {
            ErrorString((source + ":" + std::to_string(number) + ": not a draw-state entry, skipped").c_str());
            continue;
        }
        // Lines with the same key pile up in file order.
        m_States[Key(line.substr(a + 1, b - a - 1), int(passType), line.substr(b + 1, c - b - 1))].push_back(record);
        ++read;
    }
    return read;
}

void ShaderDrawStates::ReadDataFolderList()
{
    const core::string path = GetDataFolderPath() + "/" + kFileName;
    if (!IsFileCreated(path))
        return;
    core::string text;
    if (!ReadTextFile(text, path))
    {
        ErrorString(("Could not read the shader draw states " + std::string(path.c_str())).c_str());
        return;
    }
    ReadText(std::string(text.c_str(), text.size()), path.c_str());
}

const std::vector<GfxDrawStateRecord>* ShaderDrawStates::Find(const std::string& shader, int passType, const std::string& keywords) const
{
    const auto found = m_States.find(Key(shader, passType, keywords));
    return found == m_States.end() ? nullptr : &found->second;
}

int ShaderDrawStates::WindowSamples() const
{
    std::map<int, int> counts;
    for (const auto& entry : m_States)
        for (const GfxDrawStateRecord& state : entry.second)
            if (state.colorFormat == 0)
                ++counts[state.samples];
    int samples = 0, most = 0;
    // The map runs in ascending order and the comparison is strict, so with 1 and 4 samples
    // counted five times each, 1 stays.
    for (const auto& count : counts)
        if (count.second > most)
        {
            samples = count.first;
            most = count.second;
        }
    return samples;
}
