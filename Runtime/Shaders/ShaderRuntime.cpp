/*
 * Picks compiled shader variants for keyword sets, evaluates render state against property sheets
 * into device state objects, and chooses a subshader for each render path. Fallback subshaders are
 * appended first; then unsupported ones are dropped and the property ids that state reads are
 * collected; the active subshader is selected last, because that choice stores indices into the
 * surviving list. Passes ask their stage programs for variants, and keyword sets whose GPU
 * programs cannot run are recorded under spin locks, pruned and avoided, with the error shader as
 * the last resort.
 */
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>

#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kStateHashSeed = 0x8f37154bu;

// The material wins over the context, and a property found in neither reads as 0.
float DefaultStateFloatLookup(int id, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    for (const ShaderPropertySheet* sheet : {material, context})
    {
        if (!sheet)
            continue;
        int index = sheet->FindPropertyIndex(id, kShaderPropFloat);
        if (index >= 0)
            return sheet->GetFloat(index);
    }
    return 0.0f;
}

// Never null: SetStateFloatLookup puts the default back when given null, so EvaluateValue and
// ComputeStateKey call it unchecked.
StateFloatLookup s_StateFloatLookup = DefaultStateFloatLookup;

// A property of -1 marks a constant, and the stored value is used directly.
float EvaluateValue(const StateValue& v, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    return v.property == -1 ? v.value : s_StateFloatLookup(v.property, material, context);
}

// A state value as a whole number: saturated, not a number 0.
int EvaluateWhole(const StateValue& v, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    return TruncateToInt32Saturated(EvaluateValue(v, material, context));
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// No device answers 4, the value IsNullRenderer tests for, so running without a device counts as
// the null renderer and variants are not rejected for lacking a runnable program.
int RendererOfRealDevice()
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device ? device->GetRenderer() : 4;
}

bool IsNullRenderer() { return RendererOfRealDevice() == 4; }

bool IsGpuProgramRunnable(const GpuProgram* program) { return program && program->IsSupported(); }

bool HasTagValue(const ShaderTagMap& tags, int name, int value)
{
    auto found = tags.find(name);
    return found != tags.end() && found->second == value;
}

core::string UpperTagText(const ShaderTagMap& tags, int name, bool& present)
{
    auto found = tags.find(name);
    present = found != tags.end();
    if (!present)
        return core::string();
    core::string text = GetShaderTagName(found->second);
    // The cast to unsigned char matters: toupper is undefined for negative values, which plain
    // char can hold for non-ASCII bytes.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return text;
}

// Queue parsed from the "QUEUE" tag; on failure the start value stays.
int QueueFromTags(const ShaderTagMap& tags, int start, const Shader* owner)
{
    // ComputeFlags passes -1 as start, so a missing or undefined tag leaves the subshader without
    // a queue of its own; SelectActiveSubShader passes 2000.
    auto found = tags.find(kShaderTagQueue);
    if (found == tags.end())
        return start;
    core::string text = GetShaderTagName(found->second);
    int queue = start;
    if (!ParseRenderQueue(text.c_str(), queue))
    {
        ErrorStringWithInstanceID(FormatString("Shader %s uses undefined Queue: '%s'", owner ? owner->GetName() : "Unknown",
                                               text.c_str()).c_str(),
                                  owner ? owner->GetInstanceID() : 0);
        return start;
    }
    return queue;
}

// Bits 1 to 7, 10 and 12 of the mask are set, exactly the modes that GetRenderPathOfLightMode maps
// to a path other than 6. The two must change together. The range test comes first so that the
// shift stays defined.
bool IsLightModeOnRenderPath(int lightMode) { return lightMode >= 0 && lightMode < 15 && ((0x14FE >> lightMode) & 1); }
} // namespace

void SetStateFloatLookup(StateFloatLookup lookup) { s_StateFloatLookup = lookup ? lookup : DefaultStateFloatLookup; }

const core::string& GetGlobalRenderPipelineName()
{
    static core::string s_Name;
    return s_Name;
}

// ---- SubProgram ----

SubProgram::SubProgram(const core::string& name, int programType, const dynamic_array<UInt8>& code,
                       dynamic_array<int>* propertyIds, const ShaderKeywordSet& keywords)
    : m_ParameterSet(VELMO_NEW(ProgramParameterSet, kMemShader)), m_ChannelMask(0), m_GpuProgram(nullptr), m_Keywords(keywords), m_ProgramType(programType), m_Code(code),
      m_Name(name), m_PropertyIds(propertyIds)
{
    // Filling the bytes with 0xFF makes signed entries read as -1, whatever their width.
    std::memset(m_ChannelMapA, -1, sizeof(m_ChannelMapA));
    std::memset(m_ChannelMapB, -1, sizeof(m_ChannelMapB));
}

SubProgram::~SubProgram()
{
    // Through the engine's device: with a device worker both destructions
    // queue behind the commands that still draw with the program and read
    // its parameters.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        device = GetRealGfxDeviceUnchecked();
    if (m_GpuProgram && device != nullptr)
        device->DestroyGpuProgram(m_GpuProgram);
    m_GpuProgram = nullptr;
    // The parameter set goes through the device when there is one, and is freed directly here when
    // there is none.
    if (device != nullptr)
        device->DestroyGpuProgramParameters(m_ParameterSet);
    else
        VELMO_DELETE(m_ParameterSet, kMemShader);
    m_ParameterSet = nullptr;
}

