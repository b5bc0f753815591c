/*
 * Stores particles as one array per value, with optional arrays that are in use only while their
 * flag is set, and a ring of past entries per particle. Reserve sets the shared capacity and
 * Resize changes the count, carrying the optional data along so that an index means the same
 * particle everywhere. Each Enable method prepares its data before it sets the flag, since the
 * flag is what the other methods test. MoveParticle fills the place of a removed particle, and
 * PadToMultipleOfFour prepares the slots behind the last one for code that works on groups of
 * four.
 */
#include "Runtime/ParticleSystem/ParticleArrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// 33 gives 64, 32 stays 32 and 0 stays 0. With a capacity in steps of 32, the count rounded up to
// 4 always fits.
size_t RoundUp32(size_t n) { return (n + 31) & ~size_t(31); }

template<class A>
void GrowArray(A& a, size_t capacity, size_t count)
{
    a.reserve(capacity);
    a.resize_uninitialized(count);
}

void ResizeBitset(DynamicBitset& bits, size_t n)
{
    if (bits.Size() < n)
        bits.Resize(n, false);
}
} // namespace

void CopyBit(DynamicBitset& to, size_t toBit, const DynamicBitset& from, size_t fromBit)
{
    to.Set(toBit, from.Test(fromBit));
}

// ---- history ring

ParticleHistoryRing::ParticleHistoryRing(MemLabelId label)
    : m_Storage(nullptr), m_Label(label), m_Newest(nullptr), m_Offset(nullptr), m_Count(nullptr), m_ParticleCount(0), m_Maximum(0), m_Capacity(0)
{
}

ParticleHistoryRing::~ParticleHistoryRing() { Free(); }

void ParticleHistoryRing::Free()
{
    for (void* p : {static_cast<void*>(m_Storage), static_cast<void*>(m_Newest), static_cast<void*>(m_Offset), static_cast<void*>(m_Count)})
        if (p != nullptr)
            VELMO_FREE(m_Label, p);
    m_Storage = nullptr;
    m_Newest = m_Offset = m_Count = nullptr;
    m_ParticleCount = m_Maximum = m_Capacity = 0;
}

void ParticleHistoryRing::GrowPerParticle(uint64_t n)
{
    if (n <= m_Capacity)
        return;
    uint64_t* arrays[3] = {m_Newest, m_Offset, m_Count};
    for (uint64_t*& a : arrays)
    {
        uint64_t* grown = static_cast<uint64_t*>(VELMO_MALLOC_ALIGNED(m_Label, size_t(n) * sizeof(uint64_t), 16));
        if (a != nullptr)
        {
            // Only the entries of existing particles are copied; the caller must set the rest, as
            // Resize does for the particles it adds.
            std::memcpy(grown, a, size_t(m_ParticleCount) * sizeof(uint64_t));
            VELMO_FREE(m_Label, a);
        }
        a = grown;
    }
    m_Newest = arrays[0];
    m_Offset = arrays[1];
    m_Count = arrays[2];
    m_Capacity = n;
}

void ParticleHistoryRing::ResetParticle(uint64_t i)
{
    // The newest index sits one before slot 0, so the first Append wraps to slot 0, where m_Offset
    // already points: with 4 slots, (3 + 1) % 4 = 0.
    m_Newest[i] = m_Maximum == 0 ? 0 : m_Maximum - 1;
    m_Offset[i] = 0;
    m_Count[i] = 0;
}

