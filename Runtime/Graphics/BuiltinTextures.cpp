/*
 * Builds the small textures the renderer falls back on (flat colours, lookup tables, dither masks
 * and one default per texture dimension) and publishes them as property slots and as the device's
 * built-in shader textures. InitializeBuiltinTextures drives it once: per-texel fill functions
 * write the 2D images, then the per-dimension table is turned into slots, and binding comes last
 * because it reads nearly every pointer made before. All results live in one static state that the
 * getters read. ClearBuiltinTextures forgets them, so that the next initialization builds a new
 * set.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The two hide-flag values differ only in bit 64. CreateBuiltinTexture2D uses the first; cubemaps,
// volumes, arrays and both dither masks use the second. kDefaultSlotCount covers dimensions 0 to
// 6, the same range DimensionName can name.
enum { kHideFlagsBuiltin2D = 125, kHideFlagsBuiltinOther = 61, kAwakeFromCode = 4, kDefaultSlotCount = 7 };

// Raw pointers to the created objects. One stays null when its creation failed or the device lacks
// that texture type, so users of this state have to allow for null.
struct BuiltinTextureState
{
    bool created = false;
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    Texture* defaultByDimension[kDefaultSlotCount] = {};
    TexturePropertySlot slots[kDefaultSlotCount];
    TexturePropertySlot special2DSlot;
};
BuiltinTextureState s_Builtins;

// The rotation table's generator runs on across re-creations.
uint32_t s_RandomState[4] = {0, 1, 1812433254u, 1900727103u};

// Xorshift over four words: the oldest word is mixed into the newest and the others move down one
// place. The state must never become all zero, since it would then yield zero forever.
// FillRandomRotation draws one number per texel, 256 for its 16x16 table, so another caller would
// shift the table's contents.
uint32_t NextRandom()
{
    uint32_t* s = s_RandomState;
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

const char* DimensionName(int dimension)
{
    static const char* kNames[] = {"None", "Any", "2D", "3D", "Cube", "2DArray", "CubeArray"};
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "Unknown";
}

// Rounds to nearest: 0.5 gives 128 and 1 gives 255. The clamp catches rounding just outside 0..1,
// which would otherwise wrap in the cast.
uint8_t UnitToByte(float v) { return (uint8_t)(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The light attenuation curve: 1 / (1 + 25 d), faded out linearly from 0.64
// to 1.
float LightAttenuation(float d)
{
    if (d >= 1.0f)
        return 0.0f;
    // The fade factor is 1 at 0.64, so the two branches meet there at 1/17, about 0.059. At d =
    // 0.82 the raw value 1/21.5 is halved to about 0.023.
    const float a = 1.0f / (1.0f + 25.0f * d);
    return d < 0.64f ? a : a * (1.0f - (d - 0.64f) / 0.36f);
}

// Writes two bytes for a 16-bit format, else one. v must already lie in 0..1 because nothing is
// clamped here; 0.5 becomes 32768 or 128.
void StoreUnit(uint8_t* pixel, bool alpha16, float v)
{
    if (alpha16)
    {
        const uint16_t value = (uint16_t)std::floor(v * 65535.0f + 0.5f);
        std::memcpy(pixel, &value, 2);
    }
    else
        *pixel = (uint8_t)std::floor(v * 255.0f + 0.5f);
}

// Writes one texel, whose first byte is at pixel. A fill must write exactly the format's bytes per
// pixel: the colour fills write four and so suit RGBA32 only, FillHalo writes one. The texture is
// passed so that a fill can ask for its format.
typedef void (*FillFunction)(Texture2D& texture, uint8_t* pixel, int x, int y, int width, int height);

void FillColor(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = a;
}
void FillNormalMap(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 127, 127, 255, 255); }
void FillWhite(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 255, 255, 255, 255); }
void FillBlack(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 0, 0, 0, 0); }
void FillRed(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 255, 0, 0, 0); }
void FillGrey(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 127, 127, 127, 127); }
void FillMidGrey(Texture2D&, uint8_t* p, int, int, int, int) { FillColor(p, 128, 128, 128, 128); }
// Uses the column as the value, which covers 0..255 exactly for a 256-wide texture; a wider one
// would wrap to 0 in the cast.
void FillRamp(Texture2D&, uint8_t* p, int x, int, int, int) { FillColor(p, (uint8_t)x, (uint8_t)x, (uint8_t)x, (uint8_t)x); }

void FillRandomRotation(Texture2D&, uint8_t* p, int, int, int, int)
{
    // The low 23 bits divided by 2^23 give a fraction in [0, 1), scaled to a full turn. The four
    // channels hold cos, -sin, sin and cos, the entries of a 2x2 rotation matrix, each moved from
    // -1..1 to 0..1. Angle 0 stores 255, 128, 128, 255.
    const float angle = (float)(NextRandom() & 0x7FFFFF) * (1.0f / 8388608.0f) * 6.2831855f;
    const uint8_t r = UnitToByte(std::cos(angle) * 0.5f + 0.5f);
    FillColor(p, r, UnitToByte(0.5f - std::sin(angle) * 0.5f), UnitToByte(std::sin(angle) * 0.5f + 0.5f), r);
}

void FillHalo(Texture2D&, uint8_t* p, int x, int y, int width, int height)
{
    const int halfW = width / 2, halfH = height / 2;
    // The half-texel offset makes the disc symmetric: in a 64-wide image columns 31 and 32 land at
    // -1/64 and +1/64. The value is one minus the squared distance, so the centre texels store
    // 255, and everything from radius 1 outward, corners included, stores 0.
    const float ex = ((float)(x - halfW) + 0.5f) / (float)halfW;
    const float ey = ((float)(y - halfH) + 0.5f) / (float)halfH;
    *p = (uint8_t)std::floor((1.0f - std::min(ex * ex + ey * ey, 1.0f)) * 255.0f + 0.5f);
}

void FillAttenuation(Texture2D& texture, uint8_t* p, int x, int, int width, int)
{
    // The last texel is forced to exactly 0, so a clamped lookup beyond the range gets no light.
    // The curve alone would leave about 7 of 65535 there at x = 1023.
    const float a = x < width - 1 ? LightAttenuation((float)x / 1024.0f) : 0.0f;
    StoreUnit(p, texture.GetTextureFormat() == kTexFormatAlpha16, a);
}

// The linear-to-sRGB transfer curve, with a straight segment near zero and the power 1/2.4 above
// it. Results stay in 0..1, as StoreUnit needs; 0.5 becomes about 0.735.
float EncodeGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666667f) - 0.055f;
    return 1.0f;
}

void FillNHxRoughness(Texture2D& texture, uint8_t* p, int x, int y, int width, int height)
{
    // The column stands for nh to the fourth power, which spends more texels near 1, where the
    // highlight changes fastest: with 256 columns, x = 128 already means nh of about 0.84.
    const float nh = std::pow((float)x / (float)(width - 1), 0.25f);
    // Dividing by height - 0.5 keeps r below 1: the last of 64 rows gets 63 / 63.5, about 0.992.
    const float r = (float)y / ((float)height - 0.5f);
    // The logarithm's argument runs from 0.998 at r = 0 down towards 0.03, so it never reaches 1
    // and the division stays finite. The result is negative, but squaring removes the sign. The
    // exponent n falls from about 3 million in row 0 to about 1.1 in row 63.
    const float lg = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = lg * lg * 0.25f;
    // (n + 2) / 2 pi is the usual normalising factor of a power lobe, and it grows with n. At nh =
    // 1 the scaled value passes 1 once n exceeds about 2799, hence the clamp before encoding.
    float v = std::clamp(std::pow(nh, n) * ((n + 2.0f) / 6.2831855f) / 445.72195f, 0.0f, 1.0f);
    v = EncodeGamma(v);
    // For very large n only the last column is still lit. This fades it over rows 0 to 3 of 64:
    // row 0 is multiplied by 0, row 1 by about 0.31 and row 3 by about 0.94, so the table ends in
    // black instead of a single bright texel.
    if (x == width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    StoreUnit(p, texture.GetTextureFormat() == kTexFormatAlpha16, v);
}

// Creates, fills and uploads one 2D texture, or returns null when the object cannot be made. The
// fill runs for the top level only, row by row from y = 0. Pass sRGB for colours and false for
// tables whose numbers are read as data.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int format, FillFunction fill, bool sRGB,
                                  bool mipChain)
{
    Texture2D* texture = CreateTexture2DObject(kAwakeFromCode, kMemTexture);
    if (!texture)
        return nullptr;
    texture->SetHideFlags(kHideFlagsBuiltin2D);
    texture->InitTexture(width, height, format, mipChain ? static_cast<uint32_t>(kTextureInitMipMaps) : 0u, 1, -1, 0);
    texture->SetStoredColorSpaceNoApply(sRGB ? 1 : 0);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    // Comes before the data pointer is fetched, because a pointer taken earlier could still refer
    // to shared pixels.
    texture->UnshareTextureData();
    SharedTextureData* data = texture->GetTextureData();
    if (data && !data->data.empty())
    {
        const int bpp = GetBytesPerPixel(format);
        uint8_t* pixel = data->data.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, pixel += bpp)
                fill(*texture, pixel, x, y, width, height);
    }
    if (mipChain)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataKeepMips();
    return texture;
}

void SetClamped(Texture& texture)
{
    GLTextureSettings& settings = texture.GetSettings();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture.ApplySettings();
}

// Clears count tightly packed RGBA32 pixels, four bytes apart, one at a time. Null pixels are
// accepted, so callers pass on their data pointer unchecked.
void ClearPixelBlock(uint8_t* pixels, int count, ColorRGBA32 color)
{
    if (!pixels)
        return;
    for (int i = 0; i < count; ++i)
        ClearImageView(MakeImageView(1, 1, 4, kTexFormatRGBA32, pixels + 4 * i), color, kImageChannelsAll);
}

Cubemap* CreateBuiltinCubemap(const char* name, ColorRGBA32 color)
{
    Cubemap* cube = CreateCubemapObject(kAwakeFromCode, kMemTexture);
    if (!cube)
        return nullptr;
    cube->SetHideFlags(kHideFlagsBuiltinOther);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0);
    cube->SetStoredColorSpaceNoApply(1);
    cube->SetName(name);
    cube->UnshareTextureData();
    if (SharedTextureData* data = cube->GetTextureData())
        for (int face = 0; face < 6; ++face)
            ClearPixelBlock(GetSharedTextureLevel(*data, face, 0), 1, color);
    cube->UpdateImageDataKeepMips();
    SetClamped(*cube);
    return cube;
}

const ColorRGBA32 kMidGrey(128, 128, 128, 128);

Texture3D* CreateDefault3D()
{
    Texture3D* texture = CreateTexture3DObject(kAwakeFromCode, kMemTexture);
    if (!texture)
        return nullptr;
    texture->SetHideFlags(kHideFlagsBuiltinOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    texture->SetStoredColorSpaceNoApply(1);
    texture->SetName("VelmoDefault3D");
    ClearPixelBlock(texture->GetData(), 1, kMidGrey);
    texture->Apply(false);
    return texture;
}

Texture2DArray* CreateDefault2DArray()
{
    Texture2DArray* texture = CreateTexture2DArrayObject(kAwakeFromCode, kMemTexture);
    if (!texture)
        return nullptr;
    texture->SetHideFlags(kHideFlagsBuiltinOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    texture->SetStoredColorSpaceNoApply(1);
    texture->SetName("VelmoDefault2DArray");
    ClearPixelBlock(texture->GetData(), 1, kMidGrey);
    texture->Apply(false);
    return texture;
}

CubemapArray* CreateDefaultCubeArray()
{
    CubemapArray* texture = CreateCubemapArrayObject(kAwakeFromCode, kMemTexture);
    if (!texture)
        return nullptr;
    texture->SetHideFlags(kHideFlagsBuiltinOther);
    texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
    texture->SetStoredColorSpaceNoApply(1);
    texture->SetName("VelmoDefaultCubeArray");
    // Six pixels, one for each face of the single 1x1 cube.
    ClearPixelBlock(texture->GetData(), 6, kMidGrey);
    texture->Apply(false);
    return texture;
}

// Level k lights 0..7 pixels for k < 8 and 9..16 from there (8 is skipped).
void MakeDitherLevels(uint8_t (&levels)[256])
{
    // Each of 0 to 7 occurs once and 9 fills the other eight places, so "less than k" lights
    // exactly k pixels: k = 3 lights indices 0, 8 and 10. From k = 8 the test is reversed, which
    // makes level k the exact complement of level 15 - k; level 8 lights the nine pixels level 7
    // leaves dark.
    static const int kPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 16; ++i)
        {
            const bool lit = k < 8 ? kPattern[i] < k : kPattern[i] >= 15 - k;
            levels[k * 16 + i] = lit ? 255 : 0;
        }
}

// Writes one 256-byte table into both masks. Sixteen 4x4 levels follow each other in memory, so
// level k is rows 4k to 4k + 3 of the 4x64 texture and slice k of the volume. Nearest filtering
// keeps neighbouring levels from blending.
void CreateDitherMasks(bool volumes)
{
    uint8_t levels[256];
    MakeDitherLevels(levels);
    Texture2D* mask = CreateTexture2DObject(kAwakeFromCode, kMemTexture);
    if (mask)
    {
        mask->SetHideFlags(kHideFlagsBuiltinOther);
        mask->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0);
        mask->SetName("VelmoDitherMask2D");
        mask->GetSettings().m_FilterMode = kTexFilterNearest;
        mask->GetSettings().m_Aniso = 0;
        mask->ApplySettings();
        mask->UnshareTextureData();
        // The size check keeps the copy inside the texture's storage; a smaller buffer is left as
        // it was.
        if (SharedTextureData* data = mask->GetTextureData(); data && data->data.size() >= sizeof(levels))
            std::memcpy(data->data.data(), levels, sizeof(levels));
    }
    if (volumes)
    {
        Texture3D* volume = CreateTexture3DObject(kAwakeFromCode, kMemTexture);
        if (volume)
        {
            volume->SetHideFlags(kHideFlagsBuiltinOther);
            volume->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
            volume->SetName("VelmoDitherMask3D");
            volume->GetSettings().m_FilterMode = kTexFilterNearest;
            volume->GetSettings().m_Aniso = 0;
            volume->ApplySettings();
            if (volume->GetData() && volume->GetDataSize() >= sizeof(levels))
                std::memcpy(volume->GetData(), levels, sizeof(levels));
            volume->Apply(false);
        }
        s_Builtins.ditherMask3D = volume;
    }
    if (mask)
        mask->UpdateImageData();
    s_Builtins.ditherMask2D = mask;
}

int32_t TextureIDOf(const Texture* texture) { return texture ? (int32_t)texture->GetTextureID().m_ID : 0; }
int32_t DimensionOf(const Texture* texture) { return texture ? texture->GetDimension() : 0; }

void CreateDefaultSlots()
{
    for (int d = 0; d < kDefaultSlotCount; ++d)
    {
        Texture* texture = s_Builtins.defaultByDimension[d];
        // A missing texture still gets a slot, with ID 0 and its own index as the dimension, so a
        // lookup by dimension finds a matching type even where the device has no such texture.
        SetTexturePropertySlot(s_Builtins.slots[d], TextureIDOf(texture), texture ? texture->GetDimension() : d, 0, 0,
                               "default TexEnvs");
    }
    SetTexturePropertySlot(s_Builtins.special2DSlot, TextureIDOf(s_Builtins.default2D), kTexDim2D, 0, 1,
                           "default TexEnvs");
}

// The device's built-in texture properties, in the order of its name table.
void BindBuiltinProperties()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (!device)
        return;
    BuiltinTextureState& b = s_Builtins;
    // The position in this list is the index into the device's table, so an entry may not be moved
    // or dropped alone. A null texture binds as ID 0, dimension 0, which SetTexturePropertySlot
    // accepts without an error.
    const Texture* bound[] = {b.white, b.black, b.red, b.grey, b.grey, b.grayscaleRamp, b.grayscaleRamp,
                              b.normalMap, b.blackCube, b.black, b.black, b.black, b.white, b.black, b.black,
                              b.black, b.ditherMask3D, b.ditherMask2D, b.randomRotation, b.nhxRoughness,
                              b.blackCube};
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int i = 0; i < (int)(sizeof(bound) / sizeof(bound[0])); ++i)
    {
        TexturePropertySlot slot;
        // The current entry is read first because SetTexturePropertySlot checks against the slot's
        // expectedDimension and never writes it. Starting from an empty slot would lose the value
        // the device stored.
        std::memcpy(&slot, values.textures[i].halves, sizeof(slot));
        SetTexturePropertySlot(slot, TextureIDOf(bound[i]), DimensionOf(bound[i]), 0, 0,
                               GetBuiltinTextureParamName(i));
        std::memcpy(values.textures[i].halves, &slot, sizeof(slot));
    }
    values.dirty = 1;
}
} // namespace

// BindBuiltinProperties copies whole slots in and out of the table by memcpy, so a difference in
// size would overrun an entry or leave part of it stale.
static_assert(sizeof(TexturePropertySlot) == sizeof(BuiltinTextureEntry), "slots share the built-in entry layout");

// Assigns a texture to a slot. A dimension mismatch is only reported, and the new values are
// stored all the same. An expected dimension of 1 accepts anything, and ID 0 with dimension 0
// clears the slot silently. A 3D texture in a slot expecting 2 logs "Error assigning 3D texture to
// 2D texture property".
void SetTexturePropertySlot(TexturePropertySlot& slot, int32_t textureID, int32_t dimension, int32_t samplerValue,
                            int32_t flag, const char* propertyName)
{
    slot.textureID = textureID;
    slot.dimension = dimension;
    if ((textureID != 0 || dimension != 0) && slot.expectedDimension != 1 && slot.expectedDimension != dimension)
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                 DimensionName(dimension), DimensionName(slot.expectedDimension), propertyName)
                        .c_str());
    slot.samplerValue = samplerValue;
    slot.flag = flag == 1 ? 1 : 0;
}

// Needs the graphics caps to be ready, since they are dereferenced at once. Further calls do
// nothing until ClearBuiltinTextures resets the flag, which is set before any texture is made so
// that a nested call returns too.
void InitializeBuiltinTextures()
{
    BuiltinTextureState& b = s_Builtins;
    if (b.created)
        return;
    b.created = true;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const bool volumes = caps.has3DTextures != 0;
    const bool arrays = (caps.featureFlags & kGfxFeature2DArray) != 0;
    const bool cubeArrays = (caps.featureFlags & kGfxFeatureCubeArray) != 0;
    // Sixteen bits where the device has them, because both curves have long dark tails that 8 bits
    // would flatten into a few steps. The fills ask the texture for its format, so they follow
    // this choice.
    const int curveFormat = caps.supportsTextureFormat[kTexFormatAlpha16] ? kTexFormatAlpha16 : kTexFormatAlpha8;

    b.normalMap = CreateBuiltinTexture2D("VelmoNormalMap", 4, 4, kTexFormatRGBA32, FillNormalMap, false, false);
    b.white = CreateBuiltinTexture2D("VelmoWhite", 4, 4, kTexFormatRGBA32, FillWhite, true, false);
    b.black = CreateBuiltinTexture2D("VelmoBlack", 4, 4, kTexFormatRGBA32, FillBlack, true, false);
    b.randomRotation = CreateBuiltinTexture2D("VelmoRandomRotation", 16, 16, kTexFormatRGBA32, FillRandomRotation,
                                              false, false);
    b.red = CreateBuiltinTexture2D("VelmoRed", 4, 4, kTexFormatRGBA32, FillRed, true, true);
    b.grey = CreateBuiltinTexture2D("VelmoGrey", 4, 4, kTexFormatRGBA32, FillGrey, true, false);
    b.grayscaleRamp = CreateBuiltinTexture2D("VelmoGrayscaleRamp", 256, 2, kTexFormatRGBA32, FillRamp, false, false);
    b.halo = CreateBuiltinTexture2D("VelmoHalo", 64, 64, kTexFormatAlpha8, FillHalo, false, false);
    b.attenuation = CreateBuiltinTexture2D("VelmoAttenuation", 1024, 1, curveFormat, FillAttenuation, false, false);
    // Clamping keeps the two ends of a table apart: a repeating lookup past the last attenuation
    // texel, 0, would blend in the first one, 1.
    for (Texture2D* clamped : {b.grayscaleRamp, b.halo, b.attenuation})
        if (clamped)
            SetClamped(*clamped);
    b.blackCube = CreateBuiltinCubemap("VelmoBlackCube", ColorRGBA32(0, 0, 0, 0));
    b.default2D = CreateBuiltinTexture2D("VelmoDefault2D", 16, 16, kTexFormatRGBA32, FillMidGrey, true, false);
    b.default3D = volumes ? CreateDefault3D() : nullptr;
    b.default2DArray = arrays ? CreateDefault2DArray() : nullptr;
    b.defaultCubeArray = cubeArrays ? CreateDefaultCubeArray() : nullptr;
    b.defaultCube = CreateBuiltinCubemap("VelmoDefaultCube", kMidGrey);

    b.defaultByDimension[kTexDim2D] = b.default2D;
    b.defaultByDimension[kTexDim3D] = b.default3D;
    b.defaultByDimension[kTexDimCube] = b.defaultCube;
    b.defaultByDimension[kTexDim2DArray] = b.default2DArray;
    b.defaultByDimension[kTexDimCubeArray] = b.defaultCubeArray;
    CreateDefaultSlots();
    CreateDitherMasks(volumes);
    b.nhxRoughness = CreateBuiltinTexture2D("VelmoNHxRoughness", 256, 64, curveFormat, FillNHxRoughness, false, false);
    if (b.nhxRoughness)
        SetClamped(*b.nhxRoughness);
    // Set after CreateDefaultSlots has run, so slot 1 keeps ID 0 and dimension 1, while
    // GetDefaultTextureID(1) returns the 2D default. Moving this line up would change that slot.
    b.defaultByDimension[1] = b.default2D;
    BindBuiltinProperties();
}

void ClearBuiltinTextures()
{
    // The extra 2D slot keeps its contents; the objects stay alive.
    const TexturePropertySlot special = s_Builtins.special2DSlot;
    // Also resets created, which lets InitializeBuiltinTextures run again.
    s_Builtins = BuiltinTextureState();
    s_Builtins.special2DSlot = special;
}

Texture2D* GetBuiltinWhiteTexture() { return s_Builtins.white; }
Texture2D* GetBuiltinBlackTexture() { return s_Builtins.black; }
Texture2D* GetBuiltinAttenuationTexture() { return s_Builtins.attenuation; }
Texture2D* GetBuiltinHaloTexture() { return s_Builtins.halo; }
Cubemap* GetBuiltinBlackCubeTexture() { return s_Builtins.blackCube; }
// The two ID getters dereference their texture, so they may be called only while the built-ins
// exist; the pointer getters above return null at other times.
TextureID GetBuiltinBlackTextureID() { return s_Builtins.black->GetTextureID(); }
TextureID GetBuiltinBlackCubeTextureID() { return s_Builtins.blackCube->GetTextureID(); }

// The special slot wins over any dimension. Other values are clamped, so -1 reads slot 0 and 9
// reads slot 6. The reference points into the static state, and its contents change when the
// built-ins are cleared or rebuilt.
const TexturePropertySlot& GetDefaultTextureSlotForDimension(int dimension, bool special)
{
    if (special)
        return s_Builtins.special2DSlot;
    return s_Builtins.slots[std::clamp(dimension, 0, kDefaultSlotCount - 1)];
}

// Unlike the slot lookup this does not clamp: a dimension outside 0..6, or one without a texture,
// gives a default-constructed ID.
TextureID GetDefaultTextureID(int dimension)
{
    TextureID id;
    if (dimension >= 0 && dimension < kDefaultSlotCount && s_Builtins.defaultByDimension[dimension])
        id = s_Builtins.defaultByDimension[dimension]->GetTextureID();
    return id;
}
