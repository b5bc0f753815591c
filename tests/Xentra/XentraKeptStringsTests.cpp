#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
std::string Text(XentraString* s) { return xentra_string_to_utf8(s).c_str(); }

XentraString* Get(XentraKeptStrings& kept, const char* text) { return kept.Get(text, static_cast<uint32_t>(std::strlen(text))); }

// Clears the stack below the caller, so no stale copy of a pointer keeps
// its object through a collection, then collects a few times with strings
// of the same size made and dropped between, which take freed memory.
__attribute__((noinline)) void CollectWithGarbage()
{
    volatile char area[16384];
    for (size_t i = 0; i < sizeof(area); ++i)
        area[i] = 0;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 2000; ++i)
            xentra_string_new("xyz");
        xentra_gc_collect();
    }
}

// A weak handle to the string the call gives, made in a frame of its own.
template<class F>
__attribute__((noinline)) XentraGCHandle WeakTo(F get)
{
    return xentra_gchandle_new_weakref(get(), false);
}
} // namespace

TEST(XentraKeptStrings, ATextAskedForAgainGetsItsKeptStringUntilNewerTextsTakeItsPlace)
{
    xentra_domain_get();
    XentraKeptStrings kept(2);
    XentraString* a = Get(kept, "alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Text(a), "alpha");
    EXPECT_EQ(Get(kept, "alpha"), a);
    // Another buffer of the same text, and a text with the same length.
    const std::string copy = "alpha";
    EXPECT_EQ(kept.Get(core::string(copy.c_str())), a);
    XentraString* b = Get(kept, "alphb");
    EXPECT_NE(b, a);
    EXPECT_EQ(Text(b), "alphb");
    EXPECT_EQ(Get(kept, "alpha"), a);
    EXPECT_EQ(Get(kept, "alphb"), b);
    // A third text takes the place kept longest: the first one's.
    XentraString* c = Get(kept, "gamma");
    EXPECT_EQ(Get(kept, "alphb"), b);
    EXPECT_EQ(Get(kept, "gamma"), c);
    XentraString* again = Get(kept, "alpha");
    EXPECT_NE(again, a);
    EXPECT_EQ(Text(again), "alpha");

    // The empty text is the runtime's empty string; illegal UTF-8 gives null
    // (with the error) and takes no place.
    EXPECT_EQ(Get(kept, ""), xentra_string_empty());
    XentraString* gamma = Get(kept, "gamma");
    {
        LogCapture::Scope capture;
        EXPECT_EQ(Get(kept, "bad \xc3"), nullptr);
        EXPECT_TRUE(LogCapture::Contains("Invalid UTF-8"));
    }
    EXPECT_EQ(Get(kept, "gamma"), gamma);
    EXPECT_EQ(Get(kept, "alpha"), again);
}

TEST(XentraKeptStrings, KeptAndInternedStringsOutliveCollections)
{
    xentra_domain_get();
    XentraKeptStrings kept(1);
    const XentraGCHandle keptWeak = WeakTo([&] { return Get(kept, "kept through"); });
    const XentraGCHandle internedWeak = WeakTo([] { return xentra_string_intern("interned through"); });
    CollectWithGarbage();
    XentraObject* keptNow = xentra_gchandle_get_target(keptWeak);
    XentraObject* internedNow = xentra_gchandle_get_target(internedWeak);
    ASSERT_NE(keptNow, nullptr);
    ASSERT_NE(internedNow, nullptr);
    EXPECT_EQ(Get(kept, "kept through"), keptNow);
    EXPECT_EQ(Text(static_cast<XentraString*>(keptNow)), "kept through");
    EXPECT_EQ(xentra_string_intern("interned through"), internedNow);
    EXPECT_EQ(Text(static_cast<XentraString*>(internedNow)), "interned through");
    xentra_gchandle_free(keptWeak);
    xentra_gchandle_free(internedWeak);
}

TEST(XentraKeptStrings, InterningGivesOneStringPerText)
{
    xentra_domain_get();
    XentraString* visibility = xentra_string_intern("_Visibility");
    ASSERT_NE(visibility, nullptr);
    EXPECT_EQ(Text(visibility), "_Visibility");
    const std::string copy = "_Visibility";
    EXPECT_EQ(xentra_string_intern(copy.c_str()), visibility);
    XentraString* other = xentra_string_intern("_Visibilitz");
    EXPECT_NE(other, visibility);
    EXPECT_EQ(Text(other), "_Visibilitz");
    EXPECT_EQ(xentra_string_intern(nullptr), nullptr);
    LogCapture::Scope capture;
    EXPECT_EQ(xentra_string_intern("bad \xff"), nullptr);
    EXPECT_TRUE(LogCapture::Contains("Invalid UTF-8"));
}
