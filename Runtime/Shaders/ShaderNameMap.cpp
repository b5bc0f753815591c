#include "Runtime/Shaders/ShaderNameMap.h"

#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Shaders/Shader.h"

TypeRecord ScriptMapper::s_TypeRecord;

namespace
{
const char* const kOldShaderNames[][2] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
static_assert(sizeof(kOldShaderNames) / sizeof(kOldShaderNames[0]) == 78, "78 old names");

// One stored map entry.
struct ShaderNamePair
{
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(second);
    }
    PPtr<Shader> first;
    core::string second;
};

// The stored "m_Shaders": the shader-to-name map as an array of pairs.
struct NameToObjectMap
{
    static const char* GetTypeString() { return "NameToObjectMap"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(*pairs, "m_ObjectToName", "map"); }
    dynamic_array<ShaderNamePair>* pairs;
};

const int kHideFlagsKeepsEarlierPick = 61;
const TransferInstructionFlags kTransferSkipUnpreloadedShaders = static_cast<TransferInstructionFlags>(0x2000000);
} // namespace

const char* GetOldShaderName(size_t index)
{
    return index < sizeof(kOldShaderNames) / sizeof(kOldShaderNames[0]) ? kOldShaderNames[index][0] : nullptr;
}

const char* FindCurrentShaderName(const char* oldName)
{
    for (const auto& pair : kOldShaderNames)
        if (std::strcmp(pair[0], oldName) == 0)
            return pair[1];
    return nullptr;
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_PreloadShaders(false) {}

ScriptMapper::~ScriptMapper() {}

void ScriptMapper::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<ScriptMapper>("ScriptMapper", "", 94, kTypeIsSealed));
}

ScriptMapper* GetScriptMapperPtr()
{
    return dynamic_pptr_cast<ScriptMapper>(GetGameManager(kScriptMapper));
}

void ScriptMapper::AddShader(Shader* shader, const core::string& name)
{
    if (!shader)
        return;
    m_ObjectToName.emplace(PPtr<Shader>(shader), name);
    RebuildNameToObject();
}

void ScriptMapper::RebuildNameToObject()
{
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first);
}

Shader* ScriptMapper::PickByName(const core::string& name) const
{
    Shader* pick = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Dereference();
        if (!shader)
            continue;
        if (!pick || (shader->GetHideFlags() & kHideFlagsKeepsEarlierPick) != kHideFlagsKeepsEarlierPick)
            pick = shader;
    }
    return pick;
}

Shader* ScriptMapper::FindShader(const core::string& name)
{
    if (Shader* shader = PickByName(name))
        return shader;
    if (const char* current = FindCurrentShaderName(name.c_str()))
        return PickByName(core::string(current));
    return nullptr;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    bool present = !((transfer.GetFlags() & kTransferSkipUnpreloadedShaders) && !m_PreloadShaders);
    if (present)
    {
        dynamic_array<ShaderNamePair> pairs;
        if (!transfer.IsReading())
        {
            for (const auto& entry : m_ObjectToName)
            {
                ShaderNamePair& pair = pairs.emplace_back();
                pair.first = entry.first;
                pair.second = entry.second;
            }
        }
        NameToObjectMap map{&pairs};
        transfer.Transfer(map, "m_Shaders");
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        {
            if (transfer.IsReading())
                m_ObjectToName.clear();
            else
            {
                // Remapped in place: rebuild with the new references.
                m_ObjectToName.clear();
            }
            for (const ShaderNamePair& pair : pairs)
                m_ObjectToName.emplace(pair.first, pair.second); // the first name of a shader stays
            RebuildNameToObject();
        }
    }
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(m_PreloadShaders);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper);

Shader* FindDependentShader(const core::string& name, dynamic_array<PPtr<Shader> >& list, bool listOnly)
{
    if (listOnly)
    {
        const char* current = FindCurrentShaderName(name.c_str());
        for (const PPtr<Shader>& ref : list)
        {
            Shader* shader = ref.Dereference();
            if (!shader)
                continue;
            if (shader->NeedsReparse())
                shader->ParseIfNeeded();
            if (shader->GetNameString() == name || (current && shader->GetNameString() == current))
                return shader;
        }
        return nullptr;
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(name) : nullptr;
    if (!shader)
        return nullptr;
    if (shader->NeedsReparse())
        shader->ParseIfNeeded();
    PPtr<Shader> ref(shader);
    bool listed = false;
    for (const PPtr<Shader>& r : list)
        listed = listed || r == ref;
    if (!listed)
        list.push_back(ref);
    return shader;
}