void ParticleHistoryRing::Resize(uint64_t n, int64_t maximum)
{
    // A negative maximum means keep the present one, with at least 4. A given maximum can raise
    // the ring size but not lower it: 2 on a ring of 8 leaves 8.
    const uint64_t m = maximum < 0 ? std::max<uint64_t>(m_Maximum, 4) : std::max<uint64_t>(uint64_t(maximum), m_Maximum);
    const uint64_t oldCount = m_ParticleCount;
    if (n > oldCount)
    {
        GrowPerParticle(n);
        for (uint64_t i = oldCount; i < n; ++i)
        {
            m_Newest[i] = m - 1;
            m_Offset[i] = 0;
            m_Count[i] = 0;
        }
    }
    // A smaller n with an unchanged ring size keeps the storage and m_ParticleCount as they are,
    // so the ring may cover more particles than asked for.
    if (n <= oldCount && m == m_Maximum)
        return;
    // The old storage stays alive until its rows have been copied, because the row stride can
    // change from m_Maximum to m.
    ParticleHistoryEntry* storage = static_cast<ParticleHistoryEntry*>(
        VELMO_MALLOC_ALIGNED(m_Label, std::max<size_t>(size_t(n * m), 1) * sizeof(ParticleHistoryEntry), 16));
    const uint64_t copyCount = std::min(n, oldCount);
    for (uint64_t i = 0; i < copyCount; ++i)
    {
        const uint64_t count = std::min(m_Count[i], m);
        // The newest entries survive when the ring had more than fit.
        const uint64_t skip = m_Count[i] - count;
        // Unrolls the ring so that the oldest entry lands in slot 0: with 4 slots, offset 3 and
        // count 3, slots 3, 0 and 1 become 0, 1 and 2.
        for (uint64_t k = 0; k < count; ++k)
            storage[i * m + k] = m_Storage[i * m_Maximum + (m_Offset[i] + skip + k) % m_Maximum];
        m_Count[i] = count;
        m_Offset[i] = 0;
        m_Newest[i] = m == 0 ? count - 1 : (count - 1) % m;
    }
    if (m_Storage != nullptr)
        VELMO_FREE(m_Label, m_Storage);
    m_Storage = storage;
    m_ParticleCount = n;
    m_Maximum = m;
}

void ParticleHistoryRing::CopyParticle(uint64_t to, uint64_t from)
{
    if (to == from || m_Maximum == 0)
        return;
    m_Newest[to] = m_Newest[from];
    m_Offset[to] = m_Offset[from];
    m_Count[to] = m_Count[from];
    // The whole row is copied, unused slots included, because the copied indices refer to slot
    // positions and not to an order from 0.
    for (uint64_t k = 0; k < m_Maximum; ++k)
        m_Storage[to * m_Maximum + k] = m_Storage[from * m_Maximum + k];
}

void ParticleHistoryRing::Clear()
{
    for (uint64_t i = 0; i < m_ParticleCount; ++i)
        ResetParticle(i);
}

void ParticleHistoryRing::Append(uint64_t i, const ParticleHistoryEntry& entry)
{
    if (m_Maximum == 0)
        return;
    // In a full ring the slot after the newest is the oldest, so it is overwritten and m_Offset
    // moves on: with 4 slots, newest 3 and offset 0, the entry goes to slot 0 and the offset
    // becomes 1.
    const uint64_t slot = (m_Newest[i] + 1) % m_Maximum;
    m_Storage[i * m_Maximum + slot] = entry;
    m_Newest[i] = slot;
    if (m_Count[i] < m_Maximum)
        ++m_Count[i];
    else
        m_Offset[i] = (m_Offset[i] + 1) % m_Maximum;
}

void ParticleHistoryRing::PopOldest(uint64_t i)
{
    if (m_Count[i] == 0)
        return;
    // m_Newest stays put: once the last entry is gone, the slot after it is the one m_Offset
    // points at, so the next Append writes where reading starts.
    m_Offset[i] = (m_Offset[i] + 1) % m_Maximum;
    --m_Count[i];
}

// ---- arrays

ParticleArrays::ParticleArrays(MemLabelId label)
    : lightsBitset(label), collisionEvents(label), secondBitset(label), historyRing(label), hasAxisOfRotation(false),
      hasRotationalSpeed(false), hasSize(false), has3DRotation(false), has3DSize(false), hasEmitterVelocity(false),
      hasNoiseChannelA(false), hasNoiseChannelB(false), hasSpeedMultiplier(false), hasLightsBitset(false), hasHistoryRing(false),
      hasCustomData1(false), hasCustomData2(false), collisionMode(0), hasSecondBitset(false), hasTrailExtraWord(false),
      extraArrayCount(0), trailVertexCount(0), m_Label(label), m_Capacity(0), m_RefCount(1)
{
    auto relabel = [label](auto& a) { a.set_memory_label(label); };
    for (int k = 0; k < 3; ++k)
    {
        for (auto* group : {position, velocity, moduleVelocity, emitterVelocityAtBirth, rotationAxis, rotation, rotationalSpeed, size,
                            currentSize, accumulatedNoise, lastNoise})
            relabel(group[k]);
    }
    relabel(color);
    relabel(randomSeed);
    relabel(trailExtraWord);
    relabel(agePercent);
    relabel(invStartLifetime);
    relabel(speedMultiplier);
    for (auto& a : extraArrays)
        relabel(a);
    for (auto& a : triggerParticles)
        relabel(a);
    for (auto& stream : customData)
        for (auto& a : stream)
            relabel(a);
}

