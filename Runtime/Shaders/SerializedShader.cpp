/*
 * Moves a parsed shader between memory and a stream, one Transfer routine per record, with
 * SerializedShader at the root and nested records reached through it. The order of the transfer
 * calls and Align calls is the stored layout, so reordering them changes the format. Property
 * names and tags are process-local ids in memory and are stored as spellings. Parameter and
 * keyword names go through a table in each pass: SerializedPass::Transfer builds it before writing
 * and, once the programs have been read, uses it to restore the names and keyword sets.
 */
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderErrors.h"

#include <cstdio>
#include <cstring>

#include <sparsehash/dense_hash_map>

#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A field stored narrower than it is held: SInt8 in the stream, int32 in
// memory (sign-extended on reading).
template<class TransferFunction>
void TransferAsSInt8(TransferFunction& transfer, int& value, const char* name)
{
    // Values outside -128 to 127 do not survive the narrowing. The in-memory value is assigned
    // back only when reading, so writing leaves it unchanged.
    SInt8 narrow = static_cast<SInt8>(value);
    transfer.Transfer(narrow, name);
    if (transfer.IsReading())
        value = narrow;
}

// One stored map entry; the stored map is an array of these.
template<class First, class Second>
struct StoredPair
{
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    // The sum of both members' minimum sizes: an entry of a string and an int needs at least the
    // string's minimum plus the int's.
    static constexpr size_t GetMinimumSerializedSize() { return MinimumSerializedSize<First>() + MinimumSerializedSize<Second>(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER(second);
    }
    First first;
    Second second;
};

int PropertyIdFromName(const core::string& name)
{
    return PropertyNameToID(name.c_str());
}

const char* PropertyNameFromId(int id)
{
    FastPropertyName name;
    name.index = id;
    return name.GetName();
}
} // namespace

// Compares the common prefix as unsigned bytes, then lets the shorter string come first: "ab"
// sorts before "abc", and an empty string before any other. Equal strings give false both ways, as
// std::map requires.
bool SerializedNameLess::operator()(const core::string& a, const core::string& b) const
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.c_str(), b.c_str(), n) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    // Starts from the current spelling, so a read that does not find the field converts that
    // spelling back instead of an empty one. The id itself is not stored, because it has meaning
    // only in the registry of the running process.
    core::string stored(PropertyNameFromId(name));
    transfer.Transfer(stored, "name");
    if (transfer.IsReading())
        name = PropertyIdFromName(stored);
}

// The four components are complete float values, each with its own property name, and the vector's
// own name follows them.
template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    core::string stored(PropertyNameFromId(name));
    transfer.Transfer(stored, "name");
    if (transfer.IsReading())
        name = PropertyIdFromName(stored);
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    typedef StoredPair<core::string, core::string> Pair;
    dynamic_array<Pair> stored;
    if (!transfer.IsReading())
    {
        // Written in bytewise order of the registered name spellings.
        std::map<core::string, core::string, SerializedNameLess> byName;
        // In memory the tags are ordered by registry id, which can differ between processes;
        // sorting by spelling makes the written order independent of registration order.
        for (const auto& entry : tags)
            byName[GetShaderTagName(entry.first)] = GetShaderTagName(entry.second);
        for (const auto& entry : byName)
        {
            Pair& pair = stored.emplace_back();
            pair.first = entry.first;
            pair.second = entry.second;
        }
    }
    // The type string presents the array of pairs as a map, so the temporary array does not show
    // in the stored type.
    transfer.TransferWithTypeString(stored, "tags", "map");
    if (!transfer.IsReading())
        return;
    // A converting read that found no stored map leaves the tags as they were.
    if (transfer.IsSafeRead() && !transfer.DidReadLastProperty())
        return;
    // The stored tags replace the old ones, they are not merged. If a name occurs twice, the later
    // pair wins, unlike in a pass's name table, where the first is kept.
    tags.clear();
    for (const Pair& pair : stored)
        tags[RegisterShaderTag(pair.first.c_str())] = RegisterShaderTag(pair.second.c_str());
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    char name[16];
    // The eight blend targets are separate fields named rtBlend0 to rtBlend7, not an array. The
    // longest name takes 9 characters with its terminator, so the 16-byte buffer suffices.
    for (int i = 0; i < 8; ++i)
    {
        std::snprintf(name, sizeof(name), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], name);
    }
    TRANSFER(rtSeparateBlend);
    transfer.Align();
    // Version 1 held one blend state directly under the state record.
    if (transfer.IsOldVersion(1))
    {
        // The old fields fill target 0 only, so separate blending is switched off below to match
        // the single state they describe.
        SerializedShaderRTBlendState& rt = rtBlend[0];
        transfer.Transfer(rt.srcBlend, "srcBlend");
        transfer.Transfer(rt.destBlend, "destBlend");
        transfer.Transfer(rt.srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(rt.destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(rt.blendOp, "blendOp");
        transfer.Transfer(rt.blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(rt.colMask, "colMask");
        rtSeparateBlend = false;
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER(lighting);
    // The flag before this is a single byte; aligning here keeps the data that follows the state
    // on an aligned position.
    transfer.Align();
}

// Three ints and two single bytes make 14 bytes before alignment, which is the record's declared
// minimum size. m_Name is not transferred; it comes back through m_NameIndex when the pass
// restores its names.
template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAsSInt8(transfer, m_Type, "m_Type");
    TRANSFER(m_Dim);
    transfer.Align();
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAsSInt8(transfer, m_Type, "m_Type");
    TRANSFER(m_RowCount);
    transfer.Align();
}

// The flag and the narrowed dimension are adjacent bytes, so one Align after both is enough; one
// between them would change the layout.
template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    TRANSFER(m_MultiSampled);
    TransferAsSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

// Its minimum of 24 bytes is four ints plus two empty arrays, each stored as a 4-byte count.
template<class TransferFunction>
void StructParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_StructSize);
    TRANSFER(m_VectorMembers);
    transfer.Align();
    TRANSFER(m_MatrixMembers);
    transfer.Align();
}

