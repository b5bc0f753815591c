// Display lists recorded on the client and replayed by the worker (or on
// the calling thread in pass-through), and the lookup that refreshes their
// patched property values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ComputeKernelResources.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/GfxDeviceThreaded/LoggingGfxDevice.h"

namespace display_list_tests
{

namespace
{
// Console hook for tests that provoke logged errors: it reads none of its arguments and returns
// true. The tests that install it first save the hook they found and put it back at the end,
// because later tests share that setting.
bool CountErrors(int, const char* format, va_list)
{
    return true;
}

// A logging backend with a client in front of it, registered as the current device while the rig
// lives. Tests drive the client and judge the result by the lines the backend logged. The flag
// picks whether a worker thread replays the commands or the calling thread forwards them, so one
// test body can cover both.
struct ListRig
{
    explicit ListRig(bool threaded) : backend(VELMO_NEW(LoggingGfxDevice, kMemGfxDevice))
    {
        client = CreateGfxDeviceClientWithBackend(backend, threaded);
        SetGfxDevice(client);
    }
    // The current device is cleared first, so that nothing can reach the client through it during
    // destruction. Just the client is deleted: the backend was handed to it at creation and goes
    // with it.
    ~ListRig()
    {
        SetGfxDevice(nullptr);
        VELMO_DELETE(client, kMemGfxDevice);
    }
    // Waits for the backend before touching its log, which the worker thread writes in threaded
    // mode. The wait is itself a logged call, so expected logs end with "FinishRendering" and
    // expected sizes count one line more than the work under test. The log is returned as a copy
    // and may outlive the rig.
    std::vector<std::string> Finish()
    {
        client->FinishRendering();
        return backend->log;
    }
    LoggingGfxDevice* backend;
    GfxDeviceClient* client;
};

// Four calls of which three leave a line in the backend's log. The default stencil reference is
// kept on the client and logs nothing, so its effect has to be checked through
// GetDefaultStencilRef.
void RecordSomeWork(GfxDevice& d)
{
    d.SetViewport(RectInt(1, 2, 3, 4));
    const float color[4] = {1, 0, 0, 1};
    d.Clear(kGfxClearColor, color, 1.0f, 0);
    // The list keeps its own copy: the caller's sheet goes away at once.
    {
        ShaderPropertySheet sheet;
        sheet.SetFloat(7, 0, 2.5f);
        d.SetShaderPropertiesCopied(sheet);
    }
    d.SetStencilRefDefault(5);
}

// The log identifies a sheet by a checksum of its value bytes, here the four bytes of one float.
// The 2.5 must stay equal to the value RecordSomeWork stores, or the expected line no longer
// matches.
std::string SheetLine()
{
    const float value = 2.5f;
    return "SetShaderPropertiesCopied 1 " + std::to_string(LogChecksum(&value, sizeof(value)));
}

// Ending a recording runs the work once, and a later Call runs it again. RecordSomeWork logs three
// lines, so the expected log has 3 + 3 of them, then DisableScissor and FinishRendering, and it
// must be the same with and without a worker.
TEST(DisplayList, RecordedWorkRunsOnceAtTheEndAndAgainOnEachCall)
{
    std::vector<std::string> logs[2];
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        EXPECT_TRUE(rig.client->IsRecordingDisplayList());
        RecordSomeWork(*rig.client);
        // Checked without a worker only, where the log belongs to this thread. With a worker,
        // reading it before Finish would race with the thread that appends to it.
        if (!threaded)
        {
            EXPECT_TRUE(rig.backend->log.empty()); // recorded, not forwarded
        }
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(rig.client->EndRecordingDisplayList(list, nullptr));
        ASSERT_NE(nullptr, list);
        EXPECT_FALSE(rig.client->IsRecordingDisplayList());
        EXPECT_EQ(rig.client->HasStream(), rig.client->IsRecording());
        // Overwrites the 5 left by the recording, so that the 5 expected after the call can come
        // from nothing but the list.
        rig.client->SetStencilRefDefault(0);
        list->Call(nullptr);
        EXPECT_EQ(5, rig.client->GetDefaultStencilRef()); // restored from the list
        // The creator lets go while the call is still queued.
        list->Release();
        // A command behind the queued call: its place in the log, after the second set of list
        // lines, shows that the call kept its position in the stream although the creator's
        // reference is already gone.
        rig.client->DisableScissor();
        logs[threaded] = rig.Finish();
    }
    const std::vector<std::string> expected = {"SetViewport 1 2 3 4", "Clear 1 1 0 0 1 1 0", SheetLine(),
                                               "SetViewport 1 2 3 4", "Clear 1 1 0 0 1 1 0", SheetLine(),
                                               "DisableScissor", "FinishRendering"};
    EXPECT_EQ(expected, logs[0]);
    EXPECT_EQ(expected, logs[1]);
}

// A texture upload makes a recording unrepeatable: EndRecordingDisplayList still runs the work
// once but returns false and hands out no list. A false result therefore doesn't mean that the
// work was lost.
TEST(DisplayList, OneShotWorkRunsOnceAndKeepsNoList)
{
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        const uint8_t pixels[16] = {1, 2, 3};
        rig.client->UploadTexture2D(TextureID(3), TextureDimension(2), pixels, 16, 2, 2, static_cast<GraphicsFormat>(8), 1,
                                    0, 0);
        // The out parameter starts as a non-null value that is no list, so the null check below
        // proves that EndRecordingDisplayList writes it even when it keeps nothing.
        ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
        EXPECT_FALSE(rig.client->EndRecordingDisplayList(list, nullptr));
        EXPECT_EQ(nullptr, list);
        const std::vector<std::string> log = rig.Finish();
        // One line for the upload and one for FinishRendering; a second run of the recording would
        // make it three.
        ASSERT_EQ(2u, log.size()) << threaded;
        EXPECT_EQ(0u, log[0].find("UploadTexture2D 3 2 16")) << log[0];
    }
}

