// The enum mask's names: the skipped ones dropped, at most 32 kept, a skip
// beyond the names leaving none; bits from 32 on wrap round; the device
// sets' two mask words carry masks over the known device names. The game's
// members of the engine modules' types are typed in the test process as in
// the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/DebugPanel.h"
#include "Managed/Game/CreatureRoom/CreatureAnimator.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/Game/Helpers/SoundAssets.h"
#include "Managed/Game/Core/FieldAttributes.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/VelmoEngine/ApiAttributes.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::EnumMaskAttribute;

std::vector<std::string> Names(const EnumMaskAttribute& mask)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < mask.names.Length(); ++i)
        out.push_back(xentra_string_to_utf8(mask.names.Data()[i]).c_str());
    return out;
}

// The names of a made-up enumeration of `count` members, trimmed.
std::vector<std::string> Trimmed(int count, int skip)
{
    EnumMaskAttribute mask;
    mask.names = Game::NewArray<XentraString*>(count);
    for (int i = 0; i < count; ++i)
        mask.names.Data()[i] = xentra_string_new(("N" + std::to_string(i)).c_str());
    mask.skip = skip;
    mask.TrimNames();
    return Names(mask);
}

// The full name of a field's type, "untyped" for a member registered
// before its type was.
template<class T>
std::string TypeOfField(const char* name)
{
    XentraClass* klass = XentraClassBinding<T>::klass;
    XentraField* field = klass ? klass->GetFieldByName(name) : nullptr;
    if (!field)
        return "no field";
    const XentraType* type = field->GetType();
    return type && type->klass ? type->klass->GetFullName().c_str() : "untyped";
}
} // namespace

// The engine's modules open before the game, as in the player: a member
// whose type a module or the UI library registers (the creature layer's
// animation state, a sound's clips, the debug panel's button) was reported at start and left untyped when the test
// process opened the game first.
TEST(InspectorAttributes, MembersOfTheEngineModulesTypesAreTyped)
{
    StartGameRuntime();
    EXPECT_EQ("VelmoEngine.AnimationState", TypeOfField<Game::CreatureLayer>("state"));
    EXPECT_EQ("VelmoEngine.AnimationClip", TypeOfField<Game::CreatureLayer>("clip"));
    EXPECT_EQ("VelmoEngine.AudioClip", TypeOfField<Game::LevelSettings>("musicClip"));
    EXPECT_NE("untyped", TypeOfField<Game::SoundAsset>("clips"));
    EXPECT_EQ("VelmoEngine.UI.Button", TypeOfField<Game::DebugPanel>("buttonPrefab"));
}

