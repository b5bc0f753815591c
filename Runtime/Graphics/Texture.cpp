/*
 * Keeps what every texture shares in step with the graphics device. The constructor obtains a
 * device id, the setters store a value and push the sampler state to that id, and
 * CleanupBeforeDestroy withdraws the id before the object dies. Streamed textures take another
 * path: QueueStreamedUpload fills a command and keeps its handle, and CompleteStreamedUpload later
 * waits on it. The process-wide functions walk the loaded textures to unload and upload them
 * again, calling through hooks for procedural textures and sprites. A map of plain, non-owning
 * pointers leads from ids back to textures.
 */
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/PlayerSettings.h"

TypeRecord Texture::s_TypeRecord;

namespace
{
typedef std::map<int32_t, Texture*> TextureIDMapType;
TextureIDMapType* s_TextureIDMap = nullptr;
int s_MasterTextureLimit = 0;
namespace texture_local
{
TextureHooks s_Hooks;
} // namespace texture_local

void CreateTextureIDMapOnce()
{
    if (!s_TextureIDMap)
        s_TextureIDMap = new TextureIDMapType();
}

void DestroyTextureIDMapOnce()
{
    delete s_TextureIDMap;
    // Null lets lookups after the cleanup answer "not found" and lets a later registration make a
    // new map.
    s_TextureIDMap = nullptr;
}

bool IsProcedural(const Texture& texture)
{
    // Without the hook no texture counts as procedural, so the reload loops treat them all alike.
    return texture_local::s_Hooks.isProceduralTexture && texture_local::s_Hooks.isProceduralTexture(texture);
}

void ReloadDependents(bool unload, bool reload)
{
    if (texture_local::s_Hooks.reloadProceduralTextures)
        texture_local::s_Hooks.reloadProceduralTextures(unload, reload);
    // Sprites come last because they cache texture data that the step before may have rebuilt.
    // They are refreshed after a plain unload too.
    if (texture_local::s_Hooks.refreshSprites)
        texture_local::s_Hooks.refreshSprites();
}
}

void Texture::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Texture>("Texture", "", 27, kTypeIsAbstract);
    // The registry runs these two callbacks for the type, which ties the id map's lifetime to the
    // registration.
    desc.initCallback = &CreateTextureIDMapOnce;
    desc.cleanupCallback = &DestroyTextureIDMapOnce;
    GetTypeRegistry().RegisterType(desc);
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_TexData(nullptr),
      m_UsageMode(0),
      m_ColorSpace(0),
      m_ForcedFallbackFormat(4),
      m_DownscaleFallback(false),
      m_TexelSizeX(1.0f),
      m_TexelSizeY(1.0f),
      m_MipCount(1)
{
    // With neither device present the id stays as default construction left it, so code that uses
    // it tests IsValid first.
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_TexID = device->CreateTextureID();
    else if (GfxDevice* current = GetGfxDeviceUnchecked())
        m_TexID = current->CreateTextureID();
}

Texture::~Texture() {}

void Texture::CleanupBeforeDestroy()
{
    // The order matters: the map entry goes first so no lookup can return a dying texture, the
    // global properties are cleared while the id still identifies them, and then the id is freed
    // and forgotten.
    UnregisterTextureID(m_TexID);
    if (texture_local::s_Hooks.removeTextureFromGlobalProperties && m_TexID.IsValid())
        texture_local::s_Hooks.removeTextureFromGlobalProperties(m_TexID);
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        device->FreeTextureID(m_TexID);
    m_TexID = TextureID();
    Super::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (!name)
        name = "";
    // The comparison needs the old name, so the device is told before the base class stores the
    // new one. An unchanged name costs no device call.
    if (m_TexID.IsValid() && std::strcmp(name, GetName()) != 0)
        if (GfxDevice* device = GetGfxDeviceUnchecked())
            device->SetTextureName(m_TexID, name);
    Super::SetName(name);
}

int Texture::GetActiveColorSpaceSelector() const { return GetActiveColorSpace() == 1 ? m_ColorSpace : 0; }

// Zero counts as a power of two: 0 & -1 is 0. A texture without a size is therefore not reported
// as non-power-of-two, while 6 is, since 6 & 5 is 4.
static bool IsPowerOfTwoOrZero(int value) { return (value & (value - 1)) == 0; }

void Texture::ApplySettings()
{
    // The test uses the size on the GPU, which a derived class may override to differ from
    // GetWidth and GetHeight.
    const bool nonPowerOfTwo = !IsPowerOfTwoOrZero(GetGPUWidth()) || !IsPowerOfTwoOrZero(GetGPUHeight());
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), HasMipMap(), GetActiveColorSpaceSelector(),
                                           GetShadowSamplingMode(), nonPowerOfTwo);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    GLTextureSettings& s = m_TextureSettings;
    // All three directions are compared, since GetWrapMode reports U alone and V or W may have
    // been set apart through GetSettings.
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetMipBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

bool Texture::CompleteStreamedUpload()
{
    // False tells the caller there is no streamed data and the pixels must come from elsewhere.
    // Past this point the answer is true, even when the upload could not be queued and an error is
    // logged.
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID, this);
    // A texture loaded on the main thread skipped the loading-thread step
    // that queues its upload: queued now, it still gets its pixels.
    if (!m_AsyncUploadHandle.command)
        AwakeOnLoadingThread();
    if (m_AsyncUploadHandle.command)
    {
        // Blocks until the queued upload has finished, but only when it is still pending and a
        // device exists; without a device the function returns true without waiting.
        if (!AsyncUploadManager::IsUploadDone(m_AsyncUploadHandle))
            if (GfxDevice* device = GetGfxDeviceUnchecked())
            {
                int slice = 0, bufferMiB = 0;
                GetAsyncUploadSettings(slice, bufferMiB);
                GetAsyncUploadManager().SyncAsyncResourceUpload(*device, m_TexID, m_AsyncUploadHandle, bufferMiB);
            }
        return true;
    }
    ErrorStringWithInstanceID("No texture data available. Please mark the texture readable or don't instantiate it.",
                              GetInstanceID());
    return true;
}

