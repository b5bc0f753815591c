/*
 * Checks the camera-facing values that billboard shaders read: the basis worked out from a view
 * matrix, the vectors and keyword set from it, and their restoration by a scope. Most tests pass
 * their own parameter block and keyword set. The last one runs a real camera render and looks at
 * the device's parameters and the global pass context, which is why it has a fixture of its own.
 * Reading and writing of four-word record arrays is covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshRenderer/BillboardParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
// An identity matrix with its third row replaced, the row that gives the view direction here.
Matrix4x4f WithThirdRow(float x, float y, float z)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(2, 0) = x;
    m.Get(2, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

class BillboardParamsTest : public MeshRendererTest
{
};

class BillboardCameraTest : public MeshRendererDrawTest
{
protected:
    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        // The context is global and may exist already, so the fixture remembers whether it made
        // one and destroys only its own.
        m_OwnsContext = GetGlobalPassContextPtr() == nullptr;
        if (m_OwnsContext)
            CreateGlobalPassContext();
    }
    void TearDown() override
    {
        // The context goes before the base fixture is torn down, the reverse of SetUp.
        if (m_OwnsContext)
            DestroyGlobalPassContext();
        MeshRendererDrawTest::TearDown();
    }
    bool m_OwnsContext = false;
};
} // namespace

TEST_F(BillboardParamsTest, BuiltinVectorsAndNamesAreRegistered)
{
    EXPECT_STREQ("velmo_BillboardNormal", GetBuiltinVectorParamName(kBuiltinVectorBillboardNormal));
    EXPECT_STREQ("velmo_BillboardTangent", GetBuiltinVectorParamName(kBuiltinVectorBillboardTangent));
    EXPECT_STREQ("velmo_BillboardCameraParams", GetBuiltinVectorParamName(kBuiltinVectorBillboardCameraParams));
    EXPECT_NE(kShaderKeywordNone, GetBillboardFaceCameraPosKeyword());
    EXPECT_STREQ("BILLBOARD_FACE_CAMERA_POS", ShaderKeywords::GetName(GetBillboardFaceCameraPosKeyword()));
    EXPECT_EQ(36u, GetBillboardVertexStride());
    EXPECT_NE(nullptr, GetBillboardVertexFormat());
    // Six names are registered, and the last index is checked by text so that a shifted table is
    // noticed.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(GetBillboardPropertyName(i).IsValid()) << i;
    EXPECT_STREQ("velmo_BillboardImageTexCoords", GetBillboardPropertyName(5).GetName());
}

TEST_F(BillboardParamsTest, BasisOfACameraLookingAlongZ)
{
    Vector3f t, n;
    float angle;
    // For a view along +z the tangent is the cross product of the view direction and up, (0,0,1) x
    // (0,1,0) = (-1,0,0), and the normal points along the view. The angle is that of the normal
    // from +x towards +z, here a quarter turn.
    ComputeBillboardBasis(WithThirdRow(0, 0, 1), t, n, angle);
    EXPECT_FLOAT_EQ(-1.0f, t.x);
    EXPECT_FLOAT_EQ(0.0f, t.z);
    EXPECT_FLOAT_EQ(1.0f, n.z);
    EXPECT_NEAR(0.0f, n.x, 1e-7f);
    EXPECT_FLOAT_EQ(1.5707964f, angle);

    ComputeBillboardBasis(WithThirdRow(0, 0, -1), t, n, angle);
    EXPECT_FLOAT_EQ(1.0f, t.x);
    EXPECT_FLOAT_EQ(-1.0f, n.z);
    // Three quarters of a turn: the angle is given as a positive value and not as minus a quarter.
    EXPECT_NEAR(4.712389f, angle, 1e-6f);
}

// Looking straight up, the view direction is parallel to the up axis and their cross product
// vanishes, so the matrix's first row serves as the tangent. Its length of 2 is kept, while the
// normal derived from it still has length 1.
TEST_F(BillboardParamsTest, StraightUpTakesTheFirstRowUnnormalised)
{
    Matrix4x4f m = WithThirdRow(0, 1, 0);
    m.Get(0, 0) = 2.0f;
    m.Get(0, 1) = 0.0f;
    m.Get(0, 2) = 0.0f;
    Vector3f t, n;
    float angle;
    ComputeBillboardBasis(m, t, n, angle);
    EXPECT_FLOAT_EQ(2.0f, t.x);
    EXPECT_FLOAT_EQ(-1.0f, n.z);
}

TEST_F(BillboardParamsTest, SetWritesTheVectorsAndTheKeyword)
{
    BuiltinShaderParamValues params = {};
    ShaderKeywordSet keywords;
    const float angle = SetBillboardCameraParams(keywords, params, true, WithThirdRow(0, 0, 1), Vector3f(1, 2, 3));
    // The angle is returned and also stored in w of the camera parameters, next to the position in
    // x, y and z.
    EXPECT_FLOAT_EQ(1.5707964f, angle);
    EXPECT_EQ(1, params.dirty);
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    EXPECT_FLOAT_EQ(-1.0f, params.vectors[kBuiltinVectorBillboardTangent].x);
    EXPECT_FLOAT_EQ(0.0f, params.vectors[kBuiltinVectorBillboardTangent].w);
    EXPECT_FLOAT_EQ(1.0f, params.vectors[kBuiltinVectorBillboardNormal].z);
    EXPECT_FLOAT_EQ(3.0f, params.vectors[kBuiltinVectorBillboardCameraParams].z);
    EXPECT_FLOAT_EQ(angle, params.vectors[kBuiltinVectorBillboardCameraParams].w);

    // Passing false has to switch off the keyword left on by the first call, not merely leave it
    // alone.
    SetBillboardCameraParams(keywords, params, false, WithThirdRow(0, 0, 1), Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
}

TEST_F(BillboardParamsTest, ScopeRestoresOnlyAfterApply)
{
    BuiltinShaderParamValues params = {};
    ShaderKeywordSet keywords;
    SetBillboardCameraParams(keywords, params, true, WithThirdRow(0, 0, 1), Vector3f(1, 2, 3));
    {
        BillboardParamsScope unused(keywords, params);
        // The change is made while a scope exists on which Apply was never called; Restore must
        // then leave the 9 in place.
        params.vectors[kBuiltinVectorBillboardCameraParams].x = 9.0f;
        unused.Restore();
        EXPECT_FLOAT_EQ(9.0f, params.vectors[kBuiltinVectorBillboardCameraParams].x);
    }
    // Puts back the camera's x so that the second scope starts from the values of the first call.
    params.vectors[kBuiltinVectorBillboardCameraParams].x = 1.0f;
    BillboardParamsScope scope(keywords, params);
    scope.Apply(false, WithThirdRow(0, 0, -1), Vector3f(5, 5, 5));
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    EXPECT_FLOAT_EQ(5.0f, params.vectors[kBuiltinVectorBillboardCameraParams].x);
    // Cleared by hand to show that Restore marks the parameters as changed itself; otherwise the
    // restored vectors might not be passed on.
    params.dirty = 0;
    scope.Restore();
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    EXPECT_FLOAT_EQ(1.0f, params.vectors[kBuiltinVectorBillboardCameraParams].x);
    // The -1 belongs to the view along +z; the view given to Apply had turned it to 1.
    EXPECT_FLOAT_EQ(-1.0f, params.vectors[kBuiltinVectorBillboardTangent].x);
    EXPECT_EQ(1, params.dirty);
}

TEST_F(BillboardParamsTest, RecordArraysRoundTripAndRefuseCountsBeyondTheData)
{
    dynamic_array<Float4Record> records(kMemTempAlloc);
    // The last word is not a number when taken as a float, so the check on it below shows that the
    // bits pass through unchanged.
    for (uint32_t i = 0; i < 3; ++i)
        records.push_back(Float4Record{{i, i + 1, i + 2, 0xFFFFFFFFu}});
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        WriteFloat4RecordArray(writer.GetCachedWriter(), records);
        writer.GetCachedWriter().CompleteWriting();
    }
    // A four-byte count comes first, then 16 bytes per record.
    ASSERT_EQ(4u + 3u * 16u, bytes.size());
    dynamic_array<Float4Record> read(kMemTempAlloc);
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        ReadFloat4RecordArray(reader.GetCachedReader(), read);
        reader.GetCachedReader().End();
    }
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(3u, read[2].words[1]);
    EXPECT_EQ(0xFFFFFFFFu, read[1].words[3]);

    // A count of zero reads nothing more; a count the data cannot hold is refused.
    dynamic_array<UInt8> zero(kMemTempAlloc);
    // Four zero bytes are a count of zero. The target still holds three records from the read
    // above, so this also shows that it gets emptied.
    zero.resize_initialized(4, static_cast<UInt8>(0));
    {
        MemoryCacheReader cacher(zero);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, zero.size());
        ReadFloat4RecordArray(reader.GetCachedReader(), read);
        reader.GetCachedReader().End();
    }
    EXPECT_EQ(0u, read.size());
    // The count of 3 calls for 48 bytes and only 16 follow. The whole array is refused; the one
    // complete record is not kept.
    bytes.resize_uninitialized(4 + 16); // says 3, holds 1
    {
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        ReadFloat4RecordArray(reader.GetCachedReader(), read);
        reader.GetCachedReader().End();
    }
    EXPECT_EQ(0u, read.size());
}

// Every camera render faces billboards to the camera; the quality level says
// whether they turn towards its position.
TEST_F(BillboardCameraTest, CameraRendersSetTheViewAndTheQualityLevelsKeyword)
{
    Camera* camera = MakeObject("Camera", {"Camera"})->QueryComponent<Camera>();
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    QualitySettings* quality = MakeGameManager<QualitySettings>(kQualitySettings);
    quality->Reset(); // Ultra is current and faces the camera position
    ShaderPassContext& context = *GetGlobalPassContextPtr();
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    // A value no camera would produce, so the tangent checked below must have been written by
    // SetupRender.
    params.SetVector(kBuiltinVectorBillboardTangent, Vector4f(9, 9, 9, 9));

    camera->SetupRender(camera->GetRenderMatrices(), 0);
    EXPECT_TRUE(context.keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
    const Vector4f tangent = params.vectors[kBuiltinVectorBillboardTangent];
    const Vector4f cameraParams = params.vectors[kBuiltinVectorBillboardCameraParams];
    // Looking along +z, as the basis test above.
    EXPECT_FLOAT_EQ(-1.0f, tangent.x);
    EXPECT_NEAR(0.0f, tangent.z, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, cameraParams.x);
    EXPECT_FLOAT_EQ(2.0f, cameraParams.y);
    EXPECT_FLOAT_EQ(3.0f, cameraParams.z);
    EXPECT_FLOAT_EQ(1.5707964f, cameraParams.w);

    // The keyword is still on from the first render, so the second one has to clear it.
    quality->m_CurrentQuality = 0; // "Very Low" does not
    camera->SetupRender(camera->GetRenderMatrices(), 0);
    EXPECT_FALSE(context.keywords.IsEnabled(GetBillboardFaceCameraPosKeyword()));
}
