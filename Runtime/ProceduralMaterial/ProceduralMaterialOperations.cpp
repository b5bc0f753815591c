// The main-thread operations of procedural materials: load, requests to
// the generation system, private texture copies, input values, animation
// of "$time" and the reload after a device change.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Utilities/Word.h"

// Outside play mode this is false for every behavior, so a bake-and-discard material can then be
// rebuilt and edited like the others.
bool ProceduralMaterial::InPlayModeWithBehavior(int32_t behavior) const
{
    return IsSubstancePlayMode() && m_Data.m_LoadingBehavior == behavior;
}

// Marks the work but queues nothing. A caller that wants new textures must follow it with Rebuild
// or a link request, as ReloadAll and MakeTexturesPrivate do.
void ProceduralMaterial::ForceFullRegeneration()
{
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputForcePush;
    m_Data.m_Flags |= kSubstanceRegenerateAll;
}

void ProceduralMaterial::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // CopyInto copies m_Data whole, so the id has to be in place before a request is queued for
    // the record to name its material.
    m_Data.materialId = GetInstanceID();
    Bind();
    m_Data.m_Flags |= kSubstanceRegenerateAll;
    // This works on the output records, which Bind has just filled from the textures; run earlier,
    // it would find none or old ones.
    RestoreAlphaSourceIdentifiers();
    SubstanceSystem* system = GetSubstanceSystem();
    const int32_t b = m_Data.m_LoadingBehavior;
    // These four behaviors do not generate at load. On-demand materials wait for a request, and
    // the baked ones start from stored pixels.
    const bool queuedAtLoad = b != kSubstanceGenerateOnDemand && b != kSubstanceBakedWithSource && b != kSubstanceBakeAndDiscard &&
                              b != kSubstanceGenerateOnDemandCached;
    // A material without outputs (an instanced copy before its data is
    // copied in) has nothing to generate.
    if (system && queuedAtLoad && !IsBroken() && !m_Textures.empty())
    {
        // The count is set, not raised, so loading again starts from one request whatever was
        // counted before.
        m_PendingRequests = 1;
        system->QueueSubstance(*this, false);
    }
    if (system)
        system->AddAnimated(*this);
}

// In the record hasData means that the output's texture is one of this material's and still
// exists, not that it has device data as in Bind. An output with texture id 0 is never found.
void ProceduralMaterial::CopyInto(SubstanceMaterialData& record) const
{
    record = m_Data;
    for (SubstanceOutputRecord& output : record.outputs)
    {
        bool found = false;
        for (const PPtr<ProceduralTexture>& texture : m_Textures)
            if (texture.GetInstanceID() == output.textureId && output.textureId != 0)
            {
                found = texture.Dereference() != nullptr;
                break;
            }
        output.hasData = found;
    }
}

void ProceduralMaterial::Rebuild()
{
    // Shared textures must not be generated over. MakeTexturesPrivate replaces them and asks for
    // the link itself, so nothing more is queued here.
    if (m_Data.m_Flags & kSubstanceTexturesShared)
    {
        MakeTexturesPrivate(true);
        return;
    }
    if (InPlayModeWithBehavior(kSubstanceBakeAndDiscard))
        return;
    // The request is counted before it is queued, so the system already sees it in the count.
    // Without a system the count is taken back, otherwise the material would look busy for good.
    ++m_PendingRequests;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueSubstance(*this, false);
    else
        --m_PendingRequests;
}

void ProceduralMaterial::MakeTexturesPrivate(bool rename)
{
    // The flag goes first, so the next Rebuild takes the ordinary path and does not copy the
    // textures again.
    m_Data.m_Flags &= ~kSubstanceTexturesShared;
    if (InPlayModeWithBehavior(kSubstanceBakeAndDiscard))
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* source = entry.Dereference();
        if (!source)
            continue;
        // A reference that does not resolve, or a copy that cannot be made, leaves the entry as it
        // was.
        ProceduralTexture* copy = ProceduralTexture::CloneFor(*source, this);
        if (!copy)
            continue;
        if (rename)
            copy->SetName((core::string(source->GetName()) + " (Clone)").c_str());
        entry = PPtr<ProceduralTexture>(copy);
    }
    // Binding has to follow the swap, since the output records must carry the ids of the new
    // textures. On-demand materials also need an explicit generate mark before the link request,
    // because they do not generate by themselves.
    ForceFullRegeneration();
    Bind();
    if (m_Data.IsOnDemandBehavior())
        m_Data.m_Flags |= kSubstanceGenerateRequested;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system && !system->RequestLink(*this))
        ++m_PendingRequests;
}

void ProceduralMaterial::Unlink()
{
    // The handle is read and the image user removed before the references go. Every input is then
    // marked for pushing, since a newly linked graph knows none of the current values.
    SubstanceSystem* system = GetSubstanceSystem();
    if (system && m_Data.GetKitHandle())
        system->RemoveImageUser(m_Data.GetKitHandle(), GetInstanceID());
    m_Data.linked.Reset();
    m_Data.package.Reset();
    ForceFullRegeneration();
}

