/*
 * Serializes a JSON description into a flat byte record: version, name, then for each variant its
 * renderer, level, kernels and constant buffers. WriteComputeShaderAsset hands the output to an
 * AssetWriter, whose Write calls Variant, which in turn calls Kernel and ConstantBuffer. They all
 * append to one shared vector and return false at the first bad field. Lists are preceded by their
 * count and the record carries no field tags, so the order of the append calls is the format.
 * Bytes go out while checking is still under way, which is why a failure empties the vector at the
 * end.
 */
#include "Tools/velmo-data/ComputeShaderAssetWriter.h"
#include "Tools/velmo-data/ComputeShaderWriter.h"

#include <set>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace
{
const int32_t kStoredVersion = 1;
// Both limits are inclusive. The messages in Resources and ConstantBuffer spell out 1023 and 65536
// as text, so a change here needs one there.
const int32_t kMaxBinding = 1023;
const int32_t kMaxBufferSize = 64 * 1024;

// Holds references to the caller's vector and error string, so both must outlive it. Text pads by
// the size of the whole vector, so the vector should be empty when Write starts.
class AssetWriter
{
public:
    AssetWriter(std::vector<uint8_t>& out, std::string& error) : m_Out(out), m_Error(error) {}

    bool Write(const std::string& descriptionPath);

private:
    // A method that gets false from a nested writer returns without calling this again, so the
    // innermost and most specific reason survives.
    bool Fail(const std::string& reason)
    {
        m_Error = reason;
        return false;
    }
    // Least significant byte first, whatever the host's byte order. Shifting an unsigned copy
    // keeps negative values well defined: -1 becomes four 0xFF bytes.
    void Int(int32_t value)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            m_Out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The stored length leaves out the padding. From an aligned start "paint" takes 4 + 5 + 3 = 12
    // bytes, and an empty string only its four-byte zero length. The output is aligned to four
    // again after each call.
    void Text(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        while (m_Out.size() & 3)
            m_Out.push_back(0);
    }
    bool Variant(const json& variant, const std::string& folder, const std::string& where);
    bool Kernel(const json& kernel, const std::string& source, const std::string& version, const std::string& where);
    bool Resources(const json& kernel, const char* key, const std::string& where);
    bool ConstantBuffer(const json& buffer, const std::string& where);

    std::vector<uint8_t>& m_Out;
    std::string& m_Error;
};

// An optional whole number of the object within a range.
bool Number(const json& object, const char* key, int32_t fallback, int32_t low, int32_t high, int32_t& out)
{
    auto it = object.find(key);
    if (it == object.end())
    {
        // The fallback is not held against the range, so a caller can pass one outside it to
        // recognise a missing key, as Variant does for "renderer".
        out = fallback;
        return true;
    }
    // The range is tested on the JSON number before it is narrowed, so 4294967297 is refused
    // instead of turning into 1.
    if (!it->is_number_integer() || *it < low || *it > high)
        return false;
    out = it->get<int32_t>();
    return true;
}

// Writes one name-to-binding map as a count followed by five fields per entry. Under "textures",
// "Source": 2 is stored as "Source", an empty string, 2, -1 and 2; in the other lists the last
// field is -1. Entries keep the description's order because the json type here is the ordered one.
bool AssetWriter::Resources(const json& kernel, const char* key, const std::string& where)
{
    auto it = kernel.find(key);
    if (it == kernel.end())
    {
        Int(0);
        return true;
    }
    if (!it->is_object())
        return Fail(where + ": \"" + key + "\" must map names to bindings");
    // The count goes out before the entries are checked. A bad entry fails the whole asset, so a
    // count that does not match its entries is never handed back.
    Int(static_cast<int32_t>(it->size()));
    for (auto entry = it->begin(); entry != it->end(); ++entry)
    {
        if (!IsComputeShaderIdentifier(entry.key()) || !entry->is_number_integer() || *entry < 0 || *entry > kMaxBinding)
            return Fail(where + ": \"" + key + "\": \"" + entry.key() + "\" needs a binding from 0 to 1023");
        Text(entry.key());
        Text(std::string());
        Int(entry->get<int32_t>());
        Int(-1);
        Int(std::string(key) == "textures" ? 2 : -1);
    }
    return true;
}

// Stores the name, constant buffers, textures, a zero sampler count, in-buffers, out-buffers and
// finally the program. The Resources calls are split in two groups only because the sampler count
// sits between them.
bool AssetWriter::Kernel(const json& kernel, const std::string& source, const std::string& version,
                         const std::string& where)
{
    if (!kernel.is_object() || !kernel.contains("name") || !kernel["name"].is_string() ||
        !IsComputeShaderIdentifier(kernel["name"].get<std::string>()))
        return Fail(where + " needs a \"name\"");
    // GLSL wants #version ahead of everything but comments and white space, so it leads, and the
    // shared source must not bring its own. The defines follow, so that the source after them sees
    // their values: DIAGONAL set to 1 adds the line "#define DIAGONAL 1".
    std::string program = "#version " + version + "\n";
    if (auto defines = kernel.find("defines"); defines != kernel.end())
    {
        if (!defines->is_object())
            return Fail(where + ": \"defines\" must map names to whole numbers");
        for (auto define = defines->begin(); define != defines->end(); ++define)
        {
            if (!IsComputeShaderIdentifier(define.key()) || !define->is_number_integer())
                return Fail(where + ": the define \"" + define.key() + "\" needs a whole number");
            program += "#define " + define.key() + " " + std::to_string(define->get<long long>()) + "\n";
        }
    }
    program += source;
    Text(kernel["name"].get<std::string>());
    if (!Resources(kernel, "constantBuffers", where) || !Resources(kernel, "textures", where))
        return false;
    Int(0); // built-in samplers: none in GLSL kernels
    if (!Resources(kernel, "inBuffers", where) || !Resources(kernel, "outBuffers", where))
        return false;
    Text(program);
    return true;
}

// Writes the name, the size, a count and then six fields per value. A missing "size" is stored as
// 0 and a missing "values" as a count of 0.
bool AssetWriter::ConstantBuffer(const json& buffer, const std::string& where)
{
    if (!buffer.is_object() || !buffer.contains("name") || !buffer["name"].is_string() ||
        !IsComputeShaderIdentifier(buffer["name"].get<std::string>()))
        return Fail(where + " needs a \"name\"");
    int32_t size = 0;
    if (!Number(buffer, "size", 0, 0, kMaxBufferSize, size))
        return Fail(where + ": \"size\" must be a byte count from 0 to 65536");
    Text(buffer["name"].get<std::string>());
    Int(size);
    const json values = buffer.contains("values") ? buffer["values"] : json::array();
    if (!values.is_array())
        return Fail(where + ": \"values\" must list the buffer's values");
    Int(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const json& value = values[i];
        const std::string at = where + ".values[" + std::to_string(i) + "]";
        if (!value.is_object() || !value.contains("name") || !value["name"].is_string() ||
            !IsComputeShaderIdentifier(value["name"].get<std::string>()))
            return Fail(at + " needs a \"name\"");
        // A "type" that is not a string counts as missing and becomes "float", while an unknown
        // string such as "double" gets code -1 and is refused below.
        const std::string type = value.contains("type") && value["type"].is_string() ? value["type"].get<std::string>()
                                                                                       : std::string("float");
        const int32_t typeCode = type == "float" ? 0 : type == "int" ? 1 : type == "uint" ? 2 : -1;
        int32_t offset = 0, arraySize = 0, rows = 1, columns = 1;
        if (typeCode < 0)
            return Fail(at + ": \"type\" must be \"float\", \"int\" or \"uint\"");
        // The highest offset depends on the size: 31 for a buffer of 32 bytes, but 65535 when the
        // size is 0, since there is then no stated size to measure against.
        if (!Number(value, "offset", 0, 0, (size > 0 ? size : kMaxBufferSize) - 1, offset) ||
            !Number(value, "arraySize", 0, 0, 1023, arraySize) || !Number(value, "rows", 1, 1, 4, rows) ||
            !Number(value, "columns", 1, 1, 4, columns))
            return Fail(at + ": \"offset\" must lie inside the buffer, \"arraySize\" in 0 to 1023, \"rows\" and "
                             "\"columns\" in 1 to 4");
        Text(value["name"].get<std::string>());
        Int(typeCode);
        Int(offset);
        Int(arraySize);
        Int(rows);
        Int(columns);
    }
    return true;
}

// Scalar fields and the source file are checked before the first byte is written. The GLSL file is
// read once per variant, and its text is repeated in the program of each kernel.
bool AssetWriter::Variant(const json& variant, const std::string& folder, const std::string& where)
{
    if (!variant.is_object())
        return Fail(where + " must be an object");
    int32_t renderer = 0, level = 0;
    // The fallback -1 lies outside 0 to 64 and marks a missing key, which makes "renderer"
    // required, while "level" simply defaults to 0.
    if (!Number(variant, "renderer", -1, 0, 64, renderer) || renderer < 0)
        return Fail(where + " needs a \"renderer\" from 0 to 64");
    if (!Number(variant, "level", 0, 0, 12, level))
        return Fail(where + ": \"level\" must be from 0 to 12");
    if (!variant.contains("glsl") || !variant["glsl"].is_string())
        return Fail(where + ": \"glsl\" must name the kernels' source file");
    const std::string version = variant.contains("version") && variant["version"].is_string()
                                    ? variant["version"].get<std::string>()
                                    : std::string("310 es");
    std::string source;
    const std::string sourcePath = folder + variant["glsl"].get<std::string>();
    if (!ReadComputeShaderText(sourcePath, source) || source.empty() || !IsComputeShaderAsciiText(source) || !IsComputeShaderAsciiText(version))
        return Fail("the kernels' source \"" + sourcePath + "\" cannot be read or is not ASCII text");
    auto kernels = variant.find("kernels");
    if (kernels == variant.end() || !kernels->is_array() || kernels->empty())
        return Fail(where + ": \"kernels\" must list at least one kernel");
    Int(renderer);
    Int(level);
    Int(static_cast<int32_t>(kernels->size()));
    std::set<std::string> names;
    for (size_t k = 0; k < kernels->size(); ++k)
    {
        const std::string at = where + ".kernels[" + std::to_string(k) + "]";
        if (!Kernel((*kernels)[k], source, version, at))
            return false;
        // Has to follow Kernel, which has by then proved that the entry is an object with a string
        // name. The set belongs to this call, so two variants may both have a kernel of the same
        // name.
        if (!names.insert((*kernels)[k]["name"].get<std::string>()).second)
            return Fail(at + ": the name is used twice");
    }
    const json buffers = variant.contains("constantBuffers") ? variant["constantBuffers"] : json::array();
    if (!buffers.is_array())
        return Fail(where + ": \"constantBuffers\" must list the constant buffers");
    Int(static_cast<int32_t>(buffers.size()));
    for (size_t b = 0; b < buffers.size(); ++b)
        if (!ConstantBuffer(buffers[b], where + ".constantBuffers[" + std::to_string(b) + "]"))
            return false;
    Int(0); // resolved on the device when loaded
    return true;
}

// The shader's own name must be non-empty ASCII but need not be an identifier, unlike kernel and
// resource names.
bool AssetWriter::Write(const std::string& descriptionPath)
{
    std::string text;
    if (!ReadComputeShaderText(descriptionPath, text))
        return Fail("the compute shader description cannot be read");
    const json description = json::parse(text, nullptr, false);
    if (description.is_discarded() || !description.is_object())
        return Fail("the compute shader description is not a JSON object");
    auto name = description.find("name");
    if (name == description.end() || !name->is_string() || name->get<std::string>().empty() ||
        !IsComputeShaderAsciiText(name->get<std::string>()))
        return Fail("\"name\" must name the compute shader");
    auto variants = description.find("variants");
    if (variants == description.end() || !variants->is_array() || variants->empty())
        return Fail("\"variants\" must list at least one variant");
    // The slash is kept, so a file name can be appended directly: "shaders/paint.json" gives
    // "shaders/", and a bare "paint.json" gives an empty folder.
    const size_t slash = descriptionPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : descriptionPath.substr(0, slash + 1);
    Int(kStoredVersion);
    Text(name->get<std::string>());
    Int(static_cast<int32_t>(variants->size()));
    for (size_t v = 0; v < variants->size(); ++v)
        if (!Variant((*variants)[v], folder, "variants[" + std::to_string(v) + "]"))
            return false;
    return true;
}
} // namespace

// Clearing first gives Text its aligned start, and clearing after a failure drops the partial
// record. The error string is left as it was on success.
bool WriteComputeShaderAsset(const std::string& descriptionPath, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    AssetWriter writer(out, error);
    if (writer.Write(descriptionPath))
        return true;
    out.clear();
    return false;
}

// An unreadable or malformed file gives a plain false without a reason. Only the presence of
// "variants" is tested, so WriteComputeShaderAsset can still refuse a description accepted here.
bool IsComputeShaderAssetDescription(const std::string& descriptionPath)
{
    std::string text;
    if (!ReadComputeShaderText(descriptionPath, text))
        return false;
    const json description = json::parse(text, nullptr, false);
    return !description.is_discarded() && description.is_object() && description.contains("variants");
}
