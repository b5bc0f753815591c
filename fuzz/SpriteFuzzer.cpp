// Sprites read from serialized bytes: a sprite with a border, atlas tags and
// its quad is written once; every input edits those bytes (overwrites at
// offsets and a cut), and the result is read into a fresh sprite, woken,
// prepared for drawing, its bounds taken and its sliced and tiled geometry
// generated, and written back.

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Sprites/SlicedSpriteGeometry.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::NewObject;
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

dynamic_array<UInt8>* s_Original = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    RegisterTextureClasses();
    PlayerSettings::RegisterClass();
    Sprite::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    // The texture every read sprite refers to stays.
    Texture2D* texture = NewObject<Texture2D>();
    texture->InitTexture(16, 16, 4, 0, 1, 1, 0);
    Sprite* sprite = NewObject<Sprite>();
    sprite->SetName("Fuzzed");
    sprite->Initialize(texture, Rectf(2, 2, 12, 10), Vector2f(0.5f, 0.25f), 8.0f, Vector4f(2, 1, 3, 2), 1);
    sprite->GetWritableAtlasTags().push_back(core::string("ui"));
    s_Original = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*sprite, *s_Original);
    DestroyObject(sprite);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    dynamic_array<UInt8> bytes(*s_Original);
    // Bytes 0..1: where the bytes are cut (past the end keeps them whole);
    // then {offset (2 bytes), value} edits, the offset counted modulo the
    // length; trailing bytes are appended.
    const size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) % (bytes.size() + 64);
    size_t at = 2;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    Sprite* sprite = NewObject<Sprite>();
    ReadStoredForm(bytes, *sprite);
    sprite->AwakeAfterLoad(kDidLoadFromDisk);
    sprite->PrepareRenderData(false);
    sprite->GetBounds(Vector2f(0, 0), true, false);
    sprite->GetRenderData().HasDrawableGeometry();
    for (int mode : {kSpriteDrawModeSliced, kSpriteDrawModeTiled})
    {
        JobFence fence;
        MeshSharedData* mesh = sprite->GetRenderData().AcquireUniqueSharedMeshData();
        GenerateSlicedSpriteGeometry(fence, mesh, Vector2f(3.5f, 2.25f), mode, mode == kSpriteDrawModeTiled, *sprite, 0.5f);
        SyncJobFence(fence);
    }
    dynamic_array<UInt8> again(kMemTempAlloc);
    WriteStoredForm(*sprite, again);
    DestroyObject(sprite);
    return 0;
}
