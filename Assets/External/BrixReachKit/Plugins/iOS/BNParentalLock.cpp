/*
 * Shows a full-screen gate that asks for a year of birth and reports one outcome, accepted or
 * refused. view creates the gate, whose constructor builds the card, and connects the enter
 * button; displayWithCompletion then wraps the caller's blocks, lays out the instruction, listens
 * to the keyboard and attaches the gate to a window. The button leads to done, which checks the
 * year and either succeeds or fails, with a shake once the keyboard is gone. The gate must be
 * owned by a shared_ptr, because display and failure use shared_from_this, and the callbacks hold
 * it weakly so that it can be freed.
 */
#include "Assets/External/BrixReachKit/Plugins/iOS/BNParentalLock.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNDeviceInfo.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BNUtils.h"
#include "Classes/ShellNotifications.h"
#include "Platform/Overlay/OverlayAnimation.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayViewController.h"

namespace
{
const OverlayColor kGreen = {0, 0.725, 0.008, 1};
const OverlayColor kLightGrey = OverlayColor::FromRGB255(192, 196, 197);
const OverlayColor kSlate = OverlayColor::FromRGB255(58, 73, 80);
const OverlayColor kCream = OverlayColor::FromRGB255(237, 237, 230);

std::string Localized(const std::string& key)
{
    return BNUtils::localizedString(key, "", "ParentalLock");
}

// The library's fonts, or the system's when they are not registered.
std::shared_ptr<OverlayFont> Font(const char* name, double size)
{
    std::shared_ptr<OverlayFont> font = OverlayFont::Named(name, size);
    return font ? font : OverlayFont::System(size);
}

// Returns at least one piece: empty text gives one empty piece, so callers may read the first
// without a check. Neighbouring separators give empty pieces between them.
std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// Compares the part before the first hyphen, so "ar-EG" matches "ar". Comparing two letters would
// not do, as "ckb" has three. The match is case-sensitive.
bool IsRightToLeft(const std::string& language)
{
    const std::string code = language.substr(0, language.find('-'));
    static const char* const kCodes[] = {"ar", "he", "iw", "fa", "ur", "yi", "ps", "sd", "ug", "dv", "ckb"};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// A missing image counts as height 0, so the layout goes on without it.
double HeightOf(const std::shared_ptr<OverlayImage>& image)
{
    return image ? image->size().height : 0.0;
}

// Values below 4 are plain curve numbers and are shifted into the option bits; larger ones are
// passed on as options already.
unsigned OptionsForCurve(int curve)
{
    return curve < 4 ? (unsigned)curve << kOverlayAnimationCurveShift : (unsigned)curve;
}
} // namespace

int BNCurrentYear()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // tm_year counts from 1900: 100 stands for 2000.
    return local.tm_year + 1900;
}

// Builds the text as it would be after the edit and allows it only if it holds nothing but digits
// and at most four of them.
bool BNTextFieldYearDelegate::shouldChangeCharacters(OverlayTextField& field, size_t location, size_t length,
                                                     const std::string& replacement)
{
    // The text after the change, by code points.
    std::vector<std::string> characters;
    const std::string& text = field.text();
    for (size_t pos = 0; pos < text.size();)
    {
        const size_t begin = pos;
        OverlayNextCodePoint(text, pos);
        characters.push_back(text.substr(begin, pos - begin));
    }
    // The second test subtracts instead of adding location and length, so huge values can't wrap
    // around; the first test keeps that subtraction from going below zero.
    if (location > characters.size() || length > characters.size() - location)
        return false;
    std::string changed;
    for (size_t i = 0; i < location; ++i)
        changed += characters[i];
    changed += replacement;
    for (size_t i = location + length; i < characters.size(); ++i)
        changed += characters[i];
    // Testing bytes is enough, since no byte of a multi-byte UTF-8 character lies between '0' and
    // '9'. Empty text passes, so the field can be cleared.
    const bool digits = std::all_of(changed.begin(), changed.end(), [](char c) { return c >= '0' && c <= '9'; });
    size_t added = 0;
    for (size_t pos = 0; pos < replacement.size(); ++added)
        OverlayNextCodePoint(replacement, pos);
    // With "1985" in the field, replacing one digit gives 4 + 1 - 1 = 4 and is allowed; adding one
    // gives 4 + 1 - 0 = 5 and is refused. The range check above ensures that length is not more
    // than the character count.
    return digits && characters.size() + added - length < 5;
}

