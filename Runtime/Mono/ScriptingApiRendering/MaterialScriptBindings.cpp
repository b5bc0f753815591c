// The bound functions of VelmoEngine.Shader, VelmoEngine.Material and
// VelmoEngine.MaterialPropertyBlock. Property names arrive as ids.

#include <cmath>
#include <cstdint>

#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Drawing/GraphicsHelper.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Lets scripts create materials, change their properties by id, set up a pass for drawing and
// manage property blocks. Material calls resolve their receiver here, and a wrapper without a
// native material throws; a property block instead stores its sheet directly in the script object.
// Ints are stored as floats and vectors as colours, so several script types share one native
// property. Material_SetPass leaves the pass's channel mask in a global that GL.Begin reads
// through the accessor at the end, so a script sets the pass before it begins immediate drawing.
Material& SelfMaterial(ScriptingObjectPtr self) { return *ManagedWrapperToNativeOrThrow<Material>(self); }

int32_t Shader_PropertyToID(ScriptingStringPtr name)
{
    // A null name gives -1 and no exception.
    if (name == nullptr)
        return -1;
    // The converted string is a temporary that lives until the call returns, long enough for the
    // pointer taken from it.
    return PropertyNameToID(ScriptingStringToCoreDirect(name).c_str());
}

void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // Resolved before anything is created, so a missing shader throws without leaving a material
    // behind.
    Shader* native = ManagedWrapperToNativeOrThrow<Shader>(shader);
    Material* material = Material::CreateMaterial(native, 0);
    // The script object exists already, because its constructor is what calls this. The new
    // material is tied to that object, so no second wrapper is made.
    AttachManagedWrapper(self, *material);
}

void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    // The same order as creation from a shader: the source is resolved first, then copied, then
    // the copy is attached to the calling script object.
    Material* native = ManagedWrapperToNativeOrThrow<Material>(source);
    Material* material = Material::CreateMaterialCopy(*native, 0);
    AttachManagedWrapper(self, *material);
}

void ShaderVariantCollection_WarmUp(ScriptingObjectPtr self) { ManagedWrapperToNativeOrThrow<ShaderVariantCollection>(self)->WarmUp(); }

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self) { return GetOrCreateManagedWrapper(SelfMaterial(self).GetShader()); }
void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t id, float value) { SelfMaterial(self).SetFloat(id, value); }
float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t id) { return SelfMaterial(self).GetFloat(id); }
// There is no separate int storage. A float holds every integer only up to 16777216, so 16777217
// reads back as 16777216.
void Material_SetIntImpl(ScriptingObjectPtr self, int32_t id, int32_t value) { SelfMaterial(self).SetFloat(id, static_cast<float>(value)); }

// Truncated toward zero; values outside the int32 range saturate rather
// than overflow.
int32_t Material_GetIntImpl(ScriptingObjectPtr self, int32_t id)
{
    const float value = SelfMaterial(self).GetFloat(id);
    // A NaN is the only value unequal to itself. It gives 0, and it must be caught first because
    // the range tests below let it through to the cast.
    if (!(value == value))
        return 0;
    // The bound is 2 to the power 31, the first float above the int32 range; INT32_MAX itself has
    // no exact float form.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // In range by now, so the cast is defined: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(value);
}

void Material_SetColorImpl(ScriptingObjectPtr self, int32_t id, const ColorRGBAf* value) { SelfMaterial(self).SetColor(id, *value); }
void Material_GetColorImpl(ScriptingObjectPtr self, int32_t id, ColorRGBAf* value) { *value = SelfMaterial(self).GetColor(id); }

void Material_SetVectorImpl(ScriptingObjectPtr self, int32_t id, const float* value)
{
    // Reads four floats, x to w, into the colour's r to a. A vector and a colour set under one id
    // are therefore the same property, and the later write wins.
    SelfMaterial(self).SetColor(id, ColorRGBAf(value[0], value[1], value[2], value[3]));
}

void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t id, ScriptingObjectPtr texture)
{
    Material& material = SelfMaterial(self);
    // The texture is unwrapped without throwing, so a script's null reaches the material as a null
    // texture.
    material.SetTexture(id, static_cast<Texture*>(ManagedWrapperGetNativePtr(texture)));
}

ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t id) { return GetOrCreateManagedWrapper(SelfMaterial(self).GetTexture(id)); }

// The script's count must lie within the array: a count that does not is
// refused before any element is read.
int32_t CheckedCount(ScriptingArrayPtr values, int32_t count)
{
    // Checked before the length is read, so the array setters below need no null test of their
    // own.
    if (values == nullptr)
        RaiseArgumentNullException("values");
    const uint32_t length = ScriptingArrayLength(values);
    // The sign is tested before the cast, which would turn -1 into 4294967295. For an array of 4,
    // counts 0 to 4 pass and 5 raises.
    if (count < 0 || static_cast<uint32_t>(count) > length)
        RaiseArgumentException("Invalid array count %d for an array of %u elements", count, length);
    return count;
}

