/*
 * Checks the stored probe arrays against the probe count and publishes them through m_Data as raw
 * pointers and counts. Loading ends in Rebuild, which runs one build step for each kind of data; a
 * step withdraws its old result before checking, so rejected input leaves that part empty while
 * the others still work. Much of m_Data points straight into the member arrays, so Rebuild has to
 * run again after a stored array is resized or replaced. The real-time coefficients are borrowed
 * from a caller and published only while their size fits the probes.
 */
#include "Runtime/Camera/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// BuildCoefficients and PublishRealtime cast float arrays to this type, so padding or an extra
// member would shift the data of each probe after the first.
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "probe coefficients are read in place");

TypeRecord LightProbes::s_TypeRecord;

namespace
{
const int kCellInts = 8;
const int kHullFloats = 12;
const int kOcclusionSlots = 4;

// Returns void so that the build steps, which are void too, can log and leave in one return
// statement.
void Report(const LightProbes& probes, const char* what)
{
    ErrorStringWithInstanceID(FormatString("Light probes '%s': %s; that part of the data is not used.",
                                           probes.GetName(), what).c_str(),
                              probes.GetInstanceID());
}

// M with (p - v3) = w0 (v0 - v3) + w1 (v1 - v3) + w2 (v2 - v3) solved as
// (w0, w1, w2) = M (p - v3); element (row j, column k) at j + 3k.
bool InnerCellMatrix(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& v3, float out[12])
{
    // Edges are measured from v3, so the fourth weight needs no row of its own: it is 1 - w0 - w1
    // - w2.
    const Vector3f a = v0 - v3, b = v1 - v3, c = v2 - v3;
    // Columns a, b, c; the inverse's rows are the cross products over the
    // determinant.
    const Vector3f r0 = Cross(b, c), r1 = Cross(c, a), r2 = Cross(a, b);
    // Six times the signed volume of the tetrahedron; the sign depends on the vertex order and
    // both signs are accepted.
    const float det = Dot(a, r0);
    // Written as a negated comparison so that a NaN determinant, from NaN positions, is refused
    // along with flat cells.
    if (!(std::fabs(det) > 1e-12f))
        return false;
    const float inv = 1.0f / det;
    // With a = (2,0,0), b = (0,4,0) and c = (0,0,5), r0 is (20,0,0) and det is 40, so row 0 is
    // (0.5,0,0): a point one unit along x from v3 gets w0 = 0.5.
    const Vector3f rows[3] = {r0 * inv, r1 * inv, r2 * inv};
    for (int j = 0; j < 3; ++j)
    {
        out[j + 0] = rows[j].x;
        out[j + 3] = rows[j].y;
        out[j + 6] = rows[j].z;
    }
    // Only hull cells carry a vector in the last three floats; it is zeroed here because the cell
    // array is allocated uninitialized.
    out[9] = out[10] = out[11] = 0.0f;
    return true;
}
}

template<class TransferFunction>
void LightProbeSetOffset::Transfer(TransferFunction& transfer)
{
    hash.Transfer(transfer);
    TRANSFER(offset);
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Positions(label), m_HullRays(label), m_Cells(label), m_HullMatrices(label),
      m_BakedCoefficients(label), m_OcclusionLightIndices(label), m_Occlusion(label), m_OcclusionMaskChannels(label),
      m_ProbeSets(label), m_BuiltCells(label), m_BuiltRays(label), m_BuiltOcclusion(label),
      m_SortedSets(label)
{
}

LightProbes::~LightProbes()
{
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    // Only the stored arrays pass through here. Built cells, occlusion records and sorted sets are
    // derived again by Rebuild, and m_Realtime is a borrowed pointer that is not saved.
    Super::Transfer(transfer);
    TRANSFER(m_Positions);
    TRANSFER(m_HullRays);
    TRANSFER(m_Cells);
    TRANSFER(m_HullMatrices);
    TRANSFER(m_BakedCoefficients);
    TRANSFER(m_OcclusionLightIndices);
    TRANSFER(m_Occlusion);
    TRANSFER(m_OcclusionMaskChannels);
    TRANSFER(m_ProbeSets);
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbes);

void LightProbes::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<LightProbes>("LightProbes", "", 258, kTypeIsSealed));
}

void LightProbes::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Rebuild();
}

