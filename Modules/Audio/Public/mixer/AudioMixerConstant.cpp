/*
 * Serializes the compiled mixer description, answers lookups in it and decides whether it is fit
 * to build a runtime from. Snapshots and exposed parameters are stored under CRC-32 hashes, so
 * those lookups hash the asked name and compare numbers, while groups are matched by GUID. A
 * lookup returns the position of the first match, or -1, and that position also indexes the arrays
 * that run parallel to the searched one. The lookups do not compare array lengths, so validation
 * must pass before a position found in one array is used in another.
 */
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

#include <cstring>

#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

template<class TransferFunction>
void MixerGUID::Transfer(TransferFunction& transfer)
{
    TransferFixedArray(transfer, value.data, "data");
}

template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving a field changes how existing data
    // is read. The three bools leave the stream off its boundary, and Align restores it before the
    // next group.
    TRANSFER(parentConstantIndex);
    TRANSFER(volumeIndex);
    TRANSFER(pitchIndex);
    TRANSFER(mute);
    TRANSFER(solo);
    TRANSFER(bypassEffects);
    transfer.Align();
}

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(type);
    TRANSFER(groupConstantIndex);
    TRANSFER(sendTargetEffectIndex);
    TRANSFER(wetMixLevelIndex);
    TRANSFER(prevEffectIndex);
    TRANSFER(bypass);
    // Must stay between the bool and the array: parameterIndices is stored from an aligned
    // position.
    transfer.Align();
    TRANSFER(parameterIndices);
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(nameHash);
    TRANSFER(values);
    // These two arrays are pairs by position: entry i gives a transition type and the mixer
    // parameter it applies to, which is why validation demands equal lengths.
    TRANSFER(transitionTypes);
    TRANSFER(transitionIndices);
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(groups);
    TRANSFER(groupGUIDs);
    TRANSFER(effects);
    TRANSFER(effectGUIDs);
    TRANSFER(numSideChainBuffers);
    TRANSFER(snapshots);
    TRANSFER(snapshotGUIDs);
    // A name buffer can have any byte length, so each one is followed by Align before the next
    // field is read.
    TRANSFER(groupNameBuffer);
    transfer.Align();
    TRANSFER(snapshotNameBuffer);
    transfer.Align();
    TRANSFER(pluginEffectNameBuffer);
    transfer.Align();
    TRANSFER(exposedParameterNames);
    TRANSFER(exposedParameterIndices);
}

// The Transfer templates are defined in this source file, so their instantiations must be made
// here. The nested group, effect and snapshot types come in through AudioMixerConstant; MixerGUID
// is also a direct member of the group and snapshot assets.
INSTANTIATE_TEMPLATE_TRANSFER(AudioMixerConstant);
INSTANTIATE_TEMPLATE_TRANSFER(MixerGUID);

uint32_t MixerNameHash(const char* name)
{
    // A null name is hashed as zero bytes, just like an empty one, so strlen never sees null.
    return Crc32Finalize(Crc32Update(Crc32Init(), name ? name : "", name ? strlen(name) : 0));
}

int FindSnapshotByNameHash(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (size_t i = 0; i < constant.snapshots.size(); ++i)
        if (constant.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

// The result is a position in exposedParameterNames, not a mixer parameter number; that number is
// exposedParameterIndices at the same position.
int FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (size_t i = 0; i < constant.exposedParameterNames.size(); ++i)
        if (constant.exposedParameterNames[i] == hash)
            return int(i);
    return -1;
}

int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid)
{
    for (size_t i = 0; i < constant.groupGUIDs.size(); ++i)
        if (constant.groupGUIDs[i].value == guid)
            return int(i);
    return -1;
}

// Walks the buffer from the start, one terminator at a time. With the bytes "A", 0, "BC", 0 and
// index 1, the first zero is at 1, so the search moves to 2 and returns "BC"; index 2 runs off the
// end and gives null. The pointer refers into the buffer and lasts only as long as its contents
// stay put.
const char* GetNthName(const dynamic_array<char>& buffer, uint32_t index)
{
    size_t at = 0;
    for (uint32_t n = 0; at < buffer.size(); ++n)
    {
        const void* end = memchr(buffer.data() + at, 0, buffer.size() - at);
        if (!end)
            return nullptr; // an unterminated last name is no name
        if (n == index)
            return buffer.data() + at;
        at = size_t(static_cast<const char*>(end) - buffer.data()) + 1;
    }
    return nullptr;
}

