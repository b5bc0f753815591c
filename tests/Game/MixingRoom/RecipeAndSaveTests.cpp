// The mixing room's plain data: recipes, the room's save module and the
// palette grid, without a scene.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/MixingRoom/MixRecipe.h"
#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"
#include "Managed/Game/MixingRoom/ValueSource.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
using Game::MixRecipe;

// Copies the ingredients oldest first into a plain vector, so that a test can compare the whole
// order in one EXPECT_EQ and a failure prints the values.
std::vector<int32_t> Flags(MixRecipe* r)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < r->Ingredients.Count(); ++i)
        v.push_back(r->Ingredients.At(i));
    return v;
}

// Pours the flags one at a time through AddIngredient, so code, mask and the limit of five come
// about as they do for single pours. The first flag given is the oldest.
MixRecipe* PouredRecipe(std::initializer_list<int32_t> flags)
{
    MixRecipe* r = MixRecipe::New();
    for (int32_t f : flags)
        r->AddIngredient(f);
    return r;
}

class MixingData : public ::testing::Test
{
protected:
    // Runs before each test body, since the bodies create managed objects at once.
    void SetUp() override { StartGameRuntime(); }
};

TEST_F(MixingData, SixPoursKeepTheLastFiveWithTheOldestAsTheLowestDigit)
{
    // RaisedBy returns the class name of the exception that left the lambda, or "" when none did,
    // so comparing with "" means the whole body ran without raising.
    ASSERT_EQ("", RaisedBy([] {
                  // Six pours into a recipe that holds five: the first 1 drops out and the closing
                  // 1 becomes the newest entry.
                  MixRecipe* r = PouredRecipe({1, 2, 4, 8, 16, 1});
                  EXPECT_EQ((std::vector<int32_t>{2, 4, 8, 16, 1}), Flags(r));
                  // Bit indices 1, 2, 3, 4, 0 in base 5, lowest digit first.
                  EXPECT_EQ(1 + 2 * 5 + 3 * 25 + 4 * 125 + 0 * 625, r->Code);
                  // 1 | 2 | 4 | 8 | 16 = 31. The last pour supplies bit 1 again, so this value
                  // does not show whether a dropped flag leaves the mask.
                  EXPECT_EQ(31, r->Mask);
                  // The names follow the bit index: 0 Sun, 1 Leaf, 2 Water, 3 Berry, 4 Star.
                  EXPECT_EQ("Leaf + Water + Berry + Star + Sun", std::string(xentra_string_to_utf8(r->ToString()).c_str()));
                  // The same sequence gives the same code; another order another.
                  EXPECT_EQ(r->Code, PouredRecipe({2, 4, 8, 16, 1})->Code);
                  // Swapping the two oldest entries changes the two lowest digits: 2 + 1 * 5 + 75
                  // + 500 = 582 instead of 1 + 2 * 5 + 75 + 500 = 586.
                  EXPECT_NE(r->Code, PouredRecipe({4, 2, 8, 16, 1})->Code);
              }));
}

