#include "Tools/velmo-data/MetalShaderStages.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderKeywords.h"

using json = nlohmann::ordered_json;

namespace
{
enum : int
{
    kMetalVertexProgram = 23,
    kMetalFragmentProgram = 24
};

// A value type of the shading language: parameter type (0 float, 1 int,
// 3 half), components or rows, bytes and alignment.
struct ValueType
{
    const char* name;
    int type;
    int dim;
    bool matrix;
    int size;
    int align;
};
const ValueType kValueTypes[] = {
    {"float", 0, 1, false, 4, 4},       {"float2", 0, 2, false, 8, 8},     {"float3", 0, 3, false, 12, 16},
    {"float4", 0, 4, false, 16, 16},    {"half", 3, 1, false, 2, 2},       {"half2", 3, 2, false, 4, 4},
    {"half3", 3, 3, false, 6, 8},       {"half4", 3, 4, false, 8, 8},      {"int", 1, 1, false, 4, 4},
    {"int2", 1, 2, false, 8, 8},        {"int3", 1, 3, false, 12, 16},     {"int4", 1, 4, false, 16, 16},
    {"float4x4", 0, 4, true, 64, 16},   {"half4x4", 3, 4, true, 32, 8},
};

const ValueType* FindType(const std::string& name)
{
    for (const ValueType& t : kValueTypes)
        if (name == t.name)
            return &t;
    return nullptr;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

const json* Find(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Engine vertex channels by input name.
int InputChannel(const std::string& name)
{
    static const char* const names[] = {"POSITION", "NORMAL", "COLOR", "TEXCOORD0", "TEXCOORD1",
                                        "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    for (int i = 0; i < 8; ++i)
        if (name == names[i])
            return i;
    return -1;
}

struct Stage
{
    std::string entry;
    bool hasConstants = false;
    ConstantBuffer constants;
};

bool ReadStage(const json& metal, const char* entryKey, const char* constantsKey, Stage& stage, std::string& error)
{
    const json* entry = Find(metal, entryKey);
    if (!entry || !entry->is_string() || entry->get<std::string>().empty())
    {
        error = std::string("\"metal\" needs \"") + entryKey + "\": the entry point's name";
        return false;
    }
    stage.entry = entry->get<std::string>();
    const json* constants = Find(metal, constantsKey);
    if (!constants)
        return true;
    const json* name = constants->is_object() ? Find(*constants, "name") : nullptr;
    const json* values = constants->is_object() ? Find(*constants, "values") : nullptr;
    if (!name || !name->is_string() || !values)
    {
        error = std::string("\"metal\".\"") + constantsKey + "\" needs a \"name\" and \"values\"";
        return false;
    }
    stage.hasConstants = true;
    stage.constants.m_Name = name->get<std::string>().c_str();
    return LayOutMetalConstants(*values, stage.constants, error);
}

// The blob's program data: source offset, entry name, source.
void ProgramData(const std::string& entry, const std::string& source, dynamic_array<UInt8>& out)
{
    const UInt32 offset = (UInt32)(4 + entry.size() + 1);
    out.resize_uninitialized(offset + source.size());
    std::memcpy(out.data(), &offset, 4);
    std::memcpy(out.data() + 4, entry.c_str(), entry.size() + 1);
    std::memcpy(out.data() + offset, source.data(), source.size());
}
} // namespace

bool LayOutMetalConstants(const json& values, ConstantBuffer& out, std::string& error)
{
    if (!values.is_array())
    {
        error = "constant values must be a list of [name, type] or [name, type, count]";
        return false;
    }
    int offset = 0;
    for (const json& value : values)
    {
        if (!value.is_array() || value.size() < 2 || value.size() > 3 || !value[0].is_string() ||
            !value[1].is_string() || (value.size() == 3 && !value[2].is_number_integer()))
        {
            error = "constant values must be a list of [name, type] or [name, type, count]";
            return false;
        }
        const std::string name = value[0].get<std::string>();
        const ValueType* type = FindType(value[1].get<std::string>());
        if (type == nullptr)
        {
            error = "the constant \"" + name + "\" has the unknown type \"" + value[1].get<std::string>() + "\"";
            return false;
        }
        const int count = value.size() == 3 ? value[2].get<int>() : 0;
        if (count < 0 || count > 1024)
        {
            error = "the constant \"" + name + "\" has an array size outside 0 to 1024";
            return false;
        }
        offset = (offset + type->align - 1) / type->align * type->align;
        const int stride = (type->size + type->align - 1) / type->align * type->align;
        if (type->matrix)
        {
            MatrixParameter& m = out.m_MatrixParams.emplace_back();
            m.m_Name = name.c_str();
            m.m_Index = offset;
            m.m_ArraySize = count;
            m.m_Type = type->type;
            m.m_RowCount = (SInt8)type->dim;
        }
        else
        {
            VectorParameter& v = out.m_VectorParams.emplace_back();
            v.m_Name = name.c_str();
            v.m_Index = offset;
            v.m_ArraySize = count;
            v.m_Type = type->type;
            v.m_Dim = (SInt8)type->dim;
        }
        offset += count > 0 ? stride * count : type->size;
    }
    out.m_Size = (offset + 15) / 16 * 16;
    return true;
}

bool AddMetalStages(const json& pass, const std::string& folder, const std::vector<std::vector<std::string> >& variants,
                    int requirements, std::map<UInt32, dynamic_array<dynamic_array<UInt8> > >& blobs,
                    SerializedPass& out, bool& any, std::string& error)
{
    const json* metal = Find(pass, "metal");
    if (!metal)
        return true;
    // A text names a file of its own holding the stage (shared by passes).
    json shared;
    if (metal->is_string())
    {
        std::string stageText;
        if (!ReadFile(folder + "/" + metal->get<std::string>(), stageText))
        {
            error = "the Metal stage \"" + metal->get<std::string>() + "\" cannot be read";
            return false;
        }
        shared = json::parse(stageText, nullptr, false);
        if (shared.is_discarded() || !shared.is_object())
        {
            error = "the Metal stage \"" + metal->get<std::string>() + "\" is not a JSON object";
            return false;
        }
        metal = &shared;
    }
    const json* file = metal->is_object() ? Find(*metal, "source") : nullptr;
    if (!file || !file->is_string())
    {
        error = "\"metal\" needs \"source\": the Metal program text file";
        return false;
    }
    std::string source;
    if (!ReadFile(folder + "/" + file->get<std::string>(), source))
    {
        error = "the Metal program text \"" + file->get<std::string>() + "\" cannot be read";
        return false;
    }
    Stage vertex, fragment;
    if (!ReadStage(*metal, "vertex", "vertexConstants", vertex, error) ||
        !ReadStage(*metal, "fragment", "fragmentConstants", fragment, error))
        return false;
    ParserBindChannels channels;
    if (const json* inputs = Find(*metal, "inputs"))
    {
        for (const json& input : *inputs)
        {
            const int channel = input.is_string() ? InputChannel(input.get<std::string>()) : -1;
            if (channel < 0)
            {
                error = "\"metal\".\"inputs\" names POSITION, NORMAL, COLOR, TEXCOORD0 to TEXCOORD3 or TANGENT";
                return false;
            }
            channels.Bind(channel, -1, false, nullptr);
        }
    }
    dynamic_array<TextureParameter> textures;
    if (const json* list = Find(*metal, "textures"))
    {
        for (const json& entry : *list)
        {
            // A name (a 2D texture), or [name, "2D" | "3D" | "cube" | "2DArray"].
            const bool pair = entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string();
            const int dimension = !pair ? 2 : entry[1] == "2D" ? 2 : entry[1] == "3D" ? 3 : entry[1] == "cube" ? 4
                                                                : entry[1] == "2DArray" ? 5 : -1;
            if ((!entry.is_string() && !pair) || dimension < 0)
            {
                error = "\"metal\".\"textures\" must list texture property names, or [name, \"2D\" | \"3D\" | \"cube\" | \"2DArray\"]";
                return false;
            }
            TextureParameter& t = textures.emplace_back();
            t.m_Name = (pair ? entry[0] : entry).get<std::string>().c_str();
            t.m_Index = t.m_SamplerIndex = (int)textures.size() - 1;
            t.m_Dim = dimension;
        }
    }

    dynamic_array<dynamic_array<UInt8> >& list = blobs[kShaderCompilerPlatformMetal];
    for (const std::vector<std::string>& keywords : variants)
    {
        ShaderKeywordSet set;
        std::string code;
        for (const std::string& keyword : keywords)
        {
            const int index = ShaderKeywords::Create(keyword.c_str());
            if (index < 0)
            {
                error = "too many keywords";
                return false;
            }
            set.Enable(index);
            code += "#define " + keyword + " 1\n";
        }
        code += source;
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            const bool isVertex = stage == kProgramStageVertex;
            const Stage& s = isVertex ? vertex : fragment;
            SerializedSubProgram entry;
            entry.m_GpuProgramType = isVertex ? kMetalVertexProgram : kMetalFragmentProgram;
            entry.m_KeywordSet = set;
            if (isVertex)
                entry.m_Channels = channels;
            else
                entry.m_TextureParams = textures;
            if (s.hasConstants)
            {
                entry.m_ConstantBuffers.push_back(s.constants);
                BufferBinding& binding = entry.m_ConstantBufferBindings.emplace_back();
                binding.m_Name = s.constants.m_Name;
                binding.m_Index = 0;
            }
            ProgramData(s.entry, code, entry.m_ProgramData);
            dynamic_array<UInt8>& blob = list.emplace_back();
            WriteBinarySubProgram(entry, kBinarySubProgramCurrentVersion, blob);

            SerializedSubProgram& sub = out.m_Programs[stage].m_SubPrograms.emplace_back();
            sub.m_BlobIndex = (UInt32)(list.size() - 1);
            sub.m_GpuProgramType = entry.m_GpuProgramType;
            sub.m_KeywordSet = set;
            sub.m_ShaderRequirements = requirements;
        }
    }
    any = true;
    return true;
}
