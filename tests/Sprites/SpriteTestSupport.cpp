/*
 * Starts and stops the object model around each sprite test, builds textures and sprites in code,
 * and unpacks mesh buffers into plain vectors that tests can compare. SetUp captures the log, then
 * registers the classes through callbacks of the runtime start, and TearDown undoes this in
 * reverse. Textures and sprites need the running runtime, so they are made between the two.
 */
#include "tests/Sprites/SpriteTestSupport.h"

#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/Support/Runtime/TestRuntime.h"

void SpriteTest::SetUp()
{
    // Capture begins before the runtime starts and ends after it stops, so messages from both are
    // caught.
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    TestRuntimeSetup setup;
    setup.persistence = true;
    // The lambda captures this so that the virtual RegisterExtraClasses reaches a derived fixture
    // and its classes are registered in the same start.
    setup.registerClasses = [this] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        Mesh::RegisterClass();
        RegisterTextureClasses();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        RegisterSpriteClasses();
        PlayerSettings::RegisterClass();
        RegisterExtraClasses();
    };
    // This has its own hook because TypeOf<Object>() is wanted after the types have been indexed.
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
}

void SpriteTest::TearDown()
{
    StopTestRuntime();
    // Formats made without a device would keep their missing declarations.
    GetMeshVertexFormatManager().Clear();
    LogCapture::End();
}

Texture2D* SpriteTest::MakeTexture(int width, int height, const std::vector<ColorRGBA32>& pixels)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1, 0));
    // An empty list becomes width * height opaque white pixels, for example 16 for a 4 x 4
    // texture.
    std::vector<ColorRGBA32> colors = pixels;
    if (colors.empty())
        colors.assign(static_cast<size_t>(width * height), ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(0, colors.data(), static_cast<int>(colors.size()));
    texture->SetFilterMode(0);
    return texture;
}

Sprite* SpriteTest::MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                               const Vector4f& border)
{
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->SetName("TestSprite");
    // The sprite is initialized before it is awakened, so waking sees the final rectangle, pivot
    // and border.
    sprite->Initialize(texture, rect, pivot, pixelsPerUnit, border, 0);
    sprite->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return sprite;
}

// Returns four floats per vertex, so a quad gives 16. If either channel is absent the result is
// empty.
std::vector<float> SpriteMeshVertices(const MeshSharedData& mesh)
{
    std::vector<float> out;
    uint32_t ps = 0, us = 0;
    const uint8_t* p = mesh.m_VertexData.GetChannelData(kShaderChannelVertex, 0, ps);
    const uint8_t* u = mesh.m_VertexData.GetChannelData(kShaderChannelTexCoord0, 0, us);
    for (uint32_t i = 0; p != nullptr && u != nullptr && i < mesh.m_VertexData.GetVertexCount(); ++i)
    {
        // Each channel has its own stride, and 8 bytes are the first two floats of an entry, so a
        // z coordinate is skipped. Copying avoids reading floats from a byte pointer directly.
        float v[2], t[2];
        memcpy(v, p + i * ps, 8);
        memcpy(t, u + i * us, 8);
        out.insert(out.end(), {v[0], v[1], t[0], t[1]});
    }
    return out;
}

std::vector<uint16_t> SpriteMeshIndices(const MeshSharedData& mesh)
{
    // The index buffer is measured in bytes and read as 16-bit indices: 12 bytes give 6. The copy
    // is skipped when empty, as data() may then be null.
    std::vector<uint16_t> out(mesh.m_IndexBuffer.size() / 2);
    if (!out.empty())
        memcpy(out.data(), mesh.m_IndexBuffer.data(), out.size() * 2);
    return out;
}
