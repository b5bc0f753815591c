// The birth-year gate: its card, the year field's filter, the accept rule,
// and each way it ends, with the messages and events they send.
#include "tests/BrixReachKit/ReachKitTestSupport.h"

#include <cmath>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNParentalLock.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/UI/Keyboard.h"

namespace parental_gate_tests
{

namespace
{
// Goes through the application instead of calling a view, so which view receives the point is part
// of what a test checks.
void Touch(OverlayTouchPhase phase, OverlayPoint at)
{
    OverlayTouch touch;
    touch.location = at;
    OverlayApplication::Shared().handleTouch(phase, touch);
}

// Both phases arrive at the same overlay time, since nothing advances the clock between them.
// Whatever a test expects right after a tap must therefore have happened without a further frame.
void Tap(OverlayPoint at)
{
    Touch(kOverlayTouchBegan, at);
    Touch(kOverlayTouchEnded, at);
}

// The window point at the middle of a view.
OverlayPoint Middle(const OverlayView& view)
{
    return view.convertPointToWindow({view.frame().width / 2, view.frame().height / 2});
}

// Returned as a vector of ints so that one comparison covers all four channels and a mismatch
// prints them as numbers, not as characters.
std::vector<int> Pixel(const OverlayCanvas& canvas, int x, int y)
{
    uint8_t rgba[4];
    canvas.ReadPixel(x, y, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}
} // namespace

// Text between keywords is kept, single spaces included, so the parts joined together give the
// input again. No empty part comes out when the text starts with a keyword, and a text without
// keywords stays one part.
TEST(BNParentalLockText, TheInstructionSplitsAroundItsKeywords)
{
    const std::vector<std::string> keywords = {"year", "of", "birth"};
    EXPECT_EQ((std::vector<std::string>{"Please enter your"}), BNParentalLock::getPartsOfString("Please enter your", keywords));
    EXPECT_EQ((std::vector<std::string>{"year", " ", "of", " ", "birth", " to continue"}),
              BNParentalLock::getPartsOfString("year of birth to continue", keywords));
    EXPECT_EQ((std::vector<std::string>{"Enter your ", "year", " now"}), BNParentalLock::getPartsOfString("Enter your year now", {"year"}));
}

// The age is this year minus the birth year, and it passes when it is at least the minimum and
// below the maximum. The table holds both sides of each limit: exactly the minimum age passes and
// one year younger fails, one year under the maximum passes and exactly the maximum fails.
TEST(BNParentalLockRule, YearsPassFromTheMinimumAgeToBelowTheMaximum)
{
    // The limits are counted from the kit's own current year, so the cases stay right as years go
    // by.
    const int now = BNCurrentYear();
    struct Case
    {
        std::optional<int> year;
        bool accepted;
    };
    // The last three cases are no limits but odd input: a birth this year, the year 0, and no year
    // at all. All are refused.
    const Case cases[] = {
        {now - kBNParentalLockMinimumAge, true},      {now - kBNParentalLockMinimumAge + 1, false},
        {now - kBNParentalLockMaximumAge + 1, true},  {now - kBNParentalLockMaximumAge, false},
        {now, false}, {0, false}, {std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, BNParentalLock::acceptedBirthYearWithDate(c.year)) << (c.year ? *c.year : -1);
}

// The filter is asked about a replacement before it happens: position, length replaced, new text.
// What counts is the length of the result: "198" plus "0" makes four digits and is taken, plus
// "01" makes five and is not, while replacing all three characters with "2001" is taken again. A
// position past the end, 9 in a text of 3, is refused.
TEST(BNTextFieldYearFilter, OnlyFourDigitsAreTaken)
{
    BNTextFieldYear field({0, 0, 188, 44});
    BNTextFieldYearDelegate& filter = *field.textFieldDelegate;
    field.setText("198");
    EXPECT_TRUE(filter.shouldChangeCharacters(field, 3, 0, "0"));
    EXPECT_FALSE(filter.shouldChangeCharacters(field, 3, 0, "a"));
    EXPECT_FALSE(filter.shouldChangeCharacters(field, 3, 0, "01")) << "a fifth digit";
    EXPECT_FALSE(filter.shouldChangeCharacters(field, 3, 0, " "));
    EXPECT_TRUE(filter.shouldChangeCharacters(field, 2, 1, "")) << "deleting";
    EXPECT_TRUE(filter.shouldChangeCharacters(field, 0, 3, "2001"));
    EXPECT_FALSE(filter.shouldChangeCharacters(field, 9, 0, "1"));
    // None of these edit actions is offered, so selecting, cutting and pasting are closed off as
    // ways to change the year.
    for (OverlayEditAction action : {kOverlayEditSelectAll, kOverlayEditSelect, kOverlayEditCut, kOverlayEditCopy, kOverlayEditPaste,
                                     kOverlayEditDelete})
        EXPECT_FALSE(field.canPerformAction(action));
    // Typed keys go through the filter.
    field.setText("");
    // Of these keys "x" is dropped as no digit and "7" as a fifth character, which leaves 1980. A
    // refused key does not stop the ones after it.
    for (const char* key : {"1", "x", "9", "8", "0", "7"})
        field.handleKey(kOverlayKeyText, key);
    EXPECT_EQ("1980", field.text());
    field.handleKey(kOverlayKeyBackspace, "");
    EXPECT_EQ("198", field.text());
    // The year is read from whatever digits are there, even three. Rejecting 198 as a birth year
    // is left to the accept rule.
    EXPECT_EQ(198, *field.yearDate());
    // Text moves right by s(14) and down by s(1) in a left-to-right system.
    field.contentPadding = {14, 1};
    // Only the origin moves; the width and height stay those of the bounds, so the padding is a
    // shift and not an inset.
    EXPECT_EQ((OverlayRect{14, 1, 188, 44}), field.textRectForBounds(field.bounds()));
}

// Each test shows the gate through the plugin's C functions and then judges it from outside: by
// the views under the root, the messages queued for the game and the analytics lines written.
class ParentalGate : public ReachKitControllerTest
{
protected:
    void SetUp() override
    {
        ReachKitControllerTest::SetUp();
        BrixReachKit::sharedInstance();
        // The base set-up resets the analytics, so the token has to be given after it. The tests
        // count on the events it lets through.
        BNEventAnalyticsInit("token");
    }
    // Finds the gate by type among the root's direct subviews, and gives null once it has been
    // removed. The pointer does not own the gate: ask again after any step that may close it, or
    // hold a shared pointer as the shake test does.
    BNParentalLock* Gate()
    {
        for (const auto& view : root().view()->subviews())
            if (auto gate = dynamic_cast<BNParentalLock*>(view.get()))
                return gate;
        return nullptr;
    }
    // Needs a gate on screen. The digits go to the application one by one, as keys do, so they
    // reach the field only if the tap gave it the focus, and each passes the filter. Text already
    // in the field is not cleared, and the keyboard is left up.
    void TypeYear(int year)
    {
        BNParentalLock* gate = Gate();
        Tap(Middle(*gate->yearTextView));
        Advance(0.3); // the keyboard comes up
        for (char c : std::to_string(year))
            OverlayApplication::Shared().handleKey(kOverlayKeyText, std::string(1, c));
    }
    // One value for each lock screen event, in the order written. Comparing the whole list
    // therefore checks both the outcome and that each gate reported exactly once.
    std::vector<std::string> Unlocks()
    {
        std::vector<std::string> values;
        for (const nlohmann::json& line : AnalyticsLines("analytics-events.jsonl"))
            if (line["event"] == "Lock Screen - Impression")
            {
                EXPECT_EQ("for parents", line["properties"]["context"]);
                values.push_back(line["properties"]["unlocks"]);
            }
        return values;
    }
};

TEST_F(ParentalGate, TheCardIsCentredOverADimmedScreen)
{
    BrixReachKitShowParentalGate("https://parents.example", 1);
    BNParentalLock* gate = Gate();
    ASSERT_NE(nullptr, gate);
    EXPECT_EQ(1, BNIsParentalGateShowing());
    EXPECT_EQ(276, gate->container->frame().width);
    // (1024 - 276) / 2 puts the left edge at 374.
    EXPECT_DOUBLE_EQ((1024 - 276) / 2.0, gate->container->frame().x);
    EXPECT_DOUBLE_EQ((768 - gate->container->frame().height) / 2.0, gate->container->frame().y);
    ASSERT_EQ(2u, gate->instructionRows().size());

    // The canvas starts out empty, so the backdrop keeps its own alpha when read back: 0.7 * 255 =
    // 178.5, which rounds to 179.
    OverlayCanvas canvas;
    canvas.Resize(1024, 768);
    OverlayRegion area;
    OverlayApplication::Shared().render(canvas, area);
    // The backdrop: black at 0.7 over nothing.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 179}), Pixel(canvas, 20, 20));
    // The enter button's green, away from its arrow.
    const OverlayPoint button = gate->enterButtonView()->convertPointToWindow({10, 22});
    EXPECT_EQ((std::vector<int>{0, 185, 2, 255}), Pixel(canvas, (int)button.x, (int)button.y));
    // The year row's cream beside the field.
    const OverlayPoint row = gate->yearView->convertPointToWindow({4, 26});
    EXPECT_EQ((std::vector<int>{237, 237, 230, 255}), Pixel(canvas, (int)row.x, (int)row.y));
    // A keyword of the instruction in green.
    bool green = false;
    // Converting to a null view gives window coordinates, which are the canvas's pixels here
    // because the screen's scale is 1.
    const OverlayRect rowFrame = gate->instructionRows()[1]->convertRectToView(gate->instructionRows()[1]->bounds(), nullptr);
    for (int y = (int)rowFrame.y; y < (int)rowFrame.maxY() + 4 && !green; ++y)
        for (int x = (int)rowFrame.x; x < (int)rowFrame.maxX() && !green; ++x)
        {
            const std::vector<int> p = Pixel(canvas, x, y);
            // Loose limits, because the edges of letters blend with the card. The button's green,
            // (0, 185, 2), would pass them; black, white and grey text would not.
            green = p[0] < 40 && p[1] > 150 && p[2] < 40;
        }
    EXPECT_TRUE(green);
}

// The card sits half a pixel off the grid ((768 - 235.5) / 2): its strips
// still meet without a seam of the backdrop between them, the footer's grey
// band is drawn to its full height, and the privacy note's lines stay in
// their box above the footer.
TEST_F(ParentalGate, TheCardsStripsAreDrawnWholeOffThePixelGrid)
{
    BrixReachKitShowParentalGate("https://parents.example", 1);
    BNParentalLock* gate = Gate();
    ASSERT_NE(nullptr, gate);
    OverlayCanvas canvas;
    canvas.Resize(1024, 768);
    OverlayRegion area;
    OverlayApplication::Shared().render(canvas, area);

    const OverlayRect card = gate->container->convertRectToView(gate->container->bounds(), nullptr);
    // Without a fraction in the card's position the rows below would meet by themselves and the
    // test would prove nothing.
    ASSERT_NE(card.y, std::floor(card.y)) << "the case needs a card off the grid";
    // Edges round to the nearest row. A card 235.5 high starts at 266.25 and ends at 501.75, so it
    // owns rows 266 to 501, and bottom, 502, is the first row of the backdrop.
    const int top = (int)std::floor(card.y + 0.5), bottom = (int)std::floor(card.maxY() + 0.5);
    const int x = (int)card.x + 10;
    // (The header's tile is translucent; the body and the footer are not.)
    const int bodyTop = (int)std::floor(gate->body->convertPointToWindow({0, 0}).y + 0.5);
    for (int y = bodyTop; y < bottom; ++y)
        EXPECT_EQ(255, Pixel(canvas, x, y)[3]) << "the backdrop shows through the card at row " << y - top;
    // The footer's last four rows are its grey band, each whole.
    for (int y = bottom - 4; y < bottom; ++y)
        EXPECT_EQ((std::vector<int>{228, 230, 226, 255}), Pixel(canvas, x, y)) << "footer row " << y - top;
    // Where the body meets the footer both are white: so is the row between.
    const int seam = (int)std::floor(gate->footer->convertPointToWindow({0, 0}).y + 0.5);
    // This is the footer's first row, where a gap or a half-covered edge would let the darker
    // backdrop tint the white.
    EXPECT_EQ((std::vector<int>{252, 252, 250, 255}), Pixel(canvas, x, seam));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 179}), Pixel(canvas, x, bottom)) << "the backdrop right under the card";

