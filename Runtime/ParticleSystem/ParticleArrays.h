#pragma once
// The live particles of one system as a structure of arrays: one 32-bit
// array per component of every attribute, all of one length (the particle
// count), 16-byte aligned, with capacities kept at multiples of 32 so that
// loops over groups of four may touch the spare slots of the last group.
// Optional attributes exist only while a module needs them (their flags);
// adding one grows it to the current capacity and count with its initial
// value. The arrays are shared with the geometry jobs through an atomic
// reference count: the last holder frees them and the system's module set.

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

typedef dynamic_array<float, 16> ParticleFloatArray;
typedef dynamic_array<uint32_t, 16> ParticleWordArray;

enum ParticleTriggerEvent
{
    kTriggerInside = 0,
    kTriggerOutside = 1,
    kTriggerEnter = 2,
    kTriggerExit = 3,
    kTriggerEventCount = 4
};

// One point of a particle's trail: position and the time it was recorded.
struct ParticleHistoryEntry
{
    float x, y, z, time;
};

// A fixed ring of trail points per particle: particle i's entry k (0 the
// oldest) at storage[i * maximum + (offset_i + k) mod maximum].
class ParticleHistoryRing
{
public:
    explicit ParticleHistoryRing(MemLabelId label);
    ~ParticleHistoryRing();
    ParticleHistoryRing(const ParticleHistoryRing&) = delete;
    ParticleHistoryRing& operator=(const ParticleHistoryRing&) = delete;

    // maximum -1 keeps the current one (at least 4); nothing shrinks it.
    void Resize(uint64_t particleCount, int64_t maximum);
    void CopyParticle(uint64_t to, uint64_t from);
    // Every particle's ring empty (newest index maximum - 1).
    void Clear();
    void ResetParticle(uint64_t i);
    void Free();

    uint64_t GetParticleCount() const { return m_ParticleCount; }
    uint64_t GetMaximum() const { return m_Maximum; }
    uint64_t GetCount(uint64_t i) const { return m_Count[i]; }
    uint64_t GetOffset(uint64_t i) const { return m_Offset[i]; }
    uint64_t GetNewest(uint64_t i) const { return m_Newest[i]; }
    // Entry k of particle i, k = 0 the oldest.
    const ParticleHistoryEntry& GetEntry(uint64_t i, uint64_t k) const
    {
        return m_Storage[i * m_Maximum + (m_Offset[i] + k) % m_Maximum];
    }
    // Appends a point (the oldest is dropped when the ring is full).
    void Append(uint64_t i, const ParticleHistoryEntry& entry);
    // Drops the oldest point.
    void PopOldest(uint64_t i);
    ParticleHistoryEntry* GetStorage() { return m_Storage; }
    uint64_t* GetNewestArray() { return m_Newest; }
    uint64_t* GetOffsetArray() { return m_Offset; }
    uint64_t* GetCountArray() { return m_Count; }

private:
    void GrowPerParticle(uint64_t n);

    ParticleHistoryEntry* m_Storage;
    MemLabelId m_Label;
    uint64_t* m_Newest;
    uint64_t* m_Offset;
    uint64_t* m_Count;
    uint64_t m_ParticleCount;
    uint64_t m_Maximum;
    uint64_t m_Capacity;
};

class ParticleArrays
{
public:
    explicit ParticleArrays(MemLabelId label);
    ~ParticleArrays();
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    size_t GetParticleCount() const { return position[0].size(); }
    size_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetMemLabel() const { return m_Label; }

    // Capacity of every present array at least n (rounded up to 32).
    void Reserve(size_t n);
    // Length of every present array n; growth doubles the capacity.
    void Resize(size_t n);
    // Every present value of particle `from` into slot `to`.
    void CopyParticle(size_t to, size_t from);
    // Slot `to` takes the particle at `from`; what `to` held (a dead
    // particle, or a spare slot) is gone, and to == from only removes it.
    // The trigger lists gather over every step of a frame, so they drop
    // `to` and move the entries of `from` to it: an index from an earlier
    // step still names its own particle.
    void MoveParticle(size_t to, size_t from);
    // Slots from the count to the next multiple of 4 take copies of the
    // last particle (within the capacity), so that four-wide loops read
    // defined values.
    void PadToMultipleOfFour();

    // The optional streams.
    void EnableAxisOfRotation();
    void EnableRotationalSpeed();
    void Enable3DRotation();
    void Disable3DRotation();
    void Enable3DSize();
    void Disable3DSize();
    void EnableSize();
    void EnableEmitterVelocity();
    void EnableNoiseChannelA();
    void EnableNoiseChannelB();
    void EnableSpeedMultiplier();
    void EnableLightsBitset();
    void EnableHistoryRing();
    void DisableHistoryRing();
    void EnableTrailExtraWord();
    void EnableCustomData(int stream);
    void SetExtraArrayCount(int n);
    void SetSecondBitset(bool on);
    void SetCollisionMode(uint8_t mode);

