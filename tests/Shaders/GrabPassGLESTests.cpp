// Grab passes on the OpenGL ES device: the current render target copied
// into a temporary render texture that the pass context then holds, read
// back from that texture's pixels.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
// A grab pass of the runtime form, by name ("" for the default).
struct GrabPassHolder
{
    // With an empty name the pass keeps its initial texture name, and its grab is then found under
    // "_GrabTexture".
    explicit GrabPassHolder(const char* name) : pass(new ShaderPass(kShaderPassGrab))
    {
        if (*name != 0)
            pass->m_GrabTextureName = PropertyNameToID(name);
    }
    // The holder gives back the reference that came with creating the pass, so the pass must not
    // be used after the holder's scope.
    ~GrabPassHolder() { pass->Release(); }
    ShaderPass* pass;
};

// Stands in for the camera: both rectangles cover the whole 4 by 4 target, and true says that a
// camera is present.
bool FourByFourCamera(GrabPassCamera& camera)
{
    camera.pixelRect = RectInt(0, 0, 4, 4);
    camera.renderRect = RectInt(0, 0, 4, 4);
    return true;
}

class GrabPassTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        // Returns before the device exists. TearDown still runs after a skip, and there the null
        // device tells it that nothing was set up.
        if (AcquireTestGLContext() == nullptr)
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        // Made before the base class is set up, because Device() dereferences this pointer.
        device = MakeQuietDeviceGLES(kGLContextLevelES30);
        MaterialTest::SetUp();
        CreateTemporaryRenderTexturePool();
        SetGrabPassCameraQuery(&FourByFourCamera);
        target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        target->SetWidth(4);
        target->SetHeight(4);
        target->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(target->Create());
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        SetGrabPassCameraQuery(nullptr);
        // The target must not be active while it is destroyed. The device goes last, after the
        // textures that were created on it.
        RenderTexture::SetActive(nullptr);
        DestroyObject(target);
        DestroyTemporaryRenderTexturePool();
        ForgetGrabTextures();
        MaterialTest::TearDown();
        VELMO_DELETE(device, kMemGfxDevice);
    }
    GfxDevice& Device() override { return *device; }

    // Leaves the target active, which makes it the source of the next grab.
    void FillTarget(float r, float g, float b)
    {
        RenderTexture::SetActive(target);
        const float colour[4] = {r, g, b, 1.0f};
        device->Clear(kGfxClearColor, colour, 1.0f, 0);
    }
    // The centre pixel of a texture the context holds under a name.
    std::vector<int> Grabbed(const ShaderPassContext& context, const char* name)
    {
        // A negative offset means that the context holds no such texture. The empty result differs
        // from any colour, so tests can check for "nothing grabbed".
        const int offset = context.properties.FindTextureOffset(PropertyNameToID(name));
        if (offset < 0)
            return {};
        Texture* texture = FindTextureByID(TextureID(context.properties.GetTextureValueAt(offset).textureID));
        return CentreOf(dynamic_cast<RenderTexture*>(texture));
    }
    std::vector<int> CentreOf(RenderTexture* texture)
    {
        if (texture == nullptr)
            return {};
        RenderTexture::SetActive(texture);
        // The filler 0x55 matches none of the expected colours, so pixels that were not written
        // cannot pass for a good read.
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
        EXPECT_TRUE(device->ReadPixels(0, 0, 4, 4, pixels.data()));
        // Reading needed the grabbed texture to be active; without switching back, the next grab
        // would copy from it instead of the target.
        RenderTexture::SetActive(target);
        // Pixel (2, 2) of a 4 pixel wide image with 4 bytes each starts at byte (2 * 4 + 2) * 4 =
        // 40. Alpha is left out.
        const uint8_t* p = &pixels[(2 * 4 + 2) * 4];
        return {p[0], p[1], p[2]};
    }
    // Without a map the pass takes the direct path and finds its camera through the query; with a
    // map it works from the prepared records.
    uint32_t Apply(ShaderPass& pass, ShaderPassContext& context, GrabPassTextures* map = nullptr)
    {
        ShaderPropertySheet none;
        return ApplyShaderPass(pass, 0, none, context, nullptr, 0, map, nullptr, nullptr);
    }

    GfxDeviceGLES* device = nullptr;
    RenderTexture* target = nullptr;
};

