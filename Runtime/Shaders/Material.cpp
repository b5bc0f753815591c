/*
 * Turns a material's saved values and its shader's defaults into a built property sheet, kept in a
 * reference-counted record that render code can hold on to. BuildProperties lays the saved values
 * over the defaults, and UpdateStateHashes derives the keys for render state and shadow casting.
 * An edit can just clear the built flag or set the dirty flag; EnsureBuilt,
 * AcquireSharedMaterialData and SetPass catch up at the next use. Code that writes to the record
 * calls UnshareMaterialData first, so a holder of the old record does not see it change.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/VelmoPropertySheetTransfer.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

TypeRecord Material::s_TypeRecord;

namespace
{
// The awake mode of objects that code creates.
const AwakeFromLoadMode kMaterialCreatedFromCode = static_cast<AwakeFromLoadMode>(4);
int32_t s_RenderTypeTag = 0;

bool PassReadsProperty(const ShaderPass* pass, int32_t name)
{
    return pass && std::find(pass->m_PropertyIds.begin(), pass->m_PropertyIds.end(), name) != pass->m_PropertyIds.end();
}

// A sheet may hold textures that only it named and that are now unloaded:
// every material builds its sheet again on its next use.
void InvalidateAllMaterialProperties()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Material>(), materials);
    for (Object* object : materials)
        static_cast<Material*>(object)->InvalidateProperties();
}
}

// The record starts as null, which is why other methods call EnsureSharedData or test for null
// first. A custom queue of -1 leaves the queue to the shader.
Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CustomRenderQueue(-1), m_OwnerRendererID(0), m_ShaderKeywords(kMemString), m_EnableInstancingVariants(false),
      m_DoubleSidedGI(false), m_LightmapFlags(4), m_SharedData(nullptr)
{
}

Material::~Material() { ReleaseSharedData(); }

void Material::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Material>("Material", "", 21, 0);
    desc.initCallback = &Material::InitializeClass;
    desc.cleanupCallback = &Material::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
    s_RenderTypeTag = 0;
    // Objects of an earlier runtime are gone with it.
    ReleaseBuiltinMaterials();
    SetReplaceDestroyedShaderInMaterials(&ReplaceDestroyedShaderInMaterials);
    InstallMaterialTextureResolver();
}

void Material::EnsureSharedData()
{
    if (!m_SharedData)
        m_SharedData = VELMO_NEW(SharedMaterialData, kMemMaterial, kMemMaterial);
}

void Material::ReleaseSharedData()
{
    if (m_SharedData)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

// Makes the record this material's own before a write. At count 1 it is written in place; at count
// 2 the material moves to a copy and the old record keeps its values for the other holder. It does
// nothing without a record, so a writer that may have none calls EnsureSharedData before it.
void Material::UnshareMaterialData()
{
    if (!m_SharedData || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = VELMO_NEW(SharedMaterialData, kMemMaterial, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedData)
    {
        // A record that render code still holds is left as it is.
        UnshareMaterialData();
        m_SharedData->SetFlag(kSharedMaterialBuilt, false);
    }
    ReleaseSharedData();
    NamedObject::CleanupBeforeDestroy();
}

void Material::Reset()
{
    NamedObject::Reset();
    ResetWithShader(m_Shader.Dereference());
}

void Material::ResetWithShader(Shader* shader)
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.Clear(false);
    m_SharedData->SetFlag(kSharedMaterialBuilt, false);
    m_SavedProperties.Clear();
    m_SharedData->shader = shader;
    if (!shader && !Shader::GetDefault())
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    // The custom queue goes back to -1, so the new shader's queue applies.
    m_CustomRenderQueue = -1;
    SetOverrideTagByID(RegisterShaderTag("RenderType"), 0);
    EnsureSharedData();
    UnshareMaterialData();
    // The keywords go into the record before the build, since UpdateStateHashes at its end hashes
    // the shadow caster variant from them.
    m_SharedData->keywords.ParseString(m_ShaderKeywords.c_str());
    BuildProperties();
}

void Material::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->keywords.ParseString(m_ShaderKeywords.c_str());
    m_SharedData->properties.Clear(false);
    // BuildProperties returns early when the shader has no runtime form. Clearing the flag first
    // keeps the emptied sheet from counting as built in that case.
    m_SharedData->SetFlag(kSharedMaterialBuilt, false);
    m_SharedData->SetFlag(kSharedMaterialInstancing, m_EnableInstancingVariants);
    BuildProperties();
}

// The setting lives twice: in the field that is saved, and in the record's flag for code that has
// only the record. Both have to change together.
void Material::SetEnableInstancingVariants(bool enable)
{
    m_EnableInstancingVariants = enable;
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetFlag(kSharedMaterialInstancing, enable);
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = NamedObject::GetRuntimeMemorySize();
    if (m_SharedData && m_SharedData->IsBuilt())
        size += m_SharedData->properties.GetValueSize() + 8 * static_cast<size_t>(m_SharedData->properties.GetPropertyCount()) +
                sizeof(ShaderPropertySheet);
    return size;
}

Material* Material::NewInstance(AwakeFromLoadMode mode, MemLabelId label)
{
    Material* material = static_cast<Material*>(Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, label, kCreateObjectDefault));
    if (!material)
        return nullptr;
    // Produce gave it its instance id: a second one would leave an entry
    // behind when the material is destroyed.
    material->Reset();
    material->AwakeAfterLoad(mode);
    return material;
}

// NewInstance has already run a build with an empty shader reference, so the material is built
// again once the shader is set. With a null shader the name is empty and GetShader falls back to
// the default.
Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = NewInstance(kMaterialCreatedFromCode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(shader ? shader->GetName() : "");
    material->m_Shader = PPtr<Shader>(shader);
    material->UnshareMaterialData();
    material->m_SharedData->shader = material->m_Shader.Dereference();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = NewInstance(kMaterialCreatedFromCode, kMemBaseObject);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->m_SharedData->shader = material->m_Shader.Dereference();
    material->m_SavedProperties.MergeMissing(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Copies the flags, keywords, tags, disabled passes and queue, but not the shader or the property
// values; callers bring those over themselves.
void Material::CopySettingsFromOther(const Material& other)
{
    if (!m_SharedData || !m_SharedData->IsBuilt() || !m_SharedData->shader)
        BuildProperties();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_EnableInstancingVariants = other.m_EnableInstancingVariants;
    m_DoubleSidedGI = other.m_DoubleSidedGI;
    m_LightmapFlags = other.m_LightmapFlags;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    EnsureSharedData();
    UnshareMaterialData();
    if (other.m_SharedData)
    {
        m_SharedData->keywords = other.m_SharedData->keywords;
        m_SharedData->tagOverrides = other.m_SharedData->tagOverrides;
        m_SharedData->disabledPasses = other.m_SharedData->disabledPasses;
        // Only the instancing bit is taken. The built and dirty bits describe this material's own
        // sheet and would be wrong if copied.
        m_SharedData->SetFlag(kSharedMaterialInstancing, (other.m_SharedData->flags & kSharedMaterialInstancing) != 0);
    }
}

namespace
{
MaterialInstanceFactory s_InstanceFactory = nullptr;
}

void SetMaterialInstanceFactory(MaterialInstanceFactory factory)
{
    s_InstanceFactory = factory;
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& renderer, int flags)
{
    (void)flags; // the player always runs in play mode: no edit-mode warning
    if (!material)
        material = GetDefaultMaterialForRenderer();
    if (!material)
        return nullptr;
    // The material is already this renderer's copy. Without this test, a second call would make a
    // copy of the copy.
    if (material->m_OwnerRendererID == renderer.GetInstanceID())
        return material;
    // The record is duplicated below, so the source is built first and the copy can start with a
    // built sheet.
    if (!material->m_SharedData || !material->m_SharedData->IsBuilt() || !material->m_SharedData->shader)
        material->BuildProperties();

    Material* copy = s_InstanceFactory ? s_InstanceFactory(*material) : nullptr;
    if (!copy)
        copy = NewInstance(kMaterialCreatedFromCode, kMemBaseObject);
    copy->SetName((core::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerRendererID = renderer.GetInstanceID();
    copy->ReleaseSharedData();
    if (material->m_SharedData)
    {
        copy->m_SharedData = VELMO_NEW(SharedMaterialData, kMemMaterial, *material->m_SharedData);
        // The duplicated record still carries the source's id.
        copy->m_SharedData->ownerID = copy->GetInstanceID();
    }
    copy->CopySettingsFromOther(*material);
    if (copy != material)
    {
        // The saved values have to match the duplicated sheet, or the next rebuild would bring
        // back other values.
        copy->m_SavedProperties.m_TexEnvs = material->m_SavedProperties.m_TexEnvs;
        copy->m_SavedProperties.m_Floats = material->m_SavedProperties.m_Floats;
        copy->m_SavedProperties.m_Colors = material->m_SavedProperties.m_Colors;
    }
    return copy;
}

// Falls back to the default shader, so null means that there is none either. UpdateStateHashes and
// OnPropertyChanged read the reference directly and skip that fallback.
Shader* Material::GetShader() const
{
    Shader* shader = m_Shader.Dereference();
    return shader ? shader : Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    OnShaderChanged();
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (!runtime || runtime->m_SubShaders.empty())
        return 0;
    return runtime->GetActiveSubShader().m_ValidPassCount;
}

int Material::GetActualRenderQueue() const
{
    // 0 counts as a custom queue; only a negative value asks the shader, and without a runtime
    // form the answer is 2000.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    return runtime ? runtime->m_Queue : 2000;
}

// Shader and textures enter by instance id, not by content, and the queue, tags and lightmap flags
// are left out. Materials that differ just in those get the same value.
uint32_t Material::ComputeCRC()
{
    EnsureSharedData();
    uint32_t crc = Crc32Init();
    const int32_t shaderID = m_Shader.GetInstanceID();
    crc = Crc32Update(crc, &shaderID, 4);
    crc = Crc32Update(crc, m_SharedData->keywords.words, 32);
    for (const auto& t : m_SavedProperties.m_TexEnvs)
    {
        crc = Crc32Update(crc, &t.first, 4);
        crc = Crc32Update(crc, &t.second.m_Scale, 8);
        crc = Crc32Update(crc, &t.second.m_Offset, 8);
        crc = Crc32Update(crc, &t.second.m_Texture.instanceID, 4);
    }
    for (const auto& f : m_SavedProperties.m_Floats)
    {
        crc = Crc32Update(crc, &f.first, 4);
        crc = Crc32Update(crc, &f.second, 4);
    }
    for (const auto& c : m_SavedProperties.m_Colors)
    {
        crc = Crc32Update(crc, &c.first, 4);
        crc = Crc32Update(crc, &c.second, 16);
    }
    return Crc32Finalize(crc);
}

// Drops the built sheet but keeps the saved values, keywords and tags; EnsureBuilt makes the sheet
// again when it is next needed.
void Material::InvalidateProperties()
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->properties.Clear(false);
    m_SharedData->SetFlag(kSharedMaterialBuilt, false);
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    // Returning here leaves the record as it was, possibly null or unbuilt, so callers cannot take
    // a built sheet for granted.
    if (!runtime)
        return;
    EnsureSharedData();
    UnshareMaterialData();
    ShaderPropertySheet& sheet = m_SharedData->properties;
    if (runtime->m_DefaultProperties)
    {
        // Defaults go in first and saved values over them: a default of 1 with a saved 0.25 ends
        // up as 0.25. The defaults are also added to the saved set where it has no value of its
        // own.
        sheet.CopyFrom(*runtime->m_DefaultProperties);
        m_SavedProperties.AddMissingFrom(*runtime->m_DefaultProperties);
    }
    else
    {
        sheet.Clear(false);
    }
    m_SavedProperties.ApplyTo(sheet);
    m_SharedData->shader = shader;
    // Must be set before UpdateStateHashes, which gives up on an unbuilt record and would leave
    // both hashes at 0.
    m_SharedData->SetFlag(kSharedMaterialBuilt, true);
    m_SharedData->ownerID = GetInstanceID();
    UpdateStateHashes();
}

void Material::UpdateStateHashes()
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetFlag(kSharedMaterialStateDirty, false);
    // Both hashes are zeroed first, so an early return leaves 0 and not a value from an earlier
    // shader.
    m_SharedData->shadowCasterHash = 0;
    m_SharedData->stateKeyHash = 0;
    Shader* shader = m_Shader.Dereference();
    if (!shader || !m_SharedData->IsBuilt())
        return;
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    if (!runtime)
        return;
    const ShaderPropertySheet* context = GetGlobalPassContextPtr() ? &GetGlobalPassContextPtr()->properties : nullptr;
    int passIndex = -1;
    // The caster's variant depends on keywords and properties alike, so OnPropertyChanged marks
    // the record dirty when the caster reads the changed property.
    if (ShaderPass* caster = shader->GetShadowCasterPassToUse(runtime->m_ActiveSubShader, passIndex))
        m_SharedData->shadowCasterHash = caster->ComputeMaterialVariantHash(m_SharedData->keywords, m_SharedData->properties);
    m_SharedData->stateKeyHash = static_cast<uint32_t>(ComputeStateKey(runtime->m_StateProperties, &m_SharedData->properties, context));
    // The state objects are made here under the same key that ApplyMaterialPassFromSharedData
    // later passes on.
    runtime->CreateStateObjectsForKey(static_cast<int>(m_SharedData->stateKeyHash), &m_SharedData->properties, context);
}

// Spares the hashes when they cannot change: only a property that the shadow caster pass or the
// render state reads marks the record dirty. An unbuilt record needs no mark, as its build
// computes the hashes anyway.
void Material::OnPropertyChanged(int32_t name)
{
    Shader* shader = m_Shader.Dereference();
    if (!shader || !m_SharedData || !m_SharedData->IsBuilt())
        return;
    UnshareMaterialData();
    m_SharedData->shader = shader;
    ShaderLabShader* runtime = shader->GetShaderLabShader();
    int passIndex = -1;
    ShaderPass* caster = runtime ? shader->GetShadowCasterPassToUse(runtime->m_ActiveSubShader, passIndex) : nullptr;
    const bool affectsState = runtime && std::find(runtime->m_StateProperties.begin(), runtime->m_StateProperties.end(), name) !=
                                             runtime->m_StateProperties.end();
    if (PassReadsProperty(caster, name) || affectsState)
        m_SharedData->SetFlag(kSharedMaterialStateDirty, true);
}

// Brings the record up to date and retains it, so the caller owes a Release. While it is held, the
// material's own writes go to a copy.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    if (m_SharedData->IsStateDirty())
        UpdateStateHashes();
    m_SharedData->Retain();
    return m_SharedData;
}

// Does no building or hashing: the answer is null when either is still due.
SharedMaterialData* Material::AcquireSharedMaterialDataIfReady()
{
    SharedMaterialData* data = GetSharedMaterialDataIfReady();
    if (data != nullptr)
        data->Retain();
    return data;
}

// Takes no reference, so the pointer is good only while this material or another holder keeps the
// record.
SharedMaterialData* Material::GetSharedMaterialDataIfReady() const
{
    if (!m_SharedData || !m_SharedData->IsBuilt() || m_SharedData->IsStateDirty())
        return nullptr;
    return m_SharedData;
}

void Material::SetOverrideTagByID(int32_t tag, int32_t value)
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->SetOverrideTag(tag, value);
}

void Material::EnsureBuilt()
{
    EnsureSharedData();
    // The record's shader can be null although the sheet is built:
    // ReplaceDestroyedShaderInMaterials stores null when no default shader is loaded.
    if (!m_SharedData->IsBuilt() || !m_SharedData->shader)
        BuildProperties();
}

void Material::BuildAndUnshare()
{
    EnsureBuilt();
    UnshareMaterialData();
}

// The reference points into the current record; a later write may switch the material to a copy,
// so it should not be kept.
const ShaderPropertySheet& Material::GetProperties()
{
    EnsureBuilt();
    return m_SharedData->properties;
}

namespace
{
// Adds keywords to a pass context for one call, restoring them after.
struct ScopedContextKeywords
{
    ScopedContextKeywords(ShaderPassContext& context, const ShaderKeywordSet& added) : context(context), saved(context.keywords)
    {
        context.keywords |= added;
    }
    // Restores the whole saved set. Removing the added keywords one by one would also drop those
    // that the context had before.
    ~ScopedContextKeywords() { context.keywords = saved; }
    ShaderPassContext& context;
    ShaderKeywordSet saved;
};
} // namespace

// Needs the record alone, not the material, and uses its state hash as it is, so a dirty record
// has to be updated before the call.
int32_t ApplyMaterialPassFromSharedData(const SharedMaterialData& shared, ShaderPass& pass, ShaderPassContext& context,
                                        Shader* shader, int passIndex, GrabPassTextures* grabMap,
                                        SubProgram** subProgramsOut, const RenderStateOverride* stateOverride)
{
    ScopedContextKeywords keywords(context, shared.keywords);
    return static_cast<int32_t>(ApplyShaderPass(pass, static_cast<int>(shared.stateKeyHash), shared.properties, context,
                                                shader, passIndex, grabMap, subProgramsOut, stateOverride));
}

int32_t Material::SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    // Callers check their indices; one outside the runtime form fails
    // instead of reading past it.
    if (!runtime || subShaderIndex < 0 || subShaderIndex >= static_cast<int>(runtime->m_SubShaders.size()))
        return -1;
    const SubShader& sub = *runtime->m_SubShaders[subShaderIndex];
    if (passIndex < 0 || passIndex >= static_cast<int>(sub.m_Passes.size()))
        return -1;
    ShaderPass& pass = *sub.m_Passes[passIndex];
    EnsureBuilt();
    if (!m_SharedData->IsBuilt())
        return -1;
    if (m_SharedData->IsStateDirty())
        UpdateStateHashes();
    return ApplyMaterialPassFromSharedData(*m_SharedData, pass, context, shader, passIndex, nullptr, nullptr, nullptr);
}

// Fills the saved set only and does not touch the record, so that writing an unbuilt material
// still stores the shader's defaults.
void Material::AddMissingShaderProperties()
{
    Shader* shader = GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    if (runtime && runtime->m_DefaultProperties)
        m_SavedProperties.AddMissingFrom(*runtime->m_DefaultProperties);
}

void Material::InitializeClass()
{
    RegisterBuiltinMaterialHooks();
    RegisterDependencyCollector(TypeOf<Material>(), [](Object& object, GenerateIDFunctor& collection) {
        CollectMaterialDependencies(static_cast<Material&>(object), collection);
    });
    SetUnusedAssetsUnloadedFunction(&InvalidateAllMaterialProperties);
}

void Material::CleanupClass()
{
    ReleaseBuiltinMaterials();
    RegisterDependencyCollector(TypeOf<Material>(), nullptr);
    SetUnusedAssetsUnloadedFunction(nullptr);
}

Material* Material::GetStencilWriteMaterial() { return ::GetStencilWriteMaterial(); }

Material* Material::GetDefaultMaterialForRenderer()
{
    Material* pipeline = GetBuiltinDefaultMaterial(0);
    return pipeline ? pipeline : GetStandardFallbackMaterial();
}

// Swaps the shader in the records alone; the materials' own references and built flags are left as
// they are.
void ReplaceDestroyedShaderInMaterials(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Material>(), materials);
    Shader* fallback = Shader::GetDefaultIfLoaded();
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->UnshareMaterialData();
        SharedMaterialData* data = material->GetSharedDataForTesting();
        // After pending shader changes (null) a record without a shader
        // takes the error shader too.
        if (data && data->shader == shader)
            data->shader = fallback;
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // A remap pass visits object references only, which sit in the shader and the saved
    // properties.
    if (transfer.IsRemapPPtrTransfer())
    {
        TRANSFER(m_Shader);
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    // A build adds the shader's defaults to the saved values; a material not built yet gets them
    // here, so the stored data has them too.
    if (transfer.IsWriting() && (!m_SharedData || !m_SharedData->IsBuilt()))
        AddMissingShaderProperties();

    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_EnableInstancingVariants);
    TRANSFER(m_DoubleSidedGI);
    transfer.Align();
    TRANSFER(m_CustomRenderQueue);

    SavedPropertyTransfer::Map<core::string, core::string> tags;
    dynamic_array<core::string> passes(kMemTempAlloc);
    if (!transfer.IsReading() && m_SharedData)
    {
        // Ids are turned into names for storage. The map sorts by name, so the output does not
        // depend on the order of the ids.
        std::map<core::string, core::string> byName;
        for (const auto& tag : m_SharedData->tagOverrides)
            byName.emplace(GetShaderTagName(tag.first), GetShaderTagName(tag.second));
        for (const auto& entry : byName)
            tags.items.push_back(SavedPropertyTransfer::Pair<core::string, core::string>{entry.first, entry.second});
        for (int32_t pass : m_SharedData->disabledPasses)
            passes.push_back(GetShaderTagName(pass));
    }
    transfer.Transfer(tags, "stringTagMap");
    transfer.Transfer(passes, "disabledShaderPasses");
    transfer.Align();
    if (transfer.IsReading())
    {
        // The tags and passes have no fields of their own and go straight into the record.
        // AwakeAfterLoad therefore clears only the property sheet, and parses the keywords itself.
        EnsureSharedData();
        UnshareMaterialData();
        m_SharedData->tagOverrides.clear();
        // When a tag name is stored twice, emplace keeps the first value.
        std::map<core::string, core::string> firstOfEach;
        for (const auto& pair : tags.items)
            firstOfEach.emplace(pair.first, pair.second);
        // Stored entries are kept as they are, an empty value too: it hides
        // the shader's own tag where the override is looked up.
        for (const auto& entry : firstOfEach)
            m_SharedData->StoreOverrideTag(RegisterShaderTag(entry.first.c_str()), RegisterShaderTag(entry.second.c_str()));
        m_SharedData->disabledPasses.clear_dealloc();
        for (const core::string& name : passes)
            m_SharedData->disabledPasses.push_back(RegisterShaderTag(name.c_str()));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_OBJECT_SERIALIZE(Material);