TEST(InspectorAttributes, EnumMaskNamesAreSkippedCutTo32AndNeverNegative)
{
    StartGameRuntime();
    struct Case
    {
        int count, skip;
        size_t kept;
        const char* first;
    };
    const Case cases[] = {
        {40, 3, 32, "N3"}, {40, 0, 32, "N0"}, {5, 0, 5, "N0"}, {5, 2, 3, "N2"},
        {5, 5, 0, nullptr}, {5, 9, 0, nullptr}, {0, 1, 0, nullptr}, {5, -2, 5, "N0"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> names;
        EXPECT_EQ("", RaisedBy([&] { names = Trimmed(c.count, c.skip); })) << c.count << " skip " << c.skip;
        ASSERT_EQ(c.kept, names.size()) << c.count << " skip " << c.skip;
        if (c.first)
        {
            EXPECT_EQ(c.first, names.front()) << c.count << " skip " << c.skip;
        }
    }
    EXPECT_EQ("N34", Trimmed(40, 3).back());

    EXPECT_TRUE(EnumMaskAttribute::IsBitSet(33, 0x2));
    EXPECT_FALSE(EnumMaskAttribute::IsBitSet(33, 0x8));
    EXPECT_TRUE(EnumMaskAttribute::IsBitSet(31, static_cast<int32_t>(0x80000000u)));
    EXPECT_TRUE(EnumMaskAttribute::IsBitSet(-1, static_cast<int32_t>(0x80000000u)));
    EXPECT_FALSE(EnumMaskAttribute::IsBitSet(0, 0));
}

TEST(InspectorAttributes, DeviceSetMaskWordsNameTheKnownDevices)
{
    StartGameRuntime();
    XentraClass* set = XentraClassOf<Game::DeviceGenerationSet>::Get();
    XentraClass* maskClass = XentraClassOf<EnumMaskAttribute>::Get();
    ASSERT_NE(nullptr, set);
    ASSERT_NE(nullptr, maskClass);
    auto maskOf = [&](const char* field) {
        XentraField* f = set->GetFieldByName(field);
        return f ? static_cast<EnumMaskAttribute*>(f->GetAttributeObject(maskClass)) : nullptr;
    };
    EnumMaskAttribute* low = maskOf("devicesLow");
    EnumMaskAttribute* high = maskOf("devicesHigh");
    ASSERT_NE(nullptr, low);
    ASSERT_NE(nullptr, high);
    const std::vector<std::string> lowNames = Names(*low), highNames = Names(*high);
    ASSERT_EQ(32u, lowNames.size());
    EXPECT_EQ("iPhone4", lowNames.front());
    EXPECT_EQ("iPodTouch4Gen", lowNames.back());
    // The high word holds the names from 32 on: bit i is known name 32 + i.
    ASSERT_EQ(5u, highNames.size());
    EXPECT_EQ(32, high->skip);
    EXPECT_EQ("iPhone3GS", highNames.front());
    EXPECT_EQ("iPhone", highNames.back());
    EXPECT_EQ(32 + 4, Game::KnownDeviceIndex("iPhone"));
    // A null type is the enum query's argument error.
    EXPECT_EQ("ArgumentException", RaisedBy([] { Game::EnumMemberNames(nullptr); }));
}

// The view anchors' four int fields show their three values as labels: the
// horizontal ones left to right, the vertical ones bottom to top.
TEST(InspectorAttributes, ViewAnchorFieldsCarryTheirAlignmentLabels)
{
    StartGameRuntime();
    XentraClass* labelsClass = XentraClassOf<Game::OptionLabelsAttribute>::Get();
    ASSERT_NE(nullptr, labelsClass);
    struct Case
    {
        const char* klass;
        const char* field;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"CameraViewportAnchor", "anchorX", {"Left", "Centre", "Right"}},
        {"CameraViewportAnchor", "anchorY", {"Bottom", "Middle", "Top"}},
        {"CameraDepthAnchor", "anchorX", {"Left", "Centre", "Right"}},
        {"CameraDepthAnchor", "anchorY", {"Bottom", "Middle", "Top"}},
    };
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.klass) + "." + c.field);
        XentraClass* owner = xentra_class_from_name(image, "", c.klass);
        ASSERT_NE(nullptr, owner);
        XentraField* field = owner->GetFieldByName(c.field);
        ASSERT_NE(nullptr, field);
        auto* options = static_cast<Game::OptionLabelsAttribute*>(field->GetAttributeObject(labelsClass));
        ASSERT_NE(nullptr, options);
        std::vector<std::string> labels;
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < options->labels.Length(); ++i)
            labels.push_back(xentra_string_to_utf8(options->labels.Data()[i]).c_str());
        for (uint32_t i = 0; i < options->values.Length(); ++i)
            values.push_back(options->values.Data()[i]);
        EXPECT_EQ(c.labels, labels);
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), values);
    }
    // The neighbouring fields carry none.
    XentraClass* anchor = xentra_class_from_name(image, "", "CameraViewportAnchor");
    EXPECT_EQ(nullptr, anchor->GetFieldByName("offsetX")->GetAttributeObject(labelsClass));
}

// The slide mover's inspector groups its part under one header and its
// travel settings under another, and holds the range's ends to [0, 1].
TEST(InspectorAttributes, TheSlideMoverGroupsItsFieldsAndHoldsItsRangeToTheUnit)
{
    StartGameRuntime();
    XentraClass* headerClass = XentraClassOf<::InspectorHeaderAttribute>::Get();
    XentraClass* rangeClass = XentraClassOf<Game::ValueRangeAttribute>::Get();
    ASSERT_NE(nullptr, headerClass);
    ASSERT_NE(nullptr, rangeClass);
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
    XentraClass* mover = xentra_class_from_name(image, "", "TouchSlideMover");
    ASSERT_NE(nullptr, mover);
    auto headerOf = [&](const char* name) -> std::string {
        XentraField* field = mover->GetFieldByName(name);
        if (!field)
            return "no field";
        auto* header = static_cast<::InspectorHeaderAttribute*>(field->GetAttributeObject(headerClass));
        return header && header->header ? xentra_string_to_utf8(header->header).c_str() : "";
    };
    EXPECT_EQ("Sliding References", headerOf("slideTarget"));
    EXPECT_EQ("Sliding Config", headerOf("slideDistance"));
    for (const char* plain : {"slideDirection", "valueRangeOverride", "invertDragOverride"})
        EXPECT_EQ("", headerOf(plain)) << plain;
    auto* range = static_cast<Game::ValueRangeAttribute*>(mover->GetFieldByName("valueRangeOverride")->GetAttributeObject(rangeClass));
    ASSERT_NE(nullptr, range);
    EXPECT_EQ((VelmoEngine::Vector2{0.0f, 1.0f}), range->range);
    EXPECT_TRUE(range->isFloat);
    EXPECT_EQ(nullptr, mover->GetFieldByName("slideDistance")->GetAttributeObject(rangeClass));
}