BNTextFieldYear::BNTextFieldYear(const OverlayRect& frame) : OverlayTextField(frame)
{
    keyboardType = 4;
    placeholderTextColor = textColor;
    textFieldDelegate.reset(new BNTextFieldYearDelegate);
    // A plain pointer to the object held by textFieldDelegate, which therefore has to live as long
    // as it is in use.
    delegate = textFieldDelegate.get();
}

// Reads the digits from the left: "1985" passes through 1, 19, 198 and 1985. Empty text or a
// character that is no digit gives no year instead of a partial one. The delegate limits typed
// text to four digits, which keeps the sum well within an int.
std::optional<int> BNTextFieldYear::yearDate() const
{
    if (text().empty())
        return std::nullopt;
    int year = 0;
    for (char c : text())
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        year = year * 10 + (c - '0');
    }
    return year;
}

int BNTextFieldYear::directionFactor()
{
    // Worked out once per process; a later change of the language settings has no effect on it.
    static const int factor = IsRightToLeft(BNDeviceInfo::preferredLanguageList().front()) ? -1 : 1;
    return factor;
}

OverlayRect BNTextFieldYear::textRectForBounds(const OverlayRect& bounds) const
{
    const double dx = directionFactor() < 0 ? -contentPadding.width : contentPadding.width;
    return bounds.offsetBy(dx, contentPadding.height);
}

// The same rectangle as for display, so the text doesn't jump when editing starts.
OverlayRect BNTextFieldYear::editingRectForBounds(const OverlayRect& bounds) const
{
    return textRectForBounds(bounds);
}

void BNTextFieldYear::drawPlaceholderInRect(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha)
{
    // Copied at each drawing, so a colour set after construction, as build does, is the one used.
    placeholderColorForDrawing = placeholderTextColor;
    OverlayTextField::drawPlaceholderInRect(canvas, rectPixels, scale, alpha);
}

std::shared_ptr<BNParentalLock> BNParentalLock::view()
{
    const OverlaySize screen = OverlayApplication::Shared().screenSize();
    auto gate = std::make_shared<BNParentalLock>(OverlayRect{0, 0, screen.width, screen.height});
    // The gate owns the button and the button owns this handler; a strong pointer here would close
    // the circle and the gate would never be freed.
    std::weak_ptr<OverlayView> weak = gate;
    gate->m_Enter->addTouchUpInside([weak](OverlayButton*) {
        if (auto self = std::static_pointer_cast<BNParentalLock>(weak.lock()))
            self->done();
    });
    return gate;
}

// The enter button is connected in view and not here, because no shared_ptr owns the object yet
// during construction. A gate made directly has a button without that handler.
BNParentalLock::BNParentalLock(const OverlayRect& frame) : OverlayView(frame)
{
    build();
}

BNParentalLock::~BNParentalLock()
{
    // The keyboard observers are registered under this pointer, so they have to go with the
    // object.
    ShellNotificationCenter::Default().RemoveObserver(this, nullptr);
    completionBlock = nullptr;
    failureBlock = nullptr;
}

