/*
 * Turns a texture object into the flat TextureSamplingInfo record. A saved reference arrives as an
 * instance id: ResolveByInstanceID dereferences it and passes the live texture to
 * GetTextureSamplingInfo, which can also be called directly. InstallMaterialTextureResolver must
 * run before saved ids can be resolved through this route.
 */
#include "Runtime/Shaders/MaterialTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"

namespace
{
bool ResolveByInstanceID(int32_t instanceID, TextureSamplingInfo& out)
{
    // An id that yields no texture returns false and leaves out untouched, so the caller must test
    // the result before reading it.
    Texture* texture = PPtr<Texture>(instanceID).Dereference();
    if (!texture)
        return false;
    GetTextureSamplingInfo(*texture, out);
    return true;
}
}

void GetTextureSamplingInfo(const Texture& texture, TextureSamplingInfo& out)
{
    // Resetting first gives defaults to fields not assigned below, so a reused record carries
    // nothing over.
    out = TextureSamplingInfo();
    out.textureID = texture.GetTextureID().m_ID;
    out.samplingTextureID = out.textureID;
    out.dimension = texture.GetDimension();
    out.bindsMultisampled = texture.IsBoundMultisampled() ? 1 : 0;
    out.bindingBlocked = texture.IsBindingSuppressed();
    out.dataWidth = texture.GetWidth();
    out.dataHeight = texture.GetHeight();
    out.gpuWidth = texture.GetGPUWidth();
    out.gpuHeight = texture.GetGPUHeight();
    texture.GetTexelSize(out.texelSizeX, out.texelSizeY);
    out.usageMode = texture.GetUsageMode();
    out.colorSpace = texture.GetActiveColorSpaceSelector();
    // Encoded data (RGBM, double LDR) decodes in linear space only for sRGB
    // data in a linear project: the selector is 0 otherwise.
    const Vector4f decode = GetTextureDecodeValues(out.usageMode, out.colorSpace != 0);
    out.hdrDecode[0] = decode.x;
    out.hdrDecode[1] = decode.y;
    out.hdrDecode[2] = decode.z;
    out.hdrDecode[3] = decode.w;
}

void InstallMaterialTextureResolver() { SetTextureSamplingResolver(ResolveByInstanceID); }
