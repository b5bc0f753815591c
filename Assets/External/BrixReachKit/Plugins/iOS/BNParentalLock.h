#pragma once
// The birth-year parental gate: a dimmed full-screen view with a card that
// asks for a four-digit year of birth. An accepted year passes the gate;
// anything else shakes the card and closes it. Every touch outside the
// card's controls ends the gate. No second try is offered.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayControls.h"

class BNTextFieldYear;

class BNTextFieldYearDelegate : public OverlayTextFieldDelegate
{
public:
    // Only digits, at most four of them.
    bool shouldChangeCharacters(OverlayTextField& field, size_t location, size_t length, const std::string& replacement) override;
};

class BNTextFieldYear : public OverlayTextField
{
public:
    explicit BNTextFieldYear(const OverlayRect& frame);

    OverlayColor placeholderTextColor;
    std::unique_ptr<BNTextFieldYearDelegate> textFieldDelegate;
    OverlaySize contentPadding;

    // The typed year as a date (January 1 of it); none for an empty field.
    std::optional<int> yearDate() const;
    OverlayRect textRectForBounds(const OverlayRect& bounds) const override;
    OverlayRect editingRectForBounds(const OverlayRect& bounds) const override;
    void drawPlaceholderInRect(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    // The edit menu is never offered.
    bool canPerformAction(OverlayEditAction action) const override { return false; }
    // -1 when the first preferred language is written right to left, else +1.
    static int directionFactor();
};

class BNParentalLock : public OverlayView
{
public:
    typedef std::function<void()> Block;

    static std::shared_ptr<BNParentalLock> view();
    explicit BNParentalLock(const OverlayRect& frame);
    ~BNParentalLock() override;

    bool keyboardVisible = false;
    Block completionBlock;
    Block failureBlock;
    std::shared_ptr<OverlayFont> instructionFont;
    std::shared_ptr<OverlayFont> lightFont;
    std::shared_ptr<OverlayView> container;
    std::shared_ptr<OverlayView> header;
    std::shared_ptr<OverlayView> body;
    std::shared_ptr<OverlayView> footer;
    std::shared_ptr<OverlayView> yearView;
    std::shared_ptr<OverlayView> disclaimerView;
    std::shared_ptr<BNTextFieldYear> yearTextView;
    std::shared_ptr<OverlayButton> enterButton; // declared and never assigned
    Block keyboardHiddenBlock;
    double keyboardOffset = 0;

    void displayWithCompletion(Block completion, Block failure);
    void prepareForDisplayWithCompletion(Block completion, Block failure);
    // False when no window could take the gate (every one shows an alert).
    bool attachToWindowAndMakeTopmostSubview();
    void done();
    void success();
    void failureWithAnimation(bool animated);
    void shakeWithCompletion(Block completion);
    void shakeAnimation(const OverlayRect& rect);
    static bool acceptedBirthYearWithDate(const std::optional<int>& year);
    static std::vector<std::string> getPartsOfString(const std::string& line, const std::vector<std::string>& keywords);
    std::shared_ptr<OverlayView> createLayoutWithStringParts(const std::vector<std::string>& parts,
                                                             const std::vector<std::string>& keywords);

    void keyboardWillShow(const void* info);
    void keyboardDidShow();
    void keyboardWillHide(const void* info);
    void keyboardDidHide();

    void touchesBegan(const OverlayTouch&) override {}
    void touchesMoved(const OverlayTouch&) override {}
    void touchesEnded(const OverlayTouch&) override;
    void touchesCancelled(const OverlayTouch&) override {}
    // The enter button, found among the card's views (inspection).
    OverlayButton* enterButtonView() const { return m_Enter.get(); }
    // The instruction's two rows (inspection).
    const std::vector<std::shared_ptr<OverlayView>>& instructionRows() const { return m_Rows; }

private:
    void build();
    void moveCard(double offset, double duration, unsigned options, std::function<void(bool)> completion);
    bool measureKeyboard(const void* info, bool fallBackToEnd, double& keyboardHeight, bool& cornerVisible, double& visibleHeight,
                         OverlayPoint& corner) const;

    std::shared_ptr<OverlayButton> m_Enter;
    std::vector<std::shared_ptr<OverlayView>> m_Rows;
    std::shared_ptr<OverlayFont> m_CaptionFont;
    // Set once the gate has refused: it only closes from then on.
    bool m_Failing = false;
};

// The gate's fixed ages, in whole years.
const int kBNParentalLockMinimumAge = 18;
const int kBNParentalLockMaximumAge = 100;
// Sizes on this device: s(x) = x (it counts as a phone).
inline double BNScaled(double x) { return x; }
// The current year in the device's time zone.
int BNCurrentYear();
