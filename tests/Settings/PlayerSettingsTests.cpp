/*
 * Checks how player settings are stored, upgraded, clamped, reset and queried. Two helpers carry
 * the storage tests: one gives a source object unusual values, the other checks them on a copy
 * that was read from a plain stream or through a type tree. Tests for older records write a
 * current one and then edit its tree, changing the root version or field names while the data
 * bytes stay as they were. The stack trace and colour space tests also touch state outside the
 * object, the log policy and the manager slot.
 */
#include "tests/Settings/SettingsTestSupport.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Works as a pair with ExpectCustomised: a field added here is only covered once it is checked
// there too. The values differ from the defaults, so a field that was lost in storage shows up.
void Customise(PlayerSettings& s)
{
    s.productGUID = GUID(1, 2, 3, 4);
    s.companyName = "Brix";
    s.productName = "Reach";
    s.defaultScreenOrientation = 2;
    s.accelerometerFrequency = 30;
    s.m_SplashScreen.m_SplashScreenBackgroundColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    SplashScreenLogo logo;
    // A null reference, so the record depends on no other object; the duration is what gets
    // compared.
    logo.logo = PPtr<Object>(0);
    logo.duration = 3.5f;
    s.m_SplashScreen.m_SplashScreenLogos.push_back(logo);
    s.m_SplashScreen.m_SplashScreenBackgroundPortraitUvs = StoredRectf(0.1f, 0.2f, 0.3f, 0.4f);
    s.m_ActiveColorSpace = 1;
    s.m_MTRendering = false;
    // Not checked by ExpectCustomised, because this flag is not meant to travel with the record;
    // the tests look at it themselves.
    s.mobileMTRenderingBaked = true;
    s.m_StackTraceTypes[2] = 2;
    s.allowedAutorotateToLandscapeRight = false;
    s.prepareIOSForRecording = true;
    s.deferSystemGesturesMode = 9;
    s.macAppStoreCategory = "x";
    s.macFullscreenMode = 0;
    s.xboxOnePresentImmediateThreshold = 42;
    s.m_SupportedAspectRatios.ratio16x10 = false;
    s.bundleVersion = "2.3";
    s.metroInputSource = kMetroInputSourceSwapChainPanel;
    s.vrSettings.daydream.maximumSupportedHeadTracking = 7;
    s.vrSettings.oculus.dashSupport = true;
    // Appends to the default list, which already holds one entry of 0, so the 3 ends up at index 1
    // of two.
    s.m_ColorGamuts.push_back(3);
    s.targetPixelDensity = 320;
    s.androidMaxAspectRatio = 1.5f;
    s.cloudProjectId = "cloud";
    s.disableOldInputManagerSupport = true;
}

