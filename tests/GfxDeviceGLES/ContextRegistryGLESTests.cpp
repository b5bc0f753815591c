/*
 * Checks on a live OpenGL ES context that the context registry and the device's texture and
 * sampler bindings keep their remembered state in step with GL. Both skip work when they believe
 * the state is already set, so the tests change GL directly, then reset or invalidate, and query
 * what is really bound. The last test goes through the global factory table instead and reads back
 * a texture that was registered by number.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
TEST(ContextRegistryGLES, RecordsPerContext)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    GLInterfaceGLES api;
    InitQuietInterfaceGLES(api, caps);
    ContextRegistryGLES registry(api);
    // The thread's context before any record: the master, under the key 1.
    ContextRecordGLES* master = registry.MakeCurrent(kCurrentThreadContextGLES);
    ASSERT_NE(nullptr, master);
    // The record keeps the key it was asked for, not the context itself; the interface reports the
    // thread's real context.
    EXPECT_EQ(kCurrentThreadContextGLES, master->context);
    EXPECT_EQ(GetCurrentEAGLContext(), api.GetCurrentContext());
    EXPECT_EQ(master, registry.GetMasterRecord());
    // The same context again: one record, the state reset again.
    api.SetCaching(false);
    EXPECT_EQ(master, registry.MakeCurrent(kCurrentThreadContextGLES));
    // Caching was switched off just before the call, so finding it on shows that MakeCurrent ran
    // its reset although this context was already current.
    EXPECT_TRUE(api.IsCaching());
    EXPECT_EQ(1u, registry.GetRecordCount());

    // A default vertex array deleted behind the registry's back comes back.
    GLContextObjectGLES vertexArray = registry.GetDefaultVertexArray();
    ASSERT_NE(0u, vertexArray.name);
    api.glDeleteVertexArrays(1, &vertexArray.name);
    const GLContextObjectGLES recreated = registry.GetDefaultVertexArray();
    // The next reset binds it, which makes the new name an object.
    registry.MakeCurrent(kCurrentThreadContextGLES);
    EXPECT_TRUE(api.IsVertexArray(recreated.name, recreated.context));
    EXPECT_EQ(recreated, registry.GetDefaultVertexArray());
    registry.ReleaseAll();
    EXPECT_EQ(nullptr, registry.GetCurrentRecord());
    EXPECT_TRUE(CheckGLError(api, "registry", "", __LINE__));
}

TEST(GfxDeviceGLESBindings, SamplerKeysAndTextureBinds)
{
    REQUIRE_TEST_GL_CONTEXT();
    // Sampler objects are used where compute exists (level 3 and up).
    GfxDeviceGLES* device = MakeQuietDeviceGLES(kGLContextLevelES31);
    if ((GetGraphicsCaps()->featureFlags & kGfxFeatureCompute) == 0)
    {
        VELMO_DELETE(device, kMemGfxDevice);
        GTEST_SKIP() << "no OpenGL ES 3.1 level on this machine";
    }
    GLInterfaceGLES& api = device->GetInterface();
    const uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1);
    // GL answers this query for the active texture unit, so the result is right only while
    // SetTextureGLES leaves its unit active.
    auto boundSampler = [&api]() {
        GLint sampler = -1;
        api.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        return sampler;
    };
    device->SetTextureGLES(2, texture, GL_TEXTURE_2D, 5);
    const GLint first = boundSampler();
    EXPECT_NE(0, first);
    // Key 600 leaves sampler 0 on the unit, and GL then uses the texture's own parameters. Going
    // back to 5 must give the same sampler object as before.
    device->SetTextureGLES(2, texture, GL_TEXTURE_2D, 600);
    EXPECT_EQ(0, boundSampler());
    device->SetTextureGLES(2, texture, GL_TEXTURE_2D, 5);
    EXPECT_EQ(first, boundSampler());
    GLint bound = 0;
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLint)texture, bound);

    // After the bindings are forgotten the next bind reaches GL again.
    device->InvalidateDeviceBindings();
    // Unbinding directly makes a skipped bind visible: the query below would read 0.
    api.glBindTexture(GL_TEXTURE_2D, 0);
    device->SetTextureGLES(2, texture, GL_TEXTURE_2D, 5);
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLint)texture, bound);
    uint32_t name = texture;
    api.DeleteTexture(name);
    EXPECT_TRUE(CheckGLError(api, "bindings", "", __LINE__));
    VELMO_DELETE(device, kMemGfxDevice);
}

TEST(GfxDeviceGLESBindings, FactoryAndNativeTextures)
{
    REQUIRE_TEST_GL_CONTEXT();
    RegisterGfxDeviceGLES();
    GfxDevice* device = nullptr;
    {
        ConsoleOutputCapture quiet;
        device = CreateRealGfxDevice(kGfxRendererOpenGLES3x);
    }
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    // The 4 selects the cube map target checked below. 1234 is only a number to read back; the
    // test creates no texture of that name.
    device->RegisterNativeTexture(TextureID(900), 1234, 4);
    EXPECT_EQ(1234, device->GetNativeTexturePointer(TextureID(900)));
    EXPECT_EQ((uint32_t)GL_TEXTURE_CUBE_MAP, FindTextureGLES(900)->target);
    device->UnregisterNativeTexture(TextureID(900));
    EXPECT_EQ(0, device->GetNativeTexturePointer(TextureID(900)));
    VELMO_DELETE(device, kMemGfxDevice);
    // The factory table is global and outlives this test, so these entries are set to null at the
    // end.
    for (int renderer : {8, 11, 17})
        RegisterGfxDeviceFactory(renderer, nullptr);
}
} // namespace
