#pragma once
// What the camera needs of render textures, installed by the render-texture
// code when it starts. Without it a camera's target texture is not drawn
// into and the camera renders to the back buffer's size.

#include <cstdint>

struct CameraTargetHooks
{
    // The texture's size (its dynamically scaled size when asked); false
    // when the id names no render texture.
    bool (*getTextureSize)(int32_t textureID, bool scaled, int& width, int& height) = nullptr;
    // Makes the texture the active target (0: the back buffer); false when
    // it could not be bound.
    bool (*setActiveTexture)(int32_t textureID) = nullptr;
    // Whether the texture's colour format is a floating-point one.
    bool (*isFloatFormat)(int32_t textureID) = nullptr;
};

// Render textures by default; tests and tools may install others.
void SetCameraTargetHooks(const CameraTargetHooks& hooks);
// What render textures ask of cameras (target release checks, the rendering
// camera's viewport for camera-sized temporaries).
void InstallCameraRenderTextureHooks();
const CameraTargetHooks& GetCameraTargetHooks();
