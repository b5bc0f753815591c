#pragma once
// Size over lifetime.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleRecords.h"

class SizeModule : public ParticleSystemModule
{
public:
    explicit SizeModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to);
    // The largest value of its curves (three axes with separate axes).
    float GetLargestValue() const;

    static const char* GetTypeString() { return "SizeModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
}
