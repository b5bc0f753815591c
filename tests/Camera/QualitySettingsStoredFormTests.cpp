// Quality settings stored in older layouts: the six level fields of early
// files, the quality switches they did not have, and levels that kept a
// vertical-sync flag instead of a count.

#include "Runtime/Camera/QualitySettings.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/StoredForm.h"

namespace
{
// A level of version 1: a sync flag where the count is now, or none.
template<bool StoresSync>
struct StoredLevelV1
{
    // Unlike the default level names the tests compare with, this shows which levels came from the
    // stored data.
    core::string name = "Stored";
    int32_t shadowProjection = 1;
    bool syncToVBL = true;
    // The type tree has to carry the engine type's name, not the name of this struct.
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Transfer(shadowProjection, "shadowProjection");
        // When StoresSync is false the field is missing from the type tree, which is not the same
        // as being stored as false.
        if (StoresSync)
            transfer.Transfer(syncToVBL, "syncToVBL");
        // Pads after the one-byte flag, so the next value starts on an aligned offset.
        transfer.Align();
    }
};

// Version 2: the levels were fields named after their quality.
struct StoredQualityV2
{
    // Differs from the 2 the tests expect back, so a level copied over unchanged would show.
    int32_t m_CurrentQuality = 5;
    // Only one of the six level fields is stored; the other five must come out as defaults.
    StoredLevelV1<true> good;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(good, "Good");
    }
};

// Version 4: a list of levels and the mobile default beside it.
struct StoredQualityV4
{
    int32_t m_CurrentQuality = 4;
    dynamic_array<StoredLevelV1<false>> m_QualitySettings{kMemTempAlloc};
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        transfer.Align();
    }
};

class QualitySettingsStoredFormTest : public CameraTest
{
protected:
    // Writes `raw` together with its type tree and reads it back through that tree, so fields
    // `raw` lacks are truly absent for the reader. The caller owns the returned object and must
    // destroy it.
    template<class Raw>
    QualitySettings* Read(Raw& raw)
    {
        TypeTree tree;
        dynamic_array<UInt8> bytes;
        WriteWithTypeTree(raw, "QualitySettings", tree, bytes);
        QualitySettings* quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Gives defaults to whatever the stored data does not mention, so it has to precede the
        // read.
        quality->Reset();
        // EXPECT and not ASSERT, since a fatal assertion cannot return from a function that has a
        // result.
        EXPECT_TRUE(ReadThroughTypeTree(tree, bytes, *quality));
        return quality;
    }
};
} // namespace

TEST_F(QualitySettingsStoredFormTest, VersionTwoLevelFieldsBecomeSixLevelsWithTheirSwitchesOff)
{
    StoredQualityV2 raw;
    // The opposite of the struct's default of 1, so the loop below can tell level 3 (0) from the
    // unstored levels (1).
    raw.good.shadowProjection = 0;
    QualitySettings* quality = Read(raw);
    EXPECT_EQ(2, quality->GetCurrentLevel()) << "no mobile default stored: level 2";
    // Fatal on a mismatch, because the loop below indexes six levels.
    ASSERT_EQ(6, quality->GetLevelCount());
    dynamic_array<QualitySetting> defaults(kMemTempAlloc);
    QualitySettings::MakeDefaultLevels(defaults);
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = quality->GetLevels()[i];
        // Covers level 3 too: this layout stored none of the four switches, so even a level that
        // was stored must have them off.
        EXPECT_FALSE(level.softParticles || level.softVegetation || level.realtimeReflectionProbes ||
                     level.billboardsFaceCameraPosition)
            << "level " << i;
        EXPECT_EQ(i == 3 ? 0 : 1, level.shadowProjection) << "level " << i << ": stored or the default";
    }
    EXPECT_STREQ("Stored", quality->GetLevels()[3].name.c_str()) << "\"Good\" is level 3";
    // The stored flag is true, which becomes a count of 1.
    EXPECT_EQ(1, quality->GetLevels()[3].vSyncCount) << "its sync flag";
    // Level 2 had no stored field, so its values and name match the built-in defaults.
    EXPECT_EQ(defaults[2].pixelLightCount, quality->GetLevels()[2].pixelLightCount);
    EXPECT_STREQ(defaults[2].name.c_str(), quality->GetLevels()[2].name.c_str());
    DestroyObject(quality);
}

TEST_F(QualitySettingsStoredFormTest, VersionFourKeepsTheNamesOfOtherThanSixLevels)
{
    StoredQualityV4 raw;
    // Five on purpose, one short of the six default levels; each element is constructed and so
    // carries the name "Stored".
    raw.m_QualitySettings.resize_initialized(5);
    QualitySettings* quality = Read(raw);
    EXPECT_EQ(2, quality->GetCurrentLevel());
    ASSERT_EQ(5, quality->GetLevelCount());
    EXPECT_STREQ("Stored", quality->GetLevels()[0].name.c_str());
    // The struct's syncToVBL is true in memory but never written, so the count must be 0 and not
    // 1.
    EXPECT_EQ(0, quality->GetLevels()[0].vSyncCount) << "no sync flag stored";
    EXPECT_EQ(1, quality->GetLevels()[4].shadowProjection) << "kept from version 3 on";
    DestroyObject(quality);
}
