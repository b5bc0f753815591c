/*
 * Checks the global registries that turn shader keywords, tags and property names into integers,
 * and the keyword set built on the keyword indices. A new name takes the next free number and a
 * repeated name gets its first number back. Tests that expect exact values, such as 33 for the
 * first user keyword, therefore depend on starting with just the built-in entries. The reverse
 * lookup from number to name and registration from several threads at once are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Containers/String.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Shaders/ShaderTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class ShaderRegistryTest : public ShaderTest
{
};

std::string ToText(const ShaderKeywordSet& set)
{
    core::string text;
    set.ToString(text);
    return text.c_str();
}
}

TEST_F(ShaderRegistryTest, BuiltinKeywordsComeFirstAndUserKeywordsFollow)
{
    EXPECT_EQ(0, ShaderKeywords::Create("SPOT"));
    EXPECT_EQ(kKeywordFogExp, ShaderKeywords::Create("FOG_EXP"));
    EXPECT_EQ(32, ShaderKeywords::Create("EDITOR_VISUALIZATION"));
    // Built-in keywords fill indices 0 to 32, so the first new name takes 33. An index that nobody
    // holds has an empty name, not a null one.
    EXPECT_EQ(33, ShaderKeywords::Create("MY_KEYWORD"));
    EXPECT_EQ(33, ShaderKeywords::Create("MY_KEYWORD"));
    EXPECT_STREQ("MY_KEYWORD", ShaderKeywords::GetName(33));
    EXPECT_STREQ("", ShaderKeywords::GetName(34));
}

TEST_F(ShaderRegistryTest, KeywordStringsParseAndWriteSorted)
{
    ShaderKeywordSet set;
    // Runs of spaces, also at the ends, produce no empty keyword: the count is 2.
    set.ParseString("  FOG_EXP   LIGHTMAP_ON ");
    EXPECT_EQ(2, set.Count());
    EXPECT_TRUE(set.IsEnabled(18));
    EXPECT_TRUE(set.IsEnabled(11));
    EXPECT_EQ("FOG_EXP LIGHTMAP_ON", ToText(set));

    // Tabs belong to names; the empty string clears.
    set.ParseString("A\tB");
    // A count of 1 also shows that parsing replaces the two keywords set before.
    EXPECT_EQ(1, set.Count());
    EXPECT_EQ("A\tB", ToText(set));
    set.ParseString("");
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ("", ToText(set));

    // A prefix sorts first.
    set.ParseString("FOG_EXP2 FOG_EXP");
    EXPECT_EQ("FOG_EXP FOG_EXP2", ToText(set));
}

TEST_F(ShaderRegistryTest, KeywordsPastTheLimitAreIgnoredWithoutTouchingOthers)
{
    // Fills the remaining indices so that K255 ends up holding the last one, 255.
    for (int i = ShaderKeywords::GetCount(); i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, ShaderKeywords::Create(("K" + std::to_string(i)).c_str()));
    LogCapture::Clear();
    EXPECT_EQ(kShaderKeywordNone, ShaderKeywords::Create("ONE_TOO_MANY"));
    EXPECT_EQ(kShaderKeywordNone, ShaderKeywords::Create("ONE_TOO_MANY"));
    // Two refused attempts give one message, and one log entry also contains the built-in name
    // SPOT.
    EXPECT_EQ(1, LogCapture::Count("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored."));
    EXPECT_EQ(1, LogCapture::Count(" SPOT"));

    // The ignored keyword sets no bit, least of all the 256th keyword's.
    ShaderKeywordSet set;
    set.ParseString("ONE_TOO_MANY K255");
    EXPECT_EQ(1, set.Count());
    EXPECT_TRUE(set.IsEnabled(255));
    // The none value must be refused by Disable as well as by Enable; mapped onto a bit, it could
    // clear or set the one that belongs to K255.
    set.Disable(ShaderKeywords::Create("ONE_TOO_MANY"));
    EXPECT_TRUE(set.IsEnabled(255));
    set.Reset();
    set.Enable(ShaderKeywords::Create("ONE_TOO_MANY"));
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(ShaderRegistryTest, ConcurrentRegistrationGivesOneIndexPerName)
{
    const int before = PropertyNameToID("_BeforeThreads");
    // Sized before the threads start: each thread writes its own element, picked by t, which is
    // captured by value because the loop changes it. The vectors are captured by reference and
    // outlive the threads, which are joined below.
    std::vector<int> same(4), different(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([t, &same, &different] {
            same[t] = ShaderKeywords::Create("SHARED_NEW");
            different[t] = ShaderKeywords::Create(("OWN_" + std::to_string(t)).c_str());
            for (int i = 0; i < 200; ++i)
                PropertyNameToID(("_Threaded" + std::to_string(i)).c_str());
            RegisterShaderTag("SharedTag");
        });
    }
    for (auto& t : threads)
        t.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(same[0], same[t]);
    std::sort(different.begin(), different.end());
    EXPECT_EQ(different.end(), std::unique(different.begin(), different.end()));
    // 33 built-in keywords, one SHARED_NEW and four OWN_ names make 38.
    EXPECT_EQ(38, ShaderKeywords::GetCount());
    // The 200 names took 200 consecutive ids after the one made before.
    std::vector<int> ids;
    for (int i = 0; i < 200; ++i)
        ids.push_back(PropertyNameToID(("_Threaded" + std::to_string(i)).c_str()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(before + 1, ids.front());
    EXPECT_EQ(before + 200, ids.back());
    EXPECT_EQ(ids.end(), std::unique(ids.begin(), ids.end()));
    FastPropertyName next;
    // The id after the 200 is unused, so threads that lost the race for a name took no extra id.
    next.index = before + 201;
    EXPECT_STREQ("<noninit>", next.GetName());
    EXPECT_EQ(kFirstFreeShaderTagID, RegisterShaderTag("sharedtag"));
}

TEST_F(ShaderRegistryTest, TagsInternCaseInsensitively)
{
    EXPECT_EQ(1, RegisterShaderTag("LIGHTMODE"));
    EXPECT_EQ(1, RegisterShaderTag("lightmode"));
    EXPECT_EQ(1, RegisterShaderTag("LightMode"));
    // The spelling stored in the table is returned, not the one last asked for.
    EXPECT_EQ("LIGHTMODE", std::string(GetShaderTagName(1).c_str()));
    EXPECT_EQ(4, RegisterShaderTag("VERTEX"));
    EXPECT_EQ(4, g_ShaderLightModeTags[1]);
    // Tag ids by light mode index. FindShaderLightMode goes the other way: it returns 8 for the
    // shadow caster tag, and index 8 holds tag 2.
    const int lightModes[kShaderLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < kShaderLightModeCount; ++i)
        EXPECT_EQ(lightModes[i], g_ShaderLightModeTags[i]) << i;
    EXPECT_EQ(8, FindShaderLightMode(RegisterShaderTag("shadowcaster")));
    EXPECT_EQ(14, kShaderTagRenderType);
    EXPECT_EQ(0, RegisterShaderTag(""));
    EXPECT_EQ("", std::string(GetShaderTagName(0).c_str()));
    // 27 is the highest tag in the table above, so a new name gets 28, and 29 is still unknown.
    EXPECT_EQ(28, RegisterShaderTag("Opaque"));
    EXPECT_EQ("Opaque", std::string(GetShaderTagName(RegisterShaderTag("OPAQUE")).c_str()));
    EXPECT_EQ("<unknown tag>", std::string(GetShaderTagName(29).c_str()));
}

TEST_F(ShaderRegistryTest, PropertyNameIds)
{
    // Ids are compared unsigned because the highest bit can be set. For the built-in names the two
    // high bits select a group and the rest is the index within it: _Time is 0x40000000 with index
    // 74.
    struct Case
    {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"", 0},
        {"<noninit>", 0xFFFFFFFFu},
        {"_Time", 0x40000000u | 74},
        {"velmo_MotionVectorsParams", 0x40000000u | 116},
        {"glstate_matrix_projection", 0x80000000u},
        {"white", 0xC0000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, static_cast<uint32_t>(PropertyNameToID(c.name))) << c.name;

    // Two names share one id, and the reverse lookup gives the velmo_ spelling for both.
    FastPropertyName alias("glstate_light0_diffuse");
    EXPECT_EQ(PropertyNameToID("velmo_LightColor0"), alias.index);
    EXPECT_STREQ("velmo_LightColor0", alias.GetName());

    const int a = PropertyNameToID("_Color");
    const int b = PropertyNameToID("_color");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, PropertyNameToID("_Color"));
    FastPropertyName n;
    n.index = a;
    EXPECT_STREQ("_Color", n.GetName());
    n.index = static_cast<int32_t>(0x40000000u | 117);
    EXPECT_STREQ("<noninit>", n.GetName());
    n.index = -1;
    EXPECT_STREQ("<noninit>", n.GetName());
}

TEST_F(ShaderRegistryTest, PropertyNameHashes)
{
    // The hash is the CRC-32 with its highest bits cleared, which is why the leading C of the
    // check value below turns into 0.
    EXPECT_EQ(0u, ComputePropertyNameHash(""));
    // CRC-32 of "123456789" is 0xCBF43926.
    EXPECT_EQ(0x0BF43926u, ComputePropertyNameHash("123456789"));
    const int id = PropertyNameToID("_MainTex");
    FastPropertyName found;
    found.FindByHash(ComputePropertyNameHash("_MainTex"));
    EXPECT_EQ(id, found.index);
    // A failed search overwrites the index found before with -1.
    found.FindByHash(ComputePropertyNameHash("_NeverRegistered"));
    EXPECT_EQ(-1, found.index);
}

TEST_F(ShaderRegistryTest, StaticNamesResolveAtStartup)
{
    EXPECT_EQ("_StaticQueuedName", StaticNameAtFirstStart());
}
