/*
 * Runs material tests on a small live runtime: a fake device, one supported program type and a
 * handful of registered classes. Caps and device go in before the runtime starts, and come out
 * after it stops. Shaders are built in memory from a parsed form that uses the same program type
 * as the caps, so they need the fixture's set-up first. The streaming helpers turn an object into
 * bytes and back through its own transfer method.
 */
#include "tests/Shaders/MaterialTestSupport.h"

#include <cstring>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

namespace
{
const int kTestProgramType = 4;
}

GpuProgram* ProgramMakingDevice::CreateGpuProgram(int, const void*, size_t, CreateGpuProgramOutput& output)
{
    // 0x5 is binary 101, so bits 0 and 2 are set. The program text is never looked at, which lets
    // placeholder text pass as a program.
    output.channelMask = 0x5;
    return VELMO_NEW(GpuProgram, kMemGfxDevice);
}

void MaterialTest::SetUp()
{
    LogCapture::Begin();
    GraphicsCaps& caps = *GetGraphicsCaps();
    // The caps are global, so they are copied before the overwrite below and put back in TearDown.
    m_SavedCaps = caps.gles;
    caps.gles.programTypes[0] = kTestProgramType;
    caps.gles.programTypeCount = 1;
    // Device() is virtual, so a derived fixture can supply another device; it must be usable by
    // the time SetUp runs.
    SetRealGfxDevice(&Device());
    SetGfxDevice(&Device());
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        ShaderVariantCollection::RegisterClass();
        PlayerSettings::RegisterClass();
        RegisterTextureClasses();
    };
    StartTestRuntime(setup);
}

void MaterialTest::TearDown()
{
    Shader::UnloadDefaultShaders();
    StopTestRuntime();
    // The device belongs to the fixture and dies with it. Clearing both pointers keeps the globals
    // from dangling, and doing so only after the runtime has stopped leaves a device in place
    // during shutdown.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    GetGraphicsCaps()->gles = m_SavedCaps;
    LogCapture::End();
}

void MaterialTest::SetColorSpace(int colorSpace)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // Created on the first call only; later calls in the same test change the same object.
    if (!settings)
        settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    settings->m_ActiveColorSpace = colorSpace;
}

Shader* MakeTestShader(const char* name, const char* queue, const char* programText)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    // The reference points into m_Props, and adding another property may move the elements. Finish
    // with it before the next call, as is done for _MainTex, which is added last.
    auto addProperty = [&](const char* property, int type, float x, float y, float z, float w) -> SerializedProperty& {
        SerializedProperty& p = parsed.m_PropInfo.m_Props.emplace_back();
        p.m_Name = property;
        p.m_Type = type;
        p.m_DefValue[0] = x;
        p.m_DefValue[1] = y;
        p.m_DefValue[2] = z;
        p.m_DefValue[3] = w;
        return p;
    };
    addProperty("_Color", kShaderPropertyTypeColor, 1, 1, 1, 1);
    addProperty("_Cutoff", kShaderPropertyTypeRange, 0.5f, 0, 1, 0);
    SerializedProperty& tex = addProperty("_MainTex", kShaderPropertyTypeTexture, 0, 0, 0, 0);
    tex.m_DefTexture.m_DefaultName = "white";
    tex.m_DefTexture.m_TexDim = 2;
    SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
    // Tag names and values are both stored as registered ids. With a null queue no entry is made
    // at all.
    if (queue)
        sub.m_Tags.tags[RegisterShaderTag("Queue")] = RegisterShaderTag(queue);
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_Type = kShaderPassNormal;
    pass.m_State.m_Name = "P0";
    for (int stage : {kProgramStageVertex, kProgramStageFragment})
    {
        const char* kCode = programText ? programText : "program";
        pass.m_ProgramMask |= 1u << stage;
        SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        program.m_GpuProgramType = kTestProgramType;
        // Copies the characters without the closing zero: "program" gives 7 bytes.
        program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(kCode), reinterpret_cast<const UInt8*>(kCode) + std::strlen(kCode));
    }

    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    // The parsed form must be in place before Parse, and AfterParse comes last.
    shader->Parse();
    shader->AfterParse();
    return shader;
}

dynamic_array<UInt8> WriteStreamed(Object& object)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    // Writing goes through a cache, so it has to be completed before the bytes are returned.
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

void ReadStreamed(const dynamic_array<UInt8>& bytes, Object& object, TransferInstructionFlags flags)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(flags);
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // Only transfers the data. A caller that needs the loaded object awake calls AwakeAfterLoad
    // itself.
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

dynamic_array<UInt8> WriteMaterial(Material& material) { return WriteStreamed(material); }

void ReadMaterial(const dynamic_array<UInt8>& bytes, Material& material) { ReadStreamed(bytes, material); }