void LightProbes::Rebuild()
{
    // PublishRealtime has to be repeated here because the probe count may have changed under a
    // buffer that is still held. The change event is raised by SetRealtimeCoefficients, not by
    // this method.
    BuildCells();
    BuildCoefficients();
    BuildOcclusion();
    BuildProbeSets();
    PublishRealtime();
}

void LightProbes::BuildCells()
{
    m_BuiltCells.clear();
    m_BuiltRays.clear();
    const size_t probeCount = m_Positions.size();
    // Drops the old pointers before any check can return. Positions are set again right away, so
    // they stay published even when the cells are refused.
    m_Data.tetrahedralization = LightProbeTetrahedralization();
    m_Data.tetrahedralization.positions = m_Positions.data();
    m_Data.tetrahedralization.positionCount = static_cast<int32_t>(probeCount);
    if (m_Cells.empty())
        return;
    if (m_Cells.size() % kCellInts != 0)
        return Report(*this, "the cell list is not made of whole cells");
    if (!m_HullRays.empty() && m_HullRays.size() != probeCount)
        return Report(*this, "the hull rays do not match the probe positions");
    const size_t cellCount = m_Cells.size() / kCellInts;
    size_t hullCount = 0;
    // A negative fourth index marks a hull cell, and each one owns 12 floats: three hull cells
    // need exactly 36. The whole-cells check above keeps this indexing inside the array.
    for (size_t c = 0; c < cellCount; ++c)
        hullCount += m_Cells[c * kCellInts + 3] < 0 ? 1 : 0;
    if (m_HullMatrices.size() != hullCount * kHullFloats)
        return Report(*this, "the hull cell matrices do not match the hull cells");

    // The entries start with undefined contents, so the list is published only after the loop has
    // written all cells.
    m_BuiltCells.resize_uninitialized(cellCount);
    size_t hull = 0;
    for (size_t c = 0; c < cellCount; ++c)
    {
        const int32_t* stored = &m_Cells[c * kCellInts];
        ProbeCell& cell = m_BuiltCells[c];
        const bool isHull = stored[3] < 0;
        for (int k = 0; k < 4; ++k)
        {
            const int32_t index = stored[k];
            // The fourth entry of a hull cell is a marker and skips the range check; the other
            // entries index m_Positions below and must name a real probe.
            if ((k < 3 || !isHull) && (index < 0 || static_cast<size_t>(index) >= probeCount))
            {
                m_BuiltCells.clear();
                return Report(*this, "a cell names a probe that does not exist");
            }
            cell.indices[k] = index;
            cell.neighbors[k] = stored[4 + k];
        }
        // Hull matrices are packed without gaps for inner cells, so they need their own counter:
        // in the order hull, inner, hull, the reads start at floats 0 and 12.
        if (isHull)
        {
            std::memcpy(cell.matrix, &m_HullMatrices[hull * kHullFloats], sizeof(cell.matrix));
            ++hull;
        }
        else if (!InnerCellMatrix(m_Positions[stored[0]], m_Positions[stored[1]], m_Positions[stored[2]],
                                  m_Positions[stored[3]], cell.matrix))
        {
            m_BuiltCells.clear();
            return Report(*this, "a tetrahedron is flat");
        }
    }
    // Without stored rays hull faces stay where they are.
    if (m_HullRays.empty())
        m_BuiltRays.resize_initialized(probeCount, Vector3f(0, 0, 0));
    // Reached only when all cells passed; after an earlier return the cell pointer keeps its reset
    // state.
    m_Data.tetrahedralization.hullRays = m_HullRays.empty() ? m_BuiltRays.data() : m_HullRays.data();
    m_Data.tetrahedralization.cells = m_BuiltCells.data();
    m_Data.tetrahedralization.cellCount = static_cast<int32_t>(cellCount);
}

void LightProbes::BuildCoefficients()
{
    m_Data.bakedSH = nullptr;
    m_Data.bakedCount = 0;
    if (m_BakedCoefficients.empty())
        return;
    if (m_BakedCoefficients.size() != m_Positions.size() * SphericalHarmonicsL2::kFloatCount)
        return Report(*this, "the baked coefficients do not match the probe positions");
    // Read in place: 27 floats a probe is the coefficient record's layout.
    m_Data.bakedSH = reinterpret_cast<const SphericalHarmonicsL2*>(m_BakedCoefficients.data());
    m_Data.bakedCount = GetProbeCount();
}

