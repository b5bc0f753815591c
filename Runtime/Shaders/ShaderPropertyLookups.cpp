#include "Runtime/Shaders/ShaderPropertyLookups.h"

#include <cmath>
#include <cstring>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
const float kZeroVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kZeroFloat = 0.0f;
const ShaderTextureValue kZeroTexture = {0, 0, 0, 0, 0, 0, 0, 0, 0};

DefaultTextureIDProvider s_DefaultTextureProvider = nullptr;

enum { kBuiltinIndexMask = 0x3FFFFFFF, kFirstTaggedID = 0x40000000 };

bool IsDynamicID(int32_t name) { return name >= 0 && name < kFirstTaggedID; }

uint32_t Tag(int32_t name) { return static_cast<uint32_t>(name) & kPropertyNameTagMask; }

const BuiltinShaderParamValues* DeviceBuiltins()
{
    return HasGfxDevice() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr;
}

// The device's built-in value of a tagged id (false when out of range or
// without a device).
bool LookupBuiltin(int32_t name, PropertyValueRef& out)
{
    const BuiltinShaderParamValues* builtins = DeviceBuiltins();
    if (builtins == nullptr)
        return false;
    const int index = name & kBuiltinIndexMask;
    switch (Tag(name))
    {
    case kPropertyNameBuiltinMatrix:
        if (index >= kBuiltinMatrixCount)
            return false;
        out.value = &builtins->matrices[index];
        out.count = GetBuiltinMatrixArraySize(index);
        break;
    case kPropertyNameBuiltinTexture:
        if (index >= kBuiltinTextureCount)
            return false;
        out.value = &builtins->textures[index];
        out.count = 1;
        break;
    default:
        if (index >= kBuiltinVectorCount)
            return false;
        out.value = &builtins->vectors[index];
        out.count = GetBuiltinVectorArraySize(index);
        break;
    }
    out.index = index;
    out.source = kValueSourceBuiltin;
    return true;
}

bool FindInSheet(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, PropertyValueRef& out)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindPropertyIndex(name, kind);
    if (index < 0)
        return false;
    out.value = sheet->GetValuePtr(index);
    out.index = 0;
    out.count = sheet->GetArraySize(index);
    return true;
}

PropertyValueRef LookupNumeric(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name,
                               ShaderPropertyKind kind, const void* defaultValue)
{
    PropertyValueRef result;
    result.value = defaultValue;
    if (name == -1)
    {
        result.source = kValueSourceNoProperty;
        return result;
    }
    if (IsDynamicID(name))
    {
        if (FindInSheet(first, name, kind, result))
            result.source = kValueSourceFirstSheet;
        else if (FindInSheet(second, name, kind, result))
            result.source = kValueSourceSecondSheet;
        return result;
    }
    if (!LookupBuiltin(name, result))
        result = PropertyValueRef{defaultValue, -1, 1, kValueSourceDefault};
    return result;
}

// The sheet's texture record for the id when present.
const ShaderTextureValue* SheetTexture(const ShaderPropertySheet* sheet, int32_t name)
{
    if (sheet == nullptr)
        return nullptr;
    const int offset = sheet->FindTextureOffset(name);
    return offset < 0 ? nullptr : &sheet->GetTextureValueAt(offset);
}

// Built-in texture entries share the first six fields of a texture record.
const ShaderTextureValue* BuiltinTexture(int32_t name)
{
    const BuiltinShaderParamValues* builtins = DeviceBuiltins();
    const int index = name & kBuiltinIndexMask;
    if (builtins == nullptr || Tag(name) != kPropertyNameBuiltinTexture || index >= kBuiltinTextureCount)
        return nullptr;
    return reinterpret_cast<const ShaderTextureValue*>(&builtins->textures[index]);
}

bool UsableFor(const ShaderTextureValue* record, int dimension)
{
    return record != nullptr && record->textureID != 0 && (dimension == 1 || dimension == record->dimension);
}

bool IsTaggedID(int32_t name) { return name != -1 && Tag(name) != 0; }

// One default record per dimension (and special flag), refreshed at use:
// lookups run on the rendering thread only.
const ShaderTextureValue* DefaultTextureRecord(int dimension, bool special)
{
    static ShaderTextureValue records[2][8];
    const int slot = dimension >= 0 && dimension < 8 ? dimension : 0;
    ShaderTextureValue& record = records[special ? 1 : 0][slot];
    record = ShaderTextureValue();
    record.dimension = dimension;
    record.expectedDimension = dimension;
    record.defaultTextureName = -1;
    record.scaleOffsetIndex = record.texelSizeIndex = record.hdrIndex = -1;
    record.textureID = s_DefaultTextureProvider != nullptr ? s_DefaultTextureProvider(dimension, special) : 0;
    return &record;
}

