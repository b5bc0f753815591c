#pragma once
// Sub-emitters: child systems that emit for the particles of this one while
// they live, when they collide, or when they die, taking over the values
// the entry's properties name. No animatable properties.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

// One entry: the child, when it emits (0 birth, 1 collision, 2 death) and
// what it inherits.
struct SubEmitterData
{
    PPtr<ParticleSystem> emitter;
    int32_t type = 0;
    int32_t properties = 0;

    static const char* GetTypeString() { return "SubEmitterData"; }
    static bool MightContainPPtr() { return true; }
    // The 12-byte reference, type and properties.
    static constexpr size_t GetMinimumSerializedSize() { return 20; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(emitter, "emitter", "PPtr<ParticleSystem>");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
        // The first form had no lifetime bit.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
            properties &= ~int32_t(kSubEmitterInheritLifetime);
    }
};
typedef SubEmitterData SubEmitterEntry;

class SubModule : public ParticleSystemModule
{
public:
    explicit SubModule(MemLabelId label);
    // Disabled and no entries.
    void Reset();
    // The entries, except that one entry whose emitter does not resolve
    // counts as none.
    int GetSubEmittersCount() const;
    // The usable entries (a resolving child on a game object whose own flag
    // is active), sorted by type then
    // child id, duplicates left out: at most capacity children (and their
    // types and properties when asked). Returns the number written; when
    // given, the lengths of the birth, collision and death runs of the
    // written order (a type outside the three counts in the run it sorts
    // into).
    int GetSubEmitterPtrs(ParticleSystem** systems, int* kinds, int capacity, int32_t* properties = nullptr, int* birthCount = nullptr,
                          int* collisionCount = nullptr, int* deathCount = nullptr) const;
    // Whether any entry hands the parent's size over.
    bool InheritsSize() const;
    bool NeedsSizes() const { return InheritsSize(); }
    // The births into the birth sub-emitters for parent particles
    // [from, end) over the step each has just lived (dt, per lane of a group
    // of four: the newborns of a step live only their share of it): each
    // child emits for each parent as if it played from the parent's birth,
    // with its own rates and bursts (the first two children keep a carry per
    // parent).
    void Update(ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t end, const simd::float4& dt);

    static const char* GetTypeString() { return "SubModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    dynamic_array<SubEmitterData> subEmitters;

private:
    template<class TransferFunction> void TransferFirstForm(TransferFunction& transfer);
};

template<class TransferFunction>
void SubModule::TransferFirstForm(TransferFunction& transfer)
{
    // Two fixed children per moment.
    static const char* const kNames[6] = {"subEmitterBirth",     "subEmitterBirth1", "subEmitterCollision",
                                          "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
    subEmitters.clear();
    for (int i = 0; i < 6; ++i)
    {
        PPtr<ParticleSystem> child;
        transfer.TransferWithTypeString(child, kNames[i], "PPtr<ParticleSystem>");
        if (child.IsNull())
            continue;
        SubEmitterData entry;
        entry.emitter = child;
        entry.type = i / 2;
        subEmitters.push_back(entry);
    }
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData());
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        TransferFirstForm(transfer);
        return;
    }
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
}
