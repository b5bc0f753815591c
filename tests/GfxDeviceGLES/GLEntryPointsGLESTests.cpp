/*
 * Tests extension queries, GL strings and entry point loading in two ways. The first tests replace
 * three GL functions with fakes that read file-level lists, so the parsing can be checked without
 * a context. The later ones load a GLInterfaceGLES over the shared headless context and are
 * skipped when the machine has none. The context level selects the path: level 1 reads the single
 * extension string, level 2 the indexed list. Because the fake lists are shared, each test sets
 * what it needs before it queries.
 */
#include <cstring>
#include <thread>
#include <gtest/gtest.h>

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Utilities/Argv.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"

namespace
{
// A fake extension list for the string and indexed queries.
const char* s_FakeExtensionString = "";
// Only the first s_FakeIndexedCount entries are visible to the queries, so the count is what
// empties or fills the list.
const char* s_FakeIndexed[4] = {};
int s_FakeIndexedCount = 0;

// Names other than the two handled give null, which lets the tests check that GetGLString passes a
// null result through.
const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(s_FakeExtensionString);
    if (name == GL_VENDOR)
        return reinterpret_cast<const GLubyte*>("fake vendor");
    return nullptr;
}

// Leaves the output untouched for any other query.
void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_NUM_EXTENSIONS)
        *value = s_FakeIndexedCount;
}

const GLubyte* GL_APIENTRY FakeGetStringi(GLenum, GLuint index)
{
    return index < (GLuint)s_FakeIndexedCount ? reinterpret_cast<const GLubyte*>(s_FakeIndexed[index]) : nullptr;
}

// An interface set up by hand and never initialised, so just the three faked functions are
// assigned here.
struct FakeExtensionInterface
{
    GraphicsCaps caps;
    GLInterfaceGLES api;

    explicit FakeExtensionInterface(int level)
    {
        caps.gles.level = level;
        // caps is declared before api, so the object whose address is passed here is destroyed
        // after api.
        api.SetCaps(&caps);
        api.glGetString = FakeGetString;
        api.glGetIntegerv = FakeGetIntegerv;
        api.glGetStringi = FakeGetStringi;
    }
};

} // namespace

TEST(GLEntryPointsGLES, StringListMatchesWholeNamesOnly)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool expected;
    };
    // In the first row the name first occurs as the start of a longer one, so the search has to go
    // on after that partial hit to find the whole name at the end. An empty name must be refused
    // even though it occurs in any string.
    const Case cases[] = {
        {"GL_OES_texture_3D_extra GL_OES_texture_3D", "GL_OES_texture_3D", true},
        {"GL_OES_texture_3D_extra", "GL_OES_texture_3D", false},
        {"GL_A GL_OES_texture_3D", "GL_OES_texture_3D", true},
        {"GL_OES_texture_3D", "GL_OES_texture_3D", true},
        {"", "GL_OES_texture_3D", false},
        {"GL_A GL_B", "", false},
    };
    FakeExtensionInterface fake(1);
    for (const Case& c : cases)
    {
        s_FakeExtensionString = c.list;
        EXPECT_EQ(c.expected, IsGLExtensionSupported(fake.api, c.name)) << "'" << c.list << "' / " << c.name;
    }
    s_FakeExtensionString = "GL_A GL_B";
    EXPECT_EQ(core::string("GL_A GL_B"), GetGLExtensionString(fake.api));
    EXPECT_STREQ("fake vendor", GetGLString(fake.api, kGLStringVendor));
    EXPECT_EQ(nullptr, GetGLString(fake.api, kGLStringRenderer));
    ConsoleOutputCapture capture;
    // Index 4 is not a known string, so the lookup logs one line and returns null.
    EXPECT_EQ(nullptr, GetGLString(fake.api, 4));
    EXPECT_EQ(1, capture.Count("unknown GL string"));
}

TEST(GLEntryPointsGLES, IndexedListNeedsExactNames)
{
    s_FakeIndexed[0] = "GL_EXT_a_longer";
    s_FakeIndexed[1] = "GL_EXT_b";
    s_FakeIndexedCount = 2;
    FakeExtensionInterface fake(2);
    EXPECT_TRUE(IsGLExtensionSupported(fake.api, "GL_EXT_b"));
    // GL_EXT_a is only a prefix of the first entry and must not match it.
    EXPECT_FALSE(IsGLExtensionSupported(fake.api, "GL_EXT_a"));
    EXPECT_FALSE(IsGLExtensionSupported(fake.api, "GL_EXT_c"));
    // Each name is preceded by a space, so a non-empty indexed list begins with one while an empty
    // list gives an empty string.
    EXPECT_EQ(core::string(" GL_EXT_a_longer GL_EXT_b"), GetGLExtensionString(fake.api));
    s_FakeIndexedCount = 0;
    EXPECT_EQ(core::string(""), GetGLExtensionString(fake.api));
}

TEST(GLEntryPointsGLES, NoExtensionsOptionRefusesEveryName)
{
    static const char* argv[] = {"test_gfxdevice_gles", "-no-extensions"};
    ScopedArguments arguments(argv, 2);
    s_FakeExtensionString = "GL_A";
    s_FakeIndexed[0] = "GL_A";
    s_FakeIndexedCount = 1;
    // One interface per query path, as the option has to override both the string and the indexed
    // list.
    FakeExtensionInterface es2(1), es3(2);
    EXPECT_FALSE(IsGLExtensionSupported(es2.api, "GL_A"));
    EXPECT_FALSE(IsGLExtensionSupported(es3.api, "GL_A"));
    s_FakeIndexedCount = 0;
}

