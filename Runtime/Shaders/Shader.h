#pragma once
// The engine object of a shader asset. It owns the parsed form read from the
// asset until it is parsed, the runtime form drawn with (or the shared
// default runtime form of the error shader when it cannot be used), the
// binary shader data of the running platform while the runtime form is
// built, and the shaders it depends on.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

struct SerializedShader;
class ShaderLabShader;
class ShaderPass;

class Shader : public NamedObject
{
    DECLARE_OBJECT_CLASS(Shader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;

    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override;
    const core::string& GetNameString() const { return m_ShaderName; }

    // The built-in error shader, loaded once; null until it can be loaded.
    static Shader* GetDefault();
    static Shader* GetDefaultIfLoaded();
    // Makes a shader the default one (the data tool and tests, which have no
    // built-in resources); its runtime form becomes the default runtime form.
    static void SetDefaultShader(Shader* shader);
    static Shader* GetClearShader();
    static void LoadDefault();
    static void UnloadDefaultShaders();
    // The default runtime form shared by every shader that falls back.
    static ShaderLabShader* GetDefaultRuntimeForm();

    bool IsSupported() const;
    ShaderLabShader* GetShaderLabShader() const { return m_Runtime; }
    int GetActiveSubShaderIndex() const;
    int FindSubShaderWithTag(int tagName, int tagValue) const;
    // The shadow-caster pass of subshader index; null for an index outside
    // the runtime form or a subshader without one.
    ShaderPass* GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const;

    bool GetBinaryProgram(UInt32 blobIndex, const UInt8*& blob, UInt32& size) const;
    const dynamic_array<UInt8>& GetBinaryShaderData() const { return m_BinaryData; }
    dynamic_array<UInt8>& GetBinaryShaderDataForWrite() { return m_BinaryData; }

    // Parsing (the parsed form becomes the runtime form).
    void ParseIfNeeded();
    void Parse();
    void AfterParse();
    void RefreshShadowCasterPass();
    void SwitchToDefaultRuntimeForm();
    bool HasParsedForm() const { return m_ParsedForm != nullptr; }
    SerializedShader* GetParsedForm() { return m_ParsedForm; }
    bool NeedsReparse() const { return m_NeedsReparse; }

    dynamic_array<PPtr<Shader> >& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

    static void QueueFallbackToDefault(Shader* shader);
    static void QueueSubShaderRecheck(Shader* shader);

    // Platform arrays that the data tool writes itself (an engine write
    // leaves them empty); empty in every other use.
    struct PlatformShares
    {
        dynamic_array<UInt32> platforms, offsets, compressedLengths, decompressedLengths;
        dynamic_array<UInt8> compressedBlob;
    };
    void SetSharesForWrite(const PlatformShares* shares) { m_SharesForWrite = shares; }

private:
    template<class TransferFunction>
    void TransferPlatformShares(TransferFunction& transfer);
    void ReleaseRuntimeForm();

    ShaderLabShader* m_Runtime;
    ShaderPass* m_ShadowCasterPass;
    int m_ShadowCasterPassIndex;
    core::string m_ShaderName;
    dynamic_array<UInt8> m_BinaryData;
    dynamic_array<PPtr<Shader> > m_Dependencies;
    bool m_ShaderIsBaked;
    bool m_NeedsReparse;
    SerializedShader* m_ParsedForm;
    const PlatformShares* m_SharesForWrite;
};

int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
void InitShaderSystemOnce();
void ResetShaderSystemOnce();

// The first pass tagged as shadow caster over the runtime form's subshaders.
ShaderPass* FindShadowCasterPass(ShaderLabShader* runtime, int& passIndex);

// Empties the recheck and fallback lists (end of camera rendering, once per
// frame).
void ProcessPendingShaderChanges();

// What the last Material.SetPass from a script left: its shader, its result
// and the applied pass's channel mask (-1 when it failed). A shader that
// loses its runtime form marks the record failed, so an immediate mesh draw
// never runs on a pass that is gone.
struct SetPassRecord
{
    int32_t shaderInstanceID = 0;
    bool result = false;
    int32_t channelMask = -1;
};
SetPassRecord& GetSetPassRecord();

// The material side's hook (materials are another library): called with a
// shader being destroyed, or null after pending changes.
typedef void (*ReplaceDestroyedShaderInMaterialsFunction)(Shader* shader);
void SetReplaceDestroyedShaderInMaterials(ReplaceDestroyedShaderInMaterialsFunction function);
