#include "Runtime/Graphics/MeshRenderer/BillboardParams.h"

#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const char* const kFaceCameraPosKeyword = "BILLBOARD_FACE_CAMERA_POS";
const uint32_t kBillboardChannelMask = 25; // position, uv0, uv1

FastPropertyName s_PropertyNames[6] = {
    FastPropertyName("velmo_BillboardTangent"), FastPropertyName("velmo_BillboardNormal"),
    FastPropertyName("velmo_BillboardCameraParams"), FastPropertyName("velmo_BillboardInfo"),
    FastPropertyName("velmo_BillboardSize"), FastPropertyName("velmo_BillboardImageTexCoords")};

int s_FaceCameraPosKeyword = kShaderKeywordNone;
uint32_t s_VertexStride = 0;
MeshVertexFormat* s_VertexFormat = nullptr;
// An empty manager instance that only exists between start-up and shut-down.
struct BillboardManagerPlaceholder
{
    uint8_t unused;
};
BillboardManagerPlaceholder* s_Placeholder = nullptr;

int FaceCameraPosKeyword()
{
    if (s_FaceCameraPosKeyword == kShaderKeywordNone && ShaderKeywords::IsInitialized())
        s_FaceCameraPosKeyword = ShaderKeywords::Create(kFaceCameraPosKeyword);
    return s_FaceCameraPosKeyword;
}

void InitializeCallback(void*)
{
    InitializeBillboardParams();
}

void CleanupCallback(void*)
{
    CleanupBillboardParams();
}

RegisterRuntimeInitializeAndCleanup s_BillboardRegistration(&InitializeCallback, &CleanupCallback, 1);
} // namespace

int GetBillboardFaceCameraPosKeyword()
{
    return s_FaceCameraPosKeyword;
}

const FastPropertyName& GetBillboardPropertyName(int which)
{
    return s_PropertyNames[which];
}

uint32_t GetBillboardVertexStride()
{
    return s_VertexStride;
}

const void* GetBillboardVertexFormat()
{
    return s_VertexFormat;
}

void InitializeBillboardParams()
{
    if (s_Placeholder == nullptr)
        s_Placeholder = VELMO_NEW(BillboardManagerPlaceholder, kMemRenderer);
    VertexChannelFormats formats;
    const VertexChannelFormats& defaults = GetDefaultChannelFormats();
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = defaults[c];
    formats[kShaderChannelTexCoord1].dimension = 4;
    VertexChannelsLayout layout = {};
    s_VertexStride = BuildChannelLayoutFromMask(kBillboardChannelMask, formats, layout.channels);
    s_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    FaceCameraPosKeyword();
}

void CleanupBillboardParams()
{
    VELMO_DELETE(s_Placeholder, kMemRenderer);
    s_Placeholder = nullptr;
    s_VertexFormat = nullptr;
}

void ComputeBillboardBasis(const Matrix4x4f& m, Vector3f& tangent, Vector3f& normal, float& angle)
{
    const Vector3f forward(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    Vector3f t(-forward.z, 0.0f, forward.x);
    const float lengthSquared = t.x * t.x + t.y * t.y + t.z * t.z;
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
    if (angle < 0.0f)
        angle += 6.2831855f;
}

float SetBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    const int keyword = FaceCameraPosKeyword();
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

BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& params)
    : m_Keywords(&keywords), m_Params(&params), m_SavedTangent(params.vectors[kBuiltinVectorBillboardTangent]),
      m_SavedNormal(params.vectors[kBuiltinVectorBillboardNormal]),
      m_SavedCameraParams(params.vectors[kBuiltinVectorBillboardCameraParams]),
      m_SavedKeyword(keywords.IsEnabled(FaceCameraPosKeyword())), m_Applied(false)
{
}

float BillboardParamsScope::Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    m_Applied = true;
    return SetBillboardCameraParams(*m_Keywords, *m_Params, faceCameraPosition, worldToCamera, cameraPosition);
}

void BillboardParamsScope::Restore()
{
    if (!m_Applied)
        return;
    const int keyword = FaceCameraPosKeyword();
    if (m_SavedKeyword)
        m_Keywords->Enable(keyword);
    else
        m_Keywords->Disable(keyword);
    m_Params->SetVector(kBuiltinVectorBillboardTangent, m_SavedTangent);
    m_Params->SetVector(kBuiltinVectorBillboardNormal, m_SavedNormal);
    m_Params->SetVector(kBuiltinVectorBillboardCameraParams, m_SavedCameraParams);
}

void ReadFloat4RecordArray(CachedReader& reader, dynamic_array<Float4Record>& out)
{
    int32_t count = 0;
    reader.Read(count);
    out.clear();
    if (count <= 0)
    {
        if (count < 0)
            reader.ReportCorruptedData();
        return;
    }
    if (static_cast<uint64_t>(count) * sizeof(Float4Record) > reader.GetBytesLeft())
    {
        reader.ReportCorruptedData();
        return;
    }
    out.resize_uninitialized(static_cast<size_t>(count));
    reader.ReadBulk(out.data(), static_cast<size_t>(count) * sizeof(Float4Record));
}

void WriteFloat4RecordArray(CachedWriter& writer, const dynamic_array<Float4Record>& records)
{
    const int32_t count = static_cast<int32_t>(records.size());
    writer.Write(count);
    for (size_t i = 0; i < records.size(); ++i)
        for (int w = 0; w < 4; ++w)
            writer.Write(records[i].words[w]);
}
