/*
 * Declares the settings of both streams, their serialized form and their animation bindings. Each
 * stream keeps its curves and its gradient side by side, and its mode decides which of them an
 * update reads, so switching modes does not lose the other settings. Transfer clamps modes and
 * component counts as it passes them.
 */
#pragma once
// Custom data: two streams of four floats per particle that the renderer
// copies into vertices; each off, a vector of curves over the age, or the
// colour of a gradient.

#include <cstddef>
#include <cstdint>

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

// Transfer clamps to 0..2 with literal bounds, so a new mode must also widen that range.
enum CustomDataMode
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2
};

class CustomDataModule : public ParticleSystemModule
{
public:
    // These sizes fix the arrays below as well as the name tables in Transfer and the bindings.
    enum { kStreams = 2, kComponents = 4 };
    explicit CustomDataModule(MemLabelId label);
    // Every setting to its default (also the component reset).
    void Reset();
    void CheckConsistency() {}
    // The streams of particles [from, to).
    void Update(const ParticleSystemUpdateData& data, ParticleArrays& ps, size_t from, size_t to, const simd::float4& dt);

    static const char* GetTypeString() { return "CustomDataModule"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Holds CustomDataMode values as plain integers, the type TransferClamped is given.
    int32_t modes[kStreams];
    // Number of leading components the vector mode writes, 1 to 4 after a transfer; the colour
    // mode ignores it.
    int32_t vectorComponentCounts[kStreams];
    MinMaxCurve vectors[kStreams][kComponents];
    MinMaxGradient colors[kStreams];

private:
    void UpdateVector(ParticleArrays& ps, int stream, size_t from, size_t to) const;
    void UpdateColor(ParticleArrays& ps, int stream, size_t from, size_t to) const;
};

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    static const char* const kModes[kStreams] = {"mode0", "mode1"};
    static const char* const kCounts[kStreams] = {"vectorComponentCount0", "vectorComponentCount1"};
    static const char* const kColors[kStreams] = {"color0", "color1"};
    // The names are the keys of the stored data, so changing one cuts the link to data saved under
    // it.
    static const char* const kVectors[kStreams][kComponents] = {{"vector0_0", "vector0_1", "vector0_2", "vector0_3"},
                                                                {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
    ParticleSystemModule::Transfer(transfer);
    for (int s = 0; s < kStreams; ++s)
    {
        TransferClamped(transfer, modes[s], kModes[s], 0, 2);
        TransferClamped(transfer, vectorComponentCounts[s], kCounts[s], 1, 4);
        transfer.Transfer(colors[s], kColors[s]);
        for (int c = 0; c < kComponents; ++c)
            TransferCurve(transfer, vectors[s][c], kVectors[s][c]);
    }
}

class CustomDataModulePropertyBindings : public ParticleModuleBindings<CustomDataModulePropertyBindings>
{
public:
    // Must agree in length and order with the index arithmetic in Resolve.
    static const ParticlePropertyName kNames[33];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
