#pragma once
// The process-wide GI texture preview: one GI texture of one renderer's
// system drawn over each camera's frame, optionally stepping through the
// scene's GI renderers on a timer. It starts without a target and draws
// nothing until one is set.

#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

class Texture2D;

struct GIPreviewState
{
    int32_t target = 0;       // renderer instance id, 0 none
    int32_t textureKind = 3;  // a GITextureType, irradiance at first
    Hash128 systemKey;        // the input-system hash of the shown system
    Hash128 cachedTextureHash;
    Texture2D* texture = nullptr;
    int32_t filterMode = 0;
    uint8_t stepping[2] = {0, 0};  // step on the timer while [0] set and [1] clear
    int32_t currentIndex = 0;
    float stepInterval = 2.0f;
    double nextStepTime = 0.0;
};

bool HasGIPreview();
GIPreviewState& GetGIPreview();
// The preview lives as long as the GI runtime.
void CreateGIPreview();
void DestroyGIPreview();

namespace GIPreview
{
// Moves through the scene's GI renderers by count (either way, wrapping).
void Step(GIPreviewState& state, int32_t count);
// Makes the texture again when its content key changed.
void RefreshTexture(GIPreviewState& state);
// Before a camera renders: steps when due, then draws the target's bounds
// and its texture.
void Render(GIPreviewState& state);
}
