/*
 * Checks the engine's builtin textures once InitializeBuiltinTextures has made them: their pixels
 * and settings, the default slot for each dimension, and the entries bound in the device's builtin
 * parameters. The fixture sets up the parameter names before a test creates textures, and clears
 * the textures before the base fixture goes down. Textures with a getter are mostly read through
 * it, the others are found by object name. A test that changes the graphics caps clears and
 * initializes again to see their effect.
 */
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "tests/Support/LogCapture.h"
#include "tests/Textures/TextureTestSupport.h"

namespace
{
class BuiltinTexturesTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        InitializeBuiltinParamNames();
    }
    void TearDown() override
    {
        ClearBuiltinTextures();
        TextureTest::TearDown();
    }

    // Returns the first live T whose name matches exactly, or null when none does. The static_cast
    // needs no check because the type filter has already limited the list to T.
    template<class T>
    static T* Find(const char* name)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(TypeOf<T>(), objects);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<T*>(object);
        return nullptr;
    }
    static const uint8_t* Pixels(Texture2D* texture) { return texture->GetTextureData()->data.data(); }
    static TexturePropertySlot BuiltinEntry(int index)
    {
        TexturePropertySlot slot;
        // The slot lies in the parameter block as raw storage, so its bytes are copied into a
        // typed local.
        std::memcpy(&slot, GetGfxDevice().GetBuiltinParamValues().textures[index].halves, sizeof(slot));
        return slot;
    }
};

// Counts the lit bytes of one 16-byte dither level. Only exactly 255 counts, so a half-lit value
// shows up as a missing pixel.
int LitPixels(const uint8_t* level)
{
    int lit = 0;
    for (int i = 0; i < 16; ++i)
        lit += level[i] == 255;
    return lit;
}
}

TEST_F(BuiltinTexturesTest, RandomRotationsFollowTheGeneratorAcrossCreations)
{
    InitializeBuiltinTextures();
    Texture2D* rotation = Find<Texture2D>("VelmoRandomRotation");
    ASSERT_NE(nullptr, rotation);
    const uint8_t* p = Pixels(rotation);
    // Each pixel encodes a 2x2 rotation: bytes 0 and 3 match, and bytes 1 and 2 add up to 255, as
    // opposite signs do. Mapped back to -1..1, 17 is about -0.87 and 63 about -0.51, whose squares
    // sum to about 1.
    const uint8_t first[4] = {17, 192, 63, 17}, third[4] = {69, 241, 14, 69};
    EXPECT_EQ(0, std::memcmp(p, first, 4));
    EXPECT_EQ(0, std::memcmp(p + 4, first, 4));
    EXPECT_EQ(0, std::memcmp(p + 8, third, 4));
    // Copied now because the comparison below runs after the clear.
    std::vector<uint8_t> before(p, p + 16 * 16 * 4);

    InitializeBuiltinTextures(); // a second call before clearing makes nothing
    ClearBuiltinTextures();
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
    InitializeBuiltinTextures();
    Texture2D* again = GetBuiltinWhiteTexture();
    ASSERT_NE(nullptr, again);
    dynamic_array<Object*> rotations(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Texture2D>(), rotations);
    int tables = 0;
    for (Object* object : rotations)
        if (std::strcmp(object->GetName(), "VelmoRandomRotation") == 0 && object != rotation)
        {
            ++tables;
            const uint8_t* q = Pixels(static_cast<Texture2D*>(object));
            // The generator goes on from where the first creation left it; restarting from a fixed
            // seed would make both tables equal.
            EXPECT_NE(0, std::memcmp(q, before.data(), before.size()));
        }
    EXPECT_EQ(1, tables);
}