int32_t DefaultTextureID(int dimension)
{
    return s_DefaultTextureProvider != nullptr ? s_DefaultTextureProvider(dimension, false) : 0;
}

// ---- Lookups installed into the program-value writers

ShaderPropertyKind KindOfClass(int valueClass)
{
    switch (valueClass)
    {
    case kPropertyClassFloat: return kShaderPropFloat;
    case kPropertyClassVector: return kShaderPropVector;
    case kPropertyClassMatrix: return kShaderPropMatrix;
    case kPropertyClassTexture: return kShaderPropTexture;
    default: return kShaderPropBuffer;
    }
}

bool FindNumericForPrograms(const ShaderPropertySheet* sheet, int32_t name, int valueClass, PropertyLookupResult& out)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindPropertyIndex(name, KindOfClass(valueClass));
    if (index < 0)
        return false;
    out.data = sheet->GetValuePtr(index);
    out.count = sheet->GetArraySize(index);
    out.lookupIndex = index;
    return true;
}

void TextureResultOf(const ShaderTextureValue& record, PropertyTextureResult& out)
{
    out.textureID = record.textureID;
    out.flags = record.dimension; // the binding's flag word carries the dimension
    out.dimension = record.dimension;
    out.multisampled = record.bindMultisampled;
}

bool FindTextureForPrograms(const ShaderPropertySheet* sheet, int32_t name, PropertyTextureResult& out)
{
    const ShaderTextureValue* record = SheetTexture(sheet, name);
    if (record == nullptr || record->textureID == 0)
        return false;
    TextureResultOf(*record, out);
    out.lookupIndex = sheet->FindTextureOffset(name);
    return true;
}

bool FindBufferForPrograms(const ShaderPropertySheet* sheet, int32_t name, uint32_t& handle, int32_t& lookupIndex)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindPropertyIndex(name, kShaderPropBuffer);
    if (index < 0)
        return false;
    handle = sheet->GetBuffer(index);
    lookupIndex = index;
    return true;
}

bool FindBuiltinNumericForPrograms(int32_t name, int, PropertyLookupResult& out)
{
    PropertyValueRef found;
    if (!LookupBuiltin(name, found))
        return false;
    out.data = found.value;
    out.count = found.count;
    out.lookupIndex = found.index;
    out.source = kPropertySourceBuiltin;
    return true;
}

bool FindBuiltinTextureForPrograms(int32_t name, PropertyTextureResult& out)
{
    const ShaderTextureValue* record = BuiltinTexture(name);
    if (record == nullptr || record->textureID == 0)
        return false;
    TextureResultOf(*record, out);
    out.lookupIndex = name & kBuiltinIndexMask;
    out.source = kPropertySourceBuiltin;
    return true;
}

// A sampler's texture as the value writers bind it: an unlisted property
// takes its declared default ("white", "bump", ...) before the dimension's.
bool FindSamplerTextureForPrograms(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name,
                                   int32_t dimension, PropertyTextureResult& out)
{
    const PropertyValueRef found = LookupTextureForSampler(first, second, name, dimension, false);
    if (found.source == kValueSourceDefault)
        return false;
    TextureResultOf(*static_cast<const ShaderTextureValue*>(found.value), out);
    switch (found.source)
    {
    case kValueSourceFirstSheet:
        out.source = kPropertySourceFirstSheet;
        out.lookupIndex = first->FindTextureOffset(name);
        break;
    case kValueSourceSecondSheet:
        out.source = kPropertySourceSecondSheet;
        out.lookupIndex = second->FindTextureOffset(name);
        break;
    default:
        out.source = kPropertySourceBuiltin;
        out.lookupIndex = found.index;
        break;
    }
    return true;
}

} // namespace

PropertyValueRef LookupFloatValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name)
{
    return LookupNumeric(first, second, name, kShaderPropFloat, &kZeroFloat);
}

PropertyValueRef LookupVectorValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name)
{
    return LookupNumeric(first, second, name, kShaderPropVector, kZeroVector);
}

PropertyValueRef LookupMatrixValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name)
{
    return LookupNumeric(first, second, name, kShaderPropMatrix, kIdentityMatrix);
}

PropertyValueRef LookupTextureValue(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name)
{
    PropertyValueRef result{&kZeroTexture, -1, 1, kValueSourceDefault};
    if (name == -1)
    {
        result.source = kValueSourceNoProperty;
        return result;
    }
    const ShaderPropertySheet* sheets[2] = {first, second};
    for (int s = 0; s < 2; ++s)
    {
        const ShaderTextureValue* record = SheetTexture(sheets[s], name);
        if (record != nullptr && record->textureID != 0)
            return PropertyValueRef{record, 0, 1, s == 0 ? kValueSourceFirstSheet : kValueSourceSecondSheet};
    }
    return result;
}

