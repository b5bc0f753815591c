/*
 * Checks the shell's device facts in two ways: pure lookups run through tables of inputs and
 * expected answers, and queries about the running machine are compared with what the system itself
 * reports. The table tests need no setup. The others touch real state, namely a temporary file's
 * attributes, the machine id and the process's idle-timer setting, so they skip where the system
 * lacks the facility or put the state back before they end.
 */
#include "Classes/DeviceSettings.h"
#include "Classes/ShellBindings.h"
#include "Platform/Shell/ShellWindow.h"
#include "Runtime/Misc/PlatformServices.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

TEST(DeviceSettings, ModelsMapToGenerationsAndDensities)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    };
    // The rows pair near neighbours so that a prefix match would fail: "iPhone2,1" is 3 but
    // "iPhone2,12" is 10001. Unlisted iPhone, iPad and iPod models still get a number per family
    // (10001, 10002, 10003) with a usable density, while a name of no family gives 0 and 0.
    const Case cases[] = {
        {"iPhone2,1", 3, 163},   {"iPhone2,12", 10001, 326}, {"iPhone5,2", 13, 326}, {"iPhone5,3", 17, 326},
        {"iPhone7,1", 22, 401},  {"iPhone7,2", 21, 326},     {"iPhone10,4", 37, 326}, {"iPhone10,6", 39, 458},
        {"iPhone1,2", 10001, 326}, {"iPod4,1", 9, 326},      {"iPod4,2", 10003, 326}, {"iPod7,1", 33, 326},
        {"iPad2,4", 10, 132},    {"iPad2,5", 15, 163},       {"iPad4,3", 19, 264},   {"iPad4,4", 20, 326},
        {"iPad4,7", 23, 326},    {"iPad5,0", 10002, 264},    {"iPad5,2", 28, 326},   {"iPad5,3", 24, 264},
        {"iPad6,7", 27, 264},    {"iPad6,11", 34, 264},      {"iPad6,5", 10002, 264}, {"iPad7,5", 10002, 264},
        {"x86_64", 0, 0},        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        // The density is looked up from the computed generation, not the expected one, so the two
        // lookups are tested as a chain.
        const int generation = Shell::DeviceGenerationForModel(c.model);
        EXPECT_EQ(c.generation, generation) << c.model;
        EXPECT_EQ(c.dpi, Shell::DeviceDPIForGeneration(generation)) << c.model;
    }
    // Both models share the "iPad6," prefix and a density of 264, so only their generations, 27
    // and 34, can tell them apart.
    EXPECT_TRUE(Shell::IsStylusCapableGeneration(Shell::DeviceGenerationForModel("iPad6,7")));
    EXPECT_FALSE(Shell::IsStylusCapableGeneration(Shell::DeviceGenerationForModel("iPad6,11")));
}

TEST(DeviceSettings, FallbackFontsFollowTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* first[4];
    };
    // The language only reorders the four CJK fonts. "ko-KR" moves KR to the front and leaves JP,
    // TC, SC in order, "zh-Hant" puts both Chinese fonts first, and no language gives the same
    // order as "ja".
    const Case cases[] = {
        {nullptr, {"Noto Sans CJK JP", "Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans CJK KR"}},
        {"ja", {"Noto Sans CJK JP", "Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans CJK KR"}},
        {"ko-KR", {"Noto Sans CJK KR", "Noto Sans CJK JP", "Noto Sans CJK TC", "Noto Sans CJK SC"}},
        {"zh-Hant", {"Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK KR"}},
    };
    for (const Case& c : cases)
    {
        // Room for 18 names and the closing null. The array starts uninitialised, so the null at
        // index 18 has to be written by the call.
        const char* list[19];
        Shell::FillFallbackFontList(c.language, list);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(c.first[i], list[i]) << (c.language ? c.language : "none") << " entry " << i;
        EXPECT_STREQ("DejaVu Sans", list[4]);
        EXPECT_STREQ("DejaVu Sans Mono", list[17]);
        EXPECT_EQ(nullptr, list[18]);
    }
}