TEST_F(MixingData, SharesAllAndMasks)
{
    ASSERT_EQ("", RaisedBy([] {
                  MixRecipe* empty = MixRecipe::New();
                  // With no entry to contradict it, IsAll holds for an empty recipe, so a true
                  // result does not prove that anything was poured. The share of an empty recipe
                  // is a plain 0, not the NaN of 0 / 0.
                  EXPECT_TRUE(empty->IsAll(4));
                  EXPECT_EQ(0.0f, empty->GetShare(4));
                  EXPECT_EQ("", std::string(xentra_string_to_utf8(empty->ToString()).c_str()));
                  MixRecipe* five = PouredRecipe({16, 16, 16, 16, 16});
                  EXPECT_EQ(1.0f, five->GetShare(16));
                  EXPECT_TRUE(five->IsAll(16));
                  // The share is counted against the full five places, not against what has been
                  // poured: three of a kind give 3 / 5 = 0.6, although IsAll would hold for them.
                  EXPECT_FLOAT_EQ(0.6f, PouredRecipe({4, 4, 4})->GetShare(4));
                  EXPECT_FALSE(PouredRecipe({4, 2})->IsAll(4));

                  MixRecipe* masked = PouredRecipe({1, 2});
                  // RecomputeMask adds to the mask that is already there and does not clear it
                  // first: 8 | 1 | 2 = 11. Starting from 0 it would give 3.
                  masked->Mask = 8;
                  masked->RecomputeMask();
                  EXPECT_EQ(11, masked->Mask);

                  MixRecipe* copy = PouredRecipe({1, 2, 4});
                  // Copying replaces the target's contents. An empty source has to clear the three
                  // old flags and bring code and mask back to 0.
                  copy->CopyFrom(empty);
                  EXPECT_TRUE(Flags(copy).empty());
                  EXPECT_EQ(0, copy->Code);
                  EXPECT_EQ(0, copy->Mask);
                  copy->CopyFrom(five);
                  EXPECT_EQ(Flags(five), Flags(copy));
                  EXPECT_EQ(five->Code, copy->Code);

                  XentraArrayRef<int32_t> none = Game::NewArray<int32_t>(0);
                  EXPECT_EQ(0, MixRecipe::CombineFlags(none));
                  XentraArrayRef<int32_t> some = Game::NewArray<int32_t>(3);
                  some.At(0) = 1;
                  some.At(1) = 8;
                  some.At(2) = 1;
                  // The flags are joined by OR, so the repeated 1 counts once: 1 | 8 | 1 = 9,
                  // where a sum would give 10.
                  EXPECT_EQ(9, MixRecipe::CombineFlags(some));
              }));
}

// A flag without a bit has no base-2 logarithm: its digit is what the
// runtime's conversion makes of it (minus infinity saturates, NaN is 0),
// and pouring it is reported rather than undefined.
TEST_F(MixingData, FlagsWithoutABitAddTheDigitTheRuntimeConvertsTo)
{
    struct Case
    {
        int32_t flag;
        int32_t code;
        int32_t mask;
    };
    // For 0 the digit saturates to INT32_MIN and the mask gains nothing. For -4 the digit is 0,
    // yet all the flag's bits still enter the mask, which becomes -4.
    for (const Case c : {Case{0, INT32_MIN, 0}, Case{-4, 0, -4}})
    {
        SCOPED_TRACE(c.flag);
        // Opened inside the loop so that the single message expected below is counted for each
        // case on its own.
        LogCapture::Scope log;
        // Declared outside the lambda because the recipe is inspected, and poured into again,
        // after RaisedBy has returned.
        MixRecipe* r = nullptr;
        ASSERT_EQ("", RaisedBy([&] { r = PouredRecipe({c.flag}); }));
        EXPECT_EQ((std::vector<int32_t>{c.flag}), Flags(r));
        EXPECT_EQ(c.code, r->Code);
        EXPECT_EQ(c.mask, r->Mask);
        // Counted before the second pour, so exactly one report belongs to the one odd flag.
        EXPECT_EQ(1, LogCapture::Count("MixRecipe: ingredient flag"));
        // A later pour recomputes it, still defined (the new Sun adds a 0 digit).
        ASSERT_EQ("", RaisedBy([&] { r->AddIngredient(1); }));
        EXPECT_EQ(c.code, r->Code);
    }
}

// Each entry is named by the bit index its digit counts: a flag of several
// bits by its highest; one without a bit, or above the kinds, has none.
TEST_F(MixingData, RecipeTextsNameEachEntryByItsDigitsKind)
{
    ASSERT_EQ("", RaisedBy([] {
                  // The logarithm's fraction is cut off: 3 gives 1.58 and so index 1, Leaf; 6
                  // gives 2.58 and index 2, Water; 24 gives 4.58 and index 4, Star.
                  EXPECT_EQ("Leaf + Water + Star", std::string(xentra_string_to_utf8(PouredRecipe({3, 6, 24})->ToString()).c_str()));
              }));
    LogCapture::Scope log;
    // The named indices are 0 to 4. Flag 32 gives 5 and 64 gives 6, both past the end, while 0
    // gives INT32_MIN. The valid 1 in front shows that one bad entry is enough to fail the whole
    // text.
    for (const int32_t flag : {0, 32, 64})
    {
        SCOPED_TRACE(flag);
        EXPECT_EQ("IndexOutOfRangeException", RaisedBy([&] { PouredRecipe({1, flag})->ToString(); }));
    }
}