TEST_F(BuiltinTexturesTest, CurvesMasksAndColoursHoldTheirValues)
{
    InitializeBuiltinTextures();
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    ASSERT_NE(nullptr, attenuation);
    ASSERT_EQ(kTexFormatAlpha8, attenuation->GetTextureFormat()); // the caps lack Alpha16
    EXPECT_EQ(255, Pixels(attenuation)[0]);
    EXPECT_EQ(0, Pixels(attenuation)[1023]);
    EXPECT_GT(Pixels(attenuation)[100], Pixels(attenuation)[400]);
    EXPECT_EQ(kTexWrapClamp, attenuation->GetSettings().m_WrapU);

    const uint8_t* halo = Pixels(GetBuiltinHaloTexture());
    // A side of 64 has no single middle pixel, so the peak is shared by four, the first at 31 * 64
    // + 31 = 2015.
    for (int y : {31, 32})
        for (int x : {31, 32})
            EXPECT_EQ(255, halo[y * 64 + x]);
    EXPECT_EQ(0, halo[0]);
    EXPECT_EQ(0, halo[63 * 64 + 63]);

    Texture2D* dither = Find<Texture2D>("VelmoDitherMask2D");
    ASSERT_NE(nullptr, dither);
    EXPECT_EQ(kTexFilterNearest, dither->GetSettings().m_FilterMode);
    // Level k lights k pixels up to level 7 and k + 1 from level 8 on. Skipping 8 lets sixteen
    // levels run from empty to all 16 lit; level 8 starts at byte 128 and has 9.
    const int expectedLit[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(expectedLit[k], LitPixels(Pixels(dither) + 16 * k)) << k;

    // Bytes 127, 127, 255 are the flat normal (0, 0, 1) moved from -1..1 to 0..255.
    const uint8_t white[4] = {255, 255, 255, 255}, normal[4] = {127, 127, 255, 255};
    EXPECT_EQ(0, std::memcmp(Pixels(GetBuiltinWhiteTexture()), white, 4));
    EXPECT_EQ(1, GetBuiltinWhiteTexture()->GetStoredColorSpace());
    EXPECT_EQ(0, std::memcmp(Pixels(Find<Texture2D>("VelmoNormalMap")), normal, 4));
    EXPECT_EQ(0, Find<Texture2D>("VelmoNormalMap")->GetStoredColorSpace());
    EXPECT_EQ(3, Find<Texture2D>("VelmoRed")->GetMipmapCount());
    // Entries are four bytes wide, so the last channel of entry 128 is byte 515, and it holds the
    // entry's own index.
    EXPECT_EQ(128, Pixels(Find<Texture2D>("VelmoGrayscaleRamp"))[128 * 4 + 3]);
    Cubemap* blackCube = GetBuiltinBlackCubeTexture();
    ASSERT_NE(nullptr, blackCube);
    EXPECT_EQ(125, GetBuiltinWhiteTexture()->GetHideFlags());
    EXPECT_EQ(61, blackCube->GetHideFlags());
    EXPECT_TRUE(blackCube->IsUploaded());
    EXPECT_TRUE(LogCapture::Entries().empty());
}

TEST_F(BuiltinTexturesTest, SlotsAndPropertiesFollowTheDeviceFeatures)
{
    struct Case { bool volumes, arrays; };
    // Both features are off in the first pass and on in the second. The clear must come before the
    // new creation, since initializing while the textures exist makes nothing and the old set
    // would hide the changed caps.
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.has3DTextures = c.volumes;
        caps.featureFlags = c.arrays ? (caps.featureFlags | kGfxFeature2DArray) : (caps.featureFlags & ~kGfxFeature2DArray);
        caps.maxTextureArraySlices = 16;
        ClearBuiltinTextures();
        InitializeBuiltinTextures();

        const TextureID default2D = GetDefaultTextureID(kTexDim2D);
        ASSERT_NE(0, default2D.m_ID);
        const TexturePropertySlot& slot1 = GetDefaultTextureSlotForDimension(1, false);
        // Dimension 1 has no texture in its slot, yet asking for its default ID falls back to the
        // 2D texture.
        EXPECT_EQ(0, slot1.textureID);
        EXPECT_EQ(default2D, GetDefaultTextureID(1));
        EXPECT_EQ(default2D.m_ID, GetDefaultTextureSlotForDimension(kTexDim2D, false).textureID);
        const TexturePropertySlot& special = GetDefaultTextureSlotForDimension(kTexDim2D, true);
        EXPECT_EQ(default2D.m_ID, special.textureID);
        EXPECT_EQ(1, special.flag);
        // Without volume support the ID is 0, but the slot still names its dimension.
        EXPECT_EQ(c.volumes, GetDefaultTextureID(kTexDim3D).m_ID != 0);
        EXPECT_EQ(c.volumes, GetDefaultTextureSlotForDimension(kTexDim3D, false).textureID != 0);
        EXPECT_EQ(kTexDim3D, GetDefaultTextureSlotForDimension(kTexDim3D, false).dimension);
        EXPECT_EQ(c.arrays, GetDefaultTextureID(kTexDim2DArray).m_ID != 0);
        EXPECT_EQ(0, GetDefaultTextureID(kTexDimCubeArray).m_ID);
        EXPECT_NE(0, GetDefaultTextureID(kTexDimCube).m_ID);

        EXPECT_EQ(GetBuiltinWhiteTexture()->GetTextureID().m_ID, BuiltinEntry(0).textureID);
        EXPECT_EQ(kTexDim2D, BuiltinEntry(0).dimension);
        EXPECT_EQ(GetBuiltinBlackCubeTextureID().m_ID, BuiltinEntry(20).textureID);
        EXPECT_EQ(kTexDimCube, BuiltinEntry(20).dimension);
        EXPECT_EQ(c.volumes, BuiltinEntry(16).textureID != 0); // _DitherMaskLOD
        EXPECT_EQ(-1, BuiltinEntry(16).last);
        EXPECT_EQ(0, BuiltinEntry(21).textureID); // velmo_SpecCube1 is not bound
        EXPECT_EQ(1, GetGfxDevice().GetBuiltinParamValues().dirty);
    }
    EXPECT_TRUE(LogCapture::Entries().empty());
}
