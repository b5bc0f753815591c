#pragma once
// The two-sheet property value lookup of pass application (material, then
// context, then the device's built-in values, then the default), the check
// made when a texture is bound to a sampler, and the built-in time values.

#include <cstdint>

#include "Runtime/Shaders/ShaderPropertySheet.h"

enum PropertyValueSourceKind
{
    kValueSourceFirstSheet = 0,
    kValueSourceSecondSheet = 1,
    kValueSourceBuiltin = 2,
    kValueSourceNoProperty = 3,
    kValueSourceDefault = 4
};

struct PropertyValueRef
{
    const void* value = nullptr;
    int32_t index = -1;
    int32_t count = 1;
    int32_t source = kValueSourceDefault;
};

PropertyValueRef LookupFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name);
PropertyValueRef LookupVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name);
PropertyValueRef LookupMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name);
// Only the two sheets; a texture counts when its id is non-zero.
PropertyValueRef LookupTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name);
// A texture for a sampler of dimension `dimension` (1 = any), falling back
// to the properties' default texture names and then the dimension's default.
PropertyValueRef LookupTextureForSampler(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                         int32_t name, int dimension, bool specialDefault);

// Default textures per dimension (the built-in textures install this); a
// null provider answers texture id 0.
typedef int32_t (*DefaultTextureIDProvider)(int dimension, bool specialDefault);
void SetDefaultTextureIDProvider(DefaultTextureIDProvider provider);

struct TextureBinding
{
    int32_t bindPoint = -1;
    int32_t samplerBindPoint = -1;
    bool multisampled = false;
    int32_t textureID = 0;
};
void FillTextureBinding(const ShaderTextureValue& texture, int bindPoint, int samplerBindPoint,
                        bool samplerMultisampled, TextureBinding& out);

// Serialized texture property default ("m_TexDim", "m_DefaultName").
void InitTexturePropertyDefault(ShaderTextureValue& record, int declaredDimension, const char* defaultName);

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "velmo_DeltaTime";
// a negative time takes the time since the level was loaded.
void SetShaderTimeValues(float time);

// Installs the sheet lookups into the program-value writers (done at
// start-up; tests call it directly).
void InstallShaderPropertyLookups();