// ---- the room's save module ---------------------------------------------------------

std::vector<uint8_t> Written(Game::CreatureRoomSave* module)
{
    // Runs the module's own Write on an empty memory stream and copies the result out, so the
    // tests compare real output and can feed it to a reader.
    XentraMemoryStream* stream = XentraMemoryStream::New();
    module->Write(XentraBinaryWriter::New(stream));
    return std::vector<uint8_t>(stream->Bytes(), stream->Bytes() + stream->get_Length());
}

// The counterpart of Written: wraps the bytes in a stream and hands back a reader at their start.
XentraBinaryReader* ReaderOf(const std::vector<uint8_t>& bytes)
{
    XentraMemoryStream* stream = XentraMemoryStream::New();
    stream->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position behind the last byte. Without this rewind the reader would start
    // at the end and find nothing.
    stream->set_Position(0);
    return XentraBinaryReader::New(stream);
}

// The module read from the bytes; "" or the raised exception's class.
std::string ReadInto(Game::CreatureRoomSave* module, const std::vector<uint8_t>& bytes)
{
    // The stream is built inside the guarded lambda together with the read, so whatever either of
    // them raises comes back as a class name.
    return RaisedBy([&] {
        XentraMemoryStream* stream = XentraMemoryStream::New();
        stream->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->set_Position(0);
        module->Read(XentraBinaryReader::New(stream), 1);
    });
}

// Appends the integer in the host's byte order, which has to be the low byte first order of the
// saved stream. The bytes are copied because the offset need not be aligned: the damaged streams
// below start their counts at offset 6.
void Put(std::vector<uint8_t>& bytes, int32_t v)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &v, 4);
}

TEST_F(MixingData, AFreshRoomSaveIsTheTwentyTwoBytesAndReadsBack)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::CreatureRoomSave* fresh = Game::NewSaveModule<Game::CreatureRoomSave>();
                  const std::vector<uint8_t> bytes = Written(fresh);
                  // Six single bytes come first, then the balloon count 0, the creature recipe as
                  // its count 2 and the flags 4 and 4, and last the vessel recipe's count 0.
                  // Counts and flags take four bytes each, low byte first. A change here means
                  // that existing saves no longer match.
                  const std::vector<uint8_t> expected = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
                  EXPECT_EQ(expected, bytes);
                  Game::CreatureRoomSave* back = Game::NewSaveModule<Game::CreatureRoomSave>();
                  // Set to the opposite of the written value, so the true expected below can only
                  // come from the stream.
                  back->introFlag = false;
                  back->Read(ReaderOf(bytes), 1);
                  EXPECT_TRUE(back->get_IntroFlag());
                  // The reading module started with {4, 4} of its own. A read that appended
                  // instead of replacing would end up with four flags.
                  EXPECT_EQ((std::vector<int32_t>{4, 4}), Flags(back->GetCreatureRecipe()));
                  EXPECT_TRUE(Flags(back->GetVesselRecipe()).empty());
              }));
}

