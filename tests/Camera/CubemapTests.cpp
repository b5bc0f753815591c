// A camera rendering its surroundings into the faces of a cube render
// texture, read back face by face, and the checks on what it renders into.

#include <atomic>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/Camera/QuadSceneSupport.h"
#include "tests/Camera/TestShaders.h"

namespace
{
// Adds a temporary render texture pool and a mapper with the blit shader to the render loop
// fixture. Cubes are 16 texels wide, a size that MakeRenderTexture and FaceCentre both hard-code
// and must keep in step.
class CubemapTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        CreateTemporaryRenderTexturePool();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        mapper->AddShader(MakeTestShader("Hidden/BlitCopy", true), "Hidden/BlitCopy");
    }
    void TearDown() override
    {
        if (m_Device)
        {
            // Both globals are released while the device and the runtime are still up; the base
            // class ends those.
            SetGameManager(kScriptMapper, nullptr);
            DestroyTemporaryRenderTexturePool();
        }
        RenderLoopTest::TearDown();
    }

    // The dimension is a parameter so that the refusal test can make a flat texture with otherwise
    // equal settings. Reset has to come first, since it would undo the setters.
    RenderTexture* MakeRenderTexture(int dimension)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->SetDimension(dimension);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return texture;
    }

    Pixel FaceCentre(RenderTexture* cube, int face)
    {
        RenderTexture::SetActive(cube, 0, face);
        std::vector<uint8_t> pixels(16 * 16 * 4, 0);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, 16, 16, pixels.data()));
        RenderTexture::SetActive(nullptr);
        // Texel (8, 8) of the face, at byte offset (8 * 16 + 8) * 4 = 544.
        const uint8_t* p = &pixels[(8 * 16 + 8) * 4];
        return Pixel{p[0], p[1], p[2]};
    }
};
}

TEST_F(CubemapTest, EachFaceSeesItsOwnAxis)
{
    // Red ahead (+Z), green to the right (+X), nothing elsewhere.
    MakeQuad("Ahead", Vector3f(0, 0, 10), 20, kRed);
    TestRenderer* right = MakeQuad("Right", Vector3f(10, 0, 0), 20, kGreen);
    Matrix4x4f world;
    // A quarter turn about y, with sin and cos of 45 degrees, makes the quad face along x. The
    // local half extents (0.5, 0.5, 0.01) scale by (20, 20, 1) to (10, 10, 0.01) and turn into
    // (0.01, 10, 10), the world box passed below. The box must match the matrix, or culling would
    // judge the quad by the wrong place.
    world.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0.70710678f, 0, 0.70710678f), Vector3f(20, 20, 1));
    right->SetTransformInfo(2, world, AABB(Vector3f(10, 0, 0), Vector3f(0.01f, 10, 10)), AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f)), 0);
    right->SetWorldAABB(AABB(Vector3f(10, 0, 0), Vector3f(0.01f, 10, 10)));
    RenderTexture* cube = MakeRenderTexture(kTexDimCube);
    // Taken before rendering, because the faces need a square 90 degree view in place of the
    // camera's own.
    const float fov = m_Camera->GetFieldOfView();
    const float aspect = m_Camera->GetAspect();
    ASSERT_TRUE(m_Camera->RenderToCubemap(cube, 0x3F));
    // Faces are numbered +X, -X, +Y, -Y, +Z, -Z, so 4 looks ahead, 0 to the right and 5 behind.
    const Pixel ahead = FaceCentre(cube, 4);
    EXPECT_EQ(255, ahead.r);
    EXPECT_EQ(0, ahead.g);
    const Pixel toRight = FaceCentre(cube, 0);
    EXPECT_EQ(0, toRight.r);
    EXPECT_EQ(255, toRight.g);
    // Behind: the camera's clear.
    const Pixel behind = FaceCentre(cube, 5);
    EXPECT_EQ(0, behind.r);
    EXPECT_EQ(0, behind.g);
    EXPECT_NEAR(128, behind.b, 1);
    // Every setting comes back.
    EXPECT_FLOAT_EQ(fov, m_Camera->GetFieldOfView());
    EXPECT_FLOAT_EQ(aspect, m_Camera->GetAspect());
    // An equal aspect value is not enough: the camera must also go back to deriving it, or later
    // viewport changes would no longer reach it.
    EXPECT_TRUE(m_Camera->IsImplicitAspect());
    EXPECT_EQ(0, m_Camera->GetTargetTextureID());
    // Temporary textures borrowed for the faces must all be back in the pool.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}

