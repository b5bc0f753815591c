/*
 * Starts and stops the small runtime that the line and trail tests run in, and backs the test
 * vertex buffer with a vector. Log capture opens first and closes last, so messages from starting
 * and stopping the runtime fall inside it.
 */
#include "tests/Lines/LinesTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

void* MemoryVBO::AllocateVertexMemory(uint32_t bytes, const DynamicVBOChunkHandle&)
{
    // Each allocation replaces the previous chunk's bytes with zeros and may move the storage, so
    // an earlier pointer must not be used after it.
    memory.assign(bytes, 0);
    return memory.data();
}

void LinesTest::SetUp()
{
    LogCapture::Begin();
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        // Autodestructing trails destroy their object through it.
        DelayedCallManager::RegisterClass();
        RegisterCameraModuleClasses();
        // A node without materials of its own takes the default one.
        Shader::RegisterClass();
        Material::RegisterClass();
        LineRenderer::RegisterClass();
        TrailRenderer::RegisterClass();
    };
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    StartTestRuntime(setup);
    GetMessageHandler().Initialize();
}

void LinesTest::TearDown()
{
    StopTestRuntime();
    LogCapture::End();
}