TEST_F(MixingData, StoredRecipesComeBackInOrderAsFreshRecipes)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::CreatureRoomSave* module = Game::NewSaveModule<Game::CreatureRoomSave>();
                  // The three recipes differ in length, so a count that is read wrongly would
                  // shift the flags of the recipes after it.
                  XentraListRef<MixRecipe*> balloons = Game::NewList<MixRecipe*>();
                  Game::ListAdd(balloons, PouredRecipe({1, 2}));
                  Game::ListAdd(balloons, PouredRecipe({4}));
                  Game::ListAdd(balloons, PouredRecipe({16, 16}));
                  MixRecipe* creature = PouredRecipe({8, 1});
                  module->Store(creature, PouredRecipe({2, 2, 2}), balloons);
                  module->set_HintFlag(false);
                  creature->AddIngredient(16); // later changes do not follow
                  Game::CreatureRoomSave* back = Game::NewSaveModule<Game::CreatureRoomSave>();
                  // The write happens after the extra pour. Finding {8, 1} below therefore shows
                  // that Store took the flags at the time of the call and did not hold on to the
                  // caller's recipe.
                  back->Read(ReaderOf(Written(module)), 1);
                  EXPECT_FALSE(back->get_HintFlag());
                  XentraListRef<MixRecipe*> got = back->GetBalloonRecipes();
                  // Inside the lambda a failed ASSERT leaves only the lambda, which is still
                  // enough to keep the three At calls below from running on a short list.
                  ASSERT_EQ(3, got.Count());
                  EXPECT_EQ((std::vector<int32_t>{1, 2}), Flags(got.At(0)));
                  EXPECT_EQ((std::vector<int32_t>{4}), Flags(got.At(1)));
                  EXPECT_EQ((std::vector<int32_t>{16, 16}), Flags(got.At(2)));
                  EXPECT_EQ((std::vector<int32_t>{8, 1}), Flags(back->GetCreatureRecipe()));
                  // The stream carries only flags, so the code has to be worked out again on the
                  // way back: 3 + 0 * 5 = 3.
                  EXPECT_EQ(PouredRecipe({8, 1})->Code, back->GetCreatureRecipe()->Code);
                  EXPECT_EQ((std::vector<int32_t>{2, 2, 2}), Flags(back->GetVesselRecipe()));
                  EXPECT_NE(back->GetVesselRecipe(), back->GetVesselRecipe()); // never shared
              }));
}

// Seven stored flags read back as seven; the recipe keeps the last five.
// Flags that are no kind (0, negative, two bits, beyond the kinds) are
// dropped with one logged error instead of reaching the code's logarithm.
TEST_F(MixingData, StoredFlagsBeyondFiveOrOutsideTheKindsAreKeptOutOfTheRecipe)
{
    // Opened around the whole body, so the check for no message after the first recipe and the
    // final count look at the same capture.
    LogCapture::Scope log;
    ASSERT_EQ("", RaisedBy([] {
                  Game::SavedRecipe* seven = Game::SavedRecipe::New();
                  // The flags go straight into the stored list, past AddIngredient and its limit,
                  // as a long stream would deliver them.
                  for (int32_t f : {1, 2, 4, 8, 16, 1, 2})
                      Game::ListAdd(seven->flags, f);
                  EXPECT_EQ(7, seven->flags.Count());
                  // ToRecipe pours the flags in order, so the oldest two, 1 and 2, fall out and
                  // the rest keep their sequence.
                  EXPECT_EQ((std::vector<int32_t>{4, 8, 16, 1, 2}), Flags(seven->ToRecipe()));
                  EXPECT_EQ(0, LogCapture::Count("SavedRecipe"));

                  Game::SavedRecipe* bad = Game::SavedRecipe::New();
                  // Only 4 and 16 are kinds. 3 has two bits, 32 and 1 << 30 have one bit but lie
                  // above 16, and 0 and -8 are no flags at all: five are dropped. ToRecipe is
                  // stricter than AddIngredient, which accepts such values.
                  for (int32_t f : {0, 4, -8, 3, 32, 1 << 30, 16})
                      Game::ListAdd(bad->flags, f);
                  MixRecipe* r = bad->ToRecipe();
                  EXPECT_EQ((std::vector<int32_t>{4, 16}), Flags(r));
                  EXPECT_EQ("Water + Star", std::string(xentra_string_to_utf8(r->ToString()).c_str()));
              }));
    // One message for the whole recipe, carrying the number of dropped flags, rather than one for
    // each flag.
    EXPECT_EQ(1, LogCapture::Count("SavedRecipe: dropped 5 stored flag(s)"));
}

