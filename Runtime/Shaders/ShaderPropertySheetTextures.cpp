// Texture properties of a property sheet and their companion vectors.
#include <cmath>
#include <cstring>

#include "Runtime/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Indexed by TextureCompanion, like kCompanionField and the companions of a TexturePropertyName,
// so the three orders must agree: a swap would write a texel size into the scale and offset
// vector.
const char* const kCompanionSuffix[3] = {"_ST", "_TexelSize", "_HDR"};
const float kDefaultScaleOffset[4] = {1, 1, 0, 0};
const float kDefaultTexelSize[4] = {1, 1, 1, 1};
const float kDefaultHDR[4] = {1, 1, 0, 0};

int32_t ShaderTextureValue::* const kCompanionField[3] = {&ShaderTextureValue::scaleOffsetIndex, &ShaderTextureValue::texelSizeIndex,
                                                          &ShaderTextureValue::hdrIndex};
}

// Values 0 to 6 index the table and anything else, such as -1 or 7, reads as "unknown", so a bad
// dimension can still be printed in an error message.
const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension <= 6 ? kNames[dimension] : "unknown";
}

// Stores the binding part of a texture value and leaves its expected dimension, default name and
// companion indices alone. A dimension mismatch is reported but does not stop the assignment.
void ShaderPropertySheet::SetTexturePropertySlot(ShaderTextureValue& value, int32_t textureID, int dimension, int32_t extraValue,
                                                 int multisampleAnswer, int32_t name)
{
    value.textureID = textureID;
    value.dimension = dimension;
    // Clearing (texture 0, dimension 0) is no mismatch, and an expected dimension of 1, "any",
    // accepts whatever comes. With 2 expected, a texture of dimension 4 logs "cubemap" against
    // "2D".
    if ((textureID != 0 || dimension != 0) && value.expectedDimension != 1 && value.expectedDimension != dimension)
    {
        FastPropertyName n;
        n.index = name;
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                                 GetTextureDimensionName(value.expectedDimension), n.GetName()).c_str());
    }
    value.extraValue = extraValue;
    value.bindMultisampled = multisampleAnswer == 1 ? 1 : 0;
}

// The result counts from the start of the vector section, so it stays right when that start moves;
// SetCompanion adds the current start back. -1 means the property could not be added.
int ShaderPropertySheet::AddTextureCompanion(int32_t textureName, int32_t companionName, const char* suffix)
{
    // Without a ready id the name is composed: "_MainTex" and "_ST" give "_MainTex_ST".
    if (companionName == -1)
    {
        FastPropertyName texture;
        texture.index = textureName;
        core::string name(texture.GetName());
        name += suffix;
        companionName = PropertyNameToID(name.c_str());
    }
    const int index = FindOrAddProperty(companionName, kShaderPropVector, 1, 0);
    if (index < 0)
        return -1;
    m_Descs[index] |= kSheetCompanionBit;
    return index - m_Bounds[kShaderPropVector];
}

