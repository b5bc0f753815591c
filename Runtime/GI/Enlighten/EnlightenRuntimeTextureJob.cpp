#include "Runtime/GI/Enlighten/EnlightenRuntimeTextureJob.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// The record of one job: what it makes, for which system, under which key.
struct TextureJob
{
    int32_t type;
    Hash128 key;
    Hash128 systemGuid;
    Texture2D* destination = nullptr;
};

// Irradiance of the shared-exponent output and emission keep their float
// texels; everything else is 8-bit.
int32_t DestinationType(int32_t type)
{
    return type == kGITextureCharting ? kGITextureIrradiance : type;
}

int32_t Run(TextureJob& job, EnlightenRuntimeManager& gi)
{
    EnlightenRuntimeManager::SystemTexels texels;
    if (job.type == kGITextureCharting || gi.ReadSystemTexels(job.systemGuid, job.type, texels) != 0)
        return 0;
    job.destination = BuildSystemTexture(texels.width, texels.height, DestinationType(job.type));
    if (job.destination == nullptr)
        return 0;
    // The irradiance texture is 8-bit RGBM when the output is: the atlas
    // texels are then RGBM too, so the raw texels fit either way.
    if (!job.destination->AssignImageData(texels.bytes.data(), texels.bytes.size()))
    {
        DestroyObject(job.destination);
        return 0;
    }
    job.destination->UpdateImageDataKeepMips();
    return job.destination->GetInstanceID();
}
}

int32_t CreateEnlightenRuntimeTextureJob(const Hash128& systemGuid, int32_t type)
{
    EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
    if (gi == nullptr)
        return 0;
    TextureJob job{type, gi->GetTextureJobKey(systemGuid, type), systemGuid};
    return Run(job, *gi);
}