    // Conversion with scripting records (count records from index first).
    void CopyFromRecords(const ParticleRecord* records, size_t count, size_t first);
    void CopyToRecords(ParticleRecord* records, size_t count, size_t first) const;

    // Reference counting; Release answers true for the holder that dropped
    // the last reference (it then frees the arrays and the module set).
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

    // The arrays, named as the modules know them.
    ParticleFloatArray position[3];
    ParticleFloatArray velocity[3];
    ParticleFloatArray moduleVelocity[3];        // the animated velocity
    ParticleFloatArray emitterVelocityAtBirth[3]; // hasEmitterVelocity
    ParticleFloatArray rotationAxis[3];           // hasAxisOfRotation
    ParticleFloatArray rotation[3];               // z always; x, y has3DRotation
    ParticleFloatArray rotationalSpeed[3];        // z hasRotationalSpeed; x, y with 3D rotation
    ParticleFloatArray size[3];                   // start size: x always; y, z has3DSize
    ParticleFloatArray currentSize[3];            // hasSize (y, z with has3DSize)
    ParticleWordArray color;                      // packed RGBA
    ParticleWordArray randomSeed;
    ParticleWordArray trailExtraWord;             // hasTrailExtraWord
    ParticleFloatArray agePercent;
    ParticleFloatArray invStartLifetime;          // the age rate
    ParticleFloatArray accumulatedNoise[3];       // noise channel A
    ParticleFloatArray lastNoise[3];              // noise channel B
    ParticleFloatArray speedMultiplier;           // hasSpeedMultiplier
    ParticleFloatArray extraArrays[2];            // the sub-emitter accumulators
    DynamicBitset lightsBitset;
    dynamic_array<ParticleCollisionEventRecord> collisionEvents;
    dynamic_array<uint32_t> triggerParticles[kTriggerEventCount];
    DynamicBitset secondBitset;                   // was inside a trigger
    ParticleHistoryRing historyRing;
    ParticleFloatArray customData[2][4];

    bool hasAxisOfRotation;
    bool hasRotationalSpeed;
    bool hasSize;
    bool has3DRotation;
    bool has3DSize;
    bool hasEmitterVelocity;
    bool hasNoiseChannelA;
    bool hasNoiseChannelB;
    bool hasSpeedMultiplier;
    bool hasLightsBitset;
    bool hasHistoryRing;
    bool hasCustomData1;
    bool hasCustomData2;
    uint8_t collisionMode;
    bool hasSecondBitset;
    bool hasTrailExtraWord;
    int32_t extraArrayCount;
    // The trail vertex total of the last update (2n + 4 per particle with n
    // > 0 trail points), read by the geometry preparation.
    uint32_t trailVertexCount;

    // Every present array, for the operations that treat them alike.
    template<class F> void ForEachFloatArray(F&& f);
    template<class F> void ForEachWordArray(F&& f);

private:
    void AddFloatArray(ParticleFloatArray& a, float value);
    void AddWordArray(ParticleWordArray& a, uint32_t value);

    MemLabelId m_Label;
    size_t m_Capacity;
    std::atomic<int32_t> m_RefCount;
};

// Sets or clears one bit to the value of another.
void CopyBit(DynamicBitset& to, size_t toBit, const DynamicBitset& from, size_t fromBit);

template<class F>
void ParticleArrays::ForEachFloatArray(F&& f)
{
    for (int k = 0; k < 3; ++k)
    {
        f(position[k]);
        f(velocity[k]);
        f(moduleVelocity[k]);
    }
    if (hasEmitterVelocity)
        for (auto& a : emitterVelocityAtBirth)
            f(a);
    if (hasAxisOfRotation)
        for (auto& a : rotationAxis)
            f(a);
    f(rotation[2]);
    if (has3DRotation)
    {
        f(rotation[0]);
        f(rotation[1]);
    }
    if (hasRotationalSpeed)
    {
        f(rotationalSpeed[2]);
        if (has3DRotation)
        {
            f(rotationalSpeed[0]);
            f(rotationalSpeed[1]);
        }
    }
    f(size[0]);
    if (has3DSize)
    {
        f(size[1]);
        f(size[2]);
    }
    if (hasSize)
    {
        f(currentSize[0]);
        if (has3DSize)
        {
            f(currentSize[1]);
            f(currentSize[2]);
        }
    }
    f(agePercent);
    f(invStartLifetime);
    if (hasNoiseChannelA)
        for (auto& a : accumulatedNoise)
            f(a);
    if (hasNoiseChannelB)
        for (auto& a : lastNoise)
            f(a);
    if (hasSpeedMultiplier)
        f(speedMultiplier);
    for (int i = 0; i < extraArrayCount; ++i)
        f(extraArrays[i]);
    if (hasCustomData1)
        for (auto& a : customData[0])
            f(a);
    if (hasCustomData2)
        for (auto& a : customData[1])
            f(a);
}

template<class F>
void ParticleArrays::ForEachWordArray(F&& f)
{
    f(color);
    f(randomSeed);
    if (hasTrailExtraWord)
        f(trailExtraWord);
}