    // The privacy note: its lines fit its box, its ink lies inside it.
    const auto note = std::dynamic_pointer_cast<OverlayLabel>(gate->disclaimerView->subviews().back());
    // The note is taken as the last subview of its row. Another view added after it would make the
    // cast give null and stop the test here.
    ASSERT_TRUE(note && note->font);
    EXPECT_LE(note->wrappedLines().size() * note->font->lineHeight(), note->frame().height);
    const OverlayRect box = note->convertRectToView(note->bounds(), nullptr);
    const OverlayRect row = gate->disclaimerView->convertRectToView(gate->disclaimerView->bounds(), nullptr);
    // The scan covers the full height of the row but only the columns of the note's box, so lines
    // spilling out above or below the box are counted as outside.
    int inkInside = 0, inkOutside = 0;
    for (int y = (int)std::floor(row.y + 0.5); y < (int)std::floor(row.maxY() + 0.5); ++y)
        for (int px = (int)box.x; px < (int)box.maxX(); ++px)
        {
            const bool ink = Pixel(canvas, px, y)[0] < 245;
            // Rows that the box covers only in part count as inside, since its edges may lie
            // between pixels.
            const bool inside = y >= (int)std::floor(box.y) && y < (int)std::ceil(box.maxY());
            (inside ? inkInside : inkOutside) += ink ? 1 : 0;
        }
    // Guards the next check: a note that was not drawn at all would also have no ink outside its
    // box.
    EXPECT_GT(inkInside, 50);
    EXPECT_EQ(0, inkOutside);
}