TEST(GLEntryPointsGLES, MissingNamesResolveToNull)
{
    EXPECT_EQ(nullptr, LookupGLEntryPoint("glThisEntryPointDoesNotExist"));
    EXPECT_EQ(nullptr, LookupGLEntryPoint(nullptr));
}

TEST(GLEntryPointsGLES, NoCurrentContextIsTheMarker)
{
    HeadlessGLContext* context = AcquireTestGLContext();
    if (context == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
    EXPECT_EQ((uint64_t)(uintptr_t)GetHeadlessGLContextHandle(context), GetCurrentEAGLContext());
    // A GL context is current per thread, so a new thread has none and must see the marker even
    // though this one has a context.
    std::thread other([] { EXPECT_EQ(kNoEAGLContext, GetCurrentEAGLContext()); });
    other.join();
}

TEST(GLEntryPointsGLES, LoadingOnARealContext)
{
    REQUIRE_TEST_GL_CONTEXT();
    GraphicsCaps caps;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    EXPECT_EQ(kGLContextLevelES30, caps.gles.level);
    ASSERT_NE(nullptr, api.glGetString);
    ASSERT_NE(nullptr, api.glGetError);
    EXPECT_NE(nullptr, api.glCreateProgram);
    EXPECT_NE(nullptr, api.glBindVertexArray);
    EXPECT_NE(nullptr, api.glRenderbufferStorageMultisample);
    // Desktop-only names are whatever the process exports: empty unless a
    // desktop GL library is loaded beside the ES one.
    EXPECT_EQ(LookupGLEntryPoint("glPolygonMode"), (const void*)api.glPolygonMode);
    EXPECT_EQ(LookupGLEntryPoint("glClearDepth"), (const void*)api.glClearDepth);
    EXPECT_NE(nullptr, GetGLString(api, kGLStringRenderer));
    EXPECT_EQ(&api, GetGLInterfaceGLES());

    // When the EXT name resolves, it must be the one that fills the slot, in preference to the
    // core function.
    const void* ext = LookupGLEntryPoint("glRenderbufferStorageMultisampleEXT");
    if (ext != nullptr)
    {
        EXPECT_EQ(ext, (const void*)api.glRenderbufferStorageMultisample);
    }
    // These slots have to stay null when the extension is not listed, even if the library exports
    // the names.
    if (!IsGLExtensionSupported(api, "GL_OVR_multiview"))
    {
        EXPECT_EQ(nullptr, api.glFramebufferTextureMultiviewOVR);
        EXPECT_EQ(nullptr, api.glFramebufferTextureMultisampleMultiviewOVR);
    }

    // A desktop level never tries the multiview names, whatever is exported.
    GraphicsCaps desktopCaps;
    GLInterfaceGLES desktop;
    desktop.Init(desktopCaps, kGLContextLevelGL45);
    EXPECT_EQ(nullptr, desktop.glFramebufferTextureMultiviewOVR);
    EXPECT_EQ(nullptr, desktop.glFramebufferTextureMultisampleMultiviewOVR);

    // The full string begins with a space and lists what the indexed test finds.
    const core::string all = GetGLExtensionString(api);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(' ', all[0]);
    // Starts at 1 to step over the leading space. For " GL_A GL_B" the next space is at 5, so 4
    // characters from index 1 give "GL_A". With a single name there is no second space and the
    // rest of the string is taken.
    const size_t end = all.find(' ', 1);
    const core::string first = all.substr(1, end == core::string::npos ? core::string::npos : end - 1);
    EXPECT_TRUE(IsGLExtensionSupported(api, first.c_str())) << first.c_str();

    // Level 1 reads the same list from the single extension string.
    GraphicsCaps es2Caps;
    GLInterfaceGLES es2;
    // Runs over the same ES 3 context; only the level passed in switches the query to the single
    // string.
    es2.Init(es2Caps, kGLContextLevelES20);
    EXPECT_TRUE(IsGLExtensionSupported(es2, first.c_str())) << first.c_str();
    const core::string single = GetGLExtensionString(es2);
    EXPECT_NE(core::string::npos, single.find(first.c_str()));
    EXPECT_FALSE(IsGLExtensionSupported(es2, "GL_NOT_AN_EXTENSION"));
}

TEST(GLEntryPointsGLES, NoExtensionsLeavesOnlyUnconditionalFallbacks)
{
    REQUIRE_TEST_GL_CONTEXT();
    static const char* argv[] = {"test_gfxdevice_gles", "-no-extensions"};
    // Must be in place before Init, because the option has to hold while the entry points are
    // loaded.
    ScopedArguments arguments(argv, 2);
    GraphicsCaps caps;
    GLInterfaceGLES api;
    api.Init(caps, kGLContextLevelES30);
    // Extension-gated slots without a core name stay empty.
    EXPECT_EQ(nullptr, api.glMapBufferOES);
    EXPECT_EQ(nullptr, api.glTextureView);
    EXPECT_EQ(nullptr, api.glBlendBarrier);
    EXPECT_EQ(nullptr, api.glTexPageCommitmentARB);
    // Core names are still there.
    EXPECT_NE(nullptr, api.glDrawArrays);
}