bool ProceduralMaterial::CheckNotFrozen(const char* operation) const
{
    if ((m_Data.m_Flags & kSubstanceFrozen) == 0)
        return true;
    // Nothing here runs inside a script call, so the refusal is logged.
    ErrorStringWithInstanceID(FormatString("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
                                           GetName(), operation).c_str(),
                              GetInstanceID());
    return false;
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // With a rate of 42 and a last update at 1.0, times from 1.0 to 1.042 are skipped and 1.05
    // runs. A time below 1.0 also runs, so a clock that was set back does not stall the animation.
    // A rate of zero or less turns the animation off.
    if (time >= m_LastAnimationTime && time <= m_LastAnimationTime + m_AnimationUpdateRate / 1000.0f)
        return;
    m_LastAnimationTime = time;
    const float values[4] = {time, 0.0f, 0.0f, 0.0f};
    SetInputValue("$time", values);
    Rebuild();
}

bool ProceduralMaterial::CheckInputsSettable() const
{
    if (!InPlayModeWithBehavior(kSubstanceBakeAndDiscard))
        return true;
    VELMO_LOG_WITH_MODE(FormatString("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()).c_str(),
                        kLogModeLog, GetInstanceID());
    return false;
}

SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    // Names are searched completely before labels, so an input's label cannot hide another input
    // of that name. The pointer leads into m_Inputs and lasts only until that list is replaced, as
    // ApplyGenerated does.
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.name == name)
            return &input;
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

void ProceduralMaterial::SetInputValue(const char* name, const float values[4])
{
    if (!CheckInputsSettable())
        return;
    SubstanceInput* input = FindInput(name);
    if (!input || IsBroken())
        return;
    SubstanceValue value;
    for (int i = 0; i < 4; ++i)
        value.scalar[i] = values[i];
    ApplyInputValue(*input, value);
}

void ProceduralMaterial::ApplyInputValue(SubstanceInput& input, const SubstanceValue& assigned)
{
    // Clamping changes the scalars in place, so it works on a copy, and the comparison below uses
    // the clamped values. If an assigned 2 is clamped to 1 and the input already holds 1, nothing
    // counts as changed.
    SubstanceValue value = assigned;
    input.ClampValue(value.scalar);
    bool changed = false;
    if (input.type == kSubstancePropertyString)
    {
        changed = value.stringvalue != input.value.stringvalue;
        if (changed)
            input.value.stringvalue = value.stringvalue;
    }
    else if (input.type == kSubstancePropertyTexture)
    {
        changed = value.texture != input.value.texture;
        if (changed)
            input.value.texture = value.texture;
    }
    else
    {
        // Only the components that the type uses are compared, so leftover numbers in the others
        // cannot trigger a regeneration.
        const uint32_t count = SubstanceComponentCount(input.internalType);
        for (uint32_t c = 0; c < count; ++c)
            if (input.value.scalar[c] != value.scalar[c])
            {
                changed = true;
                input.value.scalar[c] = value.scalar[c];
            }
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        if (m_Data.IsCachedBehavior())
        {
            m_Data.m_Flags |= kSubstanceInputChangedAfterLoad;
            ForceFullRegeneration();
        }
    }
    // A value that was built into the linked graph makes it relink with the
    // value as an ordinary input.
    if ((m_Data.m_Flags & kSubstanceBuiltInSizeAndSeed) && IsBuiltInSubstanceInput(input.name))
    {
        // Clearing the flag first makes this happen once per link. Unlink drops the package along
        // with the link, so the package data is acquired again for the next link to work from.
        // This runs even if the value did not change.
        m_Data.m_Flags &= ~kSubstanceBuiltInSizeAndSeed;
        Unlink();
        if (SubstanceArchive* archive = m_SubstancePackage.Dereference())
            m_Data.package = SubstanceRef<SubstancePackageData>(archive->AcquirePackageData());
    }
}

void ProceduralMaterial::ReloadAll(bool releaseFirst, bool regenerate)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(TypeOf<ProceduralMaterial>(), materials, true);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // Waiting first makes sure that no generation is still under way for textures about to be
    // released. The wait at the end means the queued results are done when this returns.
    if (system)
        system->WaitForAll();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        bool go = regenerate;
        if (releaseFirst)
            for (const PPtr<ProceduralTexture>& entry : material.m_Textures)
                if (ProceduralTexture* texture = entry.Dereference())
                {
                    const int32_t state = texture->GetOutput().uploadState;
                    if (state == kSubstanceStoredDataUploaded || state == kSubstanceGeneratedUploaded)
                    {
                        // ReleaseDeviceTexture does not touch the device data mark, so it is
                        // cleared here; otherwise Bind would still report pixels for a texture
                        // that has gone.
                        texture->SetHasDeviceData(false);
                        texture->ReleaseDeviceTexture();
                    }
                    else
                        go = false;
                }
        if (!go)
            continue;
        // Nothing can be generated for this behavior, so each texture restores itself from its
        // stored pixels or from disk. In play mode Rebuild would simply return.
        if (material.m_Data.m_LoadingBehavior == kSubstanceBakeAndDiscard)
        {
            for (const PPtr<ProceduralTexture>& entry : material.m_Textures)
                if (ProceduralTexture* texture = entry.Dereference())
                    texture->ReloadDeviceTexture();
            continue;
        }
        // The inputs have not changed, so without this mark the rebuild would have no sign that
        // everything must be made again.
        material.ForceFullRegeneration();
        material.Rebuild();
    }
    if (system)
        system->WaitForAll();
}