TEST_F(ParentalGate, AnAcceptedYearWithDeferralSendsTheURLToTheGame)
{
    {
        // The text is overwritten and then destroyed before the year is entered, so the right URL
        // in the message shows that the gate kept a copy.
        std::string url = "https://parents.example/area";
        BrixReachKitShowParentalGate(url.c_str(), 1);
        url.assign(url.size(), 'x'); // the caller's text is gone
    }
    TypeYear(BNCurrentYear() - 30);
    BNParentalLock* gate = Gate();
    ASSERT_NE(nullptr, gate);
    EXPECT_TRUE(gate->keyboardVisible);
    // An accepted year does not wait for the keyboard: the gate is gone right after the tap, with
    // no frame in between. A refused year takes the slower way tested further down.
    Tap(Middle(*gate->enterButtonView()));
    EXPECT_EQ(nullptr, Gate()) << "the gate is gone";
    EXPECT_EQ(0, BNIsParentalGateShowing());
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "OnParentsDeferred", "https://parents.example/area"}}), TakeMessages());
    EXPECT_EQ(std::vector<std::string>{"yes"}, Unlocks());
}

TEST_F(ParentalGate, AnAcceptedYearWithoutDeferralOpensTheParentsPage)
{
    BrixReachKitShowParentalGate(PageURL("parents.html").c_str(), 0);
    TypeYear(BNCurrentYear() - 40);
    Tap(Middle(*Gate()->enterButtonView()));
    // Taking the messages also empties the queue, so the check after closing sees only what the
    // closing sent.
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnParentsWebViewWillAppear", ""}}), TakeMessages());
    ASSERT_TRUE(BrixReachKit::sharedInstance().webViewController);
    BrixReachKitCloseWebView();
    EXPECT_EQ((std::vector<QueuedMessage>{{"BrixReachKit", "InvokeOnParentsWebViewDidDisappear", ""}}), TakeMessages());
}

