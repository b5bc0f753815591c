// Output cache files of procedural materials from damaged bytes: a valid
// file (a 4x4 image with its mip chain, LZ4-compressed) is edited
// (overwrites and a cut) or, with the first byte's top bit, the input itself
// is the file; the generation system's reader checks it and loads it.

#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "fuzz/FuzzForms.h"
#include "fuzz/FuzzSupport.h"

namespace
{
std::vector<uint8_t>* s_Base = nullptr;
SubstanceSystem* s_System = nullptr;

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

void MakeBase()
{
    std::vector<uint8_t> pixels((16 + 4 + 1) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13);
    std::vector<char> packed(LZ4_compressBound(int(pixels.size())));
    const int count = LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), packed.data(), int(pixels.size()), int(packed.size()));
    s_Base = new std::vector<uint8_t>(20 + size_t(count));
    std::vector<uint8_t>& b = *s_Base;
    Put32(b, 0, 0xF0000D01);
    b[4] = 4; // width
    b[6] = 4; // height
    b[8] = 0; // 8-bit RGBA
    b[10] = 0; // the full chain
    Put32(b, 12, uint32_t(count));
    Put32(b, 16, uint32_t(pixels.size()));
    std::memcpy(b.data() + 20, packed.data(), size_t(count));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    MakeBase();
    s_System = CreateSubstanceSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 0x80)
        bytes.assign(data + 1, data + size);
    else
        bytes = fuzzforms::Edited(*s_Base, data + 1, size - 1);
    fuzzsupport::WriteMemoryFile("mem:/cache/7.cache", bytes.data(), bytes.size());
    SubstanceMaterialData record;
    SubstanceOutputRecord output;
    output.textureId = 3;
    output.m_SubstanceTextureUID = uint64_t(7) << 32;
    SubstanceGeneratedImages images;
    core::string path;
    const core::string folder("mem:/cache");
    s_System->ReadCachedOutput(record, path, images, folder, output, true);
    if (s_System->ReadCachedOutput(record, path, images, folder, output, false))
    {
        const SubstanceOutputImage& image = images[3];
        // A loaded image holds the bytes its description says.
        volatile uint8_t last = static_cast<const uint8_t*>(image.buffer)[0];
        (void)last;
    }
    for (auto& entry : images)
        SubstanceSystem::KitFree(entry.second.buffer);
    return 0;
}
