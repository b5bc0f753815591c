#pragma once
// The overlay's controls: labels, image views, buttons with touch-up-inside
// actions, an activity indicator, a one-line text field that takes typed
// keys while it is the first responder, and an alert with a title, a
// message and one button.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Overlay/OverlayFont.h"
#include "Platform/Overlay/OverlayView.h"

enum OverlayTextAlignment
{
    kOverlayTextAlignLeft = 0,
    kOverlayTextAlignCenter = 1,
    kOverlayTextAlignRight = 2
};

enum OverlayContentMode
{
    kOverlayContentScaleToFill = 0,
    kOverlayContentScaleAspectFit = 1,
    kOverlayContentScaleAspectFill = 2,
    kOverlayContentCenter = 4
};

// Where an image of 'size' goes inside 'bounds' for a content mode.
OverlayRect OverlayContentRect(OverlayContentMode mode, const OverlaySize& size, const OverlayRect& bounds);

// One line of text with its top at rect's top, horizontally aligned in it.
void OverlayDrawTextLine(OverlayCanvas& canvas, const OverlayFont& font, const std::string& text, const OverlayRect& rectPixels,
                         double scale, const OverlayColor& color, double alpha, OverlayTextAlignment alignment);

class OverlayLabel : public OverlayView
{
public:
    explicit OverlayLabel(const OverlayRect& frame = OverlayRect());

    std::string text;
    std::shared_ptr<OverlayFont> font;
    OverlayColor textColor = OverlayColor::Black();
    OverlayTextAlignment textAlignment = kOverlayTextAlignLeft;
    int numberOfLines = 1; // 0: as many as the height takes
    OverlaySize shadowOffset{0, -1};

    void setText(const std::string& value);
    void setTextColor(const OverlayColor& color);
    // The size the text takes on one line in the label's font.
    OverlaySize sizeThatFits() const;
    void sizeToFit();
    // The lines the text breaks into at the label's width.
    std::vector<std::string> wrappedLines() const;

    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }
};

class OverlayImageView : public OverlayView
{
public:
    explicit OverlayImageView(std::shared_ptr<OverlayImage> image = nullptr);

    std::shared_ptr<OverlayImage> image() const { return m_Image; }
    void setImage(std::shared_ptr<OverlayImage> image);
    OverlayContentMode contentMode = kOverlayContentScaleToFill;

    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }

private:
    std::shared_ptr<OverlayImage> m_Image;
};

class OverlayButton : public OverlayView
{
public:
    typedef std::function<void(OverlayButton*)> Action;
    explicit OverlayButton(const OverlayRect& frame = OverlayRect());

    // The image of the normal state, drawn in the image content mode.
    void setImage(std::shared_ptr<OverlayImage> image);
    std::shared_ptr<OverlayImage> image() const { return m_Image; }
    OverlayContentMode imageContentMode = kOverlayContentCenter;
    // The action of a touch that ends inside the button.
    void addTouchUpInside(Action action) { m_Actions.push_back(std::move(action)); }
    void removeAllActions() { m_Actions.clear(); }
    bool isHighlighted() const { return m_Highlighted; }
    // As a touch up inside would.
    void sendTouchUpInside();

    void touchesBegan(const OverlayTouch& touch) override;
    void touchesMoved(const OverlayTouch& touch) override;
    void touchesEnded(const OverlayTouch& touch) override;
    void touchesCancelled(const OverlayTouch& touch) override;
    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }

private:
    std::shared_ptr<OverlayImage> m_Image;
    std::vector<Action> m_Actions;
    bool m_Highlighted = false;
};

class OverlayActivityIndicator : public OverlayView
{
public:
    // The large style: 37 points square.
    OverlayActivityIndicator();
    ~OverlayActivityIndicator() override;

    OverlayColor color = OverlayColor::White();
    bool hidesWhenStopped = true;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_Animating; }

    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }

private:
    void scheduleStep();
    bool m_Animating = false;
    int m_Step = 0;
    uint64_t m_Timer = 0;
};

class OverlayTextField;

class OverlayTextFieldDelegate
{
public:
    virtual ~OverlayTextFieldDelegate() {}
    // Whether the characters [location, location + length) of the text may
    // be replaced with 'replacement' (code point positions).
    virtual bool shouldChangeCharacters(OverlayTextField& field, size_t location, size_t length, const std::string& replacement)
    {
        return true;
    }
    virtual bool shouldReturn(OverlayTextField& field) { return true; }
};

// Edit-menu actions a field may offer.
enum OverlayEditAction
{
    kOverlayEditSelectAll,
    kOverlayEditSelect,
    kOverlayEditCut,
    kOverlayEditCopy,
    kOverlayEditPaste,
    kOverlayEditDelete
};

class OverlayTextField : public OverlayView
{
public:
    explicit OverlayTextField(const OverlayRect& frame = OverlayRect());
    ~OverlayTextField() override;

    const std::string& text() const { return m_Text; }
    void setText(const std::string& text);
    std::string placeholder;
    std::shared_ptr<OverlayFont> font;
    OverlayColor textColor = OverlayColor::Black();
    OverlayTextAlignment textAlignment = kOverlayTextAlignLeft;
    int keyboardType = 0; // 4: number pad
    OverlayTextFieldDelegate* delegate = nullptr;

    // Where the text and the text being edited are drawn (in bounds).
    virtual OverlayRect textRectForBounds(const OverlayRect& bounds) const { return bounds; }
    virtual OverlayRect editingRectForBounds(const OverlayRect& bounds) const { return bounds; }
    virtual void drawPlaceholderInRect(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha);
    virtual bool canPerformAction(OverlayEditAction action) const { return true; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return isFirstResponder(); }
    // A typed key: text is inserted at the end, backspace deletes the last
    // character, each through the delegate's filter.
    bool handleKey(int key, const std::string& text);
    // Code points of the text.
    size_t length() const;

    void touchesBegan(const OverlayTouch& touch) override;
    void touchesEnded(const OverlayTouch& touch) override;
    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }

protected:
    OverlayColor placeholderColorForDrawing = OverlayColor::FromRGB255(199, 199, 205);

private:
    std::string m_Text;
};

class OverlayAlertView;

class OverlayAlertViewDelegate
{
public:
    virtual ~OverlayAlertViewDelegate() {}
    virtual void alertViewDidDismiss(OverlayAlertView& alert, int buttonIndex) = 0;
};

class OverlayAlertView : public OverlayView
{
public:
    OverlayAlertView(const std::string& title, const std::string& message, std::weak_ptr<OverlayAlertViewDelegate> delegate,
                     const std::string& buttonTitle);

    const std::string& title() const { return m_Title; }
    const std::string& message() const { return m_Message; }
    const std::string& buttonTitle() const { return m_ButtonTitle; }
    // On top of the key window, covering it.
    void show();
    bool isVisible() const { return superview() != nullptr; }
    // As a tap on the button: the alert goes and the delegate hears it.
    void dismissWithButtonIndex(int index);

    void touchesEnded(const OverlayTouch& touch) override;
    void touchesBegan(const OverlayTouch& touch) override {}
    void touchesMoved(const OverlayTouch& touch) override {}
    void touchesCancelled(const OverlayTouch& touch) override {}
    void drawContent(OverlayCanvas& canvas, const OverlayRect& rectPixels, double scale, double alpha) override;
    bool drawsContent() const override { return true; }
    // The box and its button, in the alert's coordinates.
    OverlayRect boxRect() const;
    OverlayRect buttonRect() const;

private:
    std::string m_Title, m_Message, m_ButtonTitle;
    std::weak_ptr<OverlayAlertViewDelegate> m_Delegate;
    std::shared_ptr<OverlayFont> m_TitleFont, m_TextFont;
};