// The quality settings' inspector: each device set and the resolution flag
// under its own header.
TEST(InspectorAttributes, TheQualitySettingsHeadEachOfTheirFields)
{
    StartGameRuntime();
    XentraClass* headerClass = XentraClassOf<::InspectorHeaderAttribute>::Get();
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
    XentraClass* settings = xentra_class_from_name(image, "", "QualityTierSettings");
    ASSERT_NE(nullptr, settings);
    const struct
    {
        const char* field;
        const char* header;
    } cases[] = {{"antialiasingDevices", "Antialiasing"},
                 {"fullFrameRateDevices", "Lock Framerate"},
                 {"kitchenLowEndDevices", "Kitchen low end"},
                 {"resolutionFlag", "Screen Resolution"}};
    for (const auto& c : cases)
    {
        XentraField* field = settings->GetFieldByName(c.field);
        ASSERT_NE(nullptr, field) << c.field;
        auto* header = static_cast<::InspectorHeaderAttribute*>(field->GetAttributeObject(headerClass));
        ASSERT_NE(nullptr, header) << c.field;
        EXPECT_STREQ(c.header, xentra_string_to_utf8(header->header).c_str()) << c.field;
    }
}

namespace
{
// The splash pool's inspector: a header over the first field of each group,
// the count as a slider to 200, and the ends of its five ranges held.
TEST(InspectorAttributes, TheSplashPoolGroupsItsFieldsAndHoldsItsRanges)
{
    StartGameRuntime();
    XentraClass* headerClass = XentraClassOf<::InspectorHeaderAttribute>::Get();
    XentraClass* rangeClass = XentraClassOf<Game::ValueRangeAttribute>::Get();
    XentraClass* sliderClass = XentraClassOf<VelmoEngine::ValueRangeAttribute>::Get();
    ASSERT_NE(nullptr, sliderClass);
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoGame"));
    XentraClass* pool = xentra_class_from_name(image, "", "SplatDecalPool");
    ASSERT_NE(nullptr, pool);
    std::string headers;
    for (uint32_t i = 0; i < pool->GetFields().size(); ++i)
    {
        XentraField* field = pool->GetFields()[i];
        if (auto* header = static_cast<::InspectorHeaderAttribute*>(field->GetAttributeObject(headerClass)))
            headers += std::string(field->GetName()) + ":" + xentra_string_to_utf8(header->header).c_str() + " ";
    }
    EXPECT_EQ("decalCount:General appearDurationRange:Birth fadeDurationRange:Death wobbleCurve:Wobble slideEnabled:Sliding "
              "depthOffset:Position alignToNormal:Rotation sizeRange:Scale atlasColumns:Rendering useWorkerThread:Advanced ",
              headers);
    auto* slider = static_cast<VelmoEngine::ValueRangeAttribute*>(pool->GetFieldByName("decalCount")->GetAttributeObject(sliderClass));
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(0.0f, slider->min);
    EXPECT_EQ(200.0f, slider->max);
    const struct
    {
        const char* field;
        float high;
    } ranges[] = {{"appearDurationRange", 1.0f}, {"fadeDurationRange", 1.0f}, {"slideDurationRange", 2.0f}, {"slideHeightRange", 1.0f}, {"sizeRange", 10.0f}};
    for (const auto& c : ranges)
    {
        auto* range = static_cast<Game::ValueRangeAttribute*>(pool->GetFieldByName(c.field)->GetAttributeObject(rangeClass));
        ASSERT_NE(nullptr, range) << c.field;
        EXPECT_EQ((VelmoEngine::Vector2{0.0f, c.high}), range->range) << c.field;
        EXPECT_TRUE(range->isFloat) << c.field;
    }
    EXPECT_EQ(nullptr, pool->GetFieldByName("spareCount")->GetAttributeObject(rangeClass));
}
} // namespace
