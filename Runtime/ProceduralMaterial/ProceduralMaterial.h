#pragma once
// A material whose textures are generated at run time from a graph package
// and a list of inputs. The generation itself runs in the SubstanceSystem;
// the material keeps the stored settings, binds its package and textures,
// and asks for links and generations when it loads or its inputs change.
//
// This configuration does not register the procedural classes: their type
// records keep the unregistered marker, so no stored file can make one.
// Tests register them with RegisterProceduralMaterialClasses.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ProceduralMaterial/SubstanceTypes.h"
#include "Runtime/Shaders/Material.h"

class ProceduralTexture;
class SubstanceArchive;

inline const TypeRecord kUnregisteredProceduralType = {
    nullptr, nullptr, "[UNREGISTERED]", "", "Core", -1, 0, kInvalidTypeIndex, 0, false, false, false, false, nullptr, 0};
// The ids the tests register the classes under.
enum
{
    kSubstanceArchiveTestTypeID = 1184,
    kProceduralMaterialTestTypeID = 1185,
    kProceduralTextureTestTypeID = 1186
};
void RegisterProceduralClass(const TypeRegistrationDesc& desc);
void RegisterProceduralMaterialClasses();

// A new object of a procedural class with an instance id, registered or not.
template<class T>
T* NewProceduralObject()
{
    T* object = static_cast<T*>(ObjectFactory<T>(kMemBaseObject, kCreateObjectDefault));
    if (object)
        Object::AllocateAndAssignInstanceID(object);
    return object;
}

class ProceduralMaterial : public Material
{
    DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override {}

    // Binds the package and the textures; false (and broken) when one of
    // them does not resolve.
    bool Bind();
    // Outputs whose alpha source id lacks its package half take it from the
    // output of that type.
    void RestoreAlphaSourceIdentifiers();
    // The copy that renderer.material makes of a procedural material.
    static ProceduralMaterial* CloneForInstance(ProceduralMaterial& source);
    // A generated request comes back: the material takes its data, keeping
    // the input values assigned meanwhile.
    void ApplyGenerated(SubstanceMaterialData& record);

    // A request record for the generation system.
    void CopyInto(SubstanceMaterialData& record) const;
    void Rebuild();
    void MakeTexturesPrivate(bool rename);
    void Unlink();
    // False (logged) for a material whose source data was released.
    bool CheckNotFrozen(const char* operation) const;
    void UpdateAnimation(float time);
    void SetInputValue(const char* name, const float values[4]);
    bool CheckInputsSettable() const;
    SubstanceInput* FindInput(const char* name);
    void ApplyInputValue(SubstanceInput& input, const SubstanceValue& value);
    // After the graphics device lost its textures.
    static void ReloadAll(bool releaseFirst, bool regenerate);

    SubstanceMaterialData& GetData() { return m_Data; }
    const SubstanceMaterialData& GetData() const { return m_Data; }
    dynamic_array<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    PPtr<SubstanceArchive>& GetSubstancePackage() { return m_SubstancePackage; }
    uint32_t GetFlags() const { return m_Data.m_Flags; }
    void SetFlags(uint32_t flags) { m_Data.m_Flags = flags; }
    bool IsReadable() const { return (m_Data.m_Flags & kSubstanceReadable) != 0; }
    bool IsBroken() const { return m_Data.IsBroken(); }
    int32_t GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }
    void SetLoadingBehavior(int32_t behavior) { m_Data.m_LoadingBehavior = behavior; }
    const core::string& GetPrototypeName() const { return m_Data.m_PrototypeName; }
    void SetPrototypeName(const char* name) { m_Data.m_PrototypeName = name; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t ms) { m_AnimationUpdateRate = ms; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    int32_t GetPendingRequests() const { return m_PendingRequests; }
    void SetPendingRequests(int32_t n) { m_PendingRequests = n; }
    void AddPendingRequests(int32_t n) { m_PendingRequests += n; }

private:
    void ApplyPrototypeNameDefault();
    void ForceFullRegeneration();
    bool InPlayModeWithBehavior(int32_t behavior) const;

    int32_t m_PendingRequests;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width;
    int32_t m_Height;
    bool m_GenerateMipmaps;
    dynamic_array<PPtr<ProceduralTexture>> m_Textures;
    SubstanceMaterialData m_Data;
    int32_t m_AnimationUpdateRate;
    float m_LastAnimationTime;
};

// Whether the engine runs in play mode (the player always does; tests may
// say otherwise).
bool IsSubstancePlayMode();
void SetSubstancePlayModeForTests(bool playing);
