/*
 * Turns serialized shader data into the runtime form that is drawn with, and swaps in one shared
 * default form when that fails. A read fills the parsed form and the binary data and flags a
 * reparse; ParseIfNeeded then builds the runtime form, frees its inputs and picks the active
 * subshader and shadow caster. Since many shaders can point at the default form, code that frees a
 * runtime form first compares it with s_DefaultRuntimeForm. Failures found while rendering are
 * queued by instance ID and applied once per frame by ProcessPendingShaderChanges, so forms are
 * not freed in the middle of drawing.
 */
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <cstdio>
#include <limits>
#include <memory>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderRuntimeBuild.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/Decompressor.h"

TypeRecord Shader::s_TypeRecord;

namespace
{
Shader* s_DefaultShader = nullptr;
// Shared by each shader that fell back, so no single shader may delete it; UnloadDefaultShaders
// does, after clearing the pointers to it.
ShaderLabShader* s_DefaultRuntimeForm = nullptr;
Shader* s_ClearShader = nullptr;
int s_GlobalMaximumLOD = std::numeric_limits<int>::max();
bool s_ShaderSystemSetUp = false;
// Both lists hold instance IDs rather than pointers, so a shader destroyed while queued is looked
// up again and skipped instead of being reached through a stale pointer.
dynamic_array<int> s_FallbackList(kMemShader);
dynamic_array<int> s_RecheckList(kMemShader);
ReplaceDestroyedShaderInMaterialsFunction s_ReplaceInMaterials = nullptr;

int CurrentRenderer()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device ? device->GetRenderer() : 4;
}

// Returns null while the resource manager is absent or not initialized. GetDefault and
// GetClearShader then leave their caches null, so the next call tries again.
Shader* LoadBuiltinShader(const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (!manager || !manager->IsInitialized())
        return nullptr;
    return dynamic_pptr_cast<Shader>(manager->GetResource(TypeOf<Shader>(), name));
}
} // namespace

int GetGlobalMaximumShaderLOD() { return s_GlobalMaximumLOD; }
void SetGlobalMaximumShaderLOD(int lod) { s_GlobalMaximumLOD = lod; }

// Runs from the constructor while there is no default runtime form. The flag keeps later shaders
// from overwriting a LOD limit set in between.
void InitShaderSystemOnce()
{
    if (s_ShaderSystemSetUp)
        return;
    s_GlobalMaximumLOD = std::numeric_limits<int>::max();
    s_ShaderSystemSetUp = true;
}

// Clears the flag only; the LOD limit keeps its value until the next InitShaderSystemOnce puts it
// back to the maximum.
void ResetShaderSystemOnce() { s_ShaderSystemSetUp = false; }

SetPassRecord& GetSetPassRecord()
{
    static SetPassRecord s_Record;
    return s_Record;
}

static void ForgetScriptSetPassOf(const Shader& shader)
{
    SetPassRecord& record = GetSetPassRecord();
    // ID 0 means that no shader is recorded, so it must never count as a match. The ID itself is
    // kept: the record still names the shader, but as a failed pass.
    if (record.shaderInstanceID != 0 && record.shaderInstanceID == shader.GetInstanceID())
    {
        record.result = false;
        record.channelMask = -1;
    }
}

void SetReplaceDestroyedShaderInMaterials(ReplaceDestroyedShaderInMaterialsFunction function) { s_ReplaceInMaterials = function; }