// Creates the program on first need and returns at once when there already is one. If the device
// yields null, the code and name are kept, so a later call tries again; once a program is stored
// they are released, even if that program turns out not to be supported.
void SubProgram::CreateGpuProgram()
{
    if (m_GpuProgram)
        return;
    // Through the engine's device: a threaded client has the program made
    // by the thread that holds the backend's context.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        device = GetRealGfxDeviceUnchecked();
    if (!device)
        return;
    const core::string name(m_Name);
    const dynamic_array<UInt8> code(m_Code);
    PropertyNameList names;
    CreateGpuProgramOutput output;
    // The output holds pointers to these locals, so they have to outlive the device call.
    output.programName = &name;
    output.propertyNames = &names;
    output.serializedParameters = *m_ParameterSet;
    std::memcpy(output.channelMapA, m_ChannelMapA, sizeof(output.channelMapA));
    std::memcpy(output.channelMapB, m_ChannelMapB, sizeof(output.channelMapB));
    // The keyword words are copied as raw bytes, so both blocks must have the same size.
    static_assert(sizeof(output.keywords) == sizeof(m_Keywords.words), "keyword blocks");
    std::memcpy(output.keywords, m_Keywords.words, sizeof(output.keywords));
    output.extensionHandled = UsesReservedKeyword(m_Keywords) && IsProgramTypeHandledByExtension(m_ProgramType);

    GpuProgram* program = device->CreateGpuProgram(m_ProgramType, code.data(), code.size(), output);
    if (program)
    {
        if (program->IsSupported())
            device->SetGpuProgramName(program, name.c_str());
        std::memcpy(program->GetChannelMapA(), m_ChannelMapA, sizeof(m_ChannelMapA));
        std::memcpy(program->GetChannelMapB(), m_ChannelMapB, sizeof(m_ChannelMapB));
    }
    // A program may have been stored while this one was being created. The stored one wins and the
    // newcomer is destroyed, since others may already be using the first.
    if (m_GpuProgram)
    {
        if (program)
            device->DestroyGpuProgram(program);
        return;
    }
    m_GpuProgram = program;
    if (!program)
        return;
    // Adds the names the program uses without duplicates, and keeps the list sorted provided it
    // was sorted before: 5 added to {3, 9} gives {3, 5, 9}.
    if (m_PropertyIds)
        for (int32_t id : names)
            if (std::find(m_PropertyIds->begin(), m_PropertyIds->end(), id) == m_PropertyIds->end())
                m_PropertyIds->insert(std::lower_bound(m_PropertyIds->begin(), m_PropertyIds->end(), id), id);
    // The reflected set is copied into the existing object, so references handed out by
    // GetParameterSet stay valid, and is then freed because taking it passes ownership here.
    if (ProgramParameterSet* reflected = output.TakeReflectedParameters())
    {
        *m_ParameterSet = *reflected;
        VELMO_DELETE(reflected, kMemShader);
    }
    // -1 means no channel mask was reported, and the 0 from the constructor stays.
    if (output.channelMask != -1)
        m_ChannelMask = static_cast<UInt32>(output.channelMask);
    m_Code.clear_dealloc();
    m_Name = core::string();
}

// ---- ShaderProgram ----

size_t ShaderProgram::KeywordHash::operator()(const ShaderKeywordSet& k) const
{
    return XXH32(k.words, sizeof(k.words), kStateHashSeed);
}

// The creator holds the first reference; PassState::SetProgram adds its own. Keywords are kept in
// an array parallel to the variants, so index i must mean the same variant in both.
ShaderProgram::ShaderProgram(int expectedVariants, int stage, int gpuProgramID)
    : m_RefCount(1), m_GpuProgramID(gpuProgramID), m_Stage(stage), m_HadVariants(false), m_HasShadowVariants(false)
{
    m_SubPrograms.reserve(expectedVariants);
    m_VariantKeywords.reserve(expectedVariants);
}

ShaderProgram::~ShaderProgram()
{
    for (SubProgram* variant : m_SubPrograms)
        delete variant;
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        delete this;
    }
}

// Takes ownership of the variant and may delete it, so the caller must not touch it afterwards.
// One without a GPU program yet is accepted, as its program is made on first use; one whose
// program cannot run is dropped and its keywords remembered.
void ShaderProgram::AddSubProgram(SubProgram* variant)
{
    m_HadVariants = true;
    if (!variant->GetGpuProgram() || IsGpuProgramRunnable(variant->GetGpuProgram()) || IsNullRenderer())
    {
        m_SubPrograms.push_back(variant);
        m_VariantKeywords.push_back(variant->GetKeywords());
        return;
    }
    AddUnsupportedKeywords(variant->GetKeywords());
    delete variant;
}

bool ShaderProgram::IsUnsupported(const ShaderKeywordSet& keywords) const
{
    ReadSpinLockScope lock(m_UnsupportedLock);
    return std::find(m_UnsupportedKeywords.begin(), m_UnsupportedKeywords.end(), keywords) != m_UnsupportedKeywords.end();
}

// Scores each variant as matched keywords minus 16 per keyword that was not requested. For a
// request {A, B}, the variant {A, B} scores 2, {A} 1, the empty one 0 and {A, B, C} 2 - 16 = -14.
// Variants on the unsupported list are passed over, and null is returned when none is left.
SubProgram* ShaderProgram::FindBestSubProgram(const ShaderKeywordSet& requested) const
{
    ReadSpinLockScope lock(m_UnsupportedLock);
    SubProgram* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < m_SubPrograms.size(); ++i)
    {
        const ShaderKeywordSet& v = m_VariantKeywords[i];
        int matched = 0, extra = 0;
        for (int w = 0; w < 4; ++w)
        {
            matched += std::popcount(v.words[w] & requested.words[w]);
            extra += std::popcount(v.words[w] & ~requested.words[w]);
        }
        if (std::find(m_UnsupportedKeywords.begin(), m_UnsupportedKeywords.end(), v) != m_UnsupportedKeywords.end())
            continue;
        int score = matched - 16 * extra;
        // The first usable variant is taken even with a negative score. On a tie the earlier one
        // stays, so the order of the variants matters.
        if (!best || score > bestScore)
        {
            best = m_SubPrograms[i];
            bestScore = score;
        }
    }
    return best;
}

// Answers from the cache or picks the best variant, creates its GPU program and caches the result.
// If the program cannot run, the pick is still returned but with kSubProgramUnsupported, and
// nothing is cached, so that a later request can settle on another variant.
SubProgram* ShaderProgram::FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* variantKeywords, int& status)
{
    status = kSubProgramOk;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    // A request with keywords a compiler-extension plug-in reserves for
    // this stage reuses only a pick that carries such a keyword too.
    const bool extensionKeywords = UsesReservedKeyword(requested) && IsShaderStageHandledByExtension(m_Stage);
    auto cached = m_VariantCache.find(requested);
    if (cached != m_VariantCache.end() &&
        (!extensionKeywords || (cached->second != nullptr && UsesReservedKeyword(cached->second->GetKeywords()))))
        return cached->second;
    SubProgram* pick = FindBestSubProgram(requested);
    if (pick)
    {
        pick->CreateGpuProgram();
        if (!IsGpuProgramRunnable(pick->GetGpuProgram()) && !IsNullRenderer())
        {
            // Both calls take the write lock, which works because FindBestSubProgram gave up its
            // read lock on returning. The pick's own keywords are recorded just when the caller
            // asks for them; it is that entry which makes the next search skip this variant.
            AddUnsupportedKeywords(requested);
            if (variantKeywords)
            {
                AddUnsupportedKeywords(pick->GetKeywords());
                *variantKeywords = pick->GetKeywords();
            }
            status = kSubProgramUnsupported;
            return pick;
        }
    }
    // A null pick is cached too, so a request with no usable variant does not scan the list again.
    m_VariantCache.insert_or_assign(requested, pick);
    return pick;
}