void BNParentalLock::build()
{
    const double W = frame().width, H = frame().height;
    const double cardWidth = BNScaled(276);
    lightFont = Font("VAGRoundedStd-Light", BNScaled(16));
    instructionFont = Font("VAGRoundedStd-Black", BNScaled(16));
    m_CaptionFont = Font("VAGRoundedStd-Black", BNScaled(20));

    auto backdrop = std::make_shared<OverlayView>(OverlayRect{0, 0, W, H});
    backdrop->setBackgroundColor(OverlayColor::Black().withAlpha(0.7));

    const std::shared_ptr<OverlayImage> headerImage = BNUtils::bundleImageNamed("header_tile");
    const std::shared_ptr<OverlayImage> mainImage = BNUtils::bundleImageNamed("main_tile");
    const std::shared_ptr<OverlayImage> footerImage = BNUtils::bundleImageNamed("footer_tile");
    const double headerHeight = HeightOf(headerImage);
    // Three rows stacked: 60 for the instruction, 52 for the year and 68 for the note and the
    // button. The positions of yearView and disclaimerView repeat these numbers, so change them
    // together.
    const double bodyHeight = BNScaled(60) + BNScaled(52) + BNScaled(68);
    header = std::make_shared<OverlayView>(OverlayRect{0, 0, cardWidth, headerHeight});
    header->setBackgroundPatternImage(headerImage);
    body = std::make_shared<OverlayView>(OverlayRect{0, headerHeight, cardWidth, bodyHeight});
    body->setBackgroundPatternImage(mainImage);

    yearView = std::make_shared<OverlayView>(OverlayRect{0, BNScaled(60), cardWidth, BNScaled(52)});
    yearView->setBackgroundColor(kCream);
    const double fieldWidth = BNScaled(188);
    // Before scaling, the field starts at 276 - 188 - 16 = 72 and is 52 - 8 = 44 high, with 4 free
    // above and below.
    yearTextView = std::make_shared<BNTextFieldYear>(
        OverlayRect{cardWidth - fieldWidth - BNScaled(16), BNScaled(8) / 2, fieldWidth, BNScaled(52) - BNScaled(8)});
    yearTextView->placeholder = Localized("YYYY");
    yearTextView->placeholderTextColor = kLightGrey;
    yearTextView->font = lightFont;
    yearTextView->textColor = kSlate;
    yearTextView->setBackgroundColor(OverlayColor::White());
    const int d = BNTextFieldYear::directionFactor();
    yearTextView->contentPadding = {d * BNScaled(14), d * BNScaled(1)};
    yearView->addSubview(yearTextView);
    // The label is 276 - 188 - 16 - 12 = 60 wide and aligned right, so its text ends 12 before the
    // field.
    auto yearLabel = std::make_shared<OverlayLabel>(
        OverlayRect{0, BNScaled(1), cardWidth - fieldWidth - BNScaled(16) - BNScaled(12), BNScaled(52)});
    yearLabel->setText(Localized("Year"));
    yearLabel->textAlignment = kOverlayTextAlignRight;
    yearLabel->textColor = kSlate;
    yearLabel->shadowOffset = {0, 0};
    yearLabel->font = lightFont;
    yearLabel->setBackgroundColor(OverlayColor::Clear());
    yearView->addSubview(yearLabel);
    body->addSubview(yearView);

    const double rowHeight = BNScaled(68);
    disclaimerView = std::make_shared<OverlayView>(OverlayRect{0, BNScaled(60) + BNScaled(52), cardWidth, rowHeight});
    // Before scaling this is 68 - 16 - 8 = 44, the same as the lower limit; the limit takes over
    // if the row is made shorter.
    const double buttonHeight = std::max(rowHeight - BNScaled(16) - BNScaled(8), BNScaled(44));
    // Left margin 16, note 145 and gap 16 put the button at 177, which leaves it a width of 276 -
    // 177 - 16 = 83.
    const double buttonX = BNScaled(16) + BNScaled(16) + BNScaled(145);
    m_Enter = std::make_shared<OverlayButton>(OverlayRect{buttonX, BNScaled(8), cardWidth - buttonX - BNScaled(16), buttonHeight});
    m_Enter->setBackgroundColor(kGreen);
    // A radius of half the height makes the ends round.
    m_Enter->setCornerRadius(buttonHeight / 2);
    m_Enter->setImage(BNUtils::bundleImageNamed("arrow"));
    disclaimerView->addSubview(m_Enter);
    auto note = std::make_shared<OverlayLabel>(OverlayRect{BNScaled(16), BNScaled(8), BNScaled(145), buttonHeight});
    note->font = Font("VAGRoundedStd-Light", BNScaled(11));
    note->textColor = kLightGrey;
    note->numberOfLines = 4;
    note->setText(Localized("This information is not stored and is only used for age verification."));
    disclaimerView->addSubview(note);
    body->addSubview(disclaimerView);

    footer = std::make_shared<OverlayView>(OverlayRect{0, body->frame().maxY(), cardWidth, HeightOf(footerImage) - 0.5});
    footer->setBackgroundPatternImage(footerImage);

    if (std::shared_ptr<OverlayImage> closeImage = BNUtils::bundleImageNamed("close_button_parental"))
    {
        auto picture = std::make_shared<OverlayImageView>(closeImage);
        const OverlaySize size = closeImage->size();
        // The margin on the right equals the one above: in a header 50 high, a picture of 30 by 30
        // sits 10 from the top and 10 from the right edge.
        picture->setFrame({cardWidth - size.width - (headerHeight - size.height) / 2, (headerHeight - size.height) / 2, size.width,
                           size.height});
        header->addSubview(picture);
    }

    const double cardHeight = (float)(headerHeight + bodyHeight + footer->frame().height);
    container = std::make_shared<OverlayView>(OverlayRect{(W - cardWidth) / 2, (H - cardHeight) / 2, cardWidth, cardHeight});

    auto caption = std::make_shared<OverlayLabel>();
    caption->setText(Localized("Hi there!"));
    caption->textColor = OverlayColor::White();
    caption->textAlignment = kOverlayTextAlignCenter;
    caption->font = m_CaptionFont;
    caption->setBackgroundColor(OverlayColor::Clear());
    // The frame set next uses the measured width to centre the text, so the size has to be fitted
    // first.
    caption->sizeToFit();
    caption->setFrame({(cardWidth - caption->frame().width) / 2, (headerHeight - BNScaled(20)) / 2, caption->frame().width,
                       caption->frame().height});
    // Index 0 places the caption beneath the close picture added before it.
    header->insertSubviewAtIndex(caption, 0);

    // Added before the container, so the dark layer lies behind the card.
    addSubview(backdrop);
    addSubview(container);
    container->addSubview(header);
    container->addSubview(body);
    container->addSubview(footer);
}