// Matrices come before vectors here, the reverse of StructParameter and SerializedSubProgram. The
// order is part of the format, so it must not be made uniform.
template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_StructParams);
    transfer.Align();
    TRANSFER(m_Size);
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

// Has no name index, so VisitPassNames does not visit samplers and they need no restoring.
template<class TransferFunction>
void SamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

// Source and target take one signed byte each, so the unset value -1 survives storage.
template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferAsSInt8(transfer, source, "source");
    TransferAsSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Channels);
    transfer.Align();
    transfer.Align();
    // Stored as "int"; held unsigned because it is a bit mask.
    int sourceMap = static_cast<int>(m_SourceMap);
    transfer.Transfer(sourceMap, "m_SourceMap");
    // Source 31 sets the top bit, which goes through the stream as a negative int; casting back to
    // unsigned restores the same mask.
    if (transfer.IsReading())
        m_SourceMap = static_cast<UInt32>(sourceMap);
}

// Target -1 and targets 12 to 27 accept any source. Otherwise 0 goes to 0, 1 to 2, 2 to 1, and
// sources 3 to 7 go to targets 3 to 11: (3, 5) is accepted, while (1, 1) is refused. A null errors
// pointer just suppresses the message.
bool IsValidChannelBinding(int source, int target, ShaderErrors* errors)
{
    if ((source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
        (source == 1 && target == 2) || (source == 2 && target == 1) ||
        (source >= 3 && source <= 7 && target >= 3 && target <= 11))
        return true;
    if (errors)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0, false);
    return false;
}

void ParserBindChannels::Bind(int source, int target, bool validate, ShaderErrors* errors)
{
    if (validate && !IsValidChannelBinding(source, target, errors))
        return;
    // Set before the target test, so a source bound to target -1 is still recorded as used. The
    // range test keeps the shift defined; a source outside 0 to 31 sets no bit but can still be
    // stored as a channel.
    if (source >= 0 && source < 32)
        m_SourceMap |= 1u << source;
    if (target == -1)
        return;
    for (ShaderBindChannel& channel : m_Channels)
    {
        if (channel.target == target)
        {
            // A second binding of a target replaces its source, but the earlier source's bit stays
            // set: binding 3 to 5 and then 4 to 5 leaves one channel, 4 to 5, and a source map of
            // 0x18.
            channel.source = source;
            return;
        }
    }
    ShaderBindChannel& channel = m_Channels.emplace_back();
    channel.source = source;
    channel.target = target;
}