void Material_SetFloatArrayImpl(ScriptingObjectPtr self, int32_t id, ScriptingArrayPtr values, int32_t count)
{
    Material& material = SelfMaterial(self);
    const int32_t n = CheckedCount(values, count);
    // A count of 0 leaves the property as it was and avoids asking for element 0 of an array that
    // may be empty. The 4 is the size of one float element.
    if (n > 0)
        material.SetFloatArray(id, static_cast<const float*>(ScriptingArrayElementPtr(values, 0, 4)), n);
}

void Material_SetVectorArrayImpl(ScriptingObjectPtr self, int32_t id, ScriptingArrayPtr values, int32_t count)
{
    Material& material = SelfMaterial(self);
    const int32_t n = CheckedCount(values, count);
    // The count is in vectors, not floats: elements are 16 bytes, so a count of 3 covers 12
    // floats.
    if (n > 0)
        material.SetVectorArray(id, static_cast<const float*>(ScriptingArrayElementPtr(values, 0, 16)), n);
}

bool Material_HasProperty(ScriptingObjectPtr self, int32_t id) { return SelfMaterial(self).HasProperty(id); }

// The channel mask from the last Material_SetPass that got as far as the native call; -1 before
// the first one or when that call failed.
int32_t g_LastPassChannels = -1;

// A pass of the active subshader that needs soft vegetation is not set up
// while the current quality level (or no quality settings) has it off, as
// the render loops skip it.
bool PassAllowedByQuality(int pass, const Material& material)
{
    Shader* shader = material.GetShader();
    ShaderLabShader* runtime = shader ? shader->GetShaderLabShader() : nullptr;
    // Without a shader or any subshader there are no pass flags to consult, so the quality level
    // forbids nothing.
    if (!runtime || runtime->m_SubShaders.empty())
        return true;
    const SubShader& sub = runtime->GetActiveSubShader();
    // The index is compared with the pass count before it is used. An index past the end counts as
    // allowed here, since refusing it is the caller's task.
    if (pass >= static_cast<int>(sub.m_Passes.size()) || !(sub.m_Passes[pass]->m_Flags & kPassFlagSoftVegetation))
        return true;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality && quality->GetCurrent().softVegetation;
}

bool Material_SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = SelfMaterial(self);
    const int count = material.GetPassCount();
    // Valid passes run from 0 to count - 1: with 2 passes, -1 and 2 are logged as errors and
    // return false.
    if (pass < 0 || pass >= count)
    {
        LogMessage(FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material.GetName(),
                                count)
                       .c_str(),
                   0, "", 1058, kLogModeError, material.GetInstanceID(), 0, nullptr);
        return false;
    }
    // A pass switched off by quality returns false without a log entry, since this is a normal
    // setting and not a script mistake.
    if (!PassAllowedByQuality(pass, material))
        return false;
    // Without the engine's global values (graphics not started) the pass
    // reads the material's own and the defaults.
    ShaderPassContext* global = GetGlobalPassContextPtr();
    // Stands in when there is no global context. It is a named local so that it outlives the
    // SetPass call that may use it.
    ShaderPassContext empty;
    // The index was checked against the active subshader, so that is the
    // one whose pass is set up.
    Shader* shader = material.GetShader();
    // 0 is only a placeholder for a material without a shader.
    const int subShader = shader ? shader->GetActiveSubShaderIndex() : 0;
    // The calls refused above return before this line, so the mask and the record below keep the
    // values of the last call that reached it.
    g_LastPassChannels = material.SetPass(pass, global ? *global : empty, subShader);
    // A shared record of the last pass setup. It is written on failure too, with a false result,
    // so it does not go on describing an earlier pass.
    SetPassRecord& record = GetSetPassRecord();
    record.shaderInstanceID = shader ? shader->GetInstanceID() : 0;
    record.channelMask = g_LastPassChannels;
    record.result = g_LastPassChannels != -1;
    return record.result;
}

// Reads the queue in effect, while the setter below stores a custom one, so the two are not a
// plain pair over one field.
int32_t Material_get_renderQueue(ScriptingObjectPtr self) { return SelfMaterial(self).GetActualRenderQueue(); }
void Material_set_renderQueue(ScriptingObjectPtr self, int32_t value) { SelfMaterial(self).SetCustomRenderQueue(value); }

