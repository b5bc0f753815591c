#include "Runtime/Misc/Startup/GraphicsStartupHooks.h"

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Drawing/CustomRenderTextureManager.h"
#include "Runtime/Misc/Startup/SplashScreenStartup.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
int32_t DefaultTextureForLookups(int dimension, bool specialDefault)
{
    return GetDefaultTextureSlotForDimension(dimension, specialDefault).textureID;
}
}

void InstallGraphicsStartupHooks()
{
    SetDefaultTextureIDProvider(&DefaultTextureForLookups);
    InstallSplashScreenStartup();
    CreateTemporaryRenderTexturePool();
    RegisterTemporaryRenderTexturePoolCallbacks();
    CreateStaticMeshVertexFormats();
    InstallCustomRenderTextureUpdate();
}

void CleanupGraphicsStartupHooks()
{
    UninstallCustomRenderTextureUpdate();
    ClearStaticMeshVertexFormats();
    UnregisterTemporaryRenderTexturePoolCallbacks();
    DestroyTemporaryRenderTexturePool();
    CleanupSplashScreenStartup();
    SetDefaultTextureIDProvider(nullptr);
}