// m_KeywordSet and m_ProgramData are not transferred. The keyword set is rebuilt from
// m_KeywordIndices, which refer to the pass's name table, so a sub-program read without its pass
// has neither names nor keywords.
template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER(m_KeywordIndices);
    transfer.Align();
    TransferAsSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferAsSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_TextureParams);
    transfer.Align();
    TRANSFER(m_BufferParams);
    transfer.Align();
    TRANSFER(m_ConstantBuffers);
    transfer.Align();
    TRANSFER(m_ConstantBufferBindings);
    transfer.Align();
    TRANSFER(m_UAVParams);
    transfer.Align();
    TRANSFER(m_Samplers);
    transfer.Align();
    TRANSFER(m_ShaderRequirements);
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SubPrograms);
    transfer.Align();
}

// Visits every named record of a pass in the stored order, then calls
// keywordVisitor on each sub-program.
template<class NameVisitor, class KeywordVisitor>
static void VisitPassNames(SerializedPass& pass, NameVisitor&& visit, KeywordVisitor&& visitKeywords)
{
    // The visiting order decides the numbering, because GetNameIndex numbers names as they are
    // first met; changing these loops changes the indices written. A stage whose mask bit is clear
    // is skipped: a mask of 6 visits vertex (bit 1) and fragment (bit 2).
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        if (!(pass.m_ProgramMask & (1u << stage)))
            continue;
        for (SerializedSubProgram& sub : pass.m_Programs[stage].m_SubPrograms)
        {
            for (auto& p : sub.m_VectorParams)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : sub.m_MatrixParams)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : sub.m_TextureParams)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : sub.m_BufferParams)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& cb : sub.m_ConstantBuffers)
                visit(cb.m_Name, cb.m_NameIndex);
            // A second pass over the buffers, so that all buffer names of the sub-program are
            // numbered before any member name. The structs below are handled the same way.
            for (auto& cb : sub.m_ConstantBuffers)
            {
                for (auto& p : cb.m_VectorParams)
                    visit(p.m_Name, p.m_NameIndex);
                for (auto& p : cb.m_MatrixParams)
                    visit(p.m_Name, p.m_NameIndex);
                for (auto& s : cb.m_StructParams)
                    visit(s.m_Name, s.m_NameIndex);
                for (auto& s : cb.m_StructParams)
                {
                    for (auto& p : s.m_VectorMembers)
                        visit(p.m_Name, p.m_NameIndex);
                    for (auto& p : s.m_MatrixMembers)
                        visit(p.m_Name, p.m_NameIndex);
                }
            }
            for (auto& p : sub.m_ConstantBufferBindings)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : sub.m_UAVParams)
                visit(p.m_Name, p.m_NameIndex);
            visitKeywords(sub);
        }
    }
}

// Using the entry count as the next index gives 0, 1, 2 and so on without gaps, provided the table
// was filled from empty by this method.
int SerializedPass::GetNameIndex(const core::string& name)
{
    auto found = m_NameIndices.find(name);
    if (found != m_NameIndices.end())
        return found->second;
    int index = static_cast<int>(m_NameIndices.size());
    m_NameIndices.emplace(name, index);
    return index;
}

void SerializedPass::BuildNameIndices()
{
    // Starting from empty drops names that are no longer used and restarts the numbering at 0.
    m_NameIndices.clear();
    // Records that share a name share an index: visiting _Color, _MainTex and _Color again gives
    // 0, 1 and 0.
    VisitPassNames(
        *this,
        [this](core::string& name, int& index) { index = GetNameIndex(name); },
        [this](SerializedSubProgram& sub) {
            sub.m_KeywordIndices.clear_dealloc();
            for (int bit = 0; bit < kMaxShaderKeywords; ++bit)
            {
                // Keyword bits are stored as names, since a keyword's bit number depends on the
                // registry of the process. They share the table with the parameter names, so a
                // keyword spelled like a parameter reuses its index.
                if (sub.m_KeywordSet.IsEnabled(bit))
                    sub.m_KeywordIndices.push_back(static_cast<UInt16>(GetNameIndex(core::string(ShaderKeywords::GetName(bit)))));
            }
        });
}

