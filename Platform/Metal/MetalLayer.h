#pragma once
// The drawable layer: a small set of textures the display shows, handed out
// one at a time as drawables. A drawable presented through a command buffer
// becomes the layer's presented image when that buffer completes; the shell
// reads it for the window or for screenshots.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"

namespace Metal
{
    class Layer;

    class Drawable : public Object
    {
    public:
        Drawable(Layer* layer, Texture* texture, int slot);
        const char* GetClassName() const override { return "CAMetalDrawable"; }
        Texture* GetTexture() const { return m_Texture; }
        Layer* GetLayer() const { return m_Layer; }
        // Called by the device's thread when the presenting buffer completes.
        void MarkPresented();

    protected:
        ~Drawable() override;

    private:
        Layer* m_Layer;
        Texture* m_Texture;
        int m_Slot;
        bool m_Presented = false;
    };

    class Layer : public Object
    {
    public:
        enum { kMaximumDrawableCount = 3 };
        Layer();
        const char* GetClassName() const override { return "CAMetalLayer"; }
        void SetDevice(Device* device);
        Device* GetDevice() const { return m_Device; }
        void SetPixelFormat(PixelFormat format);
        PixelFormat GetPixelFormat() const { return m_Format; }
        void SetDrawableSize(uint32_t width, uint32_t height);
        uint32_t GetDrawableWidth() const { return m_Width; }
        uint32_t GetDrawableHeight() const { return m_Height; }
        void SetFramebufferOnly(bool framebufferOnly);
        bool IsFramebufferOnly() const { return m_FramebufferOnly; }
        // Presentation properties the shell sets; the layer keeps them for
        // the window's copy (background behind an aspect-fitted image).
        void SetPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
        bool GetPresentsWithTransaction() const { return m_PresentsWithTransaction; }
        void SetDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
        bool GetDrawsAsynchronously() const { return m_DrawsAsynchronously; }
        // An RGBA colour in the named colour space ("kCGColorSpaceSRGB", ...).
        void SetBackgroundColor(const float rgba[4], const char* colorSpace);
        const float* GetBackgroundColor() const { return m_Background; }
        const char* GetBackgroundColorSpace() const { return m_BackgroundSpace; }

        // The next drawable (autoreleased): waits up to one second while all
        // three are in use, then answers null; without the timeout it waits
        // until one is free.
        Drawable* NextDrawable();
        void SetAllowsNextDrawableTimeout(bool allows) { m_AllowsNextDrawableTimeout = allows; }
        bool GetAllowsNextDrawableTimeout() const { return m_AllowsNextDrawableTimeout; }

        // The last presented image as RGBA8 rows, top row first (false
        // before anything was presented). Reads framebuffer-only images too:
        // this is the display's own access.
        bool ReadPresentedPixels(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) const;
        uint64_t GetPresentCount() const;

    private:
        friend class Drawable;
        ~Layer() override;
        void ReleaseSlot(int slot, bool presented);
        void RecreateTextures();

        mutable std::mutex m_Lock;
        std::condition_variable m_SlotFreed;
        Device* m_Device = nullptr;
        PixelFormat m_Format = kPixelFormatBGRA8Unorm;
        uint32_t m_Width = 1, m_Height = 1;
        bool m_FramebufferOnly = true;
        Texture* m_Textures[kMaximumDrawableCount] = {};
        bool m_InUse[kMaximumDrawableCount] = {};
        int m_OnScreen = -1;
    Texture* m_PresentedTexture = nullptr; // retained
        uint64_t m_Presents = 0;
        bool m_PresentsWithTransaction = true;
        bool m_DrawsAsynchronously = false;
        std::atomic<bool> m_AllowsNextDrawableTimeout{true};
        float m_Background[4] = {0, 0, 0, 0};
        const char* m_BackgroundSpace = "";
    };
}