// A negative count or one above 42, for the balloons or for a recipe's
// flags, is a damaged stream: the read fails and leaves the module as it was.
TEST_F(MixingData, DamagedCountsFailTheReadInsteadOfMisaligningIt)
{
    struct Case
    {
        const char* what;
        int32_t balloons, creatureFlags;
    };
    // 43 is the first count refused. The flag cases use 0 balloons so that the next integer in the
    // stream is the creature recipe's count.
    for (const Case& c : {Case{"negative balloons", -1, 2}, Case{"43 balloons", 43, 2}, Case{"negative flags", 0, -5}, Case{"43 flags", 0, 43}})
    {
        std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 1};
        Put(bytes, c.balloons);
        Put(bytes, c.creatureFlags);
        // Enough data that the 43 flags case cannot fail by running out: 43 flags, a vessel count
        // of 4 and its four flags use 48 of these 50 integers. Only the limit on the count can
        // refuse it.
        for (int i = 0; i < 50; ++i)
            Put(bytes, 4);
        // The read raises out of the managed frame; the module is checked after.
        Game::CreatureRoomSave* module = nullptr;
        ASSERT_EQ("", RaisedBy([&] { module = Game::NewSaveModule<Game::CreatureRoomSave>(); }));
        EXPECT_EQ("IOException", ReadInto(module, bytes)) << c.what;
        std::vector<int32_t> creature;
        // Starts at a value no count can have, so the 0 expected below must have been read from
        // the module.
        int32_t balloons = -1;
        ASSERT_EQ("", RaisedBy([&] {
                      creature = Flags(module->GetCreatureRecipe());
                      balloons = module->balloonRecipes.Count();
                  }));
        // {4, 4} is what a fresh module holds, so nothing of the failed read has reached it.
        EXPECT_EQ((std::vector<int32_t>{4, 4}), creature) << c.what;
        EXPECT_EQ(0, balloons) << c.what;
    }
    // 42 of each is still a readable stream.
    std::vector<uint8_t> full = {0, 0, 0, 0, 1, 0};
    Put(full, 0);
    Put(full, 42);
    for (int i = 0; i < 42; ++i)
        Put(full, 2);
    Put(full, 0);
    Game::CreatureRoomSave* module = nullptr;
    ASSERT_EQ("", RaisedBy([&] { module = Game::NewSaveModule<Game::CreatureRoomSave>(); }));
    EXPECT_EQ("", ReadInto(module, full));
    // The module keeps all 42 flags as they were stored. The cut to five happens only when a
    // recipe is made from them.
    EXPECT_EQ(42, module->creatureRecipe->flags.Count());
}

// ---- the palette grid ---------------------------------------------------------------

