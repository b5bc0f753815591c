// PlayerPrefs over the user-defaults store in a folder of the test's own,
// a member whose internal call is not registered, and LayerMask's
// conversions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TempFolder.h"

namespace
{
namespace VE = VelmoEngine;

// Runs PlayerPrefs on a real user-defaults store whose folder is redirected through an environment
// variable, so the tests neither read nor change the user's own settings. The standard store is a
// shared object: the fixture releases it before and after each test, so the next access opens it
// from the current location. The last two tests need no stored values and cover an unregistered
// internal call and the layer mask conversions.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        ASSERT_FALSE(m_Folder.path().empty());
        // Set before the release below. A store opened afterwards then resolves its path in the
        // test's folder.
        setenv("XDG_CONFIG_HOME", m_Folder.path().c_str(), 1);
        ReleaseStandardUserDefaults();
    }
    void TearDown() override
    {
        // The store is released while the variable still names the folder and before m_Folder, a
        // member, is destroyed.
        ReleaseStandardUserDefaults();
        unsetenv("XDG_CONFIG_HOME");
    }
    TempFolder m_Folder{"api-prefs"};
};

XentraString* S(const char* text) { return xentra_string_new(text); }
// A null string gets its own text, so a test can tell it from an empty one.
std::string Text(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }

TEST_F(PreferencesTest, ValuesRoundTripAndOtherKindsGiveTheDefault)
{
    ASSERT_EQ(RunAsInternalCall([] {
                  VE::PlayerPrefs::SetInt(S("score"), 42);
                  VE::PlayerPrefs::SetString(S("name"), S("Ana"));
              }),
              nullptr);
    EXPECT_EQ(VE::PlayerPrefs::GetIntOrZero(S("score")), 42);
    EXPECT_EQ(VE::PlayerPrefs::GetIntOrZero(S("missing")), 0);
    // The key exists but holds a string, so the caller's default of -5 comes back. Nothing is
    // converted, and the next line shows the same for an int read as a string.
    EXPECT_EQ(VE::PlayerPrefs::GetInt(S("name"), -5), -5);
    EXPECT_EQ(Text(VE::PlayerPrefs::GetString(S("score"), S("dflt"))), "dflt");
    EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(S("missing"))), "");
    EXPECT_EQ(Text(VE::PlayerPrefs::GetStringOrEmpty(S("name"))), "Ana");
    EXPECT_TRUE(VE::PlayerPrefs::HasKey(S("score")));
}

TEST_F(PreferencesTest, DeleteAllKeepsOtherComponentsKeysAndIsSaved)
{
    // Stored under another component's name, which DeleteAll must leave alone.
    GetStandardUserDefaults().SetString("plugin.token", "abc", "MakerPlugin");
    ASSERT_EQ(RunAsInternalCall([] {
                  VE::PlayerPrefs::SetInt(S("level"), 3);
                  VE::PlayerPrefs::Save();
                  VE::PlayerPrefs::DeleteAll();
              }),
              nullptr);
    // Read back from the file: the deletion was saved without another Save.
    ReleaseStandardUserDefaults();
    EXPECT_FALSE(VE::PlayerPrefs::HasKey(S("level")));
    // HasKey finds the key although another component wrote it: lookup spans components, while
    // deletion does not.
    EXPECT_TRUE(VE::PlayerPrefs::HasKey(S("plugin.token")));
    EXPECT_EQ(GetStandardUserDefaults().Get("plugin.token").text, "abc");
}

TEST_F(PreferencesTest, AMemberWhoseNameIsNotRegisteredRaisesMissingMethodWithTheFullName)
{
    static InternalCall<int32_t (*)()> s_Unbound("VelmoEngine.QualitySettings::NoSuchMember()");
    // The second round shows that a failed lookup is not remembered as resolved; the call raises
    // again with the same name.
    for (int i = 0; i < 2; ++i)
    {
        Raised raised = Raise([] { s_Unbound(); });
        EXPECT_EQ(raised.klass, "System.MissingMethodException");
        EXPECT_EQ(raised.message, "VelmoEngine.QualitySettings::NoSuchMember()");
    }
    EXPECT_FALSE(s_Unbound.IsResolved());
    // The counterpart with a registered member: an empty class name means that no exception was
    // raised.
    EXPECT_EQ(Raise([] { VE::QualitySettings::get_activeColorSpace(); }).klass, "");
}

TEST_F(PreferencesTest, LayerMasksKeepEveryBitAndUnknownLayersAreMinusOne)
{
    // Sets bits 31, 2 and 0. Bit 31 is the sign bit, so a conversion that clamped negative values
    // would lose it.
    VE::LayerMask mask = VE::LayerMask::op_ImplicitFromInt(INT32_MIN | 5);
    EXPECT_EQ(VE::LayerMask::op_ImplicitToInt(mask), INT32_MIN | 5);
    EXPECT_EQ(mask.get_value(), INT32_MIN | 5);
    EXPECT_EQ(VE::LayerMask::NameToLayer(S("No Such Layer")), -1);
}
} // namespace