void Shader::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Shader>("Shader", "", 48, kTypeIsSealed));
    // Program parameters name their values by property id, and the device
    // makes programs by type.
    SetProgramParameterNameResolver([](const char* name) -> int32_t { return PropertyNameToID(name); });
    InstallGpuProgramFactory();
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Runtime(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCasterPassIndex(0),
      m_ShaderName(kMemString), m_BinaryData(kMemDynamicArray), m_ShaderIsBaked(false), m_NeedsReparse(false),
      m_ParsedForm(nullptr), m_SharesForWrite(nullptr)
{
    if (!s_DefaultRuntimeForm)
        InitShaderSystemOnce();
    // Borrowed, not owned, and null until a default shader has been parsed.
    m_Runtime = s_DefaultRuntimeForm;
    m_ParsedForm = new SerializedShader();
    // Off the main thread the subshader and shadow-caster choice is left out here; it follows when
    // ParseIfNeeded runs after loading.
    if (mode != kCreateObjectFromNonMainThread)
        AfterParse();
}

Shader::~Shader()
{
    if (s_DefaultShader == this)
        s_DefaultShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    // CleanupBeforeDestroy leaves both form pointers null, so after it these deletes do nothing.
    // They matter for a shader destroyed without that call.
    if (m_Runtime && m_Runtime != s_DefaultRuntimeForm)
        delete m_Runtime;
    m_Runtime = nullptr;
    delete m_ParsedForm;
    m_ParsedForm = nullptr;
}

void Shader::SetName(const char* name)
{
    m_ShaderName = name ? name : "";
}

void Shader::ReleaseRuntimeForm()
{
    if (m_Runtime && m_Runtime != s_DefaultRuntimeForm)
    {
        // Must come before the delete, so that the script's last SetPass record is already marked
        // failed when its pass disappears.
        ForgetScriptSetPassOf(*this);
        delete m_Runtime;
    }
    m_Runtime = nullptr;
}

void Shader::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    // Called here as well because ReleaseRuntimeForm skips it for a shader that has no form or
    // only borrows the default one.
    ForgetScriptSetPassOf(*this);
    ReleaseRuntimeForm();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    delete m_ParsedForm;
    m_ParsedForm = nullptr;
    // Comes last, when the shader holds no form any more, and passes the shader so that the
    // material side can tell which one is going.
    if (s_ReplaceInMaterials)
        s_ReplaceInMaterials(this);
}

Shader* Shader::GetDefault()
{
    if (s_DefaultShader)
        return s_DefaultShader;
    s_DefaultShader = LoadBuiltinShader("Internal-ErrorShader.shader");
    if (s_DefaultShader)
    {
        // The form must be built before it is published on the next line; shaders that fall back
        // copy that pointer.
        s_DefaultShader->ParseIfNeeded();
        s_DefaultRuntimeForm = s_DefaultShader->m_Runtime;
    }
    return s_DefaultShader;
}

Shader* Shader::GetDefaultIfLoaded() { return s_DefaultShader; }

void Shader::SetDefaultShader(Shader* shader)
{
    // Null clears only the shader pointer; the default runtime form stays as it was.
    s_DefaultShader = shader;
    if (shader)
    {
        shader->ParseIfNeeded();
        s_DefaultRuntimeForm = shader->m_Runtime;
    }
}

Shader* Shader::GetClearShader()
{
    if (!s_ClearShader)
    {
        s_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
        if (s_ClearShader)
            s_ClearShader->ParseIfNeeded();
    }
    return s_ClearShader;
}

void Shader::LoadDefault() { GetDefault(); }

ShaderLabShader* Shader::GetDefaultRuntimeForm() { return s_DefaultRuntimeForm; }

void Shader::UnloadDefaultShaders()
{
    ShaderLabShader* runtime = s_DefaultRuntimeForm;
    s_DefaultRuntimeForm = nullptr;
    // Every shader that fell back holds the form as well: each is left
    // without one, so that none draws with it or frees it once it is gone.
    if (runtime)
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Shader>(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->m_Runtime != runtime)
                continue;
            shader->m_Runtime = nullptr;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
    }
    if (s_DefaultShader && s_DefaultShader->m_Runtime == runtime)
    {
        s_DefaultShader->m_Runtime = nullptr;
        s_DefaultShader->m_ShadowCasterPass = nullptr;
    }
    // Only now does no shader found above still point at the form. Deleting null is harmless when
    // no default was ever built.
    delete runtime;
    ResetShaderSystemOnce();
    s_ClearShader = nullptr;
}

// A shader on the default form counts as unsupported, and that includes the default shader itself,
// whose own form is the default one.
bool Shader::IsSupported() const { return m_Runtime && m_Runtime != s_DefaultRuntimeForm; }

// Returns 0 without a runtime form too, so 0 alone does not prove that a subshader exists.
int Shader::GetActiveSubShaderIndex() const { return m_Runtime ? m_Runtime->m_ActiveSubShader : 0; }

// The first match in subshader order wins; -1 means no match or no runtime form.
int Shader::FindSubShaderWithTag(int tagName, int tagValue) const
{
    if (!m_Runtime)
        return -1;
    for (size_t i = 0; i < m_Runtime->m_SubShaders.size(); ++i)
    {
        const ShaderTagMap& tags = m_Runtime->m_SubShaders[i]->m_Tags;
        auto found = tags.find(tagName);
        if (found != tags.end() && found->second == tagValue)
            return static_cast<int>(i);
    }
    return -1;
}

