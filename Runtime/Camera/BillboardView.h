#pragma once
// The viewer orientation that billboard shaders read: three built-in
// vectors and a keyword, set for every camera render from the quality
// level and for every shadow-caster view as the light sees it.

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix4x4f;
struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

enum
{
    kBuiltinVectorBillboardNormal = 106,
    kBuiltinVectorBillboardTangent = 107,
    kBuiltinVectorBillboardCameraParams = 108
};

// The keyword's index (kShaderKeywordNone before start-up).
int GetBillboardFaceCameraPosKeyword();
// Registers the keyword once the keyword table exists.
int EnsureBillboardFaceCameraPosKeyword();

// Tangent and normal of the billboard basis and its angle around up.
void ComputeBillboardBasis(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& angle);

float SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

// Saves the vectors and keyword at construction; Restore puts them back
// only after Apply.
class BillboardParamsScope
{
public:
    BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params);
    float Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    void Restore();
    bool IsApplied() const { return m_Applied; }

private:
    ShaderKeywordSet* m_Keywords;
    BuiltinShaderParamValues* m_Params;
    Vector4f m_SavedTangent;
    Vector4f m_SavedNormal;
    Vector4f m_SavedCameraParams;
    bool m_SavedKeyword;
    bool m_Applied;
};

// The camera form: faces the camera position when the current quality level
// has "billboardsFaceCameraPosition".
float SetBillboardCameraParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params,
                                   const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
