#pragma once
// A shader bound to property values, keywords, tag overrides and a render
// queue. The saved properties are what the material stores; drawing reads
// the shared data built from the shader's defaults and the saved values.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"

class Shader;
class Texture;
class SharedMaterialData;
class ShaderPass;
class SubProgram;
struct GrabPassTextures;
struct RenderStateOverride;
struct ShaderPassContext;

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;

    static Material* NewInstance(AwakeFromLoadMode mode, MemLabelId label);
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    // The renderer's private copy of the material (the default material
    // when null); the same copy on later calls.
    static Material* GetInstantiatedMaterial(Material* material, const Object& renderer, int flags);

    // The shader, else the default error shader.
    Shader* GetShader() const;
    int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
    void SetShader(Shader* shader);
    int GetPassCount() const;
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int32_t GetOwnerRendererID() const { return m_OwnerRendererID; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    // Also what draws read from the shared data from now on.
    void SetEnableInstancingVariants(bool enable);
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool on) { m_DoubleSidedGI = on; }

    uint32_t ComputeCRC();
    void InvalidateProperties();

    // Shared data.
    void UnshareMaterialData();
    void BuildProperties();
    void UpdateStateHashes();
    void OnPropertyChanged(int32_t name);
    // A counted reference for the caller (built and clean first).
    SharedMaterialData* AcquireSharedMaterialData();
    // A counted reference when built and clean, else null.
    SharedMaterialData* AcquireSharedMaterialDataIfReady();
    // The shared data when built and clean, else null; no reference taken.
    SharedMaterialData* GetSharedMaterialDataIfReady() const;
    void SetOverrideTagByID(int32_t tag, int32_t value);
    SharedMaterialData* GetSharedDataForTesting() const { return m_SharedData; }
    const ShaderPropertySheet& GetProperties();

    // Prepares one pass of the shader's subshader for drawing with the
    // material's keywords added to the context's; the pass application's
    // result (-1 when it applied no programs). Indices are the caller's to check.
    int32_t SetPass(int passIndex, ShaderPassContext& context, int subShaderIndex);

    // Properties and keywords.
    void SetColor(int32_t name, const ColorRGBAf& color);
    void SetColorComponent(int32_t name, int component, float value);
    ColorRGBAf GetColor(int32_t name);
    void SetFloat(int32_t name, float value);
    float GetFloat(int32_t name);
    void SetVectorNotSaved(int32_t name, const float value[4]);
    void SetMatrix(int32_t name, const float value[16]);
    void SetFloatArray(int32_t name, const float* values, int count);
    void SetVectorArray(int32_t name, const float* values, int count);
    void SetMatrixArray(int32_t name, const float* values, int count);
    bool HasProperty(int32_t name);
    void SetTexture(int32_t name, Texture* texture);
    Texture* GetTexture(int32_t name);
    void SetTextureScaleAndOffset(int32_t name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(int32_t name, int component, float value);
    void EnableKeyword(const char* keyword);
    void DisableKeyword(const char* keyword);
    bool IsKeywordEnabled(const char* keyword) const;
    const core::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    void SetShaderKeywords(const char* keywords);

    VelmoPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const VelmoPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    // Adds the shader's declared properties that the saved ones lack.
    void AddMissingShaderProperties();

    // The built-in materials (BuiltinMaterials.h) for the render loops.
    static Material* GetStencilWriteMaterial();
    static Material* GetDefaultMaterialForRenderer();

private:
    static void InitializeClass();
    static void CleanupClass();
    void ResetWithShader(Shader* shader);
    void OnShaderChanged();
    void CopySettingsFromOther(const Material& other);
    void EnsureSharedData();
    void ReleaseSharedData();
    // Build when not built or shader-less, then make the record private.
    void BuildAndUnshare();
    void EnsureBuilt();
    void UpdateKeywordString();
    void ReportMissingProperty(const char* format, int32_t name) const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    int32_t m_OwnerRendererID;
    VelmoPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords;
    bool m_EnableInstancingVariants;
    bool m_DoubleSidedGI;
    uint32_t m_LightmapFlags;
    SharedMaterialData* m_SharedData;
};

// Makes the renderer's copy of a material whose class copies itself (the
// procedural materials), or answers null for a plain copy.
typedef Material* (*MaterialInstanceFactory)(Material& shared);
void SetMaterialInstanceFactory(MaterialInstanceFactory factory);

// SetPass for a caller that holds the shared data (render loops); the
// override, when given, is passed on to the pass application.
int32_t ApplyMaterialPassFromSharedData(const SharedMaterialData& shared, ShaderPass& pass, ShaderPassContext& context,
                                        Shader* shader, int passIndex, GrabPassTextures* grabMap,
                                        SubProgram** subProgramsOut, const RenderStateOverride* stateOverride);

// Materials that used a destroyed shader turn to the default error shader.
void ReplaceDestroyedShaderInMaterials(Shader* shader);
