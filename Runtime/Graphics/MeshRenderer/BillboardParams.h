#pragma once
// The viewer orientation that billboard shaders read: three built-in
// vectors and a keyword set once per camera and per shadow-caster view.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix4x4f;
struct BuiltinShaderParamValues;
struct ShaderKeywordSet;
struct FastPropertyName;
class CachedReader;
class CachedWriter;

enum
{
    kBuiltinVectorBillboardNormal = 106,
    kBuiltinVectorBillboardTangent = 107,
    kBuiltinVectorBillboardCameraParams = 108
};

// The keyword's index (kShaderKeywordNone before start-up).
int GetBillboardFaceCameraPosKeyword();
// Property ids registered at start-up.
const FastPropertyName& GetBillboardPropertyName(int which); // 0 tangent, 1 normal, 2 camera params, 3 info, 4 size, 5 image tex coords
// The billboard vertex layout built at start-up (position, uv, four-float uv1).
uint32_t GetBillboardVertexStride();
const void* GetBillboardVertexFormat();

// Start-up and shut-down (also run by the runtime registration).
void InitializeBillboardParams();
void CleanupBillboardParams();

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

struct Float4Record
{
    uint32_t words[4];
};

// Stream transfer of arrays of 16-byte records: an int32 count, then the
// records. A count that the bytes left cannot hold marks the data corrupted
// and leaves the array empty.
void ReadFloat4RecordArray(CachedReader& reader, dynamic_array<Float4Record>& out);
void WriteFloat4RecordArray(CachedWriter& writer, const dynamic_array<Float4Record>& records);
