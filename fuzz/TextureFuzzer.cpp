// Textures read from serialized bytes: one stored object of each texture
// class (2D in plain, ETC2, EAC, PVRTC and ASTC formats with mips, a cube
// map, a 2D array, a volume, a cube map array and a render texture) is
// written once; every input picks one, edits its bytes (overwrites at
// offsets and a cut), reads the result into a fresh object, wakes it, reads
// its pixels back where it has any, and writes it again.

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

struct Original
{
    const TypeRecord* type;
    dynamic_array<UInt8>* bytes;
};
Original s_Originals[16];
int s_OriginalCount = 0;

// Pixel reads stay below this many pixels (a stored size may ask for more).
const int64_t kMaxReadPixels = 1 << 18;

Object* New(const TypeRecord* type)
{
    return Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
}

template<class T>
T* New()
{
    return static_cast<T*>(New(TypeOf<T>()));
}

void Keep(Object* object)
{
    s_Originals[s_OriginalCount].type = object->GetType();
    s_Originals[s_OriginalCount].bytes = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*object, *s_Originals[s_OriginalCount].bytes);
    ++s_OriginalCount;
    DestroyObject(object);
}

void KeepTexture2D(int width, int height, int format, bool mips)
{
    Texture2D* texture = New<Texture2D>();
    if (texture->InitTexture(width, height, format, mips ? kTextureInitMipMaps : 0, 1, -1, 0))
        Keep(texture);
    else
        DestroyObject(texture);
}

void ReadTexture2D(Texture2D& texture)
{
    const int64_t pixels = int64_t(texture.GetWidth()) * int64_t(texture.GetHeight());
    if (pixels <= 0 || pixels > kMaxReadPixels)
        return;
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    // Room for a whole block of the smallest levels too.
    colors.resize_initialized(size_t(pixels) + 256, ColorRGBA32(0, 0, 0, 0));
    for (int mip = 0; mip < texture.GetMipmapCount() && mip < 3; ++mip)
        texture.GetPixels32(mip, colors.data(), int(colors.size()));
    texture.GetPixels32Rect(1, 1, 3, 2, 0, colors.data(), 0);
    dynamic_array<ColorRGBAf> floats(kMemTempAlloc);
    floats.resize_initialized(16, ColorRGBAf(0, 0, 0, 0));
    texture.GetPixels(texture.GetWidth() - 2, 0, 2, 2, 0, floats.data(), 0);
    texture.GetPixelBilinear(0, 0.3f, 0.7f);
    ImageReference image;
    texture.ExtractImage(image, 0, 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    KeepTexture2D(8, 8, kTexFormatRGBA32, true);
    KeepTexture2D(12, 8, kTexFormatETC2_RGBA8, true);
    KeepTexture2D(8, 4, kTexFormatEAC_RG, true);
    KeepTexture2D(8, 8, kTexFormatPVRTC_RGBA4, true);
    KeepTexture2D(10, 10, kTexFormatASTC_RGBA_5x5, false);
    KeepTexture2D(6, 3, kTexFormatRGB565, true);

    Cubemap* cube = New<Cubemap>();
    if (cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMaps, 6, -1, 0))
        Keep(cube);
    Texture2DArray* array = New<Texture2DArray>();
    if (array->InitTexture(4, 4, 3, kTexFormatRGBA32, true))
        Keep(array);
    Texture3D* volume = New<Texture3D>();
    if (volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true))
        Keep(volume);
    CubemapArray* cubes = New<CubemapArray>();
    if (cubes->InitTexture(4, 4, 2, kTexFormatRGBAHalf, true))
        Keep(cubes);
    RenderTexture* target = New<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(16);
    target->SetDepthFormat(1);
    target->SetMipMap(true);
    Keep(target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || s_OriginalCount == 0)
        return 0;
    const Original& original = s_Originals[data[0] % s_OriginalCount];
    dynamic_array<UInt8> bytes(*original.bytes);
    // Bytes 1..2: where the bytes are cut (past the end keeps them whole);
    // then {offset (2 bytes), value} edits, the offset counted modulo the
    // length; trailing bytes are appended.
    const size_t cut = (static_cast<size_t>(data[1]) << 8 | data[2]) % (bytes.size() + 64);
    size_t at = 3;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    Object* object = New(original.type);
    ReadStoredForm(bytes, *object);
    object->AwakeAfterLoad(kDidLoadFromDisk);
    Texture* texture = static_cast<Texture*>(object);
    texture->GetRuntimeMemorySize();
    if (Texture2D* plain = dynamic_cast<Texture2D*>(object))
        ReadTexture2D(*plain);
    else if (dynamic_cast<RenderTexture*>(object) == nullptr)
    {
        const int64_t pixels = int64_t(texture->GetWidth()) * int64_t(texture->GetHeight());
        if (pixels > 0 && pixels <= kMaxReadPixels)
        {
            dynamic_array<UInt8> rgba(kMemTempAlloc);
            rgba.resize_initialized(size_t(pixels) * 4, UInt8(0));
            ImageReference image;
            InitImageView(image, texture->GetWidth(), texture->GetHeight(), texture->GetWidth() * 4, kTexFormatRGBA32,
                          rgba.data());
            texture->ExtractImageFromData(image, 0, false, 1);
        }
    }
    dynamic_array<UInt8> again(kMemTempAlloc);
    WriteStoredForm(*object, again);
    DestroyObject(object);
    return 0;
}