int ShaderPropertySheet::AddTexture(const TexturePropertyName& name, const ShaderTextureDefault* shaderDefault)
{
    const int index = AddProperty(name.name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    const int offset = GetValueOffset(index);
    ShaderTextureValue value;
    if (shaderDefault)
    {
        value.expectedDimension = shaderDefault->dimension;
        value.defaultTextureName = shaderDefault->defaultTextureName;
    }
    // The value must be in place before the three setters run, because they read its companion
    // indices and store new ones into it. Passing an offset instead of a reference lets them add
    // vectors even if the value buffer moves.
    TextureValueAt(offset) = value;
    SetScaleOffset(offset, name, kDefaultScaleOffset);
    SetTexelSize(offset, name, kDefaultTexelSize);
    SetHDRDecode(offset, name, kDefaultHDR);
    return offset;
}

// A texture already in the sheet is returned as it is; the default vectors are written for a new
// one.
int ShaderPropertySheet::GetOrAddTexture(const TexturePropertyName& name)
{
    const int offset = FindTextureOffset(name.name);
    return offset >= 0 ? offset : AddTexture(name, nullptr);
}

// Uses the index cached in the texture value. An index of -1 means the vector is not linked yet,
// so it is found or added by name and its index stored for the next call.
void ShaderPropertySheet::SetCompanion(int offset, const TexturePropertyName& name, TextureCompanion which, const float value[4])
{
    int index = TextureValueAt(offset).*kCompanionField[which];
    if (index == -1)
    {
        index = AddTextureCompanion(name.name, name.companions[which], kCompanionSuffix[which]);
        if (index < 0)
            return;
        // Adding may have moved the value buffer: reach the texture again.
        TextureValueAt(offset).*kCompanionField[which] = index;
    }
    // An index beyond the vector section is ignored, since the copy would land in values that
    // belong to other properties.
    const int vectorIndex = m_Bounds[kShaderPropVector] + index;
    if (vectorIndex >= m_Bounds[kShaderPropVector + 1])
        return;
    memcpy(m_Values.data() + GetValueOffset(vectorIndex), value, 16);
}

void ShaderPropertySheet::SetScaleOffset(int offset, const TexturePropertyName& name, const float value[4])
{
    SetCompanion(offset, name, kTextureCompanionScaleOffset, value);
}

void ShaderPropertySheet::SetTexelSize(int offset, const TexturePropertyName& name, const float value[4])
{
    SetCompanion(offset, name, kTextureCompanionTexelSize, value);
}

void ShaderPropertySheet::SetHDRDecode(int offset, const TexturePropertyName& name, const float value[4])
{
    SetCompanion(offset, name, kTextureCompanionHDR, value);
}

// With useDataSize the texture's own id and data size are stored, otherwise the sampling id and
// GPU size; the texel size vector holds {1/width-style x, y, width, height} as supplied. A null
// texture clears the binding and resets texel size and HDR. Scale and offset are left alone in
// both cases.
void ShaderPropertySheet::AssignTexture(int offset, const TexturePropertyName& name, const TextureSamplingInfo* texture, bool useDataSize)
{
    if (texture)
    {
        const int32_t id = useDataSize ? texture->textureID : texture->samplingTextureID;
        SetTexturePropertySlot(TextureValueAt(offset), id, texture->dimension, texture->extraSamplingValue, texture->bindsMultisampled, name.name);
        const int w = useDataSize ? texture->dataWidth : texture->gpuWidth;
        const int h = useDataSize ? texture->dataHeight : texture->gpuHeight;
        const float texel[4] = {texture->texelSizeX, texture->texelSizeY, static_cast<float>(w), static_cast<float>(h)};
        SetTexelSize(offset, name, texel);
        SetHDRDecode(offset, name, texture->hdrDecode);
        return;
    }
    // The reference is finished with before SetTexelSize runs, as that may add a vector and move
    // the buffer under it.
    ShaderTextureValue& value = TextureValueAt(offset);
    value.textureID = 0;
    value.dimension = 0;
    value.extraValue = 0;
    value.bindMultisampled = 0;
    SetTexelSize(offset, name, kDefaultTexelSize);
    SetHDRDecode(offset, name, kDefaultHDR);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyName& name, const TextureSamplingInfo* texture)
{
    // A blocked texture is handled like null: the property is still created if needed, then
    // cleared.
    if (texture && texture->bindingBlocked)
        texture = nullptr;
    const int offset = GetOrAddTexture(name);
    if (offset < 0)
        return;
    AssignTexture(offset, name, texture, true);
}

void ShaderPropertySheet::AssignScaleOffset(int offset, const TexturePropertyName& name, const float scale[2], const float offsetValue[2])
{
    // Near-identity values are snapped, but pair by pair: an offset of (5e-7, 0) becomes (0, 0),
    // while (5e-7, 0.5) is stored unchanged because its second half is a real offset.
    float st[4] = {scale[0], scale[1], offsetValue[0], offsetValue[1]};
    if (std::fabs(st[0] - 1.0f) <= 1e-6f && std::fabs(st[1] - 1.0f) <= 1e-6f)
        st[0] = st[1] = 1.0f;
    if (std::fabs(st[2]) <= 1e-6f && std::fabs(st[3]) <= 1e-6f)
        st[2] = st[3] = 0.0f;
    SetScaleOffset(offset, name, st);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyName& name, const TextureSamplingInfo* texture, const float scale[2],
                                                    const float offset[2])
{
    SetTexture(name, texture);
    // SetTexture reports no result, so the property is looked up again; if it could not be added,
    // scale and offset are dropped.
    const int at = FindTextureOffset(name.name);
    if (at >= 0)
        AssignScaleOffset(at, name, scale, offset);
}

void ShaderPropertySheet::SetTextureUsingGPUSize(const TexturePropertyName& name, const TextureSamplingInfo* texture, const float scale[2],
                                                 const float offset[2])
{
    if (texture && texture->bindingBlocked)
        texture = nullptr;
    const int at = GetOrAddTexture(name);
    if (at < 0)
        return;
    AssignTexture(at, name, texture, false);
    AssignScaleOffset(at, name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2])
{
    const int at = GetOrAddTexture(name);
    if (at >= 0)
        AssignScaleOffset(at, name, scale, offset);
}

// Components 0 and 1 are the scale, 2 and 3 the offset. The other three are read back first, or
// taken from 1, 1, 0, 0 when no vector is linked, so setting component 2 to 0.5 then gives (1, 1,
// 0.5, 0).
void ShaderPropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyName& name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int at = GetOrAddTexture(name);
    if (at < 0)
        return;
    float st[4] = {1, 1, 0, 0};
    const int index = TextureValueAt(at).scaleOffsetIndex;
    if (index >= 0 && m_Bounds[kShaderPropVector] + index < m_Bounds[kShaderPropVector + 1])
        memcpy(st, GetValuePtr(m_Bounds[kShaderPropVector] + index), 16);
    st[component] = value;
    AssignScaleOffset(at, name, st, st + 2);
}

