/*
 * Starts a test runtime with the shader classes before each shader asset test, stops it
 * afterwards, and builds a minimal parsed shader.
 */
#include "tests/Shaders/ShaderAssetTestSupport.h"

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/Support/Runtime/TestRuntime.h"

void ShaderAssetTest::SetUp()
{
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
    };
    StartTestRuntime(setup);
}

void ShaderAssetTest::TearDown()
{
    // The default shaders are unloaded first, while the runtime they belong to is still running.
    Shader::UnloadDefaultShaders();
    StopTestRuntime();
}

SerializedShader MakeTestParsedForm(const char* name)
{
    SerializedShader shader;
    shader.m_Name = name;
    SerializedSubShader& sub = shader.m_SubShaders.emplace_back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_Type = kShaderPassNormal;
    pass.m_State.m_Name = "P0";
    return shader;
}