void ShaderProgram::AddUnsupportedKeywords(const ShaderKeywordSet& keywords)
{
    WriteSpinLockScope lock(m_UnsupportedLock);
    if (std::find(m_UnsupportedKeywords.begin(), m_UnsupportedKeywords.end(), keywords) == m_UnsupportedKeywords.end())
        m_UnsupportedKeywords.push_back(keywords);
}

// Appends without clearing or checking for duplicates. Repeats do no harm to the pass, which
// searches the list or removes by it.
void ShaderProgram::CopyUnsupportedKeywords(dynamic_array<ShaderKeywordSet>& out) const
{
    ReadSpinLockScope lock(m_UnsupportedLock);
    for (const ShaderKeywordSet& k : m_UnsupportedKeywords)
        out.push_back(k);
}

void ShaderProgram::RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets)
{
    // The cache holds pointers to variants about to be deleted, so it has to be emptied before any
    // removal.
    m_VariantCache.clear();
    for (const ShaderKeywordSet& set : keywordSets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_VariantKeywords[i] != set)
            {
                ++i;
                continue;
            }
            // The last variant moves into the gap and i stays put, so that the moved one is tested
            // as well: removing B from A, B, C, D leaves A, D, C. The order changes, and with it
            // the outcome of ties in FindBestSubProgram.
            delete m_SubPrograms[i];
            m_SubPrograms[i] = m_SubPrograms.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_SubPrograms.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

void ShaderProgram::ComputeShadowVariantsFlag()
{
    m_HasShadowVariants = false;
    // Tests bits 5, 6 and 7 of the first keyword word; one of them in one variant is enough.
    for (const ShaderKeywordSet& k : m_VariantKeywords)
        if (k.words[0] & 0xE0)
            m_HasShadowVariants = true;
}

// ---- PassState: programs ----

PassState::PassState() : m_HasEmptyProgram(false), m_ReadsUndeclaredProperties(false)
{
    for (ShaderProgram*& p : m_Programs)
        p = nullptr;
}

PassState::~PassState()
{
    for (ShaderProgram*& p : m_Programs)
    {
        if (p)
            p->Release();
        p = nullptr;
    }
}

// Stage 0 and out-of-range stages are ignored. A program without usable variants is not stored but
// marks the pass, which then fails IsRenderStateSupported.
void PassState::SetProgram(int stage, ShaderProgram* program)
{
    if (stage <= 0 || stage >= kProgramStageCount || !program)
        return;
    if (!program->IsUsable())
    {
        m_HasEmptyProgram = true;
        return;
    }
    // The new reference is taken before the old one is released; otherwise setting the same
    // program again could destroy it in between.
    program->AddRef();
    if (m_Programs[stage])
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    MergeUnsupported(*program);
    program->ComputeShadowVariantsFlag();
}

// Takes the pass lock first and the program's lock inside it. Code that needs both must keep this
// order to avoid a deadlock.
void PassState::MergeUnsupported(ShaderProgram& program)
{
    WriteSpinLockScope lock(m_UnsupportedLock);
    program.CopyUnsupportedKeywords(m_UnsupportedKeywords);
}

// Asks whether a variant still present is on the list, not whether the list has entries. After
// pruning it therefore answers false although the recorded keyword sets remain.
bool PassState::HasUnsupportedVariants() const
{
    ReadSpinLockScope lock(m_UnsupportedLock);
    if (m_UnsupportedKeywords.empty())
        return false;
    for (ShaderProgram* program : m_Programs)
    {
        if (!program)
            continue;
        for (size_t i = 0; i < program->GetVariantCount(); ++i)
            if (std::find(m_UnsupportedKeywords.begin(), m_UnsupportedKeywords.end(), program->GetVariantKeywords(i)) !=
                m_UnsupportedKeywords.end())
                return true;
    }
    return false;
}

void PassState::PruneUnsupportedVariants()
{
    if (!HasUnsupportedVariants())
        return;
    dynamic_array<ShaderKeywordSet> list;
    {
        // Works on a copy so that the lock is not held while variants and their GPU programs are
        // destroyed.
        ReadSpinLockScope lock(m_UnsupportedLock);
        list = m_UnsupportedKeywords;
    }
    for (ShaderProgram* program : m_Programs)
    {
        if (!program)
            continue;
        program->RemoveVariants(list);
        if (!program->IsUsable())
            m_HasEmptyProgram = true;
    }
}

// The error shader's first pass: each stage's first variant.
static void FillFromErrorShader(SubProgram* out[kProgramStageCount])
{
    // Cleared first, so that each early return below leaves null in all stages instead of pointers
    // from the failed selection.
    for (int i = 0; i < kProgramStageCount; ++i)
        out[i] = nullptr;
    Shader* error = Shader::GetDefault();
    ShaderLabShader* runtime = error ? error->GetShaderLabShader() : nullptr;
    if (!runtime || runtime->m_SubShaders.empty())
        return;
    // The active index is clamped into the list: -1, before a selection was made, gives 0, and 3
    // with two subshaders gives 1.
    SubShader& sub = *runtime->m_SubShaders[std::clamp(runtime->m_ActiveSubShader, 0, int(runtime->m_SubShaders.size()) - 1)];
    if (sub.m_Passes.empty())
        return;
    PassState& state = sub.m_Passes[0]->m_State;
    for (int i = 0; i < kProgramStageCount; ++i)
    {
        ShaderProgram* program = state.GetProgram(i);
        if (!program || program->GetVariantCount() == 0)
            continue;
        out[i] = program->GetSubProgram(0);
        out[i]->EnsureCreated();
    }
}

// Fills out with one variant per stage and returns true, or returns false with the error shader's
// variants in their place. A failing variant is recorded in all stage programs and the walk starts
// over; afterwards the broken variants are pruned and the stages walked again until no restart is
// needed or ten retries are used up.
bool PassState::SelectSubPrograms(Shader* shader, ShaderPass* pass, SubProgram* out[kProgramStageCount], const ShaderKeywordSet& keywords)
{
    const int kMaxRetries = 10;
    int retries = 0;
    bool limitReached = false;

    // One walk over the stages; answers whether it had to restart.
    auto walk = [&]() {
        bool restarted = false;
        for (int i = 0; i < kProgramStageCount; ++i)
        {
            ShaderProgram* program = m_Programs[i];
            if (!program)
            {
                out[i] = nullptr;
                continue;
            }
            ShaderKeywordSet variant;
            int status;
            out[i] = program->FindSubProgram(keywords, &variant, status);
            if (status != kSubProgramUnsupported)
                continue;
            // The stages must agree on one keyword set, so a set that fails in one stage is ruled
            // out for the others too.
            for (ShaderProgram* other : m_Programs)
            {
                if (!other)
                    continue;
                other->AddUnsupportedKeywords(keywords);
                other->AddUnsupportedKeywords(variant);
            }
            for (int j = 0; j < kProgramStageCount; ++j)
                out[j] = nullptr;
            restarted = true;
            // The loop increment turns -1 into 0. At the limit i is left alone, so the walk runs
            // on through the remaining stages and ends.
            if (++retries < kMaxRetries)
                i = -1; // restart at stage 0
            else
                limitReached = true;
        }
        return restarted;
    };

    bool anyRestart = walk();
    bool failed = false;
    if (anyRestart)
    {
        for (;;)
        {
            // The failures were recorded in the programs; the pass needs them in its own list
            // before it can tell whether variants must be pruned.
            for (ShaderProgram* program : m_Programs)
                if (program)
                    MergeUnsupported(*program);
            if (!HasUnsupportedVariants())
            {
                failed = limitReached || m_HasEmptyProgram;
                break;
            }
            // Pruned also at the limit: the variants found broken are dropped for good.
            PruneUnsupportedVariants();
            if (retries >= kMaxRetries)
            {
                failed = true;
                break;
            }
            // Pruning deletes variants that out may point to and empties the variant caches, so
            // the stages have to be looked up afresh before out is used.
            if (!walk())
            {
                failed = m_HasEmptyProgram;
                break;
            }
        }
    }
    // A program that serves both stages cannot be drawn without its vertex
    // variant.
    if (!failed && out[kProgramStageVertex] == nullptr && out[kProgramStageFragment] != nullptr)
    {
        const GpuProgram* fragment = out[kProgramStageFragment]->GetGpuProgram();
        failed = fragment != nullptr && fragment->GetStage() == kGpuProgramStageVertexFragment;
    }
    if (!failed)
        return true;
    FillFromErrorShader(out);
    // After a restart variants may be gone for good, so the subshaders are queued for another
    // check; without one the shader is queued for the default.
    if (anyRestart)
        Shader::QueueSubShaderRecheck(shader);
    else
        Shader::QueueFallbackToDefault(shader);
    return false;
}

// ---- PassState: render state ----

bool StencilOpSource::IsDefault() const
{
    return comp.property == -1 && pass.property == -1 && fail.property == -1 && zFail.property == -1 && comp.value == 8.0f &&
           pass.value == 0.0f && fail.value == 0.0f && zFail.value == 0.0f;
}

// Resolves each state value, constant or property, into plain descriptions. Enumerated values are
// clamped before they are narrowed to a byte: a blend factor of 300 becomes 10, where a bare cast
// would give 44.
void PassState::Evaluate(const ShaderPropertySheet* material, const ShaderPropertySheet* context, PassDeviceDescriptions& out) const
{
    std::memset(&out, 0, sizeof(out));
    // These values stay in the targets that are not evaluated below, which is targets 1 to 7 when
    // blending is not separate.
    for (GfxRenderTargetBlendState& rt : out.blend.renderTargets)
    {
        rt.renderTargetWriteMask = 15;
        rt.srcBlend = 1;
        rt.destBlend = 0;
        rt.srcBlendAlpha = 1;
        rt.destBlendAlpha = 0;
    }
    int targets = m_SeparateBlend ? 8 : 1;
    for (int t = 0; t < targets && t < kMaxSupportedRenderTargets; ++t)
    {
        const RTBlendSource& src = m_Blend[t];
        GfxRenderTargetBlendState& rt = out.blend.renderTargets[t];
        rt.srcBlend = static_cast<uint8_t>(Clamp(EvaluateWhole(src.srcBlend, material, context), 0, 10));
        rt.destBlend = static_cast<uint8_t>(Clamp(EvaluateWhole(src.destBlend, material, context), 0, 10));
        rt.srcBlendAlpha = static_cast<uint8_t>(Clamp(EvaluateWhole(src.srcBlendAlpha, material, context), 0, 10));
        rt.destBlendAlpha = static_cast<uint8_t>(Clamp(EvaluateWhole(src.destBlendAlpha, material, context), 0, 10));
        rt.blendOp = static_cast<uint8_t>(Clamp(EvaluateWhole(src.blendOp, material, context), 0, 35));
        rt.blendOpAlpha = static_cast<uint8_t>(Clamp(EvaluateWhole(src.blendOpAlpha, material, context), 0, 35));
        rt.renderTargetWriteMask = static_cast<uint8_t>(Clamp(EvaluateWhole(src.colMask, material, context), 0, 15));
    }
    out.blend.separateMRTBlend = m_SeparateBlend ? 1 : 0;
    out.blend.alphaToMask = EvaluateValue(m_AlphaToMask, material, context) != 0.0f ? 1 : 0;

    out.depth.depthWrite = EvaluateValue(m_ZWrite, material, context) != 0.0f ? 1 : 0;
    out.depth.depthFunc = static_cast<int8_t>(Clamp(EvaluateWhole(m_ZTest, material, context), 0, 8));

    out.raster.cullMode = Clamp(EvaluateWhole(m_Culling, material, context), 0, 2);
    out.raster.depthBias = EvaluateWhole(m_OffsetUnits, material, context);
    out.raster.slopeScaledDepthBias = EvaluateValue(m_OffsetFactor, material, context);
    out.raster.depthClip = static_cast<uint8_t>(Clamp(EvaluateWhole(m_ZClip, material, context), 0, 1));

    GfxStencilState& st = out.stencil;
    // The masks are not clamped but cut to their low eight bits, so -1 gives 255 and 256 gives 0.
    st.readMask = static_cast<uint8_t>(EvaluateWhole(m_Stencil.readMask, material, context));
    st.writeMask = static_cast<uint8_t>(EvaluateWhole(m_Stencil.writeMask, material, context));
    // Comparison 8, with the operations left at 0 by the memset, is what IsDefault describes, so a
    // face whose source is default can be skipped by fill.
    st.stencilFuncFront = st.stencilFuncBack = 8;
    const StencilOpSource* front = &m_Stencil.front;
    const StencilOpSource* back = &m_Stencil.back;
    // The general stencil block overrides the faces left visible by culling: both for mode 0, the
    // back for 1 and the front for 2. This needs the cull mode already evaluated above.
    if (!m_Stencil.op.IsDefault())
    {
        if (out.raster.cullMode == 0)
            front = back = &m_Stencil.op;
        else if (out.raster.cullMode == 1)
            back = &m_Stencil.op;
        else
            front = &m_Stencil.op;
    }
    auto fill = [&](const StencilOpSource* src, uint8_t& comp, uint8_t& pass, uint8_t& fail, uint8_t& zFail) {
        if (src->IsDefault())
            return;
        comp = static_cast<uint8_t>(Clamp(EvaluateWhole(src->comp, material, context), 0, 8));
        pass = static_cast<uint8_t>(Clamp(EvaluateWhole(src->pass, material, context), 0, 7));
        fail = static_cast<uint8_t>(Clamp(EvaluateWhole(src->fail, material, context), 0, 7));
        zFail = static_cast<uint8_t>(Clamp(EvaluateWhole(src->zFail, material, context), 0, 7));
        // One face with its own settings is enough to switch stencil on; the other then runs with
        // the defaults set above.
        st.stencilEnable = 1;
    };
    fill(front, st.stencilFuncFront, st.stencilPassOpFront, st.stencilFailOpFront, st.stencilZFailOpFront);
    fill(back, st.stencilFuncBack, st.stencilPassOpBack, st.stencilFailOpBack, st.stencilZFailOpBack);
}

// Returns false without a device and leaves the entry untouched. The key is not set here; that is
// up to the caller.
bool PassState::BuildDeviceStates(const ShaderPropertySheet* material, const ShaderPropertySheet* context, DeviceStateEntry& entry) const
{
    PassDeviceDescriptions d;
    Evaluate(material, context, d);
    // The states are set through the current device (a device client when
    // rendering is threaded), so they are made by it.
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        device = GetRealGfxDeviceUnchecked();
    if (!device)
        return false;
    entry.blend = device->CreateBlendState(d.blend);
    entry.depth = device->CreateDepthState(d.depth);
    entry.raster = device->CreateRasterState(d.raster);
    entry.stencil = device->CreateStencilState(d.stencil);
    return true;
}

// True means a new entry was made. An existing key and a missing device both give false, so false
// does not tell that the entry exists.
bool PassState::GetOrCreateStateEntry(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    if (FindStateEntry(key))
        return false;
    // Without a device there is nothing to cache: applies build their own.
    DeviceStateEntry entry;
    if (!BuildDeviceStates(material, context, entry))
        return false;
    entry.key = key;
    m_StateEntries.push_back(entry);
    return true;
}

// The pointer goes into m_StateEntries and may become invalid when GetOrCreateStateEntry appends
// another entry.
const DeviceStateEntry* PassState::FindStateEntry(int key) const
{
    for (const DeviceStateEntry& entry : m_StateEntries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

// Rebuilds the pass's list of property ids that its state reads, and adds them to shaderWide,
// which is not cleared here because it gathers the ids of several passes. With null defaults each
// id visited counts as undeclared.
void PassState::CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int>& shaderWide)
{
    m_StateProperties.clear();
    m_ReadsUndeclaredProperties = false;
    auto visit = [&](const StateValue& v) {
        // Skips constants, whose property is -1, and ids above 0x3FFFFFFF.
        if (v.property < 0 || static_cast<UInt32>(v.property) > 0x3FFFFFFFu)
            return;
        if (std::find(m_StateProperties.begin(), m_StateProperties.end(), v.property) == m_StateProperties.end())
            m_StateProperties.push_back(v.property);
        if (!defaults || !defaults->HasProperty(v.property))
            m_ReadsUndeclaredProperties = true;
    };
    int targets = m_SeparateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        const RTBlendSource& b = m_Blend[t];
        // Ids are stored in the order of first use, and ComputeStateKey hashes values in the order
        // of the list it is given, so changing the order of these visits can change the keys.
        for (const StateValue* v : {&b.srcBlend, &b.destBlend, &b.srcBlendAlpha, &b.destBlendAlpha, &b.colMask, &b.blendOp, &b.blendOpAlpha})
            visit(*v);
    }
    visit(m_AlphaToMask);
    for (const StateValue* v : {&m_ZWrite, &m_ZTest, &m_Culling, &m_OffsetUnits, &m_OffsetFactor, &m_ZClip, &m_Stencil.readMask, &m_Stencil.writeMask})
        visit(*v);
    for (const StencilOpSource* op : {&m_Stencil.op, &m_Stencil.front, &m_Stencil.back})
        for (const StateValue* v : {&op->comp, &op->pass, &op->fail, &op->zFail})
            visit(*v);
    for (int id : m_StateProperties)
        if (std::find(shaderWide.begin(), shaderWide.end(), id) == shaderWide.end())
            shaderWide.push_back(id);
}

bool PassState::IsRenderStateSupported() const
{
    if (m_HasEmptyProgram)
        return false;
    // The blend the pass was built with: its first entry's, else the sources'
    // own values.
    PassDeviceDescriptions d;
    // Without an entry, Evaluate runs with no sheets, and under the default lookup values bound to
    // properties then read as 0.
    if (!m_StateEntries.empty() && m_StateEntries[0].blend)
        d.blend = m_StateEntries[0].blend->sourceState;
    else
        Evaluate(nullptr, nullptr, d);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (d.blend.separateMRTBlend && caps && !caps->hasSeparateMRTBlend)
        return false;
    int targets = d.blend.separateMRTBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        int c = d.blend.renderTargets[t].blendOp;
        int a = d.blend.renderTargets[t].blendOpAlpha;
        // With no caps to ask, min/max blending is assumed present and advanced blending absent.
        bool minMax = caps ? caps->hasBlendMinMax != 0 : true;
        bool advanced = caps ? caps->hasBlendAdvanced != 0 : false;
        if ((c == 3 || c == 4 || a == 3 || a == 4) && !minMax)
            return false;
        if (c >= 5 && c <= 20)
            return false; // no logical blend operations on these devices
        // Operations 21 to 35 need advanced support and the same operation for colour and alpha:
        // 25 with 25 can pass, 25 with 0 cannot. The check after this one rejects the reverse, 0
        // with 25.
        if (c >= 21 && c <= 35 && (a != c || !advanced))
            return false;
        if (c != a && a >= 21 && a <= 35)
            return false;
    }
    return true;
}

