#pragma once
// A rotation curve in packed form: key times, quaternion values and slopes
// in bit vectors, with the path and the two wrap modes.

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Math/AnimationCurve.h"

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedBitVector m_Times{false};
    PackedBitVector m_Values{false};
    PackedBitVector m_Slopes{true};
    SInt32 m_PreInfinity = 0;
    SInt32 m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CompressQuatCurve(const core::string& path, const AnimationCurveQuaternion& curve);
    // False (curve emptied) when the packed data is inconsistent.
    bool DecompressQuatCurve(core::string& path, AnimationCurveQuaternion& curve) const;
};