TEST(DisplayList, ObjectsMadeOrFreedWhileRecordingAreMadeOnceAndKeepNoList)
{
    // Each replay would make or free the object again: the recording runs
    // once and is dropped.
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        const uint8_t vertices[32] = {1, 2, 3};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.stride = 16;
        desc.target = kGfxBufferTargetVertex;
        // The pointers returned while recording have to be usable at once, before the backend has
        // made anything: the same recording deletes this buffer and the surface again further
        // down.
        GfxBuffer* buffer = rig.client->CreateBuffer(desc, vertices);
        RenderSurfaceBase* surface =
            rig.client->CreateRenderColorSurface(TextureID(9), 8, 8, 1, 1, TextureDimension(2), 8, 0);
        rig.client->DestroyRenderSurface(surface);
        rig.client->DeleteBuffer(buffer);
        // A parameter set goes after the recorded work that still names it.
        rig.client->DestroyGpuProgramParameters(reinterpret_cast<GpuProgramParameters*>(uintptr_t(0x40)));
        ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
        EXPECT_FALSE(rig.client->EndRecordingDisplayList(list, nullptr)) << threaded;
        EXPECT_EQ(nullptr, list);
        const std::vector<std::string> log = rig.Finish();
        // The texts end before the object's number or address, and rfind at position 0 asks
        // whether a line starts with them. The test thus counts creations and releases without
        // depending on how the backend numbers its objects.
        for (const char* once : {"CreateBuffer #", "CreateColorSurfacePlatform #", "DestroyRenderSurfacePlatform #",
                                 "DeleteBuffer #", "DestroyGpuProgramParameters "})
            EXPECT_EQ(1, std::count_if(log.begin(), log.end(),
                                       [&](const std::string& line) { return line.rfind(once, 0) == 0; }))
                << threaded << " " << once;
        // Index of the first line that starts with the text, or the log's size when there is none.
        // The counts above already report a missing line, so the comparison below only has to
        // settle the order.
        const auto position = [&](const char* start) {
            return std::find_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }) -
                   log.begin();
        };
        EXPECT_LT(position("DeleteBuffer #"), position("DestroyGpuProgramParameters ")) << threaded;
    }
}