void BNParentalLock::displayWithCompletion(Block completion, Block failure)
{
    // The gate stores the wrapped blocks itself, so a strong pointer in them would keep it alive
    // for good.
    std::weak_ptr<OverlayView> weak = shared_from_this();
    // Each outcome takes the gate off the screen before the caller hears it.
    // A gate has one outcome: the first to come ends it, later ones (a
    // touch while a refused year's shake runs out) are not heard.
    auto ended = std::make_shared<bool>(false);
    // Both wrapped blocks share the same flag, so a success also silences a later failure and the
    // other way round.
    auto wrap = [weak, ended](Block block) -> Block {
        return [weak, ended, block] {
            if (*ended)
                return;
            *ended = true;
            // This strong pointer holds the gate through its removal from the superview, which may
            // have been its last other owner.
            std::shared_ptr<OverlayView> gate = weak.lock();
            if (gate)
                gate->removeFromSuperview();
            if (block)
                block();
        };
    };
    const Block wrappedFailure = wrap(failure);
    prepareForDisplayWithCompletion(wrap(completion), wrappedFailure);
    ShellNotificationCenter& center = ShellNotificationCenter::Default();
    // Here this serves only as the key of the registration. The handler reaches the gate through
    // the weak pointer, so a notification after its end does nothing.
    auto observe = [&center, weak, this](const char* name, std::function<void(BNParentalLock&, const void*)> handler) {
        center.AddObserver(this, name, [weak, handler](const ShellNotification& n) {
            if (auto gate = std::static_pointer_cast<BNParentalLock>(weak.lock()))
                handler(*gate, n.userInfo);
        });
    };
    observe(kShellKeyboardWillShowNotification, [](BNParentalLock& g, const void* info) { g.keyboardWillShow(info); });
    observe(kShellKeyboardDidShowNotification, [](BNParentalLock& g, const void*) { g.keyboardDidShow(); });
    observe(kShellKeyboardWillHideNotification, [](BNParentalLock& g, const void* info) { g.keyboardWillHide(info); });
    observe(kShellKeyboardDidHideNotification, [](BNParentalLock& g, const void*) { g.keyboardDidHide(); });
    // A gate that no window takes would stay off screen for good: it fails instead.
    if (!attachToWindowAndMakeTopmostSubview())
        wrappedFailure();
}

