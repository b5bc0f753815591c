/*
 * Makes and caches a few shared materials and answers small questions about materials. The empty
 * one is created by a callback at the end of graphics initialisation, the two with named shaders
 * on first request, and the static pointers hold them until ReleaseBuiltinMaterials sets them to
 * null.
 */
#include "Runtime/Shaders/BuiltinMaterials.h"

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"

namespace
{
const int kBuiltinMaterialHideFlags = 61;
const AwakeFromLoadMode kCreatedFromCode = static_cast<AwakeFromLoadMode>(4);

Material* s_EmptyMaterial = nullptr;
Material* s_StandardFallbackMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
BuiltinDefaultMaterialProvider s_DefaultMaterialProvider = nullptr;

// A missing mapper and an unknown name end the same way, with the default shader, so the caller
// gets a material in either case.
Material* MakeNamedShaderMaterial(const char* shaderName)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader(core::string(shaderName));
    if (!shader)
        shader = Shader::GetDefault();
    return Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
}

void AddToCollection(GenerateIDFunctor& collection, int32_t instanceID)
{
    if (instanceID != 0)
        collection.MapInstanceID(instanceID, kNoTransferFlags);
}
} // namespace

void RegisterBuiltinMaterialHooks()
{
    GetEngineCallbacks().initializedEngineGraphics.Register(&CreateEmptyMaterial);
}

void CreateEmptyMaterial()
{
    // Produce gives the object its instance id.
    Material* material = Material::NewInstance(kCreatedFromCode, kMemBaseObject);
    if (!material)
        return;
    s_EmptyMaterial = material;
    material->SetHideFlags(kBuiltinMaterialHideFlags);
}

void ReleaseBuiltinMaterials()
{
    // Unregisters the same function that RegisterBuiltinMaterialHooks registered, so a later
    // graphics start does not refill the pointer cleared below.
    GetEngineCallbacks().initializedEngineGraphics.Unregister(&CreateEmptyMaterial);
    s_EmptyMaterial = s_StandardFallbackMaterial = s_StencilWriteMaterial = nullptr;
}

Material* GetEmptyMaterial() { return s_EmptyMaterial; }

Material* GetStandardFallbackMaterial()
{
    // A material made with the default shader is cached like any other, so the named shader
    // turning up later does not replace it. A null result is not kept, and the next call tries
    // again.
    if (!s_StandardFallbackMaterial)
        s_StandardFallbackMaterial = MakeNamedShaderMaterial("Standard");
    return s_StandardFallbackMaterial;
}

Material* GetStencilWriteMaterial()
{
    if (!s_StencilWriteMaterial)
        s_StencilWriteMaterial = MakeNamedShaderMaterial("Hidden/Internal-StencilWrite");
    return s_StencilWriteMaterial;
}

void SetBuiltinDefaultMaterialProvider(BuiltinDefaultMaterialProvider provider) { s_DefaultMaterialProvider = provider; }

Material* GetBuiltinDefaultMaterial(int kind)
{
    // Null therefore means either no provider or a provider that gave nothing; callers cannot tell
    // which.
    return s_DefaultMaterialProvider ? s_DefaultMaterialProvider(kind) : nullptr;
}

bool ShouldSkipMissingPropertyWarning(const Material& material)
{
    Shader* shader = PPtr<Shader>(material.GetShaderInstanceID()).Dereference();
    return !shader || !shader->IsSupported();
}

void CollectMaterialDependencies(const Material& material, GenerateIDFunctor& collection)
{
    AddToCollection(collection, material.GetShaderInstanceID());
    // A texture saved under two names is handed over twice, since nothing here filters repeats.
    for (const auto& entry : material.GetSavedProperties().m_TexEnvs)
        AddToCollection(collection, entry.second.m_Texture.instanceID);
}
