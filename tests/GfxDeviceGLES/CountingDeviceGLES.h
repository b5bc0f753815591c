#pragma once
// An OpenGL ES device that counts the render-surface records it hands out,
// so tests can see that every surface they made is given back.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

class CountingDeviceGLES : public GfxDeviceGLES
{
public:
    CountingDeviceGLES() : GfxDeviceGLES(kMemGfxDevice) {}
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override
    {
        ++live;
        return GfxDeviceGLES::AllocRenderSurface(isColor);
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        if (surface != nullptr)
            --live;
        GfxDeviceGLES::DeallocRenderSurface(surface);
    }
    int live = 0;
};