// Hashes the values of the given ids, so sheets that agree on them share a key whatever else they
// hold. No ids gives 0, as the state then depends on no property.
int ComputeStateKey(const dynamic_array<int>& ids, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    if (ids.empty())
        return 0;
    dynamic_array<UInt32> values(ids.size(), kMemTempAlloc);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        float f = s_StateFloatLookup(ids[i], material, context);
        // The bit pattern is hashed, not the number, so 0.0 and -0.0 lead to different keys.
        std::memcpy(&values[i], &f, 4);
    }
    return static_cast<int>(XXH32(values.data(), values.size() * 4, kStateHashSeed));
}

// ---- ShaderPass ----

ShaderPass::ShaderPass(int kind) : m_Kind(kind) {}

ShaderPass::~ShaderPass() {}

void ShaderPass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

// Without a LightMode tag the mode is 0; a tag that is not in the table gives 13, which lies on no
// render path. This has to run before GetLightMode is relied on, and SubShader::IsSupported calls
// it for that reason.
void ShaderPass::ComputeLightModeAndFlags()
{
    auto found = m_Tags.find(kShaderTagLightMode);
    if (found == m_Tags.end())
        m_State.m_LightMode = 0;
    else
    {
        m_State.m_LightMode = 13;
        for (int i = 0; i < kShaderLightModeCount; ++i)
        {
            if (g_ShaderLightModeTags[i] == found->second)
            {
                m_State.m_LightMode = i;
                break;
            }
        }
    }
    m_Flags = 0;
    bool present;
    // The search is for a part of the upper-cased text, so the option is found among others and in
    // any case.
    if (UpperTagText(m_Tags, kShaderTagRequireOptions, present).find("SOFTVEGETATION") != core::string::npos)
        m_Flags |= kPassFlagSoftVegetation;
    if (UpperTagText(m_Tags, kShaderTagPassFlags, present).find("ONLYDIRECTIONAL") != core::string::npos)
        m_Flags |= kPassFlagOnlyDirectional;
}

