#pragma once
// Runs the data tool as a separate process on small fixtures written into a
// temporary folder.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace datatool
{
typedef std::vector<uint8_t> Bytes;

struct ToolResult
{
    int status = -1;
    std::string out;
    std::string err;
};

// velmo-data with the arguments (each passed as one word).
ToolResult RunTool(const std::vector<std::string>& args);
// The same with the tool that also carries the test scripts
// ("DataToolScripts.dll", tests/DataTool/Scripts).
ToolResult RunToolWithTestScripts(const std::vector<std::string>& args);
ToolResult RunProgram(const char* program, const std::vector<std::string>& args);

class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

bool WriteWholeFile(const std::string& path, const std::string& text);
bool WriteWholeFile(const std::string& path, const Bytes& bytes);
Bytes ReadWholeFile(const std::string& path);

// Writes each {file name, JSON text} into the folder (made when missing).
void WriteDescription(const std::string& folder, const std::vector<std::pair<std::string, std::string> >& files);

// The dump of a file, parsed; a null document when the tool failed.
nlohmann::ordered_json Dump(const std::string& path, const std::string& node = std::string());

// The object of a dump with the path id, or null.
const nlohmann::ordered_json* FindObject(const nlohmann::ordered_json& dump, int64_t pathID);

// An uncompressed-table "VelmoFS" archive of the entries, its payload in
// LZ4 blocks of blockSize bytes.
Bytes MakeArchive(const std::vector<std::pair<std::string, Bytes> >& entries, uint32_t blockSize);
}
