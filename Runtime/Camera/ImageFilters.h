#pragma once
// Full-screen quads: the blit that copies a texture into a target through a
// material, and a camera's image filters, the chain of render-image
// callbacks of the components on its game object that runs after the
// opaque geometry and at the end of the camera's rendering.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

class Object;
class Material;
class RenderTexture;
class Texture;
class Camera;
struct ShaderPassContext;

// Renders the source into the destination (null: the back buffer).
typedef void (*ImageFilterCallback)(Object* behaviour, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Object* behaviour;
    ImageFilterCallback render;
    bool transformsToLDR;
    // 0 opaque; 1 final; 2 final, after the upscale.
    int32_t kind;
};
static_assert(sizeof(ImageFilter) == 24, "image filters are 24 bytes");

class ImageFilters
{
public:
    ImageFilters() : m_Opaque(kMemRenderer), m_Final(kMemRenderer) {}

    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(Object* behaviour, ImageFilterCallback callback);
    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_Opaque; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_Final; }
    bool IsEmpty() const { return m_Opaque.empty() && m_Final.empty(); }

    static void DoRender(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                         const dynamic_array<ImageFilter>& list);

private:
    dynamic_array<ImageFilter> m_Opaque;
    dynamic_array<ImageFilter> m_Final;
};

// The opaque filters return the texture drawing goes on in (the current
// target), the final ones the camera's target texture.
RenderTexture* RenderOpaqueImageFilters(Camera& camera, ImageFilters& filters);
RenderTexture* RenderImageFilters(Camera& camera, ImageFilters& filters);

enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1u << 0,
    kBlitSetMainTexture = 1u << 1,
    kBlitKeepViewport = 1u << 2
};

// Null (after an error) when the built-in blit shader is missing.
Material* GetBlitMaterial(int index);
void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, const Vector2f& scale,
              const Vector2f& offset, bool keepViewport);
void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material,
                      int pass, uint32_t flags, int face, const Vector2f& scale, const Vector2f& offset);

// The component's position on its game object; -1 without one.
int GetComponentIndexOnGameObject(const Object* behaviour);