// A grab pass draws with no programs of its own and depends on the caps alone. Other passes need
// both a vertex and a fragment program before their blend state is even looked at.
bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kShaderPassGrab)
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        // Grab textures are screen-sized: restricted non-power-of-two support is enough.
        return !caps || caps->npotSupport > 0;
    }
    if (!m_State.GetProgram(kProgramStageVertex))
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName, m_Name.c_str());
        return false;
    }
    if (!m_State.GetProgram(kProgramStageFragment))
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName, m_Name.c_str());
        return false;
    }
    return m_State.IsRenderStateSupported();
}

// Hashes this pass's address, the keywords and what the chosen variants prepare from the sheet.
// Because of the address, the result holds for this object in this run and must not be stored. The
// call may create GPU programs, as FindSubProgram does so for a new request.
uint32_t ShaderPass::ComputeMaterialVariantHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& properties)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ShaderPass* self = this;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), keywords.words, sizeof(keywords.words));
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        ShaderProgram* program = m_State.GetProgram(stage);
        if (program == nullptr)
            continue;
        int status;
        if (SubProgram* variant = program->FindSubProgram(keywords, nullptr, status))
            variant->GetParameterSet().PrepareValuesFromSheet(&properties, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), kStateHashSeed);
}

// ---- SubShader ----

