#pragma once
// A pair of temporary render textures for the two eyes, taken from the
// process pool; one texture serves both eyes unless the description asks
// for a texture per eye (VR usage 1). Main thread only.

struct RenderTextureDesc;
class RenderTexture;

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // A second call before Release logs an error and keeps the first pair.
    void Allocate(const RenderTextureDesc& desc);
    // Gives the pair back to the pool; logs an error when not allocated.
    void Release();
    bool IsNull() const { return m_Left == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // The eye's texture (0 left, 1 right); the left one for both eyes when
    // there is no right texture.
    RenderTexture* GetTexture(int eye) const { return m_Right != nullptr && eye == 1 ? m_Right : m_Left; }

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
};