const std::vector<int> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
} // namespace

TEST_F(GrabPassTest, DirectGrabsCopyTheTargetTheDefaultEveryTimeANamedOneOnce)
{
    GrabPassHolder defaultGrab(""), namedGrab("_Behind");
    ShaderPass& byDefault = *defaultGrab.pass;
    ShaderPass& named = *namedGrab.pass;
    ShaderPassContext context;

    FillTarget(1, 0, 0);
    // A grab pass copies a texture but binds no programs, and its return value says so.
    EXPECT_EQ(kNoProgramsApplied, Apply(byDefault, context));
    Apply(named, context);
    EXPECT_EQ(kRed, Grabbed(context, "_GrabTexture"));
    EXPECT_EQ(kRed, Grabbed(context, "_Behind"));

    FillTarget(0, 1, 0);
    Apply(byDefault, context);
    Apply(named, context);
    EXPECT_EQ(kGreen, Grabbed(context, "_GrabTexture")) << "the default name grabs again";
    EXPECT_EQ(kRed, Grabbed(context, "_Behind")) << "a named texture is grabbed once until released";

    // After the camera the textures go back to the pool; the next grab of
    // the name copies again.
    ReleaseGrabTextures();
    // Both names held a pool texture until the release, so a count above zero here would be a
    // leak.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
    FillTarget(0, 0, 1);
    Apply(named, context);
    EXPECT_EQ(kBlue, Grabbed(context, "_Behind"));
    ReleaseGrabTextures();
}

TEST_F(GrabPassTest, RenderLoopMapGrabsANamedTextureOncePerLoop)
{
    GrabPassHolder defaultGrab(""), namedGrab("_Behind");
    ShaderPass& byDefault = *defaultGrab.pass;
    ShaderPass& named = *namedGrab.pass;
    GrabPassCamera camera;
    FourByFourCamera(camera);
    GrabPassTextures map(kMemTempAlloc);
    FillTarget(1, 0, 0);
    // Preparing comes before applying: the pass later looks up its record in the map by texture
    // name.
    ASSERT_TRUE(PrepareGrabPass(map, byDefault, camera));
    ASSERT_TRUE(PrepareGrabPass(map, named, camera));
    EXPECT_TRUE(PrepareGrabPass(map, named, camera)) << "a prepared name is kept";
    // Three calls, two records: the repeated name did not add another.
    ASSERT_EQ(2u, map.records.size());
    EXPECT_EQ(kGrabDefaultName, map.records[GetDefaultGrabTextureName()]->flags);

    ShaderPassContext context;
    Apply(named, context, &map);
    Apply(byDefault, context, &map);
    // The new colour tells a fresh copy from a kept one: the default name must turn green, the
    // named texture must stay red.
    FillTarget(0, 1, 0);
    Apply(named, context, &map);
    Apply(byDefault, context, &map);
    EXPECT_EQ(kGreen, Grabbed(context, "_GrabTexture"));
    EXPECT_EQ(kRed, Grabbed(context, "_Behind"));

    // A pass with no record in the map does nothing.
    GrabPassHolder other("_Elsewhere");
    // The missing record does not send the pass back to the direct path, although the camera query
    // is still installed.
    Apply(*other.pass, context, &map);
    EXPECT_TRUE(Grabbed(context, "_Elsewhere").empty());
    map.Clear();
    ReleaseGrabTextures();
}

TEST_F(GrabPassTest, WithoutACameraTheDirectPathGrabsNothing)
{
    // Takes away the query that SetUp installed, so the direct path has no camera to ask.
    SetGrabPassCameraQuery(nullptr);
    GrabPassHolder byDefault("");
    ShaderPassContext context;
    FillTarget(1, 0, 0);
    Apply(*byDefault.pass, context);
    EXPECT_TRUE(Grabbed(context, "_GrabTexture").empty());
    // No texture was taken from the pool either, not even one that went unused.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());
}