SubShader::SubShader() {}

// Passes are released, not deleted, because clones of this subshader share them.
SubShader::~SubShader()
{
    for (ShaderPass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference without adding one, which is why Clone calls AddRef first.
void SubShader::AddPass(ShaderPass* pass)
{
    m_Passes.push_back(pass);
    m_PassCount = static_cast<int>(m_Passes.size());
}

// A shallow copy: the passes are shared, so a change to a pass shows in both, while removing one
// from the clone leaves the original's list intact. The queue and the flags are worked out again
// by ComputeFlags.
SubShader* SubShader::Clone() const
{
    SubShader* clone = new SubShader();
    for (ShaderPass* pass : m_Passes)
    {
        pass->AddRef();
        clone->AddPass(pass);
    }
    clone->m_Tags = m_Tags;
    clone->m_LOD = m_LOD;
    clone->m_CastsShadows = m_CastsShadows;
    clone->m_ShadowCasterPass = m_ShadowCasterPass;
    clone->m_ValidPassCount = m_ValidPassCount;
    clone->m_Queue = -1;
    return clone;
}

int SubShader::FindShadowCasterPass() const
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (m_Passes[i]->GetLightMode() == 8)
            return static_cast<int>(i);
    return -1;
}

// Each pass returned carries an extra reference that the caller has to release.
void SubShader::FindPassesByName(const core::string& name, dynamic_array<ShaderPass*>& out) const
{
    for (ShaderPass* pass : m_Passes)
    {
        if (pass->m_Name == name)
        {
            pass->AddRef();
            out.push_back(pass);
        }
    }
}

// Despite its name this changes the subshader: unsupported passes are released and erased, and so
// are passes that belong with them. False means the subshader cannot be used.
bool SubShader::IsSupported(const char* shaderName)
{
    if (m_Passes.empty())
    {
        ConsolePrint("WARNING: Shader ");
        ConsolePrint("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    UInt32 removedModes = 0, removedPaths = 0;
    bool removed = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        ShaderPass* pass = m_Passes[i];
        pass->ComputeLightModeAndFlags();
        if (pass->IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        // Losing a pass with no light mode or with one of the vertex modes makes the whole
        // subshader unusable, so the check stops here.
        auto mode = pass->m_Tags.find(kShaderTagLightMode);
        if (mode == pass->m_Tags.end() || mode->second == kShaderTagVertex || mode->second == kShaderTagVertexLM ||
            mode->second == kShaderTagVertexLMRGBM)
            return false;
        int lightMode = pass->GetLightMode();
        removedModes |= 1u << lightMode;
        if (IsLightModeOnRenderPath(lightMode))
            removedPaths |= 1u << GetRenderPathOfLightMode(lightMode);
        pass->Release();
        m_Passes.erase(m_Passes.begin() + i);
        removed = true;
    }
    if (removed)
    {
        // A render path with some of its passes missing would draw incompletely, so the rest of it
        // goes too: if a mode 4 pass was removed, mode 5 follows, since both map to path 2.
        for (size_t i = 0; i < m_Passes.size();)
        {
            int lightMode = m_Passes[i]->GetLightMode();
            bool samePath = IsLightModeOnRenderPath(lightMode) && (removedPaths & (1u << GetRenderPathOfLightMode(lightMode)));
            if ((removedModes & (1u << lightMode)) || samePath)
            {
                m_Passes[i]->Release();
                m_Passes.erase(m_Passes.begin() + i);
            }
            else
                ++i;
        }
        // Erasing shifted the passes, so the stored index may point at another pass or past the
        // end.
        if (m_ShadowCasterPass >= 0)
            m_ShadowCasterPass = FindShadowCasterPass();
    }
    m_PassCount = static_cast<int>(m_Passes.size());
    // A grab pass alone draws nothing, so a subshader reduced to one is emptied and reported like
    // one without passes.
    if (m_Passes.size() > 1 || (m_Passes.size() == 1 && m_Passes[0]->m_Kind != kShaderPassGrab))
        return true;
    if (m_Passes.size() == 1)
    {
        m_Passes[0]->Release();
        m_Passes.clear();
        m_PassCount = 0;
    }
    ConsolePrint("WARNING: Shader ");
    ConsolePrint("Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Derives the flags from the passes' light modes, so ComputeLightModeAndFlags must have run on
// them. SelectActiveSubShader calls this before it reads m_RenderPaths.
void SubShader::ComputeFlags(const Shader* owner)
{
    m_RenderPaths = 0;
    m_HasForwardAdd = m_ForwardBaseOnlyDirectional = m_ForwardAddShadows = m_HasVertexForwardOrPrepass = false;
    bool hasAlways = false;
    for (ShaderPass* pass : m_Passes)
    {
        int m = pass->GetLightMode();
        if (IsLightModeOnRenderPath(m))
            m_RenderPaths |= 1 << GetRenderPathOfLightMode(m);
        // 0xD is binary 1101, which stands for paths 0, 2 and 3 and leaves out path 1.
        if (m_RenderPaths & 0xD)
            m_HasVertexForwardOrPrepass = true;
        if (m == 0)
            hasAlways = true;
        if (m == 4 && (pass->m_Flags & kPassFlagOnlyDirectional))
            m_ForwardBaseOnlyDirectional = true;
        if (m == 5)
        {
            m_HasForwardAdd = true;
            // A forward-add pass counts as shadowed through its tag or through a shadow variant in
            // one of its stages, a flag that SetProgram had the program compute.
            bool shadows = pass->m_Tags.count(kShaderTagShadowSupport) != 0;
            for (int s = 0; s < kProgramStageCount; ++s)
                if (ShaderProgram* program = pass->m_State.GetProgram(s))
                    shadows = shadows || program->HasShadowVariants();
            m_ForwardAddShadows = m_ForwardAddShadows || shadows;
        }
    }
    // With nothing but untagged passes to go by, the subshader is offered for paths 0 and 2: 5 is
    // binary 101.
    if (m_RenderPaths == 0 && hasAlways)
        m_RenderPaths = 5;
    m_ShadowCasterPass = FindShadowCasterPass();
    if (HasTagValue(m_Tags, kShaderTagForceNoShadowCasting, kShaderTagTrue))
        m_CastsShadows = false;
    m_Queue = QueueFromTags(m_Tags, -1, owner);
}

// ---- ShaderLabShader ----

ShaderLabShader::ShaderLabShader()
{
    for (int& p : m_PathSubShader)
        p = -1;
}

ShaderLabShader::~ShaderLabShader()
{
    if (m_DefaultProperties)
        m_DefaultProperties->Release();
    for (SubShader* sub : m_RemovedSubShaders)
        delete sub;
    for (SubShader* sub : m_SubShaders)
        delete sub;
}

// Appends copies of the fallback's subshaders behind the shader's own. Lower indices win in
// SelectActiveSubShader, so a fallback is chosen where the earlier subshaders are not suitable.
void ShaderLabShader::ResolveFallback(Shader* loading, dynamic_array<PPtr<Shader> >& dependencies, bool baked)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindDependentShader(m_FallbackName, dependencies, baked);
    const char* name = loading ? loading->GetName() : m_Name.c_str();
    if (!fallback)
    {
        ConsolePrint("Shader '%s': fallback shader '%s' not found\n", name, m_FallbackName.c_str());
        return;
    }
    ShaderLabShader* runtime = fallback->GetShaderLabShader();
    // A shader that falls back to itself is refused, as the loop below would append to the list it
    // is walking.
    if (!runtime || runtime == this)
    {
        ConsolePrint("Shader '%s': failed to set fallback shader '%s'\n", name, m_FallbackName.c_str());
        return;
    }
    m_SubShaders.reserve(m_SubShaders.size() + runtime->m_SubShaders.size());
    for (SubShader* sub : runtime->m_SubShaders)
        m_SubShaders.push_back(sub->Clone());
}

// A missing dependency is reported and loading goes on. Fallbacks must have been appended before
// this, or their support would not be checked and their property ids not collected.
void ShaderLabShader::ResolveDependencies(Shader* loading, dynamic_array<PPtr<Shader> >& dependencies, bool baked)
{
    const char* name = loading ? loading->GetName() : m_Name.c_str();
    for (const ShaderNamedDependency& dependency : m_Dependencies)
        if (!FindDependentShader(dependency.shaderName, dependencies, baked))
            ConsolePrint("Shader '%s': dependency '%s' shader '%s' not found\n", name, dependency.name.c_str(), dependency.shaderName.c_str());
    DeleteUnsupportedSubShaders();
    // CollectStateProperties only adds ids, so the list is emptied first and then filled from the
    // subshaders that survived.
    m_StateProperties.clear();
    for (SubShader* sub : m_SubShaders)
        for (ShaderPass* pass : sub->m_Passes)
            pass->m_State.CollectStateProperties(m_DefaultProperties, m_StateProperties);
}

void ShaderLabShader::RemoveUnsupportedSubShaders()
{
    const char* name = m_Name.c_str();
    // Walking backwards means an erase moves just entries already checked. Removed subshaders are
    // kept aside, owned by m_RemovedSubShaders, until they are deleted.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->IsSupported(name))
            continue;
        m_RemovedSubShaders.push_back(m_SubShaders[i]);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

void ShaderLabShader::DeleteUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* sub : m_RemovedSubShaders)
        delete sub;
    m_RemovedSubShaders.clear();
}

// Picks, for each render path, the first eligible subshader that supports it, and as active the
// first eligible one overall. It stores indices, so it has to run again after subshaders are added
// or removed.
void ShaderLabShader::SelectActiveSubShader(const Shader* owner)
{
    m_AnyVertexForwardOrPrepass = false;
    for (SubShader* sub : m_SubShaders)
    {
        sub->ComputeFlags(owner);
        m_AnyVertexForwardOrPrepass = m_AnyVertexForwardOrPrepass || sub->m_HasVertexForwardOrPrepass;
    }
    const int limit = m_LODLimit == -1 ? GetGlobalMaximumShaderLOD() : m_LODLimit;
    m_ActiveSubShader = -1;
    // With a limit of 300 a subshader of LOD 600 is passed over and one of 200 accepted. A
    // subshader without a pipeline tag suits whichever pipeline is in use.
    auto eligible = [&](const SubShader& sub) {
        if (sub.m_PassCount < 1 || sub.m_LOD > limit)
            return false;
        auto pipeline = sub.m_Tags.find(kShaderTagRenderPipeline);
        return pipeline == sub.m_Tags.end() || GetShaderTagName(pipeline->second) == GetGlobalRenderPipelineName();
    };
    for (int j = 0; j < kRenderPathCount; ++j)
    {
        m_PathSubShader[j] = -1;
        for (size_t s = 0; s < m_SubShaders.size(); ++s)
        {
            if (!eligible(*m_SubShaders[s]))
                continue;
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = static_cast<int>(s);
            if (m_SubShaders[s]->m_RenderPaths & (1 << j))
            {
                m_PathSubShader[j] = static_cast<int>(s);
                break;
            }
        }
        if (j == 1 || m_PathSubShader[j] == -1)
            continue;
        // A path gives up its pick when a lower-numbered path found an earlier subshader: with
        // path 0 on subshader 0 and path 2 on subshader 1, path 2 becomes -1. Path 1 keeps its own
        // pick but still counts against later paths.
        for (int i = 0; i < j; ++i)
            if (m_PathSubShader[i] != -1 && m_PathSubShader[i] < m_PathSubShader[j])
            {
                m_PathSubShader[j] = -1;
                break;
            }
    }
    // With nothing eligible the first subshader is used. The index is 0 even for an empty list,
    // hence the test before it is used below.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;
    m_Queue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (m_SubShaders.empty())
        return;
    const ShaderTagMap& tags = m_SubShaders[m_ActiveSubShader]->m_Tags;
    m_Queue = QueueFromTags(tags, 2000, owner);
    m_IgnoreProjector = HasTagValue(tags, kShaderTagIgnoreProjector, kShaderTagTrue);
    if (HasTagValue(tags, kShaderTagDisableBatching, kShaderTagTrue))
        m_DisableBatching = 1;
    else if (HasTagValue(tags, kShaderTagDisableBatching, kShaderTagLodFading))
        m_DisableBatching = 2;
}

// 0 means the tag is not there. Without currentSubShaderOnly the first subshader in list order
// that has the tag answers, whether or not it is active.
int ShaderLabShader::GetTag(int tagName, bool currentSubShaderOnly) const
{
    if (currentSubShaderOnly)
    {
        if (m_ActiveSubShader < 0 || m_ActiveSubShader >= static_cast<int>(m_SubShaders.size()))
            return 0;
        auto found = m_SubShaders[m_ActiveSubShader]->m_Tags.find(tagName);
        return found == m_SubShaders[m_ActiveSubShader]->m_Tags.end() ? 0 : found->second;
    }
    for (const SubShader* sub : m_SubShaders)
    {
        auto found = sub->m_Tags.find(tagName);
        if (found != sub->m_Tags.end())
            return found->second;
    }
    return 0;
}

// An index out of range and a subshader without a queue of its own both fall back to the queue of
// the shader.
int ShaderLabShader::GetSubShaderQueue(int subShaderIndex) const
{
    if (subShaderIndex < 0 || subShaderIndex >= static_cast<int>(m_SubShaders.size()) || m_SubShaders[subShaderIndex]->m_Queue == -1)
        return m_Queue;
    return m_SubShaders[subShaderIndex]->m_Queue;
}

// Passes that already have an entry for the key keep it, so a key must always stand for the same
// state values.
void ShaderLabShader::CreateStateObjectsForKey(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    for (SubShader* sub : m_SubShaders)
        for (ShaderPass* pass : sub->m_Passes)
            pass->m_State.GetOrCreateStateEntry(key, material, context);
}

// ---- queues and paths ----

bool ParseRenderQueue(const char* text, int& queue)
{
    static const struct
    {
        const char* name;
        int value;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    // Null is read as empty text, which matches no name and returns false with queue unchanged.
    // Just ASCII letters are raised, so the result does not depend on the locale.
    core::string upper(text ? text : "");
    for (size_t i = 0; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    for (const auto& q : kQueues)
    {
        size_t n = std::strlen(q.name);
        if (upper.size() < n || std::memcmp(upper.c_str(), q.name, n) != 0)
            continue;
        if (upper.size() == n)
        {
            queue = q.value;
            return true;
        }
        // What follows the name is read as a signed offset: "Transparent+10" gives 3010 and
        // "Geometry-1" gives 1999. Text after the digits is ignored, while "GeometryLast" has no
        // digits and fails.
        const char* rest = upper.c_str() + n;
        char* end = nullptr;
        const long long offset = std::strtoll(rest, &end, 10);
        if (end != rest)
        {
            // An offset past the integers saturates.
            const long long sum = std::clamp<long long>(offset, -(1LL << 40), 1LL << 40) + q.value;
            queue = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
            return true;
        }
    }
    return false;
}

int GetRenderPathOfLightMode(int lightMode)
{
    // 6 stands for no render path and is also the answer for modes out of range.
    static const int kPaths[15] = {6, 0, 1, 1, 2, 2, 3, 3, 6, 6, 4, 6, 5, 6, 6};
    return lightMode >= 0 && lightMode < 15 ? kPaths[lightMode] : 6;
}
