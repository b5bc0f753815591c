/*
 * Derives an upright billboard basis and angle from the view matrix and writes them, with the
 * camera position and a keyword, to the built-in shader values. SetBillboardCameraParameters takes
 * the keyword choice from the quality settings, while BillboardParamsScope lets its caller choose
 * and can put the former values back.
 */
#include "Runtime/Camera/BillboardView.h"

#include <cmath>

#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const char* const kFaceCameraPosKeyword = "BILLBOARD_FACE_CAMERA_POS";
int s_FaceCameraPosKeyword = kShaderKeywordNone;
} // namespace

int EnsureBillboardFaceCameraPosKeyword()
{
    // Before the keyword system is up this answers kShaderKeywordNone, and a later call tries
    // again.
    if (s_FaceCameraPosKeyword == kShaderKeywordNone && ShaderKeywords::IsInitialized())
        s_FaceCameraPosKeyword = ShaderKeywords::Create(kFaceCameraPosKeyword);
    return s_FaceCameraPosKeyword;
}

int GetBillboardFaceCameraPosKeyword()
{
    return s_FaceCameraPosKeyword;
}

// The tangent is row 2 of the matrix turned a quarter in the ground plane, and the normal is
// perpendicular to it. An identity matrix gives tangent (-1, 0, 0), normal (0, 0, 1) and an angle
// of about 1.571.
void ComputeBillboardBasis(const Matrix4x4f& m, Vector3f& tangent, Vector3f& normal, float& angle)
{
    const Vector3f forward(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    Vector3f t(-forward.z, 0.0f, forward.x);
    const float lengthSquared = t.x * t.x + t.y * t.y + t.z * t.z;
    // A view straight up or down leaves almost nothing in the ground plane to normalise, so row 0
    // serves as the tangent.
    if (lengthSquared <= 0.000001f)
        t = Vector3f(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2));
    else
    {
        const float inv = 1.0f / std::sqrt(lengthSquared);
        t = Vector3f(t.x * inv, t.y * inv, t.z * inv);
    }
    Vector3f n(t.z, 0.0f, -t.x);
    const float nLength = std::sqrt(n.x * n.x + n.z * n.z);
    if (nLength > 0.0f)
        n = Vector3f(n.x / nLength, 0.0f, n.z / nLength);
    tangent = t;
    normal = n;
    angle = std::atan2(-t.x, t.z);
    // Moves the angle from atan2's range into 0 to 2 pi: -1.571 becomes about 4.712.
    if (angle < 0.0f)
        angle += 6.2831855f;
}

float SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const int keyword = EnsureBillboardFaceCameraPosKeyword();
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    Vector3f tangent, normal;
    float angle;
    ComputeBillboardBasis(worldToCamera, tangent, normal, angle);
    params.SetVector(kBuiltinVectorBillboardTangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    params.SetVector(kBuiltinVectorBillboardNormal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    params.SetVector(kBuiltinVectorBillboardCameraParams, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    return angle;
}

// Both objects are held by pointer and must outlive the scope. The old values are taken here,
// before Apply can overwrite them.
BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params)
    : m_Keywords(&keywords), m_Params(&params), m_SavedTangent(params.vectors[kBuiltinVectorBillboardTangent]),
      m_SavedNormal(params.vectors[kBuiltinVectorBillboardNormal]),
      m_SavedCameraParams(params.vectors[kBuiltinVectorBillboardCameraParams]),
      m_SavedKeyword(keywords.IsEnabled(EnsureBillboardFaceCameraPosKeyword())), m_Applied(false)
{
}

float BillboardParamsScope::Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    m_Applied = true;
    return SetBillboardCameraParams(*m_Keywords, *m_Params, faceCameraPosition, worldToCamera, cameraPosition);
}

// Does nothing unless Apply ran before. m_Applied stays set, so a second call writes the saved
// values again.
void BillboardParamsScope::Restore()
{
    if (!m_Applied)
        return;
    const int keyword = EnsureBillboardFaceCameraPosKeyword();
    if (m_SavedKeyword)
        m_Keywords->Enable(keyword);
    else
        m_Keywords->Disable(keyword);
    m_Params->SetVector(kBuiltinVectorBillboardTangent, m_SavedTangent);
    m_Params->SetVector(kBuiltinVectorBillboardNormal, m_SavedNormal);
    m_Params->SetVector(kBuiltinVectorBillboardCameraParams, m_SavedCameraParams);
}

float SetBillboardCameraParameters(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params,
                                   const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // No settings or no quality levels mean false; the count is tested before the current level is
    // read.
    const bool faceCameraPosition = quality != nullptr && quality->GetLevelCount() > 0 &&
                                    quality->GetCurrent().billboardsFaceCameraPosition;
    return SetBillboardCameraParams(keywords, params, faceCameraPosition, worldToCamera, cameraPosition);
}
