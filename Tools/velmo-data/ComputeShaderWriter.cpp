/*
 * Serializes the JSON description of one shader into a byte record with a single variant, and
 * supplies the text reading and checks that the asset writer uses too. WriteComputeShaderRecord
 * checks the top-level keys first, then appends a header and, for each kernel, its name, its
 * assembled program and two binding lists. The helpers keep no state: the output vector and the
 * error string are passed along. The order of the Put calls is the record's layout.
 */
#include "Tools/velmo-data/ComputeShaderWriter.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace
{
const int32_t kRendererOpenGLES3 = 11;


// The result is empty or ends in a slash, so a file name can be appended as it stands.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}



// Writes the low byte first on any host, so 11 is stored as 0B 00 00 00.
void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// The length counts the text alone, and the zeros after it depend on the size of the whole vector.
// From an aligned start "SkinB1" takes 4 + 6 + 2 = 12 bytes.
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    PutInt(out, (int32_t)text.size());
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() & 3)
        out.push_back(0);
}

// A {"name": binding} object as {string, int32} pairs.
bool PutBindings(const json& description, const char* key, std::vector<uint8_t>& out, std::string& error)
{
    auto it = description.find(key);
    // A missing key and an empty object produce the same bytes, a count of zero.
    if (it == description.end())
    {
        PutInt(out, 0);
        return true;
    }
    if (!it->is_object())
    {
        error = std::string("\"") + key + "\" must map property names to bindings";
        return false;
    }
    PutInt(out, (int32_t)it->size());
    for (auto entry = it->begin(); entry != it->end(); ++entry)
    {
        // The type test has to precede the comparisons, since nlohmann orders values of different
        // types by type and not by content.
        if (!IsComputeShaderIdentifier(entry.key()) || !entry->is_number_integer() || *entry < 0 || *entry > 1023)
        {
            error = std::string("\"") + key + "\": \"" + entry.key() + "\" needs a binding from 0 to 1023";
            return false;
        }
        PutString(out, entry.key());
        PutInt(out, entry->get<int32_t>());
    }
    return true;
}
} // namespace

// The vector is filled while the kernels are still being checked, so after a failure it may hold
// part of a record; its contents count only when the result is true.
bool WriteComputeShaderRecord(const std::string& descriptionPath, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    std::string text;
    if (!ReadComputeShaderText(descriptionPath, text))
    {
        error = "the compute shader description cannot be read";
        return false;
    }
    const json description = json::parse(text, nullptr, false);
    if (description.is_discarded() || !description.is_object())
    {
        error = "the compute shader description is not a JSON object";
        return false;
    }
    auto name = description.find("name");
    auto glsl = description.find("glsl");
    auto kernels = description.find("kernels");
    if (name == description.end() || !name->is_string() || name->get<std::string>().empty())
    {
        error = "\"name\" must name the compute shader";
        return false;
    }
    if (glsl == description.end() || !glsl->is_object() || !glsl->contains("gles3") || !(*glsl)["gles3"].is_string())
    {
        error = "\"glsl\" must name the kernels' source file under \"gles3\"";
        return false;
    }
    // A "version" that is present but not a string is treated like a missing one.
    const std::string version = glsl->contains("version") && (*glsl)["version"].is_string()
                                    ? (*glsl)["version"].get<std::string>()
                                    : std::string("310 es");
    std::string source;
    const std::string sourcePath = FolderOf(descriptionPath) + (*glsl)["gles3"].get<std::string>();
    if (!ReadComputeShaderText(sourcePath, source) || source.empty() || !IsComputeShaderAsciiText(source) || !IsComputeShaderAsciiText(version))
    {
        error = "the kernels' source \"" + sourcePath + "\" cannot be read or is not ASCII text";
        return false;
    }
    if (kernels == description.end() || !kernels->is_array() || kernels->empty())
    {
        error = "\"kernels\" must list at least one kernel";
        return false;
    }

    // One variant: the OpenGL ES 3 renderer at any level.
    PutString(out, name->get<std::string>());
    // Variant count, renderer, level and kernel count follow the name in this order.
    PutInt(out, 1);
    PutInt(out, kRendererOpenGLES3);
    PutInt(out, 0);
    PutInt(out, (int32_t)kernels->size());
    std::set<std::string> names;
    for (size_t i = 0; i < kernels->size(); ++i)
    {
        const json& kernel = (*kernels)[i];
        const std::string where = "kernels[" + std::to_string(i) + "]";
        // The clauses run left to right, so a name enters the set only after it has proved to be a
        // valid identifier. insert() reports false for a repeat, which gives duplicates the same
        // message as missing names.
        if (!kernel.is_object() || !kernel.contains("name") || !kernel["name"].is_string() ||
            !IsComputeShaderIdentifier(kernel["name"].get<std::string>()) || !names.insert(kernel["name"].get<std::string>()).second)
        {
            error = where + " needs a \"name\" of its own";
            return false;
        }
        // The version line must open the program and the defines must stand before the source that
        // tests them, so "BONES_PER_VERTEX": 1 yields "#version 310 es", "#define BONES_PER_VERTEX
        // 1" and then the shared text.
        std::string program = "#version " + version + "\n";
        if (kernel.contains("defines"))
        {
            const json& defines = kernel["defines"];
            if (!defines.is_object())
            {
                error = where + ": \"defines\" must map names to whole numbers";
                return false;
            }
            for (auto define = defines.begin(); define != defines.end(); ++define)
            {
                if (!IsComputeShaderIdentifier(define.key()) || !define->is_number_integer())
                {
                    error = where + ": the define \"" + define.key() + "\" needs a whole number";
                    return false;
                }
                program += "#define " + define.key() + " " + std::to_string(define->get<long long>()) + "\n";
            }
        }
        program += source;
        PutString(out, kernel["name"].get<std::string>());
        PutString(out, program);
        // The bindings are looked up in the description, not in the kernel, so every kernel record
        // repeats the same two lists.
        if (!PutBindings(description, "buffers", out, error) || !PutBindings(description, "values", out, error))
            return false;
    }
    return true;
}

// Binary mode keeps line endings as they are in the file. An empty file still counts as read,
// which is why the writers test their GLSL source for emptiness themselves. When the file cannot
// be opened, out keeps its former value.
bool ReadComputeShaderText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The casts are needed because the ctype functions are undefined for negative values, which bytes
// from 0x80 up become where char is signed. "_a1" passes, while "1a" and an empty name do not.
bool IsComputeShaderIdentifier(const std::string& name)
{
    if (name.empty() || !(std::isalpha((unsigned char)name[0]) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum((unsigned char)c) || c == '_'))
            return false;
    return true;
}

// Empty text passes, so a caller that needs content has to test for it separately.
bool IsComputeShaderAsciiText(const std::string& text)
{
    for (char c : text)
        if ((unsigned char)c >= 0x80 || c == '\0')
            return false;
    return true;
}