void LightProbes::BuildOcclusion()
{
    m_BuiltOcclusion.clear();
    m_Data.occlusion = nullptr;
    m_Data.occlusionCount = 0;
    // Having none of the three arrays is normal and is not logged; having only some of them falls
    // through to the size check.
    if (m_OcclusionLightIndices.empty() && m_Occlusion.empty() && m_OcclusionMaskChannels.empty())
        return;
    const size_t slots = m_Positions.size() * kOcclusionSlots;
    // Mask channels may be missing on their own, in which case each slot gets channel -1.
    if (m_OcclusionLightIndices.size() != slots || m_Occlusion.size() != slots ||
        (!m_OcclusionMaskChannels.empty() && m_OcclusionMaskChannels.size() != slots))
        return Report(*this, "the baked occlusion does not match the probe positions");
    m_BuiltOcclusion.resize_initialized(m_Positions.size(), LightProbeOcclusion());
    for (size_t p = 0; p < m_Positions.size(); ++p)
        for (int k = 0; k < kOcclusionSlots; ++k)
        {
            const size_t i = p * kOcclusionSlots + k;
            LightProbeOcclusion& o = m_BuiltOcclusion[p];
            o.lightIndex[k] = m_OcclusionLightIndices[i];
            o.occlusion[k] = m_Occlusion[i];
            const int32_t channel = m_OcclusionMaskChannels.empty() ? -1 : m_OcclusionMaskChannels[i];
            // The range is tested before narrowing to int8_t, since 256 would otherwise become
            // channel 0. Values such as 4 or -2 turn into -1.
            o.channel[k] = static_cast<int8_t>(channel >= -1 && channel < 4 ? channel : -1);
        }
    m_Data.occlusion = m_BuiltOcclusion.data();
    m_Data.occlusionCount = static_cast<int32_t>(m_BuiltOcclusion.size());
}

void LightProbes::BuildProbeSets()
{
    m_SortedSets.clear();
    for (const LightProbeSetOffset& set : m_ProbeSets)
    {
        // A bad set is dropped alone and the rest are kept, unlike the arrays above, where one
        // mismatch rejects the whole part.
        if (set.offset < 0 || set.offset >= GetProbeCount())
        {
            Report(*this, "a probe set starts past the probes");
            continue;
        }
        m_SortedSets.push_back(set);
    }
    // FindProbeSetOffset does a binary search with this same ordering, so the two comparisons must
    // change together.
    std::sort(m_SortedSets.begin(), m_SortedSets.end(),
              [](const LightProbeSetOffset& a, const LightProbeSetOffset& b) { return a.hash < b.hash; });
}

int32_t LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    auto found = std::lower_bound(m_SortedSets.begin(), m_SortedSets.end(), hash,
                                  [](const LightProbeSetOffset& a, const Hash128& h) { return a.hash < h; });
    // lower_bound gives the first hash not less than the one asked for, which may be a different
    // set, hence the equality test.
    return found != m_SortedSets.end() && found->hash == hash ? found->offset : -1;
}

bool LightProbes::SetRealtimeCoefficients(const dynamic_array<float>* coefficients)
{
    if (coefficients && coefficients->size() != m_Positions.size() * SphericalHarmonicsL2::kFloatCount)
        return false;
    // Passing the held buffer again raises no event, so new values written into the same buffer
    // are not announced from here.
    if (coefficients == m_Realtime)
        return true;
    m_Realtime = coefficients;
    // Published before the event so that listeners already read the new pointer and count.
    PublishRealtime();
    GetEngineCallbacks().lightProbesChanged.Invoke();
    return true;
}

void LightProbes::PublishRealtime()
{
    // The size is tested again because Rebuild also calls this, possibly with a new probe count. A
    // buffer that no longer fits is hidden from readers but stays in m_Realtime.
    const bool fits = m_Realtime && m_Realtime->size() == m_Positions.size() * SphericalHarmonicsL2::kFloatCount;
    m_Data.realtimeSH = fits ? reinterpret_cast<const SphericalHarmonicsL2*>(m_Realtime->data()) : nullptr;
    m_Data.realtimeCount = fits ? GetProbeCount() : 0;
}