ParticleArrays::~ParticleArrays() = default;

void ParticleArrays::Reserve(size_t n)
{
    if (n <= m_Capacity)
        return;
    m_Capacity = RoundUp32(n);
    const size_t count = GetParticleCount();
    ForEachFloatArray([&](ParticleFloatArray& a) { GrowArray(a, m_Capacity, count); });
    ForEachWordArray([&](ParticleWordArray& a) { GrowArray(a, m_Capacity, count); });
    // -1 leaves the entries per particle as they are; only the number of rows follows the
    // capacity.
    if (hasHistoryRing && historyRing.GetParticleCount() < m_Capacity)
        historyRing.Resize(m_Capacity, -1);
}

void ParticleArrays::Resize(size_t n)
{
    const size_t old = GetParticleCount();
    if (n == old)
        return;
    // Doubling keeps steady growth from reallocating each time: from a capacity of 32, a count of
    // 33 asks for 64, while 100 asks for 100 and is rounded to 128.
    if (n > m_Capacity)
        Reserve(std::max(n, m_Capacity * 2));
    ForEachFloatArray([&](ParticleFloatArray& a) { a.resize_uninitialized(n); });
    ForEachWordArray([&](ParticleWordArray& a) { a.resize_uninitialized(n); });
    // The other arrays leave added elements unset for the caller to write. Custom data is zeroed
    // here because CopyFromRecords does not fill it.
    if (hasCustomData1 || hasCustomData2)
        for (size_t i = old; i < n; ++i)
            for (int s = 0; s < 2; ++s)
                if (s == 0 ? hasCustomData1 : hasCustomData2)
                    for (auto& a : customData[s])
                        a[i] = 0.0f;
    if (hasHistoryRing)
    {
        if (historyRing.GetParticleCount() < n)
            historyRing.Resize(std::max<size_t>(n, m_Capacity), -1);
        // The ring is not shrunk with the count, so a new particle's row may still hold entries of
        // an earlier one.
        for (size_t i = old; i < n; ++i)
            historyRing.ResetParticle(i);
    }
    if (hasLightsBitset)
        ResizeBitset(lightsBitset, n);
    if (hasSecondBitset)
        ResizeBitset(secondBitset, n);
}

// The trigger lists hold indices, not one value per particle, so they are not handled here;
// MoveParticle renumbers them.
void ParticleArrays::CopyParticle(size_t to, size_t from)
{
    if (to == from)
        return;
    ForEachFloatArray([&](ParticleFloatArray& a) { a[to] = a[from]; });
    ForEachWordArray([&](ParticleWordArray& a) { a[to] = a[from]; });
    if (hasLightsBitset)
        CopyBit(lightsBitset, to, lightsBitset, from);
    if (hasSecondBitset)
        CopyBit(secondBitset, to, secondBitset, from);
    if (hasHistoryRing)
        historyRing.CopyParticle(to, from);
}

// Particle from takes the index of particle to, which is gone: list entries naming to are dropped
// and those naming from are renamed. With to 2 and from 9, {2, 5, 9} becomes {5, 2}. When both are
// equal the entry is still dropped and the copy does nothing. The particle count does not change
// here, so shrinking it is up to the caller.
void ParticleArrays::MoveParticle(size_t to, size_t from)
{
    for (dynamic_array<uint32_t>& list : triggerParticles)
    {
        size_t kept = 0;
        for (uint32_t e : list)
        {
            if (e == to)
                continue;
            list[kept++] = e == from ? uint32_t(to) : e;
        }
        list.resize_uninitialized(kept);
    }
    CopyParticle(to, from);
}