TEST(DeviceSettings, LocaleNamesBecomeLanguageTags)
{
    // Whatever follows '.', '@' or ':' is dropped and '_' becomes '-'. "C.UTF-8" must give null
    // just as "C" does, so the encoding can't hide the plain C locale.
    const char* const cases[][2] = {
        {"zh_TW.UTF-8", "zh-TW"}, {"de_DE@euro", "de-DE"}, {"ko", "ko"}, {"ja_JP:en", "ja-JP"},
        {"C", nullptr}, {"POSIX", nullptr}, {"C.UTF-8", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases)
    {
        char buffer[64];
        const char* tag = Shell::LanguageTagFromLocale(c[0], buffer, sizeof(buffer));
        if (c[1] == nullptr)
            EXPECT_EQ(nullptr, tag) << c[0];
        else
            EXPECT_STREQ(c[1], tag) << c[0];
    }
}

TEST(DeviceSettings, BackupExclusionSetsAndRemovesAOneByteAttribute)
{
    char path[] = "/tmp/velmo-backup-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const unsigned char probe = 0;
    // Only ENOTSUP skips the test; any other failure goes on to the real checks. The file is
    // removed first because GTEST_SKIP returns at once.
    if (setxattr(path, "user.velmo-probe", &probe, 1, 0) != 0 && errno == ENOTSUP)
    {
        unlink(path);
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    }
    removexattr(path, "user.velmo-probe");

    EXPECT_TRUE(Shell::SetNoBackupAttribute(path, true));
    // The buffer is larger than the one byte expected, so a value of two to four bytes would show
    // up as a wrong size.
    unsigned char value[4] = {0};
    EXPECT_EQ(1, getxattr(path, "user.com.apple.MobileBackup", value, sizeof(value)));
    EXPECT_EQ(1, value[0]);
    EXPECT_TRUE(Shell::SetNoBackupAttribute(path, false));
    EXPECT_LT(getxattr(path, "user.com.apple.MobileBackup", value, sizeof(value)), 0);
    // With the file gone, removing the attribute must report failure just as setting it does.
    unlink(path);
    EXPECT_FALSE(Shell::SetNoBackupAttribute(path, true));
    EXPECT_FALSE(Shell::SetNoBackupAttribute(path, false));
}

TEST(DeviceSettings, FactsAreComputedOnceAndKept)
{
    EXPECT_GT(Shell::QueryProcessorCount(), 0);
    const char* model = Shell::QueryDeviceModel();
    ASSERT_NE(nullptr, model);
    // This compares pointers, not text: the second call must return the very same string.
    EXPECT_EQ(model, Shell::QueryDeviceModel());
    EXPECT_EQ(Shell::DeviceGenerationForModel(model), Shell::GetDeviceGeneration());
    EXPECT_EQ(Shell::GetFallbackFontList(), Shell::GetFallbackFontList());
}

// The vendor identifier stands for the machine without giving its id away:
// a fixed derivation (it must not change between runs or versions), a
// version-4 UUID, never the machine id itself.
TEST(DeviceSettings, VendorIdentifierIsDerivedFromTheMachineIdNotTheIdItself)
{
    struct Case
    {
        const char* machineId;
        const char* identifier;
    };
    // A trailing newline and capital digits are accepted; 31 digits, or a 'g' among 32 characters,
    // are refused.
    const Case cases[] = {{"0123456789abcdef0123456789abcdef\n", "6E9181FB-362C-4752-A461-B71560A2D59A"},
                          {"0123456789ABCDEF0123456789ABCDEE", "3889C9D2-74EE-4705-9E43-00D49C18EB68"},
                          {"0123456789abcdef0123456789abcde", nullptr},
                          {"0123456789abcdefg123456789abcdef", nullptr}};
    for (const Case& c : cases)
    {
        char uuid[37] = {0};
        const bool made = Shell::VendorIdentifierFromMachineId(c.machineId, uuid);
        EXPECT_EQ(c.identifier != nullptr, made) << c.machineId;
        if (c.identifier != nullptr)
            EXPECT_STREQ(c.identifier, uuid) << c.machineId;
    }

    FILE* file = fopen("/etc/machine-id", "r");
    if (file == nullptr)
        GTEST_SKIP() << "this machine has no machine id";
    char hex[40] = {0};
    ASSERT_NE(nullptr, fgets(hex, sizeof(hex), file));
    fclose(file);
    const char* id = Shell::QueryVendorIdentifier();
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(36u, strlen(id));
    // Index 14 opens the third group, after 8 digits, a hyphen, 4 digits and a hyphen, and holds
    // the UUID's version.
    EXPECT_EQ('4', id[14]);
    std::string digits;
    // Hyphens and case are removed first, otherwise the comparison would pass on formatting alone.
    for (const char* p = id; *p != '\0'; ++p)
        if (*p != '-')
            digits += (char)tolower((unsigned char)*p);
    EXPECT_NE(std::string(hex, 32), digits);
}

// Screen sleep is the negation of the application's idle-timer setting, and
// the engine reaches it through the shell's callbacks.
TEST(DeviceSettings, ScreenSleepFollowsTheIdleTimerSetting)
{
    InstallShellInterface();
    EXPECT_TRUE(IsScreenSleepAllowed());
    SetScreenSleepAllowed(false);
    EXPECT_TRUE(ShellIsIdleTimerDisabled());
    EXPECT_FALSE(IsScreenSleepAllowed());
    // This also restores the state the first check expects, so the test can be repeated in one
    // process.
    SetScreenSleepAllowed(true);
    EXPECT_FALSE(ShellIsIdleTimerDisabled());
    EXPECT_TRUE(IsScreenSleepAllowed());
}
