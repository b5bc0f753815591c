#pragma once
// The scene's light probes: probe positions with their baked spherical
// harmonics and shadow occlusion, the cells that tile space around them (inner
// tetrahedra and open hull cells with their rays), the probe sets the real-time
// GI solves with the index of each set's first probe, and the real-time
// coefficient buffer the GI runtime writes. The lightmap settings reference
// the object; the render loops read it through LightProbeSetData.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/LightingSnapshot.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

// One probe set of the real-time GI and the index of its first probe.
struct LightProbeSetOffset
{
    DECLARE_SERIALIZE_NO_PPTR(LightProbeSetOffset)
    Hash128 hash;
    int32_t offset = 0;
};

class LightProbes : public NamedObject
{
    DECLARE_OBJECT_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);
    ~LightProbes() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Checks the stored arrays against each other and builds the lookup data.
    // Data that does not fit is logged and dropped (cells, coefficients or
    // occlusion each on its own); the probes stay usable for what is left.
    void Rebuild();

    const LightProbeSetData& GetData() const { return m_Data; }
    int32_t GetProbeCount() const { return static_cast<int32_t>(m_Positions.size()); }
    int32_t GetTetrahedronCount() const { return m_Data.tetrahedralization.cellCount; }

    // The probe sets sorted by hash.
    const dynamic_array<LightProbeSetOffset>& GetProbeSetOffsets() const { return m_SortedSets; }
    // The first probe of the set, -1 when the set is not one of these probes'.
    int32_t FindProbeSetOffset(const Hash128& hash) const;

    // Takes the buffer (27 floats a probe) when its size fits the probe count;
    // null lets go of the one held. A change raises the light-probes-changed
    // event. The buffer stays the caller's and must outlive its use here.
    bool SetRealtimeCoefficients(const dynamic_array<float>* coefficients);
    const dynamic_array<float>* GetRealtimeCoefficients() const { return m_Realtime; }

    // Stored form.
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_HullRays;
    // Per cell: four probe indices (a negative fourth marks a hull cell: -1
    // cubic, other negatives quadratic), then four neighbour cells.
    dynamic_array<int32_t> m_Cells;
    // Per hull cell in cell order, 12 floats: the 3x3 matrix (column-major)
    // and the vector of its projection. Inner cells compute theirs.
    dynamic_array<float> m_HullMatrices;
    // 27 floats a probe: nine coefficients of red, green and blue.
    dynamic_array<float> m_BakedCoefficients;
    // Four entries a probe: light index (-1 none), occlusion, mask channel.
    dynamic_array<int32_t> m_OcclusionLightIndices;
    dynamic_array<float> m_Occlusion;
    dynamic_array<int32_t> m_OcclusionMaskChannels;
    dynamic_array<LightProbeSetOffset> m_ProbeSets;

private:
    void BuildCells();
    void BuildCoefficients();
    void BuildOcclusion();
    void BuildProbeSets();
    void PublishRealtime();

    LightProbeSetData m_Data;
    dynamic_array<ProbeCell> m_BuiltCells;
    dynamic_array<Vector3f> m_BuiltRays;
    dynamic_array<LightProbeOcclusion> m_BuiltOcclusion;
    dynamic_array<LightProbeSetOffset> m_SortedSets;
    const dynamic_array<float>* m_Realtime = nullptr;
};