ShaderPass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (!m_Runtime || subShaderIndex < 0 || subShaderIndex >= static_cast<int>(m_Runtime->m_SubShaders.size()))
        return nullptr;
    const SubShader& sub = *m_Runtime->m_SubShaders[subShaderIndex];
    // A subshader tagged not to cast shadows casts none, not even through
    // the caster of another subshader.
    if (!sub.m_CastsShadows || (sub.m_ShadowCasterPass < 0 && !m_ShadowCasterPass))
        return nullptr;
    // The subshader's own caster goes first. With 3 passes and m_ShadowCasterPass 2, pass 2 is
    // returned; with -1, the shader-wide caster found by AfterParse is used, and passIndex then
    // counts within the subshader that owns that pass, not within subShaderIndex.
    if (sub.m_ShadowCasterPass >= 0 && sub.m_ShadowCasterPass < static_cast<int>(sub.m_Passes.size()))
    {
        passIndex = sub.m_ShadowCasterPass;
        return sub.m_Passes[sub.m_ShadowCasterPass];
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

// Parse frees m_BinaryData once the runtime form is built, so lookups belong between the read and
// the end of that build.
bool Shader::GetBinaryProgram(UInt32 blobIndex, const UInt8*& blob, UInt32& size) const
{
    return GetBinaryProgramFromData(m_BinaryData, blobIndex, blob, size);
}

// ---- transfer ----

template<class TransferFunction>
void Shader::TransferPlatformShares(TransferFunction& transfer)
{
    dynamic_array<UInt32> platforms(kMemTempAlloc), offsets(kMemTempAlloc), compressedLengths(kMemTempAlloc),
        decompressedLengths(kMemTempAlloc);
    dynamic_array<UInt8> blob(kMemTempAlloc);
    // Without shares set, a write sends five empty arrays, which keeps the field layout the same.
    if (transfer.IsWriting() && m_SharesForWrite)
    {
        platforms = m_SharesForWrite->platforms;
        offsets = m_SharesForWrite->offsets;
        compressedLengths = m_SharesForWrite->compressedLengths;
        decompressedLengths = m_SharesForWrite->decompressedLengths;
        blob = m_SharesForWrite->compressedBlob;
    }
    // The order of fields and the alignment after each array are the stored layout; reading and
    // writing share this code, so a change here alters both.
    transfer.Transfer(platforms, "platforms");
    transfer.Align();
    transfer.Transfer(offsets, "offsets");
    transfer.Align();
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Align();
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Align();
    transfer.Transfer(blob, "compressedBlob");
    transfer.Align();
    if (!transfer.IsReading() || platforms.empty())
        return;
    const size_t n = platforms.size();
    // One index picks an entry from all four arrays, so they must match in length before any is
    // indexed.
    if (offsets.size() != n || compressedLengths.size() != n || decompressedLengths.size() != n)
    {
        ErrorStringWithInstanceID(FormatString("Shader '%s' has platform arrays of unequal lengths (%u, %u, %u, %u); no program data is read",
                                               GetName(), static_cast<unsigned>(n), static_cast<unsigned>(offsets.size()),
                                               static_cast<unsigned>(compressedLengths.size()),
                                               static_cast<unsigned>(decompressedLengths.size())).c_str(),
                                  GetInstanceID());
        m_BinaryData.clear_dealloc();
        return;
    }
    // Made in labelled memory, so it goes back there, not through delete.
    auto release = [](IDecompressor* d) { VELMO_DELETE(d, kMemTempAlloc); };
    std::unique_ptr<IDecompressor, decltype(release)> decompressor(CreateDecompressor(kCompressionLz4HC, kMemTempAlloc), release);
    if (!decompressor)
        return;
    UInt32 i = SelectShaderPlatformBlob(platforms, CurrentRenderer());
    // An index past the end means no blob to use: nothing is decompressed and m_BinaryData stays
    // as it is.
    if (i < decompressedLengths.size())
        DecompressShaderPlatformBlob(*decompressor, blob, m_BinaryData, decompressedLengths[i], compressedLengths[i], offsets[i]);
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        // A parsed shader has no parsed form: a read gives it a new one (and
        // a parse to come), a write writes an empty one.
        std::unique_ptr<SerializedShader> scratch;
        if (!m_ParsedForm && transfer.IsReading())
            m_ParsedForm = new SerializedShader();
        SerializedShader* parsed = m_ParsedForm;
        if (!parsed)
        {
            scratch.reset(new SerializedShader());
            parsed = scratch.get();
        }
        transfer.Transfer(*parsed, "m_ParsedForm");
        // Makes the next ParseIfNeeded rebuild even if the shader already has a runtime form, as
        // on a reload.
        if (transfer.IsReading())
            m_NeedsReparse = true;
        TransferPlatformShares(transfer);
    }
    // Stays outside the block above because a remap pass needs just these object references and
    // leaves right after them.
    TRANSFER(m_Dependencies);
    transfer.Align();
    if (transfer.IsRemapPPtrTransfer())
        return;
    // A write stores true whatever the member holds, and does not change the member.
    bool baked = transfer.IsWriting() ? true : m_ShaderIsBaked;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if (transfer.IsReading())
        m_ShaderIsBaked = baked;
}

