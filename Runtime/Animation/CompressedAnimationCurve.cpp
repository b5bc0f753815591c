/*
 * Packs quaternion rotation curves into bit vectors and unpacks them again, for a single curve or
 * a clip's whole list. Packing turns key times into steps in hundredths of a second and keeps
 * out-slopes only when they differ from in-slopes. Unpacking first checks that times, values and
 * slopes agree on one key count, then sums the steps back into times. Both directions rely on one
 * slope layout: the in-slopes of all keys, then the out-slopes of all keys if stored.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// The quaternion values carry no bit size of their own.
struct PackedValuesRef
{
    // Points at the owner's vector, so a read fills that vector directly and nothing has to be
    // copied back.
    PackedBitVector* value;
    static const char* GetTypeString() { return "PackedBitVector"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value->m_NumItems, "m_NumItems");
        transfer.Transfer(value->m_Data, "m_Data");
        transfer.Align();
    }
};
}

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    PackedValuesRef values{&m_Values};
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

// The body of Transfer is visible only in this source file, so its instances have to be made here
// for other units to link against.
INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve);

void CompressedAnimationCurve::CompressQuatCurve(const core::string& path, const AnimationCurveQuaternion& curve)
{
    m_Path = path;
    const int n = curve.GetKeyCount();
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_initialized(n);
    values.resize_initialized(n);
    slopes.resize_initialized(static_cast<size_t>(n) * 8);
    // Times in hundredths of a second from the earlier of 0 and the first
    // key, each stored as the step from the key before.
    float start = 0.0f;
    // Because start is never above a key time, the cast to unsigned below gets no negative number.
    // Keys at -0.5, 0 and 1 seconds become 0, 50 and 150, stored as the steps 0, 50 and 100.
    for (int i = 0; i < n; ++i)
        start = std::min(start, curve.GetKey(i).time);
    uint32_t previous = 0;
    bool slopesEqual = true;
    for (int i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        const uint32_t hundredths = static_cast<uint32_t>((key.time - start) * 100.0f);
        // Unsigned wrap-around is harmless here: a step back to an earlier time wraps, and the sum
        // made when unpacking wraps the same way.
        times[i] = hundredths - previous;
        previous = hundredths;
        values[i] = key.value;
        const float* in = &key.inSlope.x;
        const float* out = &key.outSlope.x;
        for (int c = 0; c < 4; ++c)
        {
            slopes[i * 4 + c] = in[c];
            slopes[(static_cast<size_t>(n) + i) * 4 + c] = out[c];
            slopesEqual &= in[c] == out[c];
        }
    }
    m_Times.PackInts(times.data(), times.size());
    m_Values.PackQuats(values.data(), values.size());
    // Out-slopes are stored only where some key's differ from its in-slopes.
    const size_t slopeValues = static_cast<size_t>(n) * (slopesEqual ? 4 : 8);
    // Passing only the first slopeValues floats drops the out-slopes, which works because they
    // fill the second half of the array.
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), slopeValues, 6, false);
    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
}

bool CompressedAnimationCurve::DecompressQuatCurve(core::string& path, AnimationCurveQuaternion& curve) const
{
    path = m_Path;
    curve.GetKeys().clear();
    const uint32_t n = m_Times.m_NumItems;
    // Serves two checks: the slope count when only in-slopes are stored, and the bytes the values
    // need at four per key. Three keys give 12 slopes, or 24 with out-slopes.
    const uint64_t inOnly = static_cast<uint64_t>(n) * 4;
    const bool bothSlopes = m_Slopes.m_NumItems == inOnly * 2;
    // Zero-bit times and slopes need no bytes, but every rotation takes four:
    // the stored values bound the key count before any key is made.
    if (m_Values.m_NumItems != n || static_cast<uint64_t>(m_Values.m_Data.size()) < inOnly ||
        (m_Slopes.m_NumItems != inOnly && !bothSlopes) || !m_Times.IsConsistent() || !m_Slopes.IsConsistent())
        return false;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.resize_initialized(n);
    values.resize_initialized(n);
    slopes.resize_initialized(static_cast<size_t>(m_Slopes.m_NumItems));
    // An empty curve has nothing to unpack and still succeeds.
    if (n && (!m_Times.UnpackInts(times.data()) || !m_Values.UnpackQuats(values.data()) ||
              !m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float), 0, static_cast<int64_t>(m_Slopes.m_NumItems))))
        return false;
    // Keys are made only after every unpack has succeeded, so each earlier return leaves the curve
    // empty.
    curve.GetKeys().resize_initialized(n);
    uint32_t hundredths = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        KeyframeTpl<Quaternionf>& key = curve.GetKey(i);
        hundredths += times[i];
        key.time = static_cast<float>(static_cast<double>(hundredths) * 0.01);
        key.value = values[i];
        float* in = &key.inSlope.x;
        float* out = &key.outSlope.x;
        // With three keys, the out-slopes of key 1 start at 16 when both sets are stored, and at
        // 4, shared with its in-slopes, otherwise.
        const size_t outAt = bothSlopes ? (static_cast<size_t>(n) + i) * 4 : static_cast<size_t>(i) * 4;
        for (int c = 0; c < 4; ++c)
        {
            in[c] = slopes[static_cast<size_t>(i) * 4 + c];
            out[c] = slopes[outAt + c];
        }
    }
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
    curve.InvalidateCache();
    return true;
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const
{
    WarnNegativeRotationKeys();
    compressed.resize_initialized(m_RotationCurves.size());
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
        compressed[i].CompressQuatCurve(m_RotationCurves[i].path, m_RotationCurves[i].curve);
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize_initialized(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
    {
        m_RotationCurves[i].hash = 0;
        // A curve that fails to unpack keeps its place and its path but has no keys; the remaining
        // curves are still unpacked.
        compressed[i].DecompressQuatCurve(m_RotationCurves[i].path, m_RotationCurves[i].curve);
    }
}