TEST_F(MixingData, PaletteCellsTakeTheirRunOfTheirBlock)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->coloursPerCell = 4;
                  grid->columns = 16;
                  grid->rows = 4;
                  // A negative index falls back to this cell, which is why the case -1 below
                  // expects the colours of cell 5, starting at 80.
                  grid->defaultIndex = 5;
                  XentraArrayRef<VelmoEngine::Color> pixels = Game::NewArray<VelmoEngine::Color>(256);
                  // Each pixel's red is its own index, so a colour found in a cell tells where it
                  // was taken from.
                  for (int32_t i = 0; i < 256; ++i)
                      pixels.At(i) = VelmoEngine::Color{static_cast<float>(i), 0, 0, 1};
                  grid->BuildFromPixels(pixels);
                  struct Case
                  {
                      int32_t cell, first;
                  };
                  // In this shape a step to the next column moves 16 pixels and a step to the next
                  // row moves 4. Cell 16 is column 0 of row 1 and starts at 4; cell 63 is column
                  // 15 of row 3 and starts at 15 * 16 + 3 * 4 = 252.
                  for (const Case& c : {Case{0, 0}, Case{1, 16}, Case{16, 4}, Case{63, 252}, Case{-1, 80}})
                  {
                      Game::PaletteCell* cell = grid->GetCell(c.cell);
                      ASSERT_EQ(4u, cell->colours.Length());
                      for (int32_t k = 0; k < 4; ++k)
                          EXPECT_EQ(static_cast<float>(c.first + k), cell->colours.At(k).r) << c.cell;
                  }
                  // The fallback hands out the same cell object, not a copy of it.
                  EXPECT_EQ(grid->GetCell(5), grid->GetCell(-1));
              }));
    // Past the cells, and a palette of too few pixels: index errors.
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->coloursPerCell = 4;
                  grid->columns = 16;
                  grid->rows = 4;
                  grid->BuildFromPixels(Game::NewArray<VelmoEngine::Color>(256));
                  // 16 * 4 gives the cells 0 to 63, so 64 is the first index past them. It raises
                  // and does not fall back as a negative index does.
                  grid->GetCell(64);
              }));
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->coloursPerCell = 4;
                  grid->columns = 16;
                  grid->rows = 4;
                  // One pixel short: the last cell needs pixels 252 to 255.
                  grid->BuildFromPixels(Game::NewArray<VelmoEngine::Color>(255));
              }));
    // Damaged counts: products that overflow wrap as the runtime's do, and a
    // block that wraps to no pixels is a managed error, not a division by
    // zero.
    EXPECT_EQ("InvalidOperationException", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->coloursPerCell = 4;
                  // 65536 squared is 2^32, which is 0 in 32 bits, whereas 4 * 65536 = 262144 would
                  // not wrap.
                  grid->columns = 65536;
                  grid->rows = 1;
                  grid->BuildFromPixels(Game::NewArray<VelmoEngine::Color>(16));
              }));
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->coloursPerCell = 4;
                  // The smallest integer whose square passes INT32_MAX: 2147488281 wraps to
                  // -2147479015. That is not zero, so this case ends in the index error.
                  grid->columns = 46341;
                  grid->rows = 1;
                  grid->BuildFromPixels(Game::NewArray<VelmoEngine::Color>(16));
              }));
}

// A rebuild of the same shape writes the kept cells in place; a new shape
// makes new cells; a rebuild that fails leaves the table as it was.
TEST_F(MixingData, PaletteRebuildsKeepTheirCellsWhileTheShapeHolds)
{
    ASSERT_EQ("", RaisedBy([] {
                  // The base is added to each pixel's index, so a red value shows both which build
                  // wrote it and which pixel it came from.
                  auto pixels = [](int32_t n, float base) {
                      XentraArrayRef<VelmoEngine::Color> p = Game::NewArray<VelmoEngine::Color>(n);
                      for (int32_t i = 0; i < n; ++i)
                          p.At(i) = VelmoEngine::Color{base + static_cast<float>(i), 0, 0, 1};
                      return p;
                  };
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  grid->BuildFromPixels(pixels(256, 0));
                  Game::PaletteCell* cell = grid->GetCell(16);
                  // The 44 pixels beyond the 256 needed are ignored. The shape depends on the
                  // grid's counts, not on the length of the array, so the cells are kept.
                  grid->BuildFromPixels(pixels(300, 1000));
                  EXPECT_EQ(cell, grid->GetCell(16));
                  // A cell pointer fetched before the rebuild shows the new colours: cell 16
                  // starts at pixel 4, hence 1000 + 4.
                  EXPECT_EQ(1004.0f, cell->colours.At(0).r);
                  EXPECT_EQ(1255.0f, grid->GetCell(63)->colours.At(3).r);
                  // Fewer colours per cell is a new shape. A row step is now 2 pixels, so cell 16
                  // starts at pixel 2.
                  grid->coloursPerCell = 2;
                  grid->BuildFromPixels(pixels(256, 0));
                  EXPECT_NE(cell, grid->GetCell(16));
                  EXPECT_EQ(2u, grid->GetCell(16)->colours.Length());
                  EXPECT_EQ(2.0f, grid->GetCell(16)->colours.At(0).r);
                  // The old cell is no longer in the table and keeps the colours of the last build
                  // that wrote to it.
                  EXPECT_EQ(1004.0f, cell->colours.At(0).r);
              }));
    EXPECT_EQ("IndexOutOfRangeException", RaisedBy([] {
                  Game::PaletteTextureGrid* grid = xentra_new<Game::PaletteTextureGrid>();
                  XentraArrayRef<VelmoEngine::Color> full = Game::NewArray<VelmoEngine::Color>(256);
                  // Marks pixel 0. The failing rebuild brings 0 there, so a build that wrote cells
                  // before finding the array too short would lose the 7.
                  full.At(0) = VelmoEngine::Color{7, 0, 0, 1};
                  grid->BuildFromPixels(full);
                  XentraArrayRef<Game::PaletteCell*> before = grid->cells;
                  try
                  {
                      grid->BuildFromPixels(Game::NewArray<VelmoEngine::Color>(255));
                  }
                  catch (...)
                  {
                      // Compares the arrays by identity: the failed rebuild must not have put
                      // another table in place.
                      EXPECT_EQ(before.Get(), grid->cells.Get());
                      EXPECT_EQ(7.0f, grid->GetCell(0)->colours.At(0).r);
                      // Raised again so that RaisedBy can report the class. If the rebuild did not
                      // raise, these checks would be skipped, but the outer comparison would then
                      // fail on "".
                      throw;
                  }
              }));
}
} // namespace