void BNParentalLock::prepareForDisplayWithCompletion(Block completion, Block failure)
{
    completionBlock = std::move(completion);
    failureBlock = std::move(failure);
    // "year of birth" gives the keywords year, of and birth, which are the words shown in green.
    const std::vector<std::string> keywords = SplitOn(Localized("year of birth"), ' ');
    std::string instruction = Localized("Please enter your\nyear of birth to continue.");
    // Full stops are taken out because a word like "birth." would not equal its keyword; one is
    // put back at the end of the second row.
    instruction.erase(std::remove(instruction.begin(), instruction.end(), '.'), instruction.end());
    const std::vector<std::string> lines = SplitOn(instruction, '\n');
    // A translation without a line break shows on one row.
    std::vector<std::string> first = getPartsOfString(lines[0], keywords);
    std::vector<std::string> second = lines.size() > 1 ? getPartsOfString(lines[1], keywords) : std::vector<std::string>();
    second.push_back(".");
    // Rows of an earlier call are taken off first, or the new ones would be drawn over them.
    for (auto& row : m_Rows)
        row->removeFromSuperview();
    m_Rows = {createLayoutWithStringParts(first, keywords), createLayoutWithStringParts(second, keywords)};
    const double bodyWidth = body->frame().width;
    OverlayRect r1 = m_Rows[0]->frame();
    r1.x = (bodyWidth - r1.width) / 2;
    r1.y = BNScaled(16);
    m_Rows[0]->setFrame(r1);
    OverlayRect r2 = m_Rows[1]->frame();
    r2.x = (bodyWidth - r2.width) / 2;
    // Placed by the height of the first row, which createLayoutWithStringParts sets to the font's
    // point size.
    r2.y = r1.y + r1.height + BNScaled(2);
    m_Rows[1]->setFrame(r2);
    body->addSubview(m_Rows[0]);
    body->addSubview(m_Rows[1]);
}

// Cuts a line so that each keyword stands alone and the words between are joined into one part.
// "year of birth to continue" gives "year", " ", "of", " ", "birth" and " to continue". The spaces
// are kept in the parts because the labels are later set side by side without gaps.
std::vector<std::string> BNParentalLock::getPartsOfString(const std::string& line, const std::vector<std::string>& keywords)
{
    std::vector<std::string> parts;
    std::string accumulator;
    const std::vector<std::string> words = SplitOn(line, ' ');
    auto isKeyword = [&keywords](const std::string& word) { return std::find(keywords.begin(), keywords.end(), word) != keywords.end(); };
    for (size_t i = 0; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        if (!isKeyword(word))
        {
            // Only the first word of the line goes without a leading space, so a part that follows
            // a keyword starts with one.
            accumulator += i == 0 ? word : " " + word;
            continue;
        }
        if (!accumulator.empty())
            parts.push_back(accumulator + " ");
        // Applies when two keywords are neighbours: neither carries a space, so one is added as a
        // part of its own.
        if (!parts.empty() && isKeyword(parts.back()))
            parts.push_back(" ");
        parts.push_back(word);
        accumulator.clear();
    }
    if (!accumulator.empty())
        parts.push_back(accumulator);
    return parts;
}

std::shared_ptr<OverlayView> BNParentalLock::createLayoutWithStringParts(const std::vector<std::string>& parts,
                                                                         const std::vector<std::string>& keywords)
{
    auto row = std::make_shared<OverlayView>();
    double right = 0;
    for (const std::string& part : parts)
    {
        auto label = std::make_shared<OverlayLabel>();
        label->font = instructionFont;
        label->setText(part);
        label->setBackgroundColor(OverlayColor::Clear());
        // Works only for an exact match, which is why getPartsOfString keeps spaces out of the
        // keyword parts.
        if (std::find(keywords.begin(), keywords.end(), part) != keywords.end())
            label->textColor = kGreen;
        label->sizeToFit();
        // Each label starts where the one before it ends; its measured size must be known by now.
        label->setFrame({right, 0, label->frame().width, label->frame().height});
        right = label->frame().maxX();
        row->addSubview(label);
    }
    row->setFrame({0, 0, (float)right, instructionFont ? instructionFont->pointSize() : 0.0});
    return row;
}