PropertyValueRef LookupTextureForSampler(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                         int32_t name, int dimension, bool specialDefault)
{
    if (IsTaggedID(name))
    {
        const ShaderTextureValue* builtin = BuiltinTexture(name);
        if (UsableFor(builtin, dimension))
            return PropertyValueRef{builtin, name & kBuiltinIndexMask, 1, kValueSourceBuiltin};
    }
    // A built-in name the device has no usable texture for may still be
    // set in a sheet (a global texture of that name).
    if (name != -1)
    {
        const ShaderPropertySheet* sheets[2] = {first, second};
        for (int s = 0; s < 2; ++s)
        {
            const ShaderTextureValue* record = SheetTexture(sheets[s], name);
            if (record == nullptr)
                continue;
            if (UsableFor(record, dimension))
                return PropertyValueRef{record, 0, 1, s == 0 ? kValueSourceFirstSheet : kValueSourceSecondSheet};
            if (IsTaggedID(record->defaultTextureName))
            {
                const ShaderTextureValue* builtin = BuiltinTexture(record->defaultTextureName);
                if (UsableFor(builtin, dimension))
                    return PropertyValueRef{builtin, record->defaultTextureName & kBuiltinIndexMask, 1, kValueSourceBuiltin};
            }
        }
    }
    return PropertyValueRef{DefaultTextureRecord(dimension, specialDefault), -1, 1, kValueSourceDefault};
}

void SetDefaultTextureIDProvider(DefaultTextureIDProvider provider) { s_DefaultTextureProvider = provider; }

void FillTextureBinding(const ShaderTextureValue& texture, int bindPoint, int samplerBindPoint,
                        bool samplerMultisampled, TextureBinding& out)
{
    out.bindPoint = bindPoint;
    out.samplerBindPoint = samplerBindPoint;
    // On a mismatch the flag is the texture's; otherwise both agree.
    out.multisampled = texture.bindMultisampled != 0;
    out.textureID = SamplerTextureID(texture.textureID, out.multisampled, samplerMultisampled, DefaultTextureID(texture.dimension));
}

void InitTexturePropertyDefault(ShaderTextureValue& record, int declaredDimension, const char* defaultName)
{
    record.textureID = 0;
    record.expectedDimension = declaredDimension;
    record.defaultTextureName = defaultName != nullptr && defaultName[0] != '\0' ? PropertyNameToID(defaultName) : -1;
}

void SetShaderTimeValues(float t)
{
    if (!HasGfxDevice())
        return;
    float dt = 0.0f, sdt = 0.0f;
    if (TimeManager* time = GetTimeManagerPtr())
    {
        if (t < 0.0f)
            t = static_cast<float>(time->GetTimeSinceLevelLoad());
        dt = time->GetDeltaTime();
        sdt = time->GetSmoothDeltaTime();
    }
    else if (t < 0.0f)
        t = 0.0f;
    auto limit = [](float v) { return v < 0.005f ? 0.005f : (v > 0.2f ? 0.2f : v); };
    dt = limit(dt);
    sdt = limit(sdt);

    InitializeBuiltinParamNames();
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const float pi = 3.1415927f;
    struct Entry
    {
        const char* name;
        Vector4f value;
    } entries[] = {
        {"_Time", Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t)},
        {"_SinTime", Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t))},
        {"_CosTime", Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t))},
        {"_PiTime", Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi))},
        {"velmo_DeltaTime", Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt)},
    };
    for (const Entry& entry : entries)
    {
        int index = -1;
        if (FindBuiltinVectorParam(entry.name, index) && index >= 0)
            builtins.SetVector(index, entry.value);
    }
}

namespace
{
void StartLookups(void*) { InstallShaderPropertyLookups(); }
void StopLookups(void*)
{
    SetProgramValueLookups(ProgramValueLookups());
}
} // namespace

void InstallShaderPropertyLookups()
{
    ProgramValueLookups lookups;
    lookups.findNumeric = &FindNumericForPrograms;
    lookups.findTexture = &FindTextureForPrograms;
    lookups.findBuffer = &FindBufferForPrograms;
    lookups.findBuiltinNumeric = &FindBuiltinNumericForPrograms;
    lookups.findBuiltinTexture = &FindBuiltinTextureForPrograms;
    lookups.findSamplerTexture = &FindSamplerTextureForPrograms;
    lookups.defaultTexture = &DefaultTextureID;
    SetProgramValueLookups(lookups);
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_LookupRegistration(StartLookups, StopLookups, 1);
}