IMPLEMENT_OBJECT_SERIALIZE(Shader);

// ---- parsing ----

void Shader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ParseIfNeeded();
}

void Shader::AwakeOnLoadingThread()
{
    // Drops the form borrowed in the constructor and flags a parse, so that ParseIfNeeded builds
    // the shader's own form.
    if (m_Runtime == s_DefaultRuntimeForm)
    {
        m_Runtime = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsReparse = true;
    }
}

void Shader::ParseIfNeeded()
{
    // A null runtime form also counts as work to do. A shader that failed to parse before any
    // default form existed has lost its parsed form, and a later call gives it the default through
    // the branch below.
    if (!m_NeedsReparse && m_Runtime)
        return;
    if (!m_ParsedForm)
    {
        // Nothing to parse: take the default runtime form once there is one.
        m_NeedsReparse = false;
        if (!m_Runtime && s_DefaultRuntimeForm)
        {
            m_Runtime = s_DefaultRuntimeForm;
            AfterParse();
        }
        return;
    }
    Parse();
    AfterParse();
}

void Shader::Parse()
{
    m_NeedsReparse = false;
    if (!m_ParsedForm)
        return;
    // Frees the old form first, since the assignment below overwrites the only pointer to it.
    ReleaseRuntimeForm();
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    // The build receives this shader and can reach m_BinaryData through it, so the parsed form and
    // the binary data may only be freed after it returns.
    m_Runtime = CreateShaderRuntimeForm(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked ? kShaderRuntimeBaked : 0, this);
    delete m_ParsedForm;
    m_ParsedForm = nullptr;
    m_BinaryData.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // Two failures remain: a form without subshaders, which is an error and is deleted, and no
    // form at all, which only logs a warning. Both end on the default form.
    if (m_Runtime && !m_Runtime->m_SubShaders.empty())
        return;
    if (m_Runtime)
    {
        ConsolePrint("ERROR: Shader ");
        ConsolePrint("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[255];
        // A long shader name is cut so that the text fits in 254 characters plus the terminator.
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        ErrorStringWithInstanceID(message, GetInstanceID());
        delete m_Runtime;
        m_Runtime = nullptr;
    }
    else
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
    }
    // May still be null, which AfterParse accepts by clearing the shadow caster.
    m_Runtime = s_DefaultRuntimeForm;
}

void Shader::RefreshShadowCasterPass()
{
    // Removing subshaders can take a caster away but never add one, so a shader without one is not
    // searched. The old pointer may already be dangling; it is only tested for null and then
    // replaced.
    if (m_ShadowCasterPass)
        m_ShadowCasterPass = FindShadowCasterPass(m_Runtime, m_ShadowCasterPassIndex);
}