// Takes the first window that isn't showing an alert on top and reports false if there is none,
// which displayWithCompletion turns into a failure.
bool BNParentalLock::attachToWindowAndMakeTopmostSubview()
{
    for (const std::shared_ptr<OverlayWindow>& window : OverlayApplication::Shared().windows())
    {
        const auto& subviews = window->subviews();
        // The last subview is the topmost one; a window with an alert there is passed over, so the
        // gate doesn't cover it.
        if (!subviews.empty() && dynamic_cast<OverlayAlertView*>(subviews.back().get()) != nullptr)
            continue;
        OverlayViewController* root = window->rootViewController();
        if (root != nullptr)
            root->view()->addSubview(shared_from_this());
        else
            window->addSubview(shared_from_this());
        return true;
    }
    return false;
}

bool BNParentalLock::acceptedBirthYearWithDate(const std::optional<int>& year)
{
    if (!year)
        return false;
    // Both dates are January 1: the rule compares whole years.
    const int age = BNCurrentYear() - *year;
    // The minimum age is accepted and the maximum is not. In 2020 a birth year of 2000 gives the
    // age 20.
    return age >= kBNParentalLockMinimumAge && age < kBNParentalLockMaximumAge;
}

void BNParentalLock::done()
{
    // A refused gate closes: the enter button offers no second try.
    if (m_Failing)
        return;
    if (acceptedBirthYearWithDate(yearTextView->yearDate()))
    {
        success();
        return;
    }
    // Pressing enter on an empty field that isn't being edited fails without a shake; any other
    // refused entry shakes the card first.
    failureWithAnimation(!(yearTextView->text().empty() && !yearTextView->isEditing()));
}

// The stored block is the wrapped one, so this also takes the gate off the screen.
void BNParentalLock::success()
{
    if (completionBlock)
        completionBlock();
}

void BNParentalLock::failureWithAnimation(bool animated)
{
    m_Failing = true;
    // Has to be read before the field gives up the focus. It covers a keyboard that is still
    // sliding in, when keyboardVisible isn't set yet.
    const bool keyboardComing = yearTextView->isFirstResponder();
    yearTextView->resignFirstResponder();
    if (!animated)
    {
        // With the keyboard up, the block is left for keyboardWillHide, which runs it when the
        // card has moved back.
        if (keyboardVisible)
            keyboardHiddenBlock = failureBlock;
        else if (failureBlock)
            failureBlock();
        return;
    }
    std::weak_ptr<OverlayView> weak = shared_from_this();
    // This block may be stored in the gate itself, so it holds the gate weakly. The failure block
    // is looked up when the shake starts.
    Block shake = [weak] {
        if (auto gate = std::static_pointer_cast<BNParentalLock>(weak.lock()))
            gate->shakeWithCompletion(gate->failureBlock);
    };
    // Without a keyboard to wait for, the card shakes at once.
    if (keyboardVisible || keyboardComing)
        keyboardHiddenBlock = shake;
    else
        shake();
}

void BNParentalLock::shakeWithCompletion(Block completion)
{
    OverlayTransaction::Begin();
    OverlayTransaction::SetAnimationDuration(1);
    // Set inside the same Begin and Commit as the animation, and before it is added, so that the
    // failure is reported when this shake ends.
    OverlayTransaction::SetCompletionBlock([completion](bool) {
        if (completion)
            completion();
    });
    shakeAnimation(container->bounds());
    OverlayTransaction::Commit();
}

void BNParentalLock::shakeAnimation(const OverlayRect& rect)
{
    // The card swings by 5 percent of its width to each side: 13.8 either way for a width of 276.
    auto shake = OverlayAnimation::KeyFrames(kOverlayAnimateTranslationX, {rect.x - rect.width * 0.05, rect.x + rect.width * 0.05}, 0.07, 2,
                                             true);
    container->addAnimation(shake, "ShakeAnimtaion");
}