void SerializedPass::RestoreNamesFromIndices()
{
    // Reverse of the name table. The values point at the map's own keys, so m_NameIndices must not
    // change while this lookup is in use.
    google::dense_hash_map<int, const core::string*> byIndex(m_NameIndices.size());
    // dense_hash_map needs an empty key before its first use, and that key may be neither inserted
    // nor looked up. This is why -1 is filtered out both in the loop below and in the name
    // visitor.
    byIndex.set_empty_key(-1);
    for (const auto& entry : m_NameIndices)
    {
        // -1 marks "no name" in the stored indices; a stored map entry that
        // claims it is damaged data and names nothing.
        if (entry.second == -1)
            continue;
        // If damaged data gives two names the same index, the one later in bytewise order wins.
        byIndex[entry.second] = &entry.first;
    }
    auto lookup = [&byIndex](int index) -> const core::string* {
        auto found = byIndex.find(index);
        return found == byIndex.end() ? nullptr : found->second;
    };
    VisitPassNames(
        *this,
        [&lookup](core::string& name, int& index) {
            if (index == -1)
                return;
            // An index missing from the table leaves the name as it was instead of failing the
            // read.
            if (const core::string* stored = lookup(index))
                name = *stored;
        },
        [&lookup](SerializedSubProgram& sub) {
            // Cleared first, so that keywords from earlier contents of the record do not remain in
            // the set.
            sub.m_KeywordSet.Reset();
            // The indices are unsigned 16-bit values, so they can never equal the reserved key -1
            // and need no test before the lookup.
            for (UInt16 index : sub.m_KeywordIndices)
            {
                const core::string* stored = lookup(index);
                if (!stored)
                    continue;
                int keyword = ShaderKeywords::Create(stored->c_str());
                // Create can return a negative number instead of a keyword; such a name is left
                // out of the set, as it has no bit to enable.
                if (keyword >= 0)
                    sub.m_KeywordSet.Enable(keyword);
            }
        });
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Must come first: the table is the first field stored, and the records written after it
    // already carry their indices. A transfer that neither reads nor writes sends the table as it
    // stands.
    if (transfer.IsWriting())
        BuildNameIndices();

    typedef StoredPair<core::string, int> Pair;
    dynamic_array<Pair> names;
    if (!transfer.IsReading())
    {
        for (const auto& entry : m_NameIndices)
        {
            Pair& pair = names.emplace_back();
            pair.first = entry.first;
            pair.second = entry.second;
        }
    }
    transfer.TransferWithTypeString(names, "m_NameIndices", "map");
    // A converting read that did not find the table keeps the existing one, as with the tags.
    if (transfer.IsReading() && (!transfer.IsSafeRead() || transfer.DidReadLastProperty()))
    {
        m_NameIndices.clear();
        for (const Pair& pair : names)
            m_NameIndices.emplace(pair.first, pair.second); // a repeated name keeps its first index
    }

    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    // All five programs are transferred whatever the mask says, under their own field names; slot
    // 0 is not stored.
    transfer.Transfer(m_Programs[kProgramStageVertex], "progVertex");
    transfer.Transfer(m_Programs[kProgramStageFragment], "progFragment");
    transfer.Transfer(m_Programs[kProgramStageGeometry], "progGeometry");
    transfer.Transfer(m_Programs[kProgramStageHull], "progHull");
    transfer.Transfer(m_Programs[kProgramStageDomain], "progDomain");
    TRANSFER(m_HasInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);

    // Has to follow the fields above, since it needs the name table, the program mask and the
    // sub-programs together. Run earlier, it would visit stale or empty programs.
    if (transfer.IsReading())
        RestoreNamesFromIndices();
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    transfer.Align();
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}

// The default value and the default texture are both stored for every property, whatever its
// m_Type, so the layout does not depend on the type.
template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    TRANSFER(m_Attributes);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    TransferFixedArray(transfer, m_DefValue, "m_DefValue");
    TRANSFER(m_DefTexture);
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
    transfer.Align();
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}

// The root record. Properties and subshaders come before the shader's own name, so the name cannot
// be read without first passing over them.
template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    transfer.Align();
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER(m_Dependencies);
    transfer.Align();
    TRANSFER(m_DisableNoSubshadersMessage);
    transfer.Align();
}

// The template bodies are defined here and not in the header, so a type that other units transfer
// directly needs an explicit instantiation. Nested records are instantiated through the root.
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShader);
// Other units write and read parameters and float values on their own (the
// stored forms, a state's members in a test's own record).
INSTANTIATE_TEMPLATE_TRANSFER(VectorParameter);
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderFloatValue);