void ParticleArrays::PadToMultipleOfFour()
{
    const size_t n = GetParticleCount();
    if (n == 0)
        return;
    // With 6 particles, slots 6 and 7 repeat particle 5, so a full group of four reads real
    // values. These slots lie past the arrays' size but inside the reserved memory, hence the raw
    // pointers and the cap at the capacity.
    const size_t end = std::min((n + 3) & ~size_t(3), m_Capacity);
    ForEachFloatArray([&](ParticleFloatArray& a) {
        float* p = a.data();
        for (size_t i = n; i < end; ++i)
            p[i] = p[n - 1];
    });
    ForEachWordArray([&](ParticleWordArray& a) {
        uint32_t* p = a.data();
        for (size_t i = n; i < end; ++i)
            p[i] = p[n - 1];
    });
}

void ParticleArrays::AddFloatArray(ParticleFloatArray& a, float value)
{
    const size_t n = GetParticleCount();
    // Reserves the shared capacity, because Resize skips Reserve while the count stays within it.
    a.reserve(std::max<size_t>(m_Capacity, 1));
    a.resize_uninitialized(n);
    float* p = a.data();
    for (size_t i = 0; i < n; ++i)
        p[i] = value;
}

void ParticleArrays::AddWordArray(ParticleWordArray& a, uint32_t value)
{
    const size_t n = GetParticleCount();
    a.reserve(std::max<size_t>(m_Capacity, 1));
    a.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = value;
}

void ParticleArrays::EnableAxisOfRotation()
{
    if (hasAxisOfRotation)
        return;
    AddFloatArray(rotationAxis[0], 0.0f);
    // The default axis is (0, 1, 0), which CopyToRecords also reports when the arrays are absent.
    AddFloatArray(rotationAxis[1], 1.0f);
    AddFloatArray(rotationAxis[2], 0.0f);
    hasAxisOfRotation = true;
}

void ParticleArrays::EnableRotationalSpeed()
{
    if (hasRotationalSpeed)
        return;
    AddFloatArray(rotationalSpeed[2], 0.0f);
    // x and y exist only with 3D rotation. Enable3DRotation adds them when the speed was enabled
    // first, so both orders end with the same arrays.
    if (has3DRotation)
    {
        AddFloatArray(rotationalSpeed[0], 0.0f);
        AddFloatArray(rotationalSpeed[1], 0.0f);
    }
    hasRotationalSpeed = true;
}

void ParticleArrays::Enable3DRotation()
{
    if (has3DRotation)
        return;
    AddFloatArray(rotation[0], 0.0f);
    AddFloatArray(rotation[1], 0.0f);
    if (hasRotationalSpeed)
    {
        AddFloatArray(rotationalSpeed[0], 0.0f);
        AddFloatArray(rotationalSpeed[1], 0.0f);
    }
    has3DRotation = true;
}

void ParticleArrays::Disable3DRotation()
{
    if (!has3DRotation)
        return;
    for (auto* a : {&rotation[0], &rotation[1], &rotationalSpeed[0], &rotationalSpeed[1]})
        a->clear_dealloc();
    has3DRotation = false;
}

void ParticleArrays::Enable3DSize()
{
    if (has3DSize)
        return;
    const size_t n = GetParticleCount();
    AddFloatArray(size[1], 0.0f);
    AddFloatArray(size[2], 0.0f);
    // y and z take over the single size, so particles keep their shape across the switch.
    for (size_t i = 0; i < n; ++i)
        size[1][i] = size[2][i] = size[0][i];
    if (hasSize)
    {
        AddFloatArray(currentSize[1], 0.0f);
        AddFloatArray(currentSize[2], 0.0f);
        for (size_t i = 0; i < n; ++i)
            currentSize[1][i] = currentSize[2][i] = currentSize[0][i];
    }
    has3DSize = true;
}

void ParticleArrays::Disable3DSize()
{
    if (!has3DSize)
        return;
    for (auto* a : {&size[1], &size[2], &currentSize[1], &currentSize[2]})
        a->clear_dealloc();
    has3DSize = false;
}