// Works out which part of the gate the keyboard leaves free and whether the lower left corner of
// the enter button lies in it. Without keyboard info it returns false and leaves the outputs as
// they were, so callers must stop there.
bool BNParentalLock::measureKeyboard(const void* info, bool fallBackToEnd, double& keyboardHeight, bool& cornerVisible,
                                     double& visibleHeight, OverlayPoint& corner) const
{
    const ShellKeyboardInfo* keyboard = static_cast<const ShellKeyboardInfo*>(info);
    if (keyboard == nullptr)
        return false;
    OverlayRect frame = {keyboard->beginX, keyboard->beginY, keyboard->beginWidth, keyboard->beginHeight};
    // If the starting frame has no height, the final one is used, but only where the caller allows
    // it: showing does, hiding doesn't.
    if (fallBackToEnd && frame.height <= 0)
        frame = {keyboard->endX, keyboard->endY, keyboard->endWidth, keyboard->endHeight};
    keyboardHeight = frame.height;
    const OverlayRect visible = {0, 0, this->frame().width, this->frame().height - keyboardHeight};
    visibleHeight = visible.height;
    corner = m_Enter->convertPointToView({0, m_Enter->frame().height}, this);
    // Points on the edge count as visible. In a gate 800 high with a keyboard of 300, the free
    // height is 500, so a corner at 520 is hidden and one at 492 is visible.
    cornerVisible = corner.x >= visible.x && corner.x <= visible.maxX() && corner.y >= visible.y && corner.y <= visible.maxY();
    return true;
}

void BNParentalLock::moveCard(double offset, double duration, unsigned options, std::function<void(bool)> completion)
{
    // The animation holds the card itself, so the card outlives a gate that goes away during the
    // move.
    std::shared_ptr<OverlayView> card = container;
    OverlayAnimator::Animate(duration, 0.05, options, [card, offset] { card->setFrame(card->frame().offsetBy(0, offset)); },
                             std::move(completion));
}

void BNParentalLock::keyboardWillShow(const void* info)
{
    double height = 0, visibleHeight = 0;
    bool cornerVisible = false;
    OverlayPoint corner;
    if (!measureKeyboard(info, true, height, cornerVisible, visibleHeight, corner))
        return;
    const ShellKeyboardInfo* keyboard = static_cast<const ShellKeyboardInfo*>(info);
    // The device counts as a phone: a visible button needs no move.
    if (cornerVisible)
        return;
    // Negative means up. With 500 free, the corner at 520 and a gap of 8, the result is 500 - 520
    // - 8 = -28, which puts the corner at 492. The value is kept so that keyboardWillHide can undo
    // the move.
    keyboardOffset = std::abs(visibleHeight) - corner.y - BNScaled(8);
    moveCard(keyboardOffset, keyboard->duration, OptionsForCurve(keyboard->curve), nullptr);
}

void BNParentalLock::keyboardDidShow()
{
    // Set only when the keyboard is fully up, so failureWithAnimation also asks whether the field
    // has the focus.
    keyboardVisible = true;
}

void BNParentalLock::keyboardWillHide(const void* info)
{
    double height = 0, visibleHeight = 0;
    bool cornerVisible = false;
    OverlayPoint corner;
    if (!measureKeyboard(info, false, height, cornerVisible, visibleHeight, corner))
        return;
    if (!cornerVisible)
        return;
    const ShellKeyboardInfo* keyboard = static_cast<const ShellKeyboardInfo*>(info);
    std::weak_ptr<OverlayView> weak = shared_from_this();
    // The opposite of the stored offset: a card raised by 28 goes down by 28. What
    // failureWithAnimation left waiting runs when this move is complete.
    moveCard(-keyboardOffset, keyboard->duration, OptionsForCurve(keyboard->curve), [weak](bool) {
        auto gate = std::static_pointer_cast<BNParentalLock>(weak.lock());
        if (gate && gate->keyboardHiddenBlock)
        {
            // Moved out and cleared before the call, so it runs only once and stays valid even if
            // it leads to the end of the gate.
            Block block = std::move(gate->keyboardHiddenBlock);
            gate->keyboardHiddenBlock = nullptr;
            block();
        }
    });
}

void BNParentalLock::keyboardDidHide()
{
    keyboardVisible = false;
}

// A touch that reaches the gate itself counts as a refusal, without a shake. It may come while a
// shake is running; the flag in displayWithCompletion then lets only the first report through.
void BNParentalLock::touchesEnded(const OverlayTouch&)
{
    if (failureBlock)
    {
        // Called through a copy, because the failure can release the gate, and its destructor
        // clears failureBlock while the function is still running.
        Block failure = failureBlock;
        failure();
    }
}