TEST_F(ParentalGate, AWrongYearShakesTheCardOnceTheKeyboardIsDownThenCloses)
{
    BrixReachKitShowParentalGate("https://parents.example", 1);
    TypeYear(BNCurrentYear() - 5);
    // Held separately because the loop reads the card's shift once more after the frame that
    // removes the gate.
    std::shared_ptr<OverlayView> card = Gate()->container;
    const double width = card->frame().width;
    Tap(Middle(*Gate()->enterButtonView()));
    ASSERT_NE(nullptr, Gate()) << "the gate waits for the keyboard";
    std::vector<double> shifts;
    // At most 40 frames, about 0.67 seconds, for the keyboard to go down and the shake to finish.
    for (int i = 0; i < 40 && Gate() != nullptr; ++i)
    {
        Advance(1.0 / 60.0);
        shifts.push_back(card->presentationTranslationX());
    }
    EXPECT_EQ(nullptr, Gate());
    const auto [low, high] = std::minmax_element(shifts.begin(), shifts.end());
    // The card swings 5% of its width to each side, 0.05 * 276 = 13.8 points. The tolerance is
    // there because samples taken once a frame can miss the exact peak.
    EXPECT_NEAR(-0.05 * width, *low, 1.5);
    EXPECT_NEAR(0.05 * width, *high, 1.5);
    EXPECT_EQ(0, BNIsParentalGateShowing());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(std::vector<std::string>{"no"}, Unlocks());
}

