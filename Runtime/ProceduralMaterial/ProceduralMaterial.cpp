/*
 * Loads and stores a procedural material, ties it to its package and textures, and carries data to
 * and from generation. Transfer restores the settings and references, Bind then turns the texture
 * references into output records kept at the same indices, and RestoreAlphaSourceIdentifiers
 * completes those records. A copy made for an instance starts on its source's textures and is
 * marked as sharing them. When a request comes back, ApplyGenerated takes over its record and
 * RefreshTextureFlags hands the output records on to the textures, which keep their own upload
 * state and flags.
 */
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

TypeRecord ProceduralMaterial::s_TypeRecord = kUnregisteredProceduralType;

namespace
{
// While this is true, InPlayModeWithBehavior can hold, and that is what stops bake-and-discard
// materials from rebuilding or accepting input values.
bool s_PlayMode = true;

// Texture references of the inputs, for the reference remapper.
template<class TransferFunction>
void TransferInputTextures(TransferFunction& transfer, dynamic_array<SubstanceInput>& inputs)
{
    for (SubstanceInput& input : inputs)
        transfer.Transfer(input.value.texture, "texture");
}
} // namespace

bool IsSubstancePlayMode() { return s_PlayMode; }
void SetSubstancePlayModeForTests(bool playing) { s_PlayMode = playing; }

void RegisterProceduralClass(const TypeRegistrationDesc& desc)
{
    GetTypeRegistry().RegisterType(desc);
}

void RegisterProceduralMaterialClasses()
{
    SubstanceArchive::RegisterClass();
    ProceduralMaterial::RegisterClass();
    ProceduralTexture::RegisterClass();
}

void ProceduralMaterial::RegisterClass()
{
    RegisterProceduralClass(MakeTypeRegistrationDesc<ProceduralMaterial>("ProceduralMaterial", "", kProceduralMaterialTestTypeID, kTypeIsSealed));
}

ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode)
    : Material(label, mode), m_PendingRequests(0), m_Width(9), m_Height(9), m_GenerateMipmaps(true), m_Textures(kMemMaterial),
      m_AnimationUpdateRate(42), m_LastAnimationTime(0.0f)
{
}

ProceduralMaterial::~ProceduralMaterial() {}

// Both ways out of Transfer end here, so a material stored without a prototype name takes its
// object name. A name that is already set stays.
void ProceduralMaterial::ApplyPrototypeNameDefault()
{
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass visits only the object references; sizes, flags and scalar input values are
    // left as they are.
    if (transfer.IsRemapPPtrTransfer())
    {
        TRANSFER(m_Textures);
        TRANSFER(m_SubstancePackage);
        TransferInputTextures(transfer, m_Data.m_Inputs);
        ApplyPrototypeNameDefault();
        return;
    }
    // Data up to version 2 holds one size for both sides: a stored 10 gives width 10 and height
    // 10.
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t maximumSize = m_Width;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        m_Width = m_Height = maximumSize;
    }
    else
    {
        TRANSFER(m_Width);
        TRANSFER(m_Height);
    }
    if (transfer.IsSafeRead())
        m_GenerateMipmaps = true; // stored data without the field
    TRANSFER(m_GenerateMipmaps);
    transfer.Align();
    TRANSFER(m_Textures);
    transfer.Align();
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    // Older data keeps the loading behavior inside the flag bits. It is taken from there before
    // m_LoadingBehavior is transferred, so a stored field overrides it and data without the field
    // keeps the legacy value. The bits are then removed, leaving a single place that holds the
    // behavior.
    if (transfer.IsReading())
    {
        m_Data.m_LoadingBehavior = static_cast<int32_t>(m_Data.m_Flags & kSubstanceLegacyLoading);
        m_Data.m_Flags &= ~(kSubstanceLegacyLoading | kSubstanceInputChangedAfterLoad);
    }
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    TRANSFER(m_SubstancePackage);
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Align();
    if (transfer.IsWriting() || transfer.IsTypeTreeBuilder())
        m_Data.m_Flags &= ~kSubstanceInputChangedAfterLoad;
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    TRANSFER(m_AnimationUpdateRate);
    transfer.TransferWithTypeString(m_Data.m_Hash, "m_Hash", "Hash128");
    ApplyPrototypeNameDefault();
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial);

void ProceduralMaterial::CleanupBeforeDestroy()
{
    // Unlink needs the instance id to sign off as an image user, and it drops the package and link
    // references, so it belongs here and not in the destructor.
    Super::CleanupBeforeDestroy();
    Unlink();
    SubstanceSystem* system = GetSubstanceSystem();
    if (system && (m_Data.m_Flags & kSubstanceAnimated))
        system->RemoveAnimated(GetInstanceID());
}

// ---- Binding ---------------------------------------------------------------------------