namespace
{
// What the culling filter saw: the path a face renders with, and
// how many nodes it was offered.
struct FilterProbe
{
    // Must be set before rendering, since the filter reads the path through it.
    Camera* camera;
    // Stays at -1 until the filter runs. The atomics allow the filter to be called from several
    // threads.
    std::atomic<int> path{-1};
    std::atomic<int> offered{0};
};

void RecordAndKeepNothing(const RenderSceneNode*, const AABB*, CullingVisibleSlice& slice, void* data)
{
    FilterProbe& probe = *static_cast<FilterProbe*>(data);
    probe.path = probe.camera->GetRenderingPath();
    // Added before the count is cleared; a count of zero is what tells the culling to drop the
    // whole slice.
    probe.offered += slice.count;
    slice.count = 0;
}
}

TEST_F(CubemapTest, AnEmptyFaceMaskRendersNothingAndRestoresTheCamera)
{
    MakeQuad("Ahead", Vector3f(0, 0, 10), 20, kRed);
    m_Camera->SetRenderingPathSetting(2);
    FilterProbe probe;
    probe.camera = m_Camera;
    RenderTexture* cube = MakeRenderTexture(kTexDimCube);
    // A mask of 0 succeeds without culling, so the filter is offered nothing.
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 0, &RecordAndKeepNothing, &probe));
    EXPECT_EQ(0, probe.offered);
    EXPECT_EQ(2, m_Camera->GetRenderingPathSetting());
    // A face renders forward when the path is deferred lighting.
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 1 << 4, &RecordAndKeepNothing, &probe));
    // The setting is 2, yet the face renders with path 1, and the setting reads 2 again
    // afterwards. The override must not leak out of the call.
    EXPECT_EQ(1, probe.path);
    EXPECT_EQ(2, m_Camera->GetRenderingPathSetting());
}

TEST_F(CubemapTest, NodesTheCullingFilterDropsAreNeitherDrawnNorSeen)
{
    TestRenderer* ahead = MakeQuad("Ahead", Vector3f(0, 0, 10), 20, kRed);
    FilterProbe probe;
    probe.camera = m_Camera;
    RenderTexture* cube = MakeRenderTexture(kTexDimCube);
    // 1 << 4 renders the +Z face alone, the one that holds the quad.
    ASSERT_TRUE(m_Camera->RenderToCubemap(cube, 1 << 4, &RecordAndKeepNothing, &probe));
    EXPECT_EQ(1, probe.offered);
    // The face shows the clear only, and nothing became visible.
    const Pixel face = FaceCentre(cube, 4);
    EXPECT_EQ(0, face.r);
    EXPECT_NEAR(128, face.b, 1);
    EXPECT_FALSE(ahead->IsVisibleInScene());

    // The same render without a filter proves that the quad was missing because of the filter and
    // not because of its placement.
    ASSERT_TRUE(m_Camera->RenderToCubemap(cube, 1 << 4));
    EXPECT_EQ(255, FaceCentre(cube, 4).r);
    EXPECT_TRUE(ahead->IsVisibleInScene());
}

TEST_F(CubemapTest, TexturesThatCannotTakeTheFacesAreRefused)
{
    RenderTexture* flat = MakeRenderTexture(kTexDim2D);
    Cubemap* unreadable = CreateCubemapObject(0, kMemBaseObject);
    unreadable->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1, 0);
    // The format of this cubemap is a supported one, so the read flag is the sole reason to refuse
    // it. The next one is readable and fails on its format alone.
    unreadable->SetIsReadable(false);
    Cubemap* wrongFormat = CreateCubemapObject(0, kMemBaseObject);
    wrongFormat->InitTexture(16, 16, kTexFormatAlpha8, 0, 6, 1, 0);
    wrongFormat->SetIsReadable(true);
    struct Case
    {
        Texture* texture;
        const char* message;
    } cases[] = {{flat, "Render texture must be a cubemap"},
                 {nullptr, "A valid Cubemap texture or render texture must be provided"},
                 {unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
                 {wrongFormat, "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"}};
    for (const Case& c : cases)
    {
        // Cleared for each case, so the count of 1 belongs to this texture and also shows that one
        // failure logs one message.
        LogCapture::Clear();
        EXPECT_FALSE(m_Camera->RenderToCubemap(c.texture, 0x3F)) << c.message;
        EXPECT_EQ(1, CountLogs(c.message)) << c.message;
    }
}