TEST_F(ParentalGate, AnEmptyFieldWithoutKeyboardOrATouchOutsideClosesAtOnce)
{
    BrixReachKitShowParentalGate("https://parents.example", 1);
    // No year was typed and the keyboard never came up, so there is nothing to wait for and no
    // shake: the gate is gone within the tap.
    Tap(Middle(*Gate()->enterButtonView()));
    EXPECT_EQ(nullptr, Gate());
    EXPECT_EQ(0, BNIsParentalGateShowing());

    BrixReachKitShowParentalGate("https://parents.example", 1);
    Tap({20, 20}); // the backdrop
    EXPECT_EQ(nullptr, Gate());
    BrixReachKitShowParentalGate("https://parents.example", 1);
    BNParentalLock* gate = Gate();
    Tap(gate->header->convertPointToWindow({gate->header->frame().width - 10, gate->header->frame().height / 2})); // the close picture
    EXPECT_EQ(nullptr, Gate());
    EXPECT_EQ((std::vector<std::string>{"no", "no", "no"}), Unlocks());
    EXPECT_TRUE(TakeMessages().empty());
}

// Once a year is refused the gate is on its way out: while the card waits
// for the keyboard and shakes, neither a right year typed again nor a touch
// on the backdrop gives it a second outcome.
TEST_F(ParentalGate, ARefusedYearEndsTheGateOnceWhateverComesDuringTheShake)
{
    BrixReachKitShowParentalGate("https://parents.example", 1);
    TypeYear(BNCurrentYear() - 5);
    Tap(Middle(*Gate()->enterButtonView()));
    // Keeps the gate alive through the rest of the test, so that the raw pointer below stays valid
    // after it leaves the root.
    std::shared_ptr<OverlayView> held = Gate()->shared_from_this();
    BNParentalLock* gate = Gate();
    // Steps of half a frame, for at most half a second, stop soon after the shake starts and leave
    // most of it for the touches below.
    for (int i = 0; i < 60 && gate->container->presentationTranslationX() == 0; ++i)
        Advance(1.0 / 120.0);
    ASSERT_NE(0, gate->container->presentationTranslationX()) << "the card shakes";
    ASSERT_NE(nullptr, Gate());
    Tap(Middle(*gate->yearTextView));
    // Four backspaces empty the field, since the filter would refuse any digit added to a full
    // year.
    for (int i = 0; i < 4; ++i)
        OverlayApplication::Shared().handleKey(kOverlayKeyBackspace, "");
    for (char c : std::to_string(BNCurrentYear() - 30))
        OverlayApplication::Shared().handleKey(kOverlayKeyText, std::string(1, c));
    ASSERT_EQ(std::to_string(BNCurrentYear() - 30), gate->yearTextView->text());
    Tap(Middle(*gate->enterButtonView()));
    if (Gate() != nullptr)
        Tap({20, 20}); // the backdrop
    ASSERT_TRUE(AdvanceUntil([this] { return Gate() == nullptr; }, 3));
    // Extra time after the gate has gone, so that a late second outcome would still show up in the
    // checks below.
    Advance(2);
    EXPECT_TRUE(TakeMessages().empty()) << "no second try";
    EXPECT_EQ(0, BNIsParentalGateShowing());
    EXPECT_EQ(std::vector<std::string>{"no"}, Unlocks());
}