void ParticleArrays::EnableSize()
{
    if (hasSize)
        return;
    AddFloatArray(currentSize[0], 0.0f);
    if (has3DSize)
    {
        AddFloatArray(currentSize[1], 0.0f);
        AddFloatArray(currentSize[2], 0.0f);
    }
    hasSize = true;
}

void ParticleArrays::EnableEmitterVelocity()
{
    if (hasEmitterVelocity)
        return;
    for (auto& a : emitterVelocityAtBirth)
        AddFloatArray(a, 0.0f);
    hasEmitterVelocity = true;
}

void ParticleArrays::EnableNoiseChannelA()
{
    if (hasNoiseChannelA)
        return;
    for (auto& a : accumulatedNoise)
        AddFloatArray(a, 0.0f);
    hasNoiseChannelA = true;
}

void ParticleArrays::EnableNoiseChannelB()
{
    if (hasNoiseChannelB)
        return;
    for (auto& a : lastNoise)
        AddFloatArray(a, 0.0f);
    hasNoiseChannelB = true;
}

void ParticleArrays::EnableSpeedMultiplier()
{
    if (hasSpeedMultiplier)
        return;
    AddFloatArray(speedMultiplier, 1.0f);
    hasSpeedMultiplier = true;
}

void ParticleArrays::EnableLightsBitset()
{
    if (hasLightsBitset)
        return;
    lightsBitset.Resize(GetParticleCount(), false);
    hasLightsBitset = true;
}

void ParticleArrays::EnableHistoryRing()
{
    if (hasHistoryRing)
        return;
    // -1 gives a new ring four entries per particle. Rows go up to the capacity, so that growth
    // within it needs no new storage.
    historyRing.Resize(std::max(GetParticleCount(), m_Capacity), -1);
    historyRing.Clear();
    hasHistoryRing = true;
}

void ParticleArrays::DisableHistoryRing()
{
    if (!hasHistoryRing)
        return;
    historyRing.Free();
    hasHistoryRing = false;
    trailVertexCount = 0;
}

void ParticleArrays::EnableTrailExtraWord()
{
    if (hasTrailExtraWord)
        return;
    AddWordArray(trailExtraWord, 0);
    hasTrailExtraWord = true;
}

void ParticleArrays::EnableCustomData(int stream)
{
    if (stream < 0 || stream > 1)
        return;
    bool& flag = stream == 0 ? hasCustomData1 : hasCustomData2;
    if (flag)
        return;
    for (auto& a : customData[stream])
        AddFloatArray(a, 0.0f);
    flag = true;
}

void ParticleArrays::SetExtraArrayCount(int n)
{
    n = std::max(0, std::min(n, 2));
    for (int i = extraArrayCount; i < n; ++i)
        AddFloatArray(extraArrays[i], 0.0f);
    // Arrays above the count are no longer kept in step with the particles.
    for (int i = n; i < extraArrayCount; ++i)
        extraArrays[i].clear_dealloc();
    extraArrayCount = n;
}

void ParticleArrays::SetSecondBitset(bool on)
{
    if (on == hasSecondBitset)
        return;
    // Resizing to 0 when switched off drops the old bits, so switching on again starts with all of
    // them clear.
    if (on)
        secondBitset.Resize(GetParticleCount(), false);
    else
        secondBitset.Resize(0, false);
    hasSecondBitset = on;
}

void ParticleArrays::SetCollisionMode(uint8_t mode)
{
    // Stored events are dropped only when the mode changes to one with bit 0 clear: 1 to 2 empties
    // the list, 1 to 3 keeps it.
    if (mode != collisionMode && (mode & 1u) == 0)
        collisionEvents.clear();
    collisionMode = mode;
}