// The dimension is fixed at 2, "2D", with no extra value or multisampling. Id 0 clears the binding
// and ignores the sizes passed in; HDR goes back to its default either way.
void ShaderPropertySheet::SetTexture2DWithSize(const TexturePropertyName& name, int32_t textureID, int width, int height, float texelX, float texelY)
{
    const int at = GetOrAddTexture(name);
    if (at < 0)
        return;
    if (textureID != 0)
    {
        SetTexturePropertySlot(TextureValueAt(at), textureID, 2, 0, 0, name.name);
        const float texel[4] = {texelX, texelY, static_cast<float>(width), static_cast<float>(height)};
        SetTexelSize(at, name, texel);
    }
    else
    {
        ShaderTextureValue& value = TextureValueAt(at);
        value.textureID = value.dimension = value.extraValue = value.bindMultisampled = 0;
        SetTexelSize(at, name, kDefaultTexelSize);
    }
    SetHDRDecode(at, name, kDefaultHDR);
}

void ShaderPropertySheet::SetTextureFromBinding(const TexturePropertyName& name, const PreparedTextureBinding* binding)
{
    const int at = GetOrAddTexture(name);
    if (at < 0)
        return;
    if (binding && binding->textureID != 0)
    {
        SetTexturePropertySlot(TextureValueAt(at), binding->textureID, binding->dimension, binding->extraValue, binding->bindMultisampled, name.name);
        SetTexelSize(at, name, binding->texelSize);
        SetHDRDecode(at, name, binding->hdrDecode);
        return;
    }
    AssignTexture(at, name, nullptr, true);
}

// Changes the binding alone: companion vectors are neither created nor updated here, so a new
// property starts from a default-constructed value.
void ShaderPropertySheet::SetTextureWithID(int32_t name, int32_t textureID, int dimension, int32_t extraValue)
{
    int index = FindPropertyIndex(name, kShaderPropTexture);
    if (index < 0)
    {
        index = AddProperty(name, kShaderPropTexture, 1);
        if (index < 0)
            return;
        TextureValueAt(GetValueOffset(index)) = ShaderTextureValue();
    }
    SetTexturePropertySlot(TextureValueAt(GetValueOffset(index)), textureID, dimension, extraValue, 0, name);
}

// Replaces the whole value, companion indices included, so the caller must pass indices that fit
// the vectors of this sheet.
void ShaderPropertySheet::SetTextureValue(int32_t name, const ShaderTextureValue& value)
{
    const int at = GetOrAddTexture(TexturePropertyName(name));
    if (at >= 0)
        TextureValueAt(at) = value;
}

void ShaderPropertySheet::CopyTextureFrom(const TexturePropertyName& name, const ShaderPropertySheet& source)
{
    const int sourceOffset = source.FindTextureOffset(name.name);
    if (sourceOffset < 0)
        return;
    // Held by value because adding the texture below may move the buffer, also when source is this
    // very sheet.
    const ShaderTextureValue copied = source.GetTextureValueAt(sourceOffset);
    const TexturePropertyName plain(name.name);
    const int at = GetOrAddTexture(plain);
    if (at < 0)
        return;
    ShaderTextureValue& value = TextureValueAt(at);
    value.textureID = copied.textureID;
    value.dimension = copied.dimension;
    value.expectedDimension = copied.expectedDimension;
    value.extraValue = copied.extraValue;
    value.bindMultisampled = copied.bindMultisampled;
    value.defaultTextureName = copied.defaultTextureName;
    // The source's indices mean nothing in this sheet. The vectors are copied as properties of
    // their own, and the next SetCompanion finds them by name and links them again.
    value.scaleOffsetIndex = value.texelSizeIndex = value.hdrIndex = -1;
    const int32_t indices[3] = {copied.scaleOffsetIndex, copied.texelSizeIndex, copied.hdrIndex};
    for (int32_t companion : indices)
    {
        const int sourceIndex = source.m_Bounds[kShaderPropVector] + companion;
        if (companion >= 0 && sourceIndex < source.m_Bounds[kShaderPropVector + 1])
            CopyVectorFrom(source, sourceIndex);
    }
}

// Clears the id in each texture property that holds it; dimension and companion vectors stay as
// they were.
void ShaderPropertySheet::UnbindTextureID(int32_t textureID)
{
    for (int i = m_Bounds[kShaderPropTexture]; i < m_Bounds[kShaderPropTexture + 1]; ++i)
    {
        ShaderTextureValue& value = TextureValueAt(GetValueOffset(i));
        if (value.textureID == textureID)
            value.textureID = 0;
    }
}