// A phone in landscape: the keyboard covers the enter button, so the card
// rides up until the button's bottom edge is s(8) above the keyboard, and
// back down when the keyboard goes, before the wrong year's shake.
TEST_F(ParentalGate, TheCardRisesAboveAKeyboardThatCoversTheEnterButton)
{
    OverlayApplication::Shared().setScreen(568, 320, 2);
    BrixReachKitShowParentalGate("https://parents.example", 1);
    BNParentalLock* gate = Gate();
    ASSERT_NE(nullptr, gate);
    const double restingY = gate->container->frame().y;
    // Measured in the gate's coordinates, and anew at each call, so it follows the card as it
    // moves.
    auto buttonBottom = [gate] { return gate->enterButtonView()->convertPointToView({0, gate->enterButtonView()->frame().height}, gate).y; };
    const double keyboardTop = 320 - kSystemKeyboardHeight;
    const double restingBottom = buttonBottom();
    ASSERT_GT(restingBottom, keyboardTop) << "the case needs a keyboard over the button";

    TypeYear(BNCurrentYear() - 5);
    Advance(0.1);
    EXPECT_NEAR(keyboardTop - 8, buttonBottom(), 1e-6);
    // The offset is negative when the card goes up. With a keyboard top at 160 and the button's
    // bottom resting at 220, it would be 160 - 8 - 220 = -68.
    EXPECT_NEAR(keyboardTop - 8 - restingBottom, gate->keyboardOffset, 1e-6);

    // Held so that the card's final frame can be read once the gate is gone.
    std::shared_ptr<OverlayView> card = gate->container;
    Tap(Middle(*gate->enterButtonView()));
    ASSERT_TRUE(AdvanceUntil([this] { return Gate() == nullptr; }, 3));
    EXPECT_DOUBLE_EQ(restingY, card->frame().y) << "the card came back down before it shook";
    EXPECT_EQ(std::vector<std::string>{"no"}, Unlocks());
}

TEST_F(ParentalGate, AGateNoWindowTakesFailsInsteadOfStayingOffScreen)
{
    auto alert = std::make_shared<OverlayAlertView>("Oh no!", "busy", std::weak_ptr<OverlayAlertViewDelegate>(), "OK");
    // With this alert up the gate finds no window to go into. It must then end as a refusal
    // straight away, or the game would be told that a gate is showing which nobody can see or
    // close.
    alert->show();
    BrixReachKitShowParentalGate("https://parents.example", 1);
    EXPECT_EQ(nullptr, Gate());
    EXPECT_EQ(0, BNIsParentalGateShowing());
    EXPECT_EQ(std::vector<std::string>{"no"}, Unlocks());
}

}  // namespace parental_gate_tests
