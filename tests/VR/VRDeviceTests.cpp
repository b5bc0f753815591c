/*
 * Checks how VR plugins reach the device interface and how their devices are recorded. The fixture
 * starts a runtime whose build settings enable two device names, and registrations are filtered
 * against that list. Plugins get the function table from the interface registry by its identifier,
 * while the other test calls the registration function directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "Runtime/VR/StereoModule.h"
#include "Runtime/VR/VRDevice.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

namespace
{
class VRDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterVRModule();
        TestRuntimeSetup setup;
        setup.registerClasses = [] { BuildSettings::RegisterClass(); };
        StartTestRuntime(setup);
        BuildSettings* build = MakeGameManager<BuildSettings>(kBuildSettings);
        // The two names are cased differently from those registered later, so a match shows that
        // case is ignored.
        build->enabledVRDevices.push_back(core::string("Cardboard"));
        build->enabledVRDevices.push_back(core::string("daydream"));
    }
    void TearDown() override { StopTestRuntime(); }

    static VRDeviceDescriptor Descriptor(const char* name, char fill)
    {
        VRDeviceDescriptor d;
        // The whole record is filled first and the name written over its start, so the bytes after
        // the NUL still show whether everything was copied. The name must leave room for its NUL.
        memset(d.bytes, fill, sizeof(d.bytes));
        strcpy(d.bytes, name);
        return d;
    }
};

class TestStereo : public IStereoModule
{
public:
    void* QueryStereo() override { return this; }
};
} // namespace

TEST_F(VRDeviceTest, PluginsFindTheInterfaceUnderItsIdentifier)
{
    PluginInterfaceRegistryTable* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry);
    const VRDeviceInterface* table =
        static_cast<const VRDeviceInterface*>(registry->FindInterfaceByParts(0x3C1FEEFF22F14E65ull, 0x80CCBA4F19682DF3ull));
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(&VRRegisterDevice, table->RegisterDevice);
    // No stereo module in this build: none; a registered one answers.
    EXPECT_EQ(nullptr, table->QueryStereo());
    TestStereo stereo;
    SetStereoModuleInterface(&stereo);
    EXPECT_EQ(&stereo, table->QueryStereo());
    // The module lives on this stack frame, so the pointer to it must be cleared before the test
    // returns.
    SetStereoModuleInterface(nullptr);
}

TEST_F(VRDeviceTest, OnlyEnabledDevicesOnePerNameTheLatestLast)
{
    const VRDeviceDescriptor unknown = Descriptor("Oculus", 1);
    VRRegisterDevice(&unknown);
    EXPECT_EQ(0u, GetVRDeviceCount());

    const VRDeviceDescriptor first = Descriptor("CARDBOARD", 1), other = Descriptor("Daydream", 2),
                             again = Descriptor("cardboard", 3);
    VRRegisterDevice(&first);
    VRRegisterDevice(&other);
    // Has the same name as the first device apart from case, so it takes that one's place and goes
    // to the end, which moves Daydream to index 0.
    VRRegisterDevice(&again);
    ASSERT_EQ(2u, GetVRDeviceCount());
    EXPECT_STREQ("Daydream", GetVRDevice(0)->bytes);
    EXPECT_STREQ("cardboard", GetVRDevice(1)->bytes);
    EXPECT_EQ(3, GetVRDevice(1)->bytes[kVRDeviceDescriptorSize - 1]); // the whole record is copied
    EXPECT_EQ(1u, FindVRDevice("CardBoard"));
    // A name that isn't found gives the device count, here 2, so callers compare the result with
    // the count.
    EXPECT_EQ(2u, FindVRDevice("none"));

    // A name that fills the whole record is read within it.
    VRDeviceDescriptor unterminated;
    // There is no NUL anywhere in the record. The name is not an enabled one either, so the count
    // stays at 2.
    memset(unterminated.bytes, 'x', sizeof(unterminated.bytes));
    VRRegisterDevice(&unterminated);
    EXPECT_EQ(2u, GetVRDeviceCount());
}
