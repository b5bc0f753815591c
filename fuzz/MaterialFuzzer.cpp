// Materials read from serialized bytes: a material with colours, floats,
// textures, keywords, tags and disabled passes is written once; every input
// edits those bytes (overwrites at offsets and a cut), and the result is
// read into a fresh material, woken, its keywords, properties and hash
// used, and written back.

#include <cstdint>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::NewObject;
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

dynamic_array<UInt8>* s_Original = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(false);
    RegisterGameObjectClasses();
    RegisterGameManagerClasses();
    NamedObject::RegisterClass();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    PlayerSettings::RegisterClass();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetTypeRegistry().CallInitCallbacks();

    Material* material = NewObject<Material>();
    material->SetName("Fuzzed");
    material->SetShaderKeywords("_ALPHA_ON _NORMALMAP FOG_LINEAR");
    VelmoPropertySheet& saved = material->GetSavedProperties();
    saved.m_Floats[PropertyNameToID("_Cutoff")] = 0.5f;
    saved.m_Floats[PropertyNameToID("_Glossiness")] = 0.25f;
    saved.m_Colors[PropertyNameToID("_Color")] = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    saved.m_Colors[PropertyNameToID("_EmissionColor")] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    saved.m_TexEnvs[PropertyNameToID("_MainTex")];
    saved.m_TexEnvs[PropertyNameToID("_BumpMap")];
    material->SetCustomRenderQueue(2450);
    material->SetOverrideTagByID(RegisterShaderTag("RenderType"), RegisterShaderTag("Opaque"));
    s_Original = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*material, *s_Original);
    DestroyObject(material);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    dynamic_array<UInt8> bytes(*s_Original);
    // Bytes 0..1: where the bytes are cut (past the end keeps them whole);
    // then {offset (2 bytes), value} edits, the offset counted modulo the
    // length; trailing bytes are appended.
    const size_t cut = (static_cast<size_t>(data[0]) << 8 | data[1]) % (bytes.size() + 64);
    size_t at = 2;
    for (; at + 2 < size; at += 3)
        bytes[(static_cast<size_t>(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    Material* material = NewObject<Material>();
    ReadStoredForm(bytes, *material);
    material->AwakeAfterLoad(kDidLoadFromDisk);
    material->SetShaderKeywords(material->GetShaderKeywords().c_str());
    material->IsKeywordEnabled("_ALPHA_ON");
    material->ComputeCRC();
    material->GetColor(PropertyNameToID("_Color"));
    material->GetFloat(PropertyNameToID("_Cutoff"));
    material->GetActualRenderQueue();
    dynamic_array<UInt8> again(kMemTempAlloc);
    WriteStoredForm(*material, again);
    DestroyObject(material);
    return 0;
}