// The counts trace who holds the inner list: one reference for the test, a second from the
// recording that called it, and back to one once the outer list is gone. The viewport line appears
// five times: at the end of each of the two recordings, twice through the outer calls, and once
// through the last inner call.
TEST(DisplayList, AListCalledInsideAnotherLivesAsLongAsTheOuterOne)
{
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ThreadedDisplayList* inner = nullptr;
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        rig.client->SetViewport(RectInt(1, 2, 3, 4));
        ASSERT_TRUE(rig.client->EndRecordingDisplayList(inner, nullptr));
        ThreadedDisplayList* outer = nullptr;
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        // Called while the client records, so the call goes into the outer list instead of running
        // at once.
        inner->Call(nullptr);
        ASSERT_TRUE(rig.client->EndRecordingDisplayList(outer, nullptr));
        // Every replay of the outer list replays the inner one; none of them
        // drops the outer list's reference on it.
        outer->Call(nullptr);
        outer->Call(nullptr);
        // The outer calls may still be queued on the worker at this point. Reference counts are
        // compared after a wait, when no command in flight can still change them.
        rig.client->FinishRendering();
        EXPECT_EQ(2, inner->GetReferenceCount()) << threaded;
        outer->Release();
        rig.client->FinishRendering();
        EXPECT_EQ(1, inner->GetReferenceCount()) << threaded;
        inner->Call(nullptr);
        // Dropped right after the call above, which may still be waiting for the worker. The fifth
        // viewport line shows that the call ran all the same.
        inner->Release();
        const std::vector<std::string> log = rig.Finish();
        EXPECT_EQ(5, std::count(log.begin(), log.end(), std::string("SetViewport 1 2 3 4"))) << threaded;
    }
}

// The caller needs the tile size before it can cut its data into tiles, so creation must fill both
// outputs even though a recording is open. The recording then gives no list, and the work reaches
// the backend once: creation, one tile and FinishRendering make three lines.
TEST(DisplayList, ASparseTextureMadeWhileRecordingAnswersAtOnce)
{
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        int32_t tileWidth = 0, tileHeight = 0;
        rig.client->CreateSparseTexture(TextureID(5), 256, 256, static_cast<GraphicsFormat>(8), 1, &tileWidth,
                                        &tileHeight);
        EXPECT_EQ(128, tileWidth) << threaded;
        EXPECT_EQ(64, tileHeight) << threaded;
        const uint8_t tile[16] = {4, 5, 6};
        rig.client->UploadSparseTextureTile(TextureID(5), 0, 1, 0, tile, 16, 8);
        ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
        EXPECT_FALSE(rig.client->EndRecordingDisplayList(list, nullptr));
        EXPECT_EQ(nullptr, list);
        const std::vector<std::string> log = rig.Finish();
        ASSERT_EQ(3u, log.size()) << threaded;
        EXPECT_EQ(0u, log[0].find("CreateSparseTexture 5 256x256")) << log[0];
        EXPECT_EQ(0u, log[1].find("UploadSparseTextureTile 5 0 1 0 data")) << log[1];
    }
}

TEST(DisplayList, ComputeReadsAreRefusedWhileRecording)
{
    // A list would give the answer only after the call returned.
    const ConsoleHook previous = GetConsoleHook();
    // The refused reads log errors, which this hook takes so that they don't reach the hook that
    // was installed before.
    SetConsoleHook(&CountErrors);
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
        // The 0xAA bytes mark the memory as untouched: a refused read must leave them as they are,
        // not clear them.
        uint8_t destination[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        rig.client->GetComputeBufferData(ComputeBufferID(3), destination, sizeof(destination), 0);
        ComputeProgramHandle program = rig.client->CreateComputeProgram(nullptr, 0);
        ComputeKernelResources kernel;
        rig.client->ResolveComputeProgramResources(program, &kernel, nullptr, nullptr, 0);
        ThreadedDisplayList* list = nullptr;
        rig.client->EndRecordingDisplayList(list, nullptr);
        rig.client->DestroyComputeProgram(program);
        const std::vector<std::string> log = rig.Finish();
        for (uint8_t byte : destination)
            EXPECT_EQ(0xAA, byte) << threaded;
        // Other lines may appear, such as the program's own, so the test doesn't fix the log's
        // size. It demands that no line starts with either of the refused calls.
        for (const std::string& line : log)
        {
            EXPECT_NE(0u, line.find("GetComputeBufferData")) << threaded;
            EXPECT_NE(0u, line.find("ResolveComputeProgramResources")) << threaded;
        }
    }
    SetConsoleHook(previous);
}

// An end without a begin and a begin inside a recording both return false, and the second leaves
// the open recording as it was: the viewport set afterwards still ends up in the list.
TEST(DisplayList, NestingAndUnmatchedEndsAreRefused)
{
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CountErrors);
    ListRig rig(true);
    ThreadedDisplayList* list = nullptr;
    EXPECT_FALSE(rig.client->EndRecordingDisplayList(list, nullptr));
    ASSERT_TRUE(rig.client->BeginRecordingDisplayList());
    EXPECT_FALSE(rig.client->BeginRecordingDisplayList());
    rig.client->SetViewport(RectInt(0, 0, 8, 8));
    ASSERT_TRUE(rig.client->EndRecordingDisplayList(list, nullptr));
    list->Call(nullptr);
    list->Release();
    SetConsoleHook(previous);
    // The viewport runs once when the recording ends and once for the call; FinishRendering is the
    // third line.
    EXPECT_EQ(3u, rig.Finish().size());
}