void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    // Resolved before the keyword string is converted, so a bad receiver throws first.
    Material& material = SelfMaterial(self);
    material.EnableKeyword(ScriptingStringToCoreDirect(keyword).c_str());
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = SelfMaterial(self);
    material.DisableKeyword(ScriptingStringToCoreDirect(keyword).c_str());
}

// A property block owns one reference to its sheet.
void MaterialPropertyBlock_InitBlock(ScriptingObjectPtr self)
{
    // Tested before the allocation, so no sheet is made without an owner.
    if (self == nullptr)
        RaiseNullReferenceException("%s", ""); // an exception without a message
    ShaderPropertySheet* sheet = VELMO_NEW(ShaderPropertySheet, kMemRenderer, kMemRenderer);
    // The script object now holds the only reference. Any pointer it held before is not released
    // here, so this runs once for each block.
    ManagedWrapperSetNativePtr(self, sheet);
}

// Also on the collector's finalizer thread: the count drops atomically.
void MaterialPropertyBlock_DestroyBlock(ScriptingObjectPtr self)
{
    // Taking the pointer also clears it, so a second destroy finds null and returns.
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(ManagedWrapperTakeNativePtr(self));
    if (sheet == nullptr)
        return;
    // Released and not deleted, because other holders may still have references to the sheet.
    sheet->Release();
}

void MaterialPropertyBlock_GetColorImpl(ScriptingObjectPtr self, int32_t id, ColorRGBAf* value)
{
    if (self == nullptr)
        RaiseNullReferenceException("%s", ""); // an exception without a message
    ShaderPropertySheet* sheet = ManagedHandleGetRecordOrThrow<ShaderPropertySheet>(self);
    const int index = sheet->FindVectorIndex(id);
    // A colour that was never set is no error: the script gets zero in all four channels.
    if (index < 0)
    {
        *value = ColorRGBAf(0, 0, 0, 0);
        return;
    }
    // Colours are kept among the sheet's vectors, so one is read as four floats and then rebuilt
    // in r, g, b, a order.
    float v[4];
    sheet->GetVector(index, v);
    *value = ColorRGBAf(v[0], v[1], v[2], v[3]);
}

// The string is what a script method is matched by. In this table the functions that pass a colour
// or vector by pointer carry the INTERNAL_CALL_ prefix, and those that pass plain values do not.
const RenderingBinding kMaterialScriptBindings[] = {
    VELMO_RENDERING_BINDING("VelmoEngine.Shader::PropertyToID", Shader_PropertyToID),
    VELMO_RENDERING_BINDING("VelmoEngine.ShaderVariantCollection::WarmUp", ShaderVariantCollection_WarmUp),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::Internal_CreateWithShader", Material_Internal_CreateWithShader),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::Internal_CreateWithMaterial", Material_Internal_CreateWithMaterial),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::get_shader", Material_get_shader),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetFloatImpl", Material_SetFloatImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetIntImpl", Material_SetIntImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::INTERNAL_CALL_SetColorImpl", Material_SetColorImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::INTERNAL_CALL_SetVectorImpl", Material_SetVectorImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetTextureImpl", Material_SetTextureImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetFloatArrayImpl", Material_SetFloatArrayImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetVectorArrayImpl", Material_SetVectorArrayImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::GetFloatImpl", Material_GetFloatImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::GetIntImpl", Material_GetIntImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::INTERNAL_CALL_GetColorImpl", Material_GetColorImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::GetTextureImpl", Material_GetTextureImpl),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::HasProperty", Material_HasProperty),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::SetPass", Material_SetPass),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::get_renderQueue", Material_get_renderQueue),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::set_renderQueue", Material_set_renderQueue),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::EnableKeyword", Material_EnableKeyword),
    VELMO_RENDERING_BINDING("VelmoEngine.Material::DisableKeyword", Material_DisableKeyword),
    VELMO_RENDERING_BINDING("VelmoEngine.MaterialPropertyBlock::InitBlock", MaterialPropertyBlock_InitBlock),
    VELMO_RENDERING_BINDING("VelmoEngine.MaterialPropertyBlock::DestroyBlock", MaterialPropertyBlock_DestroyBlock),
    VELMO_RENDERING_BINDING("VelmoEngine.MaterialPropertyBlock::INTERNAL_CALL_GetColorImpl", MaterialPropertyBlock_GetColorImpl),
};
} // namespace

// The entry count follows from the array, so adding a binding above is enough.
RenderingBindingTable GetMaterialBindings() { return {kMaterialScriptBindings, static_cast<int>(sizeof(kMaterialScriptBindings) / sizeof(kMaterialScriptBindings[0]))}; }

// Defined outside the unnamed namespace because the mask itself is private to this file. GL_Begin
// reads it here and has to cope with -1.
int32_t GetLastMaterialPassChannels() { return g_LastPassChannels; }