// An ASSERT that fails in here leaves only this function; the calling test carries on with its own
// checks.
void ExpectCustomised(const PlayerSettings& s)
{
    EXPECT_TRUE(s.productGUID == GUID(1, 2, 3, 4));
    EXPECT_EQ(core::string("Brix"), s.companyName);
    EXPECT_EQ(core::string("Reach"), s.productName);
    EXPECT_EQ(2, s.defaultScreenOrientation);
    EXPECT_EQ(30, s.accelerometerFrequency);
    EXPECT_TRUE(s.m_SplashScreen.m_SplashScreenBackgroundColor == ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    ASSERT_EQ(1u, s.m_SplashScreen.m_SplashScreenLogos.size());
    EXPECT_EQ(3.5f, s.m_SplashScreen.m_SplashScreenLogos[0].duration);
    EXPECT_TRUE(s.m_SplashScreen.m_SplashScreenBackgroundPortraitUvs == Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(1, s.m_ActiveColorSpace);
    EXPECT_FALSE(s.m_MTRendering);
    EXPECT_EQ(2, s.m_StackTraceTypes[2]);
    EXPECT_FALSE(s.allowedAutorotateToLandscapeRight);
    EXPECT_TRUE(s.prepareIOSForRecording);
    EXPECT_EQ(9, s.deferSystemGesturesMode);
    EXPECT_EQ(core::string("x"), s.macAppStoreCategory);
    // Customise stores 0, yet the value arrives as 1: this mode is converted on its way through
    // storage.
    EXPECT_EQ(1, s.macFullscreenMode);
    EXPECT_EQ(42u, s.xboxOnePresentImmediateThreshold);
    EXPECT_FALSE(s.m_SupportedAspectRatios.ratio16x10);
    // Left alone by Customise, so it shows that switching off 16x10 does not disturb its
    // neighbour.
    EXPECT_TRUE(s.m_SupportedAspectRatios.ratio16x9);
    EXPECT_EQ(core::string("2.3"), s.bundleVersion);
    EXPECT_EQ(kMetroInputSourceSwapChainPanel, s.metroInputSource);
    EXPECT_EQ(7, s.vrSettings.daydream.maximumSupportedHeadTracking);
    EXPECT_TRUE(s.vrSettings.oculus.dashSupport);
    ASSERT_EQ(2u, s.m_ColorGamuts.size());
    EXPECT_EQ(3, s.m_ColorGamuts[1]);
    EXPECT_EQ(320, s.targetPixelDensity);
    EXPECT_EQ(1.5f, s.androidMaxAspectRatio);
    EXPECT_EQ(core::string("cloud"), s.cloudProjectId);
    EXPECT_TRUE(s.disableOldInputManagerSupport);
}

}

class PlayerSettingsTest : public SettingsTest
{
};

TEST_F(PlayerSettingsTest, PlainStreamsRoundTripWithoutTheBakedThreadingFlag)
{
    PlayerSettings* source = Make<PlayerSettings>();
    Customise(*source);
    dynamic_array<UInt8> data = WriteObject(*source);
    // The writer wrote the old mode and then replaced it.
    EXPECT_EQ(1, source->macFullscreenMode);

    PlayerSettings* copy = Make<PlayerSettings>();
    // Source and copy both hold true before the read, so the false expected afterwards can come
    // from neither; the plain read itself has to clear the flag.
    copy->mobileMTRenderingBaked = true;
    ReadObject(data, *copy);
    ExpectCustomised(*copy);
    EXPECT_FALSE(copy->mobileMTRenderingBaked);

    // Writing the copy again gives the same bytes except the stored mode.
    dynamic_array<UInt8> again = WriteObject(*copy);
    EXPECT_EQ(data.size(), again.size());
}

TEST_F(PlayerSettingsTest, TypeTreeReadMatchesThePlainReadAndKeepsAbsentFields)
{
    PlayerSettings* source = Make<PlayerSettings>();
    Customise(*source);
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    WriteWithTypeTree(*source, source->GetType()->className, tree, data);

    // The tree leaves the read-only flag out.
    bool hasBaked = false;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        hasBaked |= strcmp(TypeTreeIterator(&tree, i).Name(), "mobileMTRenderingBaked") == 0;
    EXPECT_FALSE(hasBaked);
    // A current record is past version 12, the last one whose old splash colour gets replaced, so
    // colours in it are read as stored.
    EXPECT_EQ(14, tree.Root().Version());

    PlayerSettings* copy = Make<PlayerSettings>();
    ReadThroughTypeTree(tree, data, *copy);
    ExpectCustomised(*copy);
}

TEST_F(PlayerSettingsTest, OldSplashColourIsUpgradedOnlyInRecordsUpToVersion12)
{
    struct Case
    {
        int version;
        bool upgraded;
    };
    // 12 and 13 are the two sides of the limit; 11 and 14 show that the rule holds beyond it in
    // both directions.
    for (Case c : { Case{ 12, true }, Case{ 11, true }, Case{ 13, false }, Case{ 14, false } })
    {
        PlayerSettings* source = Make<PlayerSettings>();
        source->m_SplashScreen.m_SplashScreenBackgroundColor = PlayerSettings::kOldSplashBackgroundColor;
        TypeTree tree;
        dynamic_array<UInt8> data(kMemTempAlloc);
        WriteWithTypeTree(*source, source->GetType()->className, tree, data);
        // Node 0 is the root, whose version the reader goes by. Only the number changes: the
        // layout is still the current one, so the data bytes go on matching the tree.
        tree.GetNode(0).m_Version = static_cast<SInt16>(c.version);
        PlayerSettings* copy = Make<PlayerSettings>();
        ReadThroughTypeTree(tree, data, *copy);
        const ColorRGBAf expected = c.upgraded ? PlayerSettings::kSplashBackgroundColor : PlayerSettings::kOldSplashBackgroundColor;
        EXPECT_TRUE(copy->m_SplashScreen.m_SplashScreenBackgroundColor == expected) << c.version;
    }
}

TEST_F(PlayerSettingsTest, ConsistencyRulesClampTheirFields)
{
    struct Case
    {
        int colorSpace, density;
        size_t traces;
        uint32_t threshold;
        int expectColorSpace, expectDensity;
        uint32_t expectThreshold;
    };
    // Row one lowers colour space 5 to 1, raises density 0 to 30 and cuts eight trace entries to
    // six. Row two raises -3 to 0, lowers 2000 to 1000 and pads two entries to six. Thresholds
    // above 100 come down to 100, with 101 as the nearest case, while 100 itself stays.
    const Case cases[] = {
        { 5, 0, 8, 100, 1, 30, 100 },
        { -3, 2000, 2, 0xFFFFFFFFu, 0, 1000, 100 },
        { 1, 500, 6, 101, 1, 500, 100 },
    };
    for (const Case& c : cases)
    {
        PlayerSettings* s = Make<PlayerSettings>();
        s->m_ActiveColorSpace = c.colorSpace;
        s->targetPixelDensity = c.density;
        // Emptied first so that the resize fills every entry with 0; a default entry left in place
        // could not be told from padding.
        s->m_StackTraceTypes.clear();
        s->m_StackTraceTypes.resize_initialized(c.traces, 0);
        s->xboxOnePresentImmediateThreshold = c.threshold;
        s->CheckConsistency();
        EXPECT_EQ(c.expectColorSpace, s->m_ActiveColorSpace);
        EXPECT_EQ(c.expectDensity, s->targetPixelDensity);
        EXPECT_EQ(c.expectThreshold, s->xboxOnePresentImmediateThreshold);
        ASSERT_EQ(6u, s->m_StackTraceTypes.size());
        // Given entries keep their 0 and added ones get 1: with two traces, indices 0 and 1 stay 0
        // while 2 to 5 read 1.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(i < c.traces ? 0 : 1, s->m_StackTraceTypes[i]);
    }
}

TEST_F(PlayerSettingsTest, ResetGivesTheDefaults)
{
    PlayerSettings* s = Make<PlayerSettings>();
    // Moves the fields off their defaults first, so the checks below show what Reset wrote and not
    // what creation left behind.
    Customise(*s);
    s->Reset();
    EXPECT_EQ(4, s->defaultScreenOrientation);
    EXPECT_EQ(60, s->accelerometerFrequency);
    EXPECT_EQ(1024, s->defaultScreenWidth);
    EXPECT_TRUE(s->m_SplashScreen.m_SplashScreenLogos.empty());
    EXPECT_TRUE(s->m_SplashScreen.m_SplashScreenBackgroundColor == PlayerSettings::kSplashBackgroundColor);
    // Reset rebuilds the list instead of appending to it: two entries before, one after.
    ASSERT_EQ(1u, s->m_ColorGamuts.size());
    EXPECT_EQ(0, s->m_ColorGamuts[0]);
    EXPECT_EQ(core::string("1.0"), s->bundleVersion);
    EXPECT_EQ(2, s->macFullscreenMode);
    // Not reset: identity strings.
    EXPECT_EQ(core::string("Brix"), s->companyName);
    s->CheckConsistency();
    // Customise left 320, which lies inside the 30 to 1000 clamp and would have survived it, so 30
    // shows that Reset changed the density as well.
    EXPECT_EQ(30, s->targetPixelDensity);
}

TEST_F(PlayerSettingsTest, AutoRotationQueryAndStackTracePolicy)
{
    PlayerSettings* s = Make<PlayerSettings>();
    s->allowedAutorotateToLandscapeRight = false;
    EXPECT_FALSE(s->GetAutoRotationAllowed(2));
    EXPECT_TRUE(s->GetAutoRotationAllowed(3));
    for (int bad : { 4, -1 })
    {
        // Cleared on each round, or the message logged for 4 would also satisfy the check for -1.
        LogCapture::Clear();
        EXPECT_FALSE(s->GetAutoRotationAllowed(bad));
        EXPECT_TRUE(LogCapture::Contains("orientation out of range"));
    }

    // The position in the list is the log type: Error reads entry 0, Assert entry 1 and Warning
    // entry 2.
    const int policy[6] = { 1, 0, 2, 1, 1, 1 };
    for (int i = 0; i < 6; ++i)
        s->m_StackTraceTypes[static_cast<size_t>(i)] = policy[i];
    // Awakening copies the list into the log policy, which the queries below read without going
    // through the object.
    s->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, GetStackTraceLogType(LogType_Error));
    EXPECT_EQ(0, GetStackTraceLogType(LogType_Assert));
    EXPECT_EQ(2, GetStackTraceLogType(LogType_Warning));
    // A short list is applied only as far as it goes.
    s->m_StackTraceTypes.resize_initialized(1);
    s->m_StackTraceTypes[0] = 0;
    s->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(0, GetStackTraceLogType(LogType_Error));
    // Still the 2 from the earlier awake: entries missing from the list leave the policy for their
    // type alone.
    EXPECT_EQ(2, GetStackTraceLogType(LogType_Warning));
    // The policy is not part of the settings object and would carry over into later tests, so it
    // is put back to 1 for all types.
    SetStackTraceLogTypeAll(1);
}