void ParticleArrays::CopyFromRecords(const ParticleRecord* records, size_t count, size_t first)
{
    for (size_t r = 0; r < count; ++r)
    {
        const ParticleRecord& p = records[r];
        // Slots first to first + count - 1 must exist already, since nothing is resized here;
        // values whose optional arrays are absent are skipped.
        const size_t i = first + r;
        for (int k = 0; k < 3; ++k)
        {
            position[k][i] = (&p.position.x)[k];
            velocity[k][i] = (&p.velocity.x)[k];
            moduleVelocity[k][i] = (&p.animatedVelocity.x)[k];
        }
        rotation[2][i] = p.rotation.z;
        if (has3DRotation)
        {
            rotation[0][i] = p.rotation.x;
            rotation[1][i] = p.rotation.y;
        }
        if (hasRotationalSpeed)
        {
            rotationalSpeed[2][i] = p.rotationalSpeed.z;
            if (has3DRotation)
            {
                rotationalSpeed[0][i] = p.rotationalSpeed.x;
                rotationalSpeed[1][i] = p.rotationalSpeed.y;
            }
        }
        if (hasAxisOfRotation)
            for (int k = 0; k < 3; ++k)
                rotationAxis[k][i] = (&p.axisOfRotation.x)[k];
        if (hasEmitterVelocity)
            for (int k = 0; k < 3; ++k)
                emitterVelocityAtBirth[k][i] = (&p.inheritedVelocity.x)[k];
        size[0][i] = p.startSize.x;
        if (has3DSize)
        {
            size[1][i] = p.startSize.y;
            size[2][i] = p.startSize.z;
        }
        color[i] = p.startColor;
        randomSeed[i] = p.randomSeed;
        const float start = p.startLifetime;
        // A zero start would divide by zero and an infinite one would give infinity over infinity,
        // so both get age 0. Otherwise a start of 4 with 1 left gives 75 percent.
        const bool noLife = start == 0.0f || std::isinf(start);
        agePercent[i] = noLife ? 0.0f : (start - p.remainingLifetime) / start * 100.0f;
        // Zero yields infinity and infinity yields 0 here, which CopyToRecords turns back into the
        // same lifetimes.
        invStartLifetime[i] = 1.0f / start;
        for (int e = 0; e < extraArrayCount; ++e)
            extraArrays[e][i] = p.extraValues[e];
        if (hasSecondBitset)
            secondBitset.Set(i, false);
    }
}

void ParticleArrays::CopyToRecords(ParticleRecord* records, size_t count, size_t first) const
{
    for (size_t r = 0; r < count; ++r)
    {
        ParticleRecord& p = records[r];
        const size_t i = first + r;
        for (int k = 0; k < 3; ++k)
        {
            (&p.position.x)[k] = position[k][i];
            (&p.velocity.x)[k] = velocity[k][i];
            (&p.animatedVelocity.x)[k] = moduleVelocity[k][i];
            (&p.inheritedVelocity.x)[k] = hasEmitterVelocity ? emitterVelocityAtBirth[k][i] : 0.0f;
            (&p.axisOfRotation.x)[k] = hasAxisOfRotation ? rotationAxis[k][i] : (k == 1 ? 1.0f : 0.0f);
        }
        p.rotation = Vector3f(has3DRotation ? rotation[0][i] : 0.0f, has3DRotation ? rotation[1][i] : 0.0f, rotation[2][i]);
        if (hasRotationalSpeed)
            p.rotationalSpeed = Vector3f(has3DRotation ? rotationalSpeed[0][i] : 0.0f, has3DRotation ? rotationalSpeed[1][i] : 0.0f,
                                         rotationalSpeed[2][i]);
        const float sx = size[0][i];
        p.startSize = Vector3f(sx, has3DSize ? size[1][i] : sx, has3DSize ? size[2][i] : sx);
        p.startColor = color[i];
        p.randomSeed = randomSeed[i];
        // Reverses the conversion in CopyFromRecords: age 75 and inverse 0.25 give (1 - 0.75) /
        // 0.25 = 1 left of 4. An inverse of 0 gives infinity for both lifetimes.
        p.remainingLifetime = (1.0f - agePercent[i] * 0.01f) / invStartLifetime[i];
        p.startLifetime = 1.0f / invStartLifetime[i];
        for (int e = 0; e < 2; ++e)
            p.extraValues[e] = e < extraArrayCount ? extraArrays[e][i] : 0.0f;
    }
}
