/*
 * Runs the data tool as a child process and prepares and reads the files around it. A typical test
 * writes a description into a temporary folder, runs the tool's build command on it, has the tool
 * dump the result as JSON and looks up objects there by pathID. Most helpers report failure
 * through an empty or null result instead of an exception, so callers check before they go on.
 * Archives are put together byte by byte here, without the tool, to serve as input for it.
 */
#include "DataToolTestSupport.h"
#include "Tools/velmo-data/FieldJson.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <lz4.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace datatool
{
namespace
{
std::string ReadText(const std::string& path)
{
    Bytes b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
}

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string Quote(const std::string& word)
{
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Works for files and for emptied folders. A result other than 0 stops the walk that calls it.
int RemoveEntry(const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }

// Numbers go into archives with the high byte first: 0x0102 becomes 01 02.
void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void PutU32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void PutU64(Bytes& b, uint64_t v)
{
    PutU32(b, uint32_t(v >> 32));
    PutU32(b, uint32_t(v));
}
void PutText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
}

ToolResult RunTool(const std::vector<std::string>& args)
{
    return RunProgram(VELMO_DATA_TOOL, args);
}

ToolResult RunToolWithTestScripts(const std::vector<std::string>& args)
{
    return RunProgram(VELMO_DATA_TOOL_WITH_TEST_SCRIPTS, args);
}

ToolResult RunProgram(const char* program, const std::vector<std::string>& args)
{
    // Holds the captured output. It is deleted on return, so both files must be read into the
    // result before that.
    TempFolder scratch;
    std::string command = Quote(program);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(scratch / "out") + " 2>" + Quote(scratch / "err");
    ToolResult result;
    const int raw = std::system(command.c_str());
    // The command runs through a shell, which itself exits with 127 when the program cannot be
    // found. A program ended by a signal shows up as -1 or as the shell's 128 plus the signal
    // number, so neither looks like an ordinary exit with 1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadText(scratch / "out");
    result.err = ReadText(scratch / "err");
    return result;
}

TempFolder::TempFolder()
{
    // Has to be a writable array, because mkdtemp puts the chosen name over the X's. If it fails
    // the path stays empty, and the destructor then deletes nothing.
    char pattern[] = "/tmp/velmo-datatool-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Path = made ? made : "";
}

TempFolder::~TempFolder()
{
    // FTW_DEPTH visits the contents before their folder, which remove needs since it only deletes
    // empty ones. FTW_PHYS does not follow symbolic links, so a link is deleted and its target
    // left alone.
    if (!m_Path.empty())
        nftw(m_Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteWholeFile(const std::string& path, const std::string& text)
{
    return WriteWholeFile(path, Bytes(text.begin(), text.end()));
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed first and the write result looked at second, so a failed write does not
    // leak the handle. Closing can fail too, when buffered data cannot be written out.
    return fclose(f) == 0 && ok;
}

Bytes ReadWholeFile(const std::string& path)
{
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty one; callers that care
    // have to tell them apart themselves.
    if (!f)
        return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

void WriteDescription(const std::string& folder, const std::vector<std::pair<std::string, std::string> >& files)
{
    // The result is ignored so that a test can write to the same folder again, replacing files of
    // the same name. Only the last level is created; the folder above must exist.
    mkdir(folder.c_str(), 0755);
    for (const auto& f : files)
        WriteWholeFile(folder + "/" + f.first, f.second);
}

nlohmann::ordered_json Dump(const std::string& path, const std::string& node)
{
    std::vector<std::string> args = { "dump", path };
    if (!node.empty())
    {
        args.push_back("--node");
        args.push_back(node);
    }
    ToolResult r = RunTool(args);
    // A failed run gives a null value and unreadable output a discarded one. Neither is an object,
    // so FindObject returns null for both.
    if (r.status != 0)
        return nlohmann::ordered_json();
    // The tool's own reader gives the library parser's document without the
    // copies that parser makes of a large dump's members (a font's bytes).
    nlohmann::ordered_json dump;
    if (!ParseOrderedJson(r.out.data(), r.out.data() + r.out.size(), dump))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return dump;
}

const nlohmann::ordered_json* FindObject(const nlohmann::ordered_json& dump, int64_t pathID)
{
    if (!dump.is_object() || !dump.contains("objects"))
        return nullptr;
    // The result points into the dump that was passed in, so that must be a variable that lives
    // on, not a temporary.
    for (const auto& o : dump["objects"])
        if (o["pathID"] == pathID)
            return &o;
    return nullptr;
}

// Joins the entries into one payload, cuts it into blocks packed with LZ4 and puts the header and
// tables in front. Offsets in the directory refer to the unpacked payload: entries of 5 and 3
// bytes start at 0 and 5, wherever the blocks are cut. blockSize must be above 0, or the loop over
// the payload would not advance.
Bytes MakeArchive(const std::vector<std::pair<std::string, Bytes> >& entries, uint32_t blockSize)
{
    Bytes payload;
    Bytes directory;
    PutU32(directory, uint32_t(entries.size()));
    for (const auto& e : entries)
    {
        PutU64(directory, payload.size());
        PutU64(directory, e.second.size());
        PutU32(directory, 4);
        PutText(directory, e.first);
        payload.insert(payload.end(), e.second.begin(), e.second.end());
    }
    Bytes table(16, 0);
    Bytes blocks;
    std::vector<std::pair<uint32_t, uint32_t> > sizes;
    for (size_t at = 0; at < payload.size(); at += blockSize)
    {
        // The last block takes what is left: 10 bytes with a block size of 4 give blocks of 4, 4
        // and 2.
        const int n = int(std::min<size_t>(blockSize, payload.size() - at));
        // With room for LZ4's worst case the call cannot run out of space, even when the data
        // grows. The buffer is then cut to the bytes really used.
        Bytes packed(LZ4_compressBound(n));
        const int got = LZ4_compress_default(reinterpret_cast<const char*>(payload.data() + at), reinterpret_cast<char*>(packed.data()), n, int(packed.size()));
        packed.resize(size_t(got));
        blocks.insert(blocks.end(), packed.begin(), packed.end());
        sizes.push_back({ uint32_t(n), uint32_t(got) });
    }
    PutU32(table, uint32_t(sizes.size()));
    for (const auto& s : sizes)
    {
        PutU32(table, s.first);
        PutU32(table, s.second);
        PutU16(table, 2);
    }
    table.insert(table.end(), directory.begin(), directory.end());

    Bytes out;
    PutText(out, "VelmoFS");
    PutU32(out, 6);
    PutText(out, "5.x.x");
    PutText(out, "3042.7.5f2");
    // The total is known only once everything is appended, so eight zero bytes hold its place and
    // are overwritten at the end.
    const size_t sizeAt = out.size();
    PutU64(out, 0);
    // The table is added as it is, without packing, so the same length goes in twice.
    PutU32(out, uint32_t(table.size()));
    PutU32(out, uint32_t(table.size()));
    PutU32(out, 0x40);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), blocks.begin(), blocks.end());
    const uint64_t total = out.size();
    // Written over the eight reserved bytes, high byte first like the other numbers: the first
    // step shifts by 56 and the last by 0.
    for (int i = 0; i < 8; ++i)
        out[sizeAt + i] = uint8_t(total >> (56 - 8 * i));
    return out;
}
}
