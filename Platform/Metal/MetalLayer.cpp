/*
 * Hands out a fixed set of textures as drawables and remembers the last one presented so its
 * pixels can be read back. NextDrawable marks a slot in use, MarkPresented makes that slot the
 * on-screen one, and destroying the drawable frees the slot and wakes waiting threads. Changes to
 * device, format, size or framebuffer-only mode rebuild the slot textures under the same mutex
 * that guards slot state.
 */
#include "Platform/Metal/MetalLayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Platform/Metal/MetalDevice.h"

namespace Metal
{
    Drawable::Drawable(Layer* layer, Texture* texture, int slot)
        : m_Layer(RetainRef(layer)), m_Texture(RetainRef(texture)), m_Slot(slot)
    {
    }

    Drawable::~Drawable()
    {
        // The slot goes back first because dropping the layer reference may destroy the layer.
        // That reference also means the layer's destructor cannot run while a drawable is still
        // out.
        m_Layer->ReleaseSlot(m_Slot, m_Presented);
        ReleaseRef(m_Texture);
        ReleaseRef(m_Layer);
    }

    void Drawable::MarkPresented()
    {
        m_Presented = true;
        std::lock_guard<std::mutex> lock(m_Layer->m_Lock);
        // The layer holds its own reference here, so the presented image outlives both the
        // drawable and a rebuild of the slot textures.
        Assign(m_Layer->m_PresentedTexture, m_Texture);
        m_Layer->m_OnScreen = m_Slot;
        ++m_Layer->m_Presents;
    }

    Layer::Layer() {}

    Layer::~Layer()
    {
        for (Texture*& t : m_Textures)
            ReleaseRef(t);
        ReleaseRef(m_PresentedTexture);
        ReleaseRef(m_Device);
    }

    void Layer::SetDevice(Device* device)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Assign(m_Device, device);
        RecreateTextures();
    }

    void Layer::SetPixelFormat(PixelFormat format)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (format != kPixelFormatBGRA8Unorm && format != kPixelFormatBGRA8Unorm_sRGB &&
            format != kPixelFormatRGBA16Float && format != kPixelFormatRGBA8Unorm && format != kPixelFormatRGBA8Unorm_sRGB)
        {
            METAL_VALIDATION_ERROR("Metal: the drawable layer does not take pixel format %u", format);
            return;
        }
        m_Format = format;
        RecreateTextures();
    }

    void Layer::SetDrawableSize(uint32_t width, uint32_t height)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (width == 0 || height == 0)
        {
            METAL_VALIDATION_ERROR("Metal: drawable size %ux%u is empty", width, height);
            return;
        }
        // An unchanged size returns early and keeps the current textures; the other setters
        // rebuild even when given the same value.
        if (width == m_Width && height == m_Height)
            return;
        m_Width = width;
        m_Height = height;
        RecreateTextures();
    }

    void Layer::SetFramebufferOnly(bool framebufferOnly)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_FramebufferOnly = framebufferOnly;
        RecreateTextures();
    }

    // Drawables out keep their own textures; the slots get new ones.
    void Layer::RecreateTextures()
    {
        // Callers must already hold m_Lock. Use flags and the on-screen index stay as they are,
        // and without a device every slot becomes null.
        for (Texture*& t : m_Textures)
        {
            ReleaseRef(t);
            t = m_Device != nullptr ? m_Device->NewFramebufferTexture(m_Format, m_Width, m_Height, m_FramebufferOnly)
                                    : nullptr;
        }
    }

    Drawable* Layer::NextDrawable()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_Device == nullptr)
        {
            lock.unlock();
            METAL_VALIDATION_ERROR("Metal: nextDrawable on a layer without a device");
            return nullptr;
        }
        auto freeSlot = [this]() -> int {
            // A slot must be neither held by a drawable nor on screen. With slot 0 held and slot 1
            // on screen, the search moves on to slot 2.
            for (int i = 0; i < kMaximumDrawableCount; ++i)
                if (!m_InUse[i] && i != m_OnScreen)
                    return i;
            return -1;
        };
        int slot = -1;
        // The predicate stores its result in slot, so after a one-second timeout slot is still -1
        // and the caller gets null without a validation error.
        auto ready = [&] { return (slot = freeSlot()) >= 0; };
        if (m_AllowsNextDrawableTimeout.load(std::memory_order_relaxed))
            m_SlotFreed.wait_for(lock, std::chrono::seconds(1), ready);
        else
            m_SlotFreed.wait(lock, ready);
        if (slot < 0)
            return nullptr;
        m_InUse[slot] = true;
        Texture* texture = m_Textures[slot];
        lock.unlock();
        return AutoreleaseRef(new Drawable(this, texture, slot));
    }

    void Layer::ReleaseSlot(int slot, bool presented)
    {
        (void)presented;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // A presented slot stays unavailable after this, until another slot takes its place in
            // m_OnScreen.
            m_InUse[slot] = false;
        }
        m_SlotFreed.notify_all();
    }

    void Layer::SetBackgroundColor(const float rgba[4], const char* colorSpace)
    {
        for (int i = 0; i < 4; ++i)
            m_Background[i] = rgba[i];
        m_BackgroundSpace = colorSpace != nullptr ? colorSpace : "";
    }

    bool Layer::ReadPresentedPixels(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) const
    {
        Texture* texture = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The extra reference keeps the texture alive while the slow pixel loop runs without
            // the lock. It is dropped before the successful return.
            texture = RetainRef(m_PresentedTexture);
        }
        if (texture == nullptr)
            return false;
        TextureStorage& s = texture->GetStorage();
        width = s.width;
        height = s.height;
        rgba.resize((size_t)width * height * 4);
        const uint8_t* plane = s.Plane(0, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                float c[4];
                // Source rows advance by the texture's row pitch, while the output is tightly
                // packed at width * 4 bytes per row.
                DecodeColor(s.info, plane + y * s.RowPitch(0) + (size_t)x * s.info.bytesPerBlock, c);
                // The display shows stored values: undo the decode's sRGB step.
                for (int i = 0; i < 4; ++i)
                {
                    float v = c[i];
                    // Alpha is left linear. A decoded colour of 0.5 encodes to about 0.735 and is
                    // stored as 188; 0.002 takes the linear branch and becomes 7.
                    if (s.info.srgb && i < 3)
                        v = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                    // Clamping matters for float formats: 1.5 is stored as 255 instead of
                    // overflowing the byte.
                    rgba[((size_t)y * width + x) * 4 + i] = (uint8_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
                }
            }
        texture->Release();
        return true;
    }

    uint64_t Layer::GetPresentCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Presents;
    }
}