void Shader::SwitchToDefaultRuntimeForm()
{
    ForgetScriptSetPassOf(*this);
    ReleaseRuntimeForm();
    m_Runtime = s_DefaultRuntimeForm;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::AfterParse()
{
    if (!m_Runtime)
    {
        m_ShadowCasterPassIndex = 0;
        m_ShadowCasterPass = nullptr;
        return;
    }
    m_Runtime->SelectActiveSubShader(this);
    m_ShadowCasterPass = FindShadowCasterPass(m_Runtime, m_ShadowCasterPassIndex);
}

// Searches subshaders in order and returns the first match, with passIndex counted inside its
// subshader. When nothing is found it returns null and passIndex is 0.
ShaderPass* FindShadowCasterPass(ShaderLabShader* runtime, int& passIndex)
{
    passIndex = 0;
    if (!runtime)
        return nullptr;
    for (SubShader* sub : runtime->m_SubShaders)
    {
        // Only the leading valid passes count: with 5 passes and m_ValidPassCount 2, a caster at
        // index 3 is ignored. The minimum also keeps the loop inside the pass array.
        int valid = std::min(sub->m_ValidPassCount, static_cast<int>(sub->m_Passes.size()));
        for (int i = 0; i < valid; ++i)
        {
            auto found = sub->m_Passes[i]->m_Tags.find(kShaderTagLightMode);
            if (found != sub->m_Passes[i]->m_Tags.end() && found->second == kShaderTagShadowCaster)
            {
                passIndex = i;
                return sub->m_Passes[i];
            }
        }
    }
    return nullptr;
}

// A null shader is queued as ID 0. Duplicates are harmless, since the second entry finds the
// shader already on the default form and is skipped.
void Shader::QueueFallbackToDefault(Shader* shader) { s_FallbackList.push_back(shader ? shader->GetInstanceID() : 0); }

void Shader::QueueSubShaderRecheck(Shader* shader) { s_RecheckList.push_back(shader ? shader->GetInstanceID() : 0); }

void ProcessPendingShaderChanges()
{
    if (s_FallbackList.empty() && s_RecheckList.empty())
        return;
    ShaderLabShader* defaultForm = Shader::GetDefaultRuntimeForm();
    // Rechecks run before fallbacks because a shader left without subshaders is added to the
    // fallback list, which the second loop then handles in the same call.
    const size_t rechecks = s_RecheckList.size();
    for (size_t i = 0; i < rechecks; ++i)
    {
        Shader* shader = dynamic_pptr_cast<Shader>(DereferenceInstanceID(s_RecheckList[i]));
        if (!shader || !shader->GetShaderLabShader() || shader->GetShaderLabShader() == defaultForm)
            continue;
        ShaderLabShader* runtime = shader->GetShaderLabShader();
        const size_t before = runtime->m_SubShaders.size();
        runtime->RemoveUnsupportedSubShaders();
        // The survivors moved up: the active and per-path indices are chosen
        // again, or they would name a removed subshader or run past the end.
        if (runtime->m_SubShaders.size() != before && !runtime->m_SubShaders.empty())
            runtime->SelectActiveSubShader(shader);
        shader->RefreshShadowCasterPass();
        // For example, 3 subshaders reduced to 2 keep the form with a new active choice, while 3
        // reduced to 0 send the shader to the default form.
        if (runtime->m_SubShaders.empty())
            s_FallbackList.push_back(shader->GetInstanceID());
    }
    s_RecheckList.clear_dealloc();
    for (size_t i = 0; i < s_FallbackList.size(); ++i)
    {
        Shader* shader = dynamic_pptr_cast<Shader>(DereferenceInstanceID(s_FallbackList[i]));
        // Skips shaders that are gone or already on the default form; while no default form
        // exists, this also skips shaders without any form.
        if (!shader || shader->GetShaderLabShader() == defaultForm)
            continue;
        shader->SwitchToDefaultRuntimeForm();
    }
    s_FallbackList.clear_dealloc();
    // Called with null whenever either list had an entry, even if each of them was skipped.
    if (s_ReplaceInMaterials)
        s_ReplaceInMaterials(nullptr);
}

namespace
{
// The shader module's per-frame step, late in the frame once everything is
// drawn: variant failures queued while rendering take effect here.
enum { kShaderFrameStepSlot = 104 };

void PendingShaderChangesFrameCallback() { ProcessPendingShaderChanges(); }

void StartPendingShaderChanges(void*)
{
    GetPlayerLoopCallbacks().slots[kShaderFrameStepSlot] = &PendingShaderChangesFrameCallback;
}

void StopPendingShaderChanges(void*)
{
    PlayerLoopSlotFunction& slot = GetPlayerLoopCallbacks().slots[kShaderFrameStepSlot];
    // Clears the slot only while it still holds this callback, so another function installed there
    // later stays in place.
    if (slot == &PendingShaderChangesFrameCallback)
        slot = nullptr;
    // IDs still waiting are dropped without being processed.
    s_FallbackList.clear_dealloc();
    s_RecheckList.clear_dealloc();
}

RegisterRuntimeInitializeAndCleanup s_PendingShaderChangesRegistration(&StartPendingShaderChanges, &StopPendingShaderChanges, 0);
} // namespace