// Calls the lookup directly, without a device. It returns how many elements it copied, which may
// be fewer than wanted, and must leave the destination alone where it has nothing to copy.
TEST(DisplayList, PatchValuesComeFromTheSheetAndTheBuiltins)
{
    BuiltinShaderParamValues builtins;
    // Each matrix is an identity with its own index in the translation. Element 0 is 1 in all of
    // them, which shows that some matrix was copied; the translation tells which one, and the
    // check at the end of the test uses it.
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
    {
        builtins.matrices[i].SetIdentity();
        builtins.matrices[i].Get(0, 3) = static_cast<float>(i);
    }
    ShaderPropertySheet sheet;
    const int tint = 1234;
    const float three[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_GE(sheet.SetArray(tint, kShaderPropVector, three, 3), 0);

    // wanted is the element count the patch asks for, copied the count the lookup must report, and
    // firstValue the first float afterwards, where -1 means that nothing was written.
    struct Case
    {
        const char* what;
        int32_t name;
        int valueClass;
        uint32_t elementSize;
        uint16_t wanted;
        uint32_t copied;
        float firstValue;
    };
    // The sheet holds three vectors, so asking for four copies three. The matrix cases trace the
    // end of the table: index 20 with four wanted copies two, 20 and 21, and index 22 copies none.
    const Case cases[] = {
        {"array of 3 into 4", tint, kPropertyClassVector, 16, 4, 3, 1.0f},
        {"absent property", 1235, kPropertyClassVector, 16, 1, 0, -1.0f},
        {"built-in matrix", static_cast<int32_t>(kPropertyNameBuiltinMatrix | 5u), kPropertyClassMatrix, 64, 1, 1, 1.0f},
        {"built-in matrix cut at the table end", static_cast<int32_t>(kPropertyNameBuiltinMatrix | 20u),
         kPropertyClassMatrix, 64, 4, 2, 1.0f},
        {"built-in index past the table", static_cast<int32_t>(kPropertyNameBuiltinMatrix | 22u), kPropertyClassMatrix,
         64, 1, 0, -1.0f},
        {"built-in vector past the table", static_cast<int32_t>(kPropertyNameBuiltinVector | 117u),
         kPropertyClassVector, 16, 1, 0, -1.0f},
    };
    for (const Case& c : cases)
    {
        ProgramValuePatch patch = {0, c.name, -1, 0, 0, 0, c.wanted};
        // Room for the largest case, four matrices of 16 floats each, filled with -1 so that
        // untouched memory can be recognised.
        std::vector<float> destination(16 * 4, -1.0f);
        EXPECT_EQ(c.copied, ReadPatchPropertyValue(patch, destination.data(), c.valueClass, c.elementSize, builtins,
                                                   &sheet))
            << c.what;
        EXPECT_EQ(c.firstValue, destination[0]) << c.what;
    }
    // The built-in matrix 5 carries its index in its translation.
    ProgramValuePatch matrixPatch = {0, static_cast<int32_t>(kPropertyNameBuiltinMatrix | 5u), -1, 0, 0, 0, 1};
    Matrix4x4f out;
    ReadPatchPropertyValue(matrixPatch, &out, kPropertyClassMatrix, 64, builtins, &sheet);
    EXPECT_EQ(5.0f, out.Get(0, 3));
}

// The fifth patch class holds 32-bit integers: a call replays the sheet's
// value of the property, or 0 when the sheet lacks it, whatever default the
// first run bound.
TEST(DisplayList, IntegerPatchesReplayTheSheetsValueOrZero)
{
    // The lookups are shared with other tests, so the current set is kept and restored at the end;
    // the copy below changes one entry and leaves the rest as they were.
    const ProgramValueLookups saved = GetProgramValueLookups();
    ProgramValueLookups lookups = saved;
    // The default is the same 77 that the recorded bytes hold. Were it kept or looked up during a
    // call, 77 would show in the log where 0 is expected.
    lookups.defaultBuffer = []() -> uint32_t { return 77; };
    SetProgramValueLookups(lookups);
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        ListRig rig(threaded != 0);
        // One recorded command whose 32-bit value is patched, then the end.
        const uint32_t bytes[3] = {10050, 77, 10129};
        ProgramValuePatchList patches;
        // The first field is a byte offset into the recorded data: 4 is the second word, the 77.
        // The second field is the property to look up at each call.
        patches.records[kPatchBuffers].push_back(ProgramValuePatch{4, 4321, -1, 0, 0, 1, 1});
        // The list is filled from raw bytes instead of a recording, so nothing runs before the
        // first Call and three calls give exactly three lines.
        ThreadedDisplayList* list = VELMO_NEW(ThreadedDisplayList, kMemGfxDevice, kMemGfxDevice, *rig.client);
        list->SetData(bytes, sizeof(bytes), patches);
        ShaderPropertySheet with;
        with.SetBuffer(4321, 9, 0);
        // This sheet isn't empty: it holds a value under a different property, so the 0 must come
        // from the missing name and not from a missing sheet, which the null call covers.
        ShaderPropertySheet without;
        without.SetBuffer(4322, 5, 0);
        list->Call(&with);
        list->Call(&without);
        list->Call(nullptr);
        list->Release();
        const std::vector<std::string> expected = {"EndDynamicBatching 9", "EndDynamicBatching 0", "EndDynamicBatching 0",
                                                   "FinishRendering"};
        EXPECT_EQ(expected, rig.Finish()) << threaded;
    }
    SetProgramValueLookups(saved);
}
// A texture patch replays the sheet's texture, or the default one where
// texture and sampler disagree on multisampling, as the first run bound it.
TEST(DisplayList, TexturePatchesKeepTheMultisampleCheck)
{
    const ProgramValueLookups saved = GetProgramValueLookups();
    const ConsoleHook previous = GetConsoleHook();
    SetConsoleHook(&CountErrors);
    // Static because the lookup below is a lambda without captures, which can't read a local
    // variable of the test. The loop sets it before the call that consults it.
    static bool s_TextureMultisampled = false;
    ProgramValueLookups lookups = saved;
    // The flag word doubles as the command that logs the texture id after it.
    lookups.findTexture = [](const ShaderPropertySheet*, int32_t, PropertyTextureResult& out) {
        out.textureID = 42;
        out.flags = 10050;
        out.dimension = 2;
        out.multisampled = s_TextureMultisampled ? 1 : 0;
        return true;
    };
    lookups.defaultTexture = [](int32_t) { return 99; };
    SetProgramValueLookups(lookups);
    // A disagreement in either direction must bind the default texture 99; with texture and
    // sampler both multisampled the texture 42 that the lookup found stays.
    const struct
    {
        bool texture, sampler;
        const char* bound;
    } cases[] = {{true, false, "EndDynamicBatching 99"}, {false, true, "EndDynamicBatching 99"}, {true, true, "EndDynamicBatching 42"}};
    for (const auto& c : cases)
    {
        s_TextureMultisampled = c.texture;
        ListRig rig(true);
        // Commands with one word each; the binding starts at the second's.
        const uint32_t bytes[7] = {10050, 1, 10050, 2, 10050, 7, 10129};
        ProgramValuePatchList patches;
        // Byte 8 is where the second command begins. The fourth field carries the sampler's side
        // of the comparison. In the expected log the second command's 2 is unchanged, while the
        // third command's 7 has given way to the texture id.
        patches.records[kPatchTextures].push_back(ProgramValuePatch{8, 4321, 0, c.sampler ? 1 : 0, 2, 1, 1});
        ThreadedDisplayList* list = VELMO_NEW(ThreadedDisplayList, kMemGfxDevice, kMemGfxDevice, *rig.client);
        list->SetData(bytes, sizeof(bytes), patches);
        ShaderPropertySheet sheet;
        list->Call(&sheet);
        list->Release();
        const std::vector<std::string> expected = {"EndDynamicBatching 1", "EndDynamicBatching 2", c.bound, "FinishRendering"};
        EXPECT_EQ(expected, rig.Finish()) << c.texture << c.sampler;
    }
    // Put back after the last rig is gone, so neither the hook nor the lookups of this test can
    // serve a later one.
    SetConsoleHook(previous);
    SetProgramValueLookups(saved);
}
} // namespace

}  // namespace display_list_tests