const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t type)
{
    // Type 0 would be string -1000: no name.
    if (type < kMixerEffectFirstPlugin)
        return nullptr;
    // Type 1000 is name 0, so type 1002 gives the third name in the buffer.
    return GetNthName(constant.pluginEffectNameBuffer, uint32_t(type - kMixerEffectFirstPlugin));
}

namespace
{
// Returns false in every case, so a check can record its reason and leave in one statement.
bool Fail(core::string* reason, const core::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

bool ParameterOK(uint32_t index, uint32_t count, bool noneAllowed) { return index < count || (noneAllowed && index == kMixerNoIndex); }
} // namespace

// The order of the checks matters: later ones index arrays and use counts that earlier ones have
// established.
bool ValidateAudioMixerConstant(const AudioMixerConstant& c, core::string* reason)
{
    const size_t groupCount = c.groups.size(), effectCount = c.effects.size();
    if (groupCount == 0)
        return Fail(reason, "it has no groups");
    if (c.snapshots.empty())
        return Fail(reason, "it has no snapshots");
    if (c.groupGUIDs.size() != groupCount || c.effectGUIDs.size() != effectCount || c.snapshotGUIDs.size() != c.snapshots.size() ||
        c.exposedParameterIndices.size() != c.exposedParameterNames.size())
        return Fail(reason, "two arrays that share a count differ in length");
    // Snapshot 0 sets the parameter count for the whole mixer. If it is zero, every group fails
    // below, since volume and pitch must each name a parameter.
    const uint32_t p = c.GetParameterCount();
    for (size_t s = 0; s < c.snapshots.size(); ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        if (snapshot.values.size() != p)
            return Fail(reason, FormatString("snapshot %u has %u values, snapshot 0 has %u", unsigned(s), unsigned(snapshot.values.size()), p));
        if (snapshot.transitionTypes.size() != snapshot.transitionIndices.size())
            return Fail(reason, FormatString("snapshot %u has unequal transition arrays", unsigned(s)));
        for (uint32_t index : snapshot.transitionIndices)
            if (index >= p)
                return Fail(reason, FormatString("snapshot %u names parameter %u of %u", unsigned(s), index, p));
    }
    if (c.groups[0].parentConstantIndex >= 0)
        return Fail(reason, "group 0 is not the master group");
    for (size_t g = 0; g < groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (!ParameterOK(group.volumeIndex, p, false) || !ParameterOK(group.pitchIndex, p, false))
            return Fail(reason, FormatString("group %u names a parameter out of range", unsigned(g)));
        if (g == 0)
            continue;
        // Every chain must reach the master within G steps: no cycle, no dangling parent.
        int32_t at = int32_t(g);
        // With parents 1 to 2 and 2 to 1 the walk never reaches 0, so the step limit ends it and
        // the test after the loop rejects the group.
        size_t steps = 0;
        while (at > 0 && steps <= groupCount)
        {
            at = c.groups[size_t(at)].parentConstantIndex;
            if (at >= int32_t(groupCount) || at < 0)
                return Fail(reason, FormatString("group %u has a parent chain that leaves the groups", unsigned(g)));
            ++steps;
        }
        if (at != 0)
            return Fail(reason, FormatString("group %u has a parent chain that does not reach the master", unsigned(g)));
    }
    for (size_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        if (effect.groupConstantIndex >= groupCount)
            return Fail(reason, FormatString("effect %u belongs to no group", unsigned(e)));
        if (!ParameterOK(effect.sendTargetEffectIndex, uint32_t(effectCount), true) ||
            !ParameterOK(effect.prevEffectIndex, uint32_t(effectCount), true) || !ParameterOK(effect.wetMixLevelIndex, p, true))
            return Fail(reason, FormatString("effect %u names an index out of range", unsigned(e)));
        for (uint32_t index : effect.parameterIndices)
            if (index >= p)
                return Fail(reason, FormatString("effect %u names parameter %u of %u", unsigned(e), index, p));
    }
    for (uint32_t index : c.exposedParameterIndices)
        if (index >= p)
            return Fail(reason, FormatString("an exposed parameter names parameter %u of %u", index, p));
    // Finding the last group's name proves that all earlier ones exist and are terminated.
    if (!GetNthName(c.groupNameBuffer, uint32_t(groupCount - 1)))
        return Fail(reason, "the group names are fewer than the groups");
    if (c.numSideChainBuffers > effectCount)
        return Fail(reason, FormatString("%u side-chain buffers for %u effects", c.numSideChainBuffers, unsigned(effectCount)));
    return true;
}