TEST_F(PlayerSettingsTest, ColorSpaceQueryWithoutSettings)
{
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    // -1 means that no settings are registered, which keeps it apart from the valid values 0 and
    // 1.
    EXPECT_EQ(-1, GetActiveColorSpace());
    PlayerSettings* s = Make<PlayerSettings>();
    s->m_ActiveColorSpace = 1;
    // The query goes through the manager slot, so the object has to be registered there first;
    // TearDown empties the slot again.
    SetGameManager(kPlayerSettings, s);
    EXPECT_EQ(1, GetActiveColorSpace());
}

TEST_F(PlayerSettingsTest, OldFieldNamesReadIntoTheCurrentFields)
{
    PlayerSettings* source = Make<PlayerSettings>();
    source->bundleVersion = "7.1";
    source->defaultScreenWidthWeb = 1234;
    TypeTree tree;
    dynamic_array<UInt8> data(kMemTempAlloc);
    WriteWithTypeTree(*source, source->GetType()->className, tree, data);
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        // Renaming the nodes makes the tree look like one from an older record. The values sit in
        // the data bytes, which need no change.
        TypeTreeIterator node(&tree, i);
        if (strcmp(node.Name(), "bundleVersion") == 0)
            tree.SetFieldName(node, "iPhoneBundleVersion");
        else if (strcmp(node.Name(), "defaultScreenWidthWeb") == 0)
            tree.SetFieldName(node, "defaultWebScreenWidth");
    }
    PlayerSettings* copy = Make<PlayerSettings>();
    ReadThroughTypeTree(tree, data, *copy);
    // A fresh object starts at 1.0, so 7.1 can only have come in through the old name.
    EXPECT_EQ(core::string("7.1"), copy->bundleVersion);
    EXPECT_EQ(1234, copy->defaultScreenWidthWeb);
}