bool Texture::ReloadFromDiskKeepSettings(Texture& texture, const void* data, bool readable)
{
    if (data || readable)
        return false;
    // Taken by value before the reload, so sampler settings changed at run time outlast whatever
    // the reload writes into the object. For a texture that is not persistent nothing is reloaded;
    // the settings are applied again and the answer is still true.
    const GLTextureSettings saved = texture.m_TextureSettings;
    if (texture.IsPersistent())
        if (PersistentManager* manager = GetPersistentManager())
            manager->ReloadFromDisk(&texture);
    texture.m_TextureSettings = saved;
    texture.ApplySettings();
    return true;
}

bool Texture::IsAvailableOnDisk() const
{
    PersistentManager* manager = GetPersistentManager();
    return IsPersistent() && manager && manager->IsStoredObjectAvailable(GetInstanceID());
}

void Texture::QueueStreamedUpload(Texture& texture, uint32_t uploadFlags, int skipMips)
{
    if (texture.m_StreamData.path.empty())
        return;
    AsyncUploadManager& manager = GetAsyncUploadManager();
    AsyncUploadCommand* command = manager.AllocateCommand();
    command->textureID = texture.m_TexID;
    command->name = texture.GetName();
    command->forcedFallbackFormat = texture.m_ForcedFallbackFormat;
    // The selector is 0 unless the active colour space is linear, so the stored colour space
    // reaches the upload in that mode alone.
    command->flags = (uint8_t)((texture.GetActiveColorSpaceSelector() & kAsyncUploadColorSpaceMask) |
                               (texture.m_DownscaleFallback ? kAsyncUploadDownscaleFallback : 0));
    command->imageCount = 1;
    command->dataWidth = texture.GetWidth();
    command->dataHeight = texture.GetHeight();
    command->uploadFlags = uploadFlags;
    command->mipBias = texture.m_TextureSettings.m_MipBias;
    const GLTextureSettings& s = texture.m_TextureSettings;
    command->PackSettings(texture.GetMipmapCount(), s.m_Aniso, texture.GetDimension(), texture.m_UsageMode, s.m_FilterMode,
                          s.m_WrapU, s.m_WrapV, s.m_WrapW);
    command->texture = &texture;
    command->skippedMips = skipMips;
    // The derived class runs after the common fields are set, so it can replace them, the image
    // count of 1 for example. Queueing comes last because the command must be complete by then;
    // the kept handle is what CompleteStreamedUpload waits on.
    texture.FillAsyncUploadCommand(*command, skipMips);
    texture.m_AsyncUploadHandle = manager.QueueCommand(command);
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These fields hold no object references, so a pass that remaps references has nothing to do
    // here.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    // The single bool leaves the stream unaligned, and what a derived class writes next starts
    // after this padding. Order and names of the fields are part of the stored format.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Texture);

// ---- Process-wide state

void SetMasterTextureLimit(int limit, bool reloadAll)
{
    // An unchanged limit returns here even when reloadAll is set, so this call cannot be used to
    // force a reload.
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload so that uploads calling GetMasterTextureLimit see the new value.
    // Without reloadAll, textures already on the device are left as they are.
    s_MasterTextureLimit = limit;
    if (!reloadAll)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Texture>(), textures);
    for (Object* object : textures)
    {
        Texture& texture = *static_cast<Texture*>(object);
        if (IsProcedural(texture) || !texture.IsReloadable())
            continue;
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    }
    ReloadDependents(true, true);
}

int GetMasterTextureLimit() { return s_MasterTextureLimit; }

void ReloadAllTextures(bool unload, bool reload, bool force)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<Texture>(), ids, true);
    for (int32_t id : ids)
    {
        // Ids are collected instead of pointers and looked up one at a time, so a texture that
        // disappears during the loop gives null and is skipped. Unlike SetMasterTextureLimit, this
        // loop does not ask IsReloadable.
        Texture* texture = dynamic_pptr_cast<Texture>(DereferenceInstanceID(id));
        if (!texture || IsProcedural(*texture))
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(force);
        if (reload)
            texture->UploadToGfxDevice();
    }
    ReloadDependents(unload, reload);
}

void RegisterTextureID(TextureID id, Texture* texture)
{
    CreateTextureIDMapOnce();
    // emplace leaves an existing entry alone, so repeated registration is harmless, but giving an
    // id to another texture requires UnregisterTextureID first.
    s_TextureIDMap->emplace(id.m_ID, texture);
}

bool UnregisterTextureID(TextureID id)
{
    return s_TextureIDMap && s_TextureIDMap->erase(id.m_ID) != 0;
}

Texture* FindTextureByID(TextureID id)
{
    if (!s_TextureIDMap)
        return nullptr;
    auto it = s_TextureIDMap->find(id.m_ID);
    return it != s_TextureIDMap->end() ? it->second : nullptr;
}

// The whole table is replaced, so entries left null switch off hooks set earlier. To change one
// entry, copy the table from GetTextureHooks, edit the copy and set it.
void SetTextureHooks(const TextureHooks& hooks) { texture_local::s_Hooks = hooks; }
const TextureHooks& GetTextureHooks() { return texture_local::s_Hooks; }