namespace
{
TEST_F(MixingData, ValueSourcesByKindAndSeededRangesRepeat)
{
    ASSERT_EQ("", RaisedBy([] {
                  // Every source carries a different value for each simple kind, so the result
                  // shows which field the kind selected. Equal bounds make the range's result 2
                  // whatever is drawn.
                  auto source = [](int32_t kind) {
                      Game::ValueSource* s = xentra_new<Game::ValueSource>();
                      s->kind = kind;
                      s->intValue = 3;
                      s->floatValue = 0.25f;
                      s->minimum = 2.0f;
                      s->maximum = 2.0f;
                      return s;
                  };
                  EXPECT_EQ(3.0f, Game::ValueSource::Evaluate(source(0), nullptr, 0.0f));
                  EXPECT_EQ(0.25f, Game::ValueSource::Evaluate(source(1), nullptr, 0.0f));
                  EXPECT_EQ(0.0f, Game::ValueSource::Evaluate(source(2), nullptr, 5.0f)); // no curve, no keys
                  // A kind that is not known evaluates to 0 and does not raise.
                  EXPECT_EQ(0.0f, Game::ValueSource::Evaluate(source(7), nullptr, 0.0f));
                  // A range also works without a generator.
                  EXPECT_EQ(2.0f, Game::ValueSource::Evaluate(source(3), nullptr, 0.0f));
                  EXPECT_EQ(2.0f, Game::ValueSource::Evaluate(source(3), Game::SeededRandom::New(9), 0.0f));

                  Game::ValueSource* range = source(3);
                  range->maximum = 10.0f;
                  // Equal seeds must give equal sequences. Both generators advance once per round,
                  // since an extra draw from one would put them out of step.
                  Game::SeededRandom* a = Game::SeededRandom::New(1234);
                  Game::SeededRandom* b = Game::SeededRandom::New(1234);
                  Game::SeededRandom* other = Game::SeededRandom::New(1235);
                  bool differs = false;
                  for (int i = 0; i < 20; ++i)
                  {
                      const float x = Game::ValueSource::Evaluate(range, a, 0.0f);
                      EXPECT_EQ(x, Game::ValueSource::Evaluate(range, b, 0.0f));
                      EXPECT_GE(x, 2.0f);
                      // The upper bound is excluded once the bounds differ, while the lower one
                      // may be reached.
                      EXPECT_LT(x, 10.0f);
                      // One difference in twenty draws is enough, since single draws of two seeds
                      // might coincide. After the first difference the short circuit stops drawing
                      // from the third generator.
                      differs = differs || x != Game::ValueSource::Evaluate(range, other, 0.0f);
                  }
                  EXPECT_TRUE(differs);
              }));
}
} // namespace
