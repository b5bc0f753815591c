// The palette sampler over pixels in process (cells of columns from the
// left, rows from the bottom within each cell), and the room's inspector
// attributes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/Game/RouteRoom/RouteSmallClasses.h"
#include "Platform/Xentra/XentraClass.h"
#include "tests/Game/GameRuntime.h"

namespace
{
TEST(PixelRowSampler, CellsAreBlocksOfColumnsAndRowsCountFromTheBottom)
{
    std::string starts;
    ASSERT_EQ("", RaisedBy([&] {
                  // A 12 × 2 texture whose red channel is the pixel's index.
                  XentraArrayRef<VelmoEngine::Color> pixels{xentra_array_new(XentraClassBinding<VelmoEngine::Color>::klass, 24)};
                  for (int32_t i = 0; i < 24; ++i)
                      pixels.At(i) = {static_cast<float>(i), 0.0f, 0.0f, 1.0f};
                  Game::PixelRowSampler* sampler = xentra_new<Game::PixelRowSampler>();
                  sampler->SampleFrom(pixels, 12, 4, 2, 3);
                  starts = std::to_string(sampler->rows.Length());
                  for (uint32_t i = 0; i < sampler->rows.Length(); ++i)
                  {
                      XentraArrayRef<VelmoEngine::Color> row = sampler->rows.At(static_cast<int32_t>(i))->colours;
                      starts += " " + std::to_string(static_cast<int>(row.At(0).r)) + "-" + std::to_string(static_cast<int>(row.At(3).r));
                  }
              }));
    // Row 3 is the second pixel row of the second cell: from index 4 + 12.
    EXPECT_EQ("6 0-3 12-15 4-7 16-19 8-11 20-23", starts);
    // A cell beyond the texture's pixels is the index error, not a read past them.
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  XentraArrayRef<VelmoEngine::Color> pixels{xentra_array_new(XentraClassBinding<VelmoEngine::Color>::klass, 8)};
                  xentra_new<Game::PixelRowSampler>()->SampleFrom(pixels, 4, 4, 2, 2);
              }));
}
} // namespace

// The conditional field attribute's six constructors, as registered: each
// clears both texts and sets the int to -66 before storing its arguments.
TEST(RouteAttributes, EachConditionalFieldConstructorStoresItsArguments)
{
    std::string seen, counts;
    ASSERT_EQ("", RaisedBy([&] {
                  using Game::ConditionalFieldAttribute;
                  VelmoEngine::Object* target = xentra_new<VelmoEngine::Object>();
                  const std::function<void(ConditionalFieldAttribute*)> makes[] = {
                      [](ConditionalFieldAttribute* a) { a->ConstructName(xentra_string_new("open")); },
                      [&](ConditionalFieldAttribute* a) { a->ConstructObject(target, 3); },
                      [](ConditionalFieldAttribute* a) { a->ConstructNameNumber(xentra_string_new("count"), 5); },
                      [](ConditionalFieldAttribute* a) { a->ConstructNameFlag(xentra_string_new("shown"), true); },
                      [](ConditionalFieldAttribute* a) { a->ConstructNameFlags(xentra_string_new("both"), false, true); },
                      [](ConditionalFieldAttribute* a) { a->ConstructFlag(true); },
                  };
                  for (const auto& make : makes)
                  {
                      ConditionalFieldAttribute* a = xentra_new<ConditionalFieldAttribute>();
                      a->secondFlag = true; // overwritten where a constructor sets it
                      make(a);
                      seen += (a->conditionField ? "'" + std::string(xentra_string_to_utf8(a->conditionField).c_str()) + "'" : "null") + " " +
                              xentra_string_to_utf8(a->compareText).c_str() + "|" + std::to_string(a->firstFlag) + std::to_string(a->secondFlag) +
                              " " + std::to_string(a->number) + (a->object == target ? " target" : "") + "; ";
                  }
                  for (XentraMethod* m : XentraClassBinding<ConditionalFieldAttribute>::klass->GetMethods())
                      if (std::string(m->GetName()) == ".ctor")
                          counts += std::to_string(m->GetParameterCount());
              }));
    EXPECT_EQ("'open' |01 -66; null |11 3 target; 'count' |10 5; 'shown' |10 -66; 'both' |01 -66; '' |10 -66; ", seen);
    EXPECT_EQ("122231", counts);
}
