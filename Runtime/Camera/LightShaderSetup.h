#pragma once
// Putting lights into the device's built-in values and a pass's keywords and
// properties before a lit pass is drawn: the forward base pass (main light
// and up to four vertex lights), one light for an additive or deferred pass,
// and up to eight view-space lights for the vertex-lit pass.

#include "Runtime/Camera/ObjectLightList.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct ShaderPassContext;
class GfxDevice;

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context);
// Leaves the output as it is for directional lights without a cookie and
// for other types.
void CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out);
void SetLightTextureAndColor(const SharedLightData& light, ShaderPassContext& context, const TextureBindingInfo& cookie,
                             const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation,
                             float multiplier);
void SetupForwardAddLight(const SharedLightData& light, ShaderPassContext& context, const TextureBindingInfo& cookie,
                          const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation,
                          float multiplier);
void SetupForwardBaseLights(const ObjectLightList& list, ShaderPassContext& context,
                            const TextureBindingInfo& defaultSpotCookie, const TextureBindingInfo& defaultPointAttenuation);
void SetupVertexLitPass(const ObjectLightList& list, ShaderPassContext& context);
void SetupVertexLitLights(int count, const VertexLightData* lights, ShaderPassContext& context);

// A light's normalized rectangle in pixels of the viewport, set as the
// device's scissor (mono cameras: the first eye's, or the current one's);
// with single-pass stereo both eyes' rectangles together, through the
// stereo scissor (double-wide: moved right by half the stereo width).
RectInt SetLightScissorRect(const float rects[2][4], bool useCurrentEye, int currentEye, const Rectf& viewport,
                            bool addViewportOffset, int stereoWidth, GfxDevice& device);
void EnableLightScissor(bool on, const RectInt& rect, GfxDevice& device);

// The light texture binding of the light's built-in defaults.
TextureBindingInfo GetDefaultSpotCookieBinding();
TextureBindingInfo GetDefaultPointAttenuationBinding();