bool ProceduralMaterial::Bind()
{
    if (m_Textures.empty())
        return true;
    SubstanceArchive* archive = m_SubstancePackage.Dereference();
    if (!archive)
    {
        // Only a bake-and-discard material can go on without its package, because its textures
        // bring their own stored pixels. With any other behavior the material is marked broken.
        m_SubstancePackage = PPtr<SubstanceArchive>();
        if (m_Data.m_LoadingBehavior != kSubstanceBakeAndDiscard)
        {
            m_Data.m_Flags |= kSubstanceBroken;
            return false;
        }
        m_Data.package.Reset();
    }
    else
        m_Data.package = SubstanceRef<SubstancePackageData>(archive->AcquirePackageData());

    // Ranks count image inputs only. For inputs scalar, image, scalar, image the two images land
    // in imageInputs[0] and imageInputs[1], whatever their positions in m_Inputs. An image input
    // without a texture still takes its rank, with id 0, so the later ones do not shift.
    size_t rank = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != ProceduralKit::kValueImage)
            continue;
        Texture2D* texture = input.value.texture.Dereference();
        if (!texture)
            input.value.texture = PPtr<Texture2D>();
        if (m_Data.imageInputs.size() <= rank)
            m_Data.imageInputs.resize_initialized(rank + 1);
        m_Data.imageInputs[rank++].textureId = texture ? input.value.texture.GetInstanceID() : 0;
    }

    m_Data.outputs.resize_initialized(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Dereference();
        // One texture that does not resolve ends the binding. Records before it are already
        // filled, those after it have not been refreshed, and the broken flag tells callers not to
        // use the set.
        if (!texture)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.outputs[i] = SubstanceOutputRecord();
            m_Data.m_Flags |= kSubstanceBroken;
            return false;
        }
        SubstanceOutputRecord& output = m_Data.outputs[i];
        output = texture->GetOutput();
        output.usageMode = texture->GetUsageMode();
        output.hasData = texture->HasDeviceData() && texture->GetTextureParameters().width != 0;
        // The first material to bind a texture owns it. An instance copy that shares the textures
        // therefore does not take them from its source while the source is alive.
        if (!texture->GetOwnerMaterial())
            texture->SetOwnerMaterial(this);
    }
    return true;
}

void ProceduralMaterial::RestoreAlphaSourceIdentifiers()
{
    for (SubstanceOutputRecord& output : m_Data.outputs)
    {
        // Zero in AlphaSource means no source, and an identifier that already has its package half
        // is left alone.
        if (output.AlphaSource == 0 || SubstanceOutputRecord::PackageHalf(output.m_AlphaSourceUID) != 0)
            continue;
        for (const SubstanceOutputRecord& source : m_Data.outputs)
            if (source.Type == output.AlphaSource)
            {
                // The source's package identifier goes into the upper 32 bits and the existing
                // lower half is kept: package 0x12 and linked half 0x34 give 0x0000001200000034.
                // The first output of the wanted type wins.
                output.m_AlphaSourceUID = (static_cast<uint64_t>(source.GetPackageIdentifier()) << 32) |
                                          SubstanceOutputRecord::LinkedHalf(output.m_AlphaSourceUID);
                break;
            }
    }
}

ProceduralMaterial* ProceduralMaterial::CloneForInstance(ProceduralMaterial& source)
{
    ProceduralMaterial* copy = NewProceduralObject<ProceduralMaterial>();
    if (!copy)
        return nullptr;
    copy->Reset();
    // Waking happens while m_Textures is still empty, so Bind succeeds at once and no generation
    // is queued for the half-made copy. Copying the fields first would queue a request on the
    // source's textures.
    copy->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    copy->m_SubstancePackage = source.m_SubstancePackage;
    copy->m_Data.m_PrototypeName = source.m_Data.m_PrototypeName;
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_GenerateMipmaps = source.m_GenerateMipmaps;
    copy->m_Textures = source.m_Textures;
    copy->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    copy->m_Data.m_Inputs = source.m_Data.m_Inputs;
    copy->m_Data.m_LoadingBehavior = source.m_Data.m_LoadingBehavior;
    copy->m_Data.m_Hash = source.m_Data.m_Hash;
    copy->m_Data.package = source.m_Data.package;
    // The shared mark makes the copy's first Rebuild go through MakeTexturesPrivate, so the
    // source's textures are not generated over. The assignment replaces the flags that waking has
    // just set.
    copy->m_Data.m_Flags = (source.m_Data.m_Flags & ~kSubstanceBuiltInSizeAndSeed) | kSubstanceTexturesShared | kSubstanceKeepLinkedInPackage;
    if ((source.m_Data.m_Flags & kSubstanceFrozen) == 0)
        copy->Bind();
    return copy;
}

void ProceduralMaterial::ApplyGenerated(SubstanceMaterialData& record)
{
    // Values assigned while the request was away win over the record's.
    dynamic_array<SubstanceValue> own(kMemTempAlloc);
    // The record overwrites the whole input list, so the current values are put aside first and
    // returned by index. Where the two lists differ in length, only the common part is restored.
    for (const SubstanceInput& input : m_Data.m_Inputs)
        own.push_back(input.value);
    m_Data = record;
    for (size_t i = 0; i < own.size() && i < m_Data.m_Inputs.size(); ++i)
        m_Data.m_Inputs[i].value = own[i];
    m_Data.RefreshTextureFlags();
}

void SubstanceMaterialData::RefreshTextureFlags()
{
    for (SubstanceOutputRecord& output : outputs)
    {
        ProceduralTexture* texture = dynamic_pptr_cast<ProceduralTexture>(Object::IDToPointer(output.textureId));
        if (!texture)
            continue;
        // The record was copied when the request was made, so its upload state and output flags
        // may be out of date. ReleaseDeviceTexture relies on the ownership bit in those flags,
        // hence the texture's own values survive the assignment.
        SubstanceOutputRecord& own = texture->GetOutput();
        const int32_t uploadState = own.uploadState;
        const uint32_t outputFlags = own.outputFlags;
        own = output;
        own.uploadState = uploadState;
        own.outputFlags = outputFlags;
        own.hasData = output.hasData = texture->HasDeviceData() && texture->GetTextureParameters().width != 0;
    }
}
