/*
 * Draws the overlay's controls and turns touches and typed keys into actions. Drawing arrives in
 * drawContent with a rectangle in pixels and a scale, so sizes held in points are multiplied by
 * that scale before they reach the canvas. Text goes through OverlayDrawTextLine, and images are
 * placed by OverlayContentRect. Focus and the indicator's timer go through the shared
 * OverlayApplication. The indicator and the alert call shared_from_this, so a shared_ptr must own
 * them before they are started or shown.
 */
#include "Platform/Overlay/OverlayControls.h"

#include <algorithm>
#include <cmath>

#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCanvas.h"

// Both arguments must be in the same unit. Fit takes the smaller of the two ratios and fill the
// larger. An image of 100 by 50 in bounds of 200 by 200 has ratios 2 and 4: fit gives 200 by 100,
// moved down 50, and fill gives 400 by 200, moved left 100, so callers clip.
OverlayRect OverlayContentRect(OverlayContentMode mode, const OverlaySize& size, const OverlayRect& bounds)
{
    // An empty size would divide by zero below, so it gets the whole bounds.
    if (size.width <= 0 || size.height <= 0)
        return bounds;
    switch (mode)
    {
        case kOverlayContentScaleToFill: return bounds;
        case kOverlayContentCenter:
            return {bounds.x + (bounds.width - size.width) / 2, bounds.y + (bounds.height - size.height) / 2, size.width, size.height};
        case kOverlayContentScaleAspectFit:
        case kOverlayContentScaleAspectFill:
        {
            const double sx = bounds.width / size.width, sy = bounds.height / size.height;
            const double s = mode == kOverlayContentScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double w = size.width * s, h = size.height * s;
            return {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
        }
    }
    // Reached only by a value outside the enum, such as 3, which then acts as scale to fill.
    return bounds;
}

// The rect is in pixels while the font measures in points, hence the scale on the width and the
// ascender. With rect.x 10, rect.width 100 and text 40 pixels wide, x starts at 10, 40 or 70 for
// left, centre and right. Nothing is clipped here, and centred text that is too wide sticks out
// equally on both sides.
void OverlayDrawTextLine(OverlayCanvas& canvas, const OverlayFont& font, const std::string& text, const OverlayRect& rect,
                         double scale, const OverlayColor& color, double alpha, OverlayTextAlignment alignment)
{
    const double width = font.MeasureWidth(text) * scale;
    double x = rect.x;
    if (alignment == kOverlayTextAlignCenter)
        x += (rect.width - width) / 2;
    else if (alignment == kOverlayTextAlignRight)
        x += rect.width - width;
    // Both measurements come before the loop because they put the font at scale 1, which drops its
    // cached glyphs if it was at another scale.
    const double baseline = rect.y + font.ascender() * scale;
    for (size_t pos = 0; pos < text.size();)
    {
        // Decoding moves pos on even when no glyph comes back, so a skipped glyph cannot stall the
        // loop.
        const OverlayFont::Glyph* glyph = font.GlyphFor(OverlayNextCodePoint(text, pos), scale);
        if (glyph == nullptr)
            continue;
        canvas.DrawGlyph(*glyph, x, baseline, color, alpha);
        x += glyph->advance;
    }
}

// Labels.

OverlayLabel::OverlayLabel(const OverlayRect& frame) : OverlayView(frame)
{
    userInteractionEnabled = false;
}

// The text member is public, but a direct write to it asks for no redraw; this setter does.
void OverlayLabel::setText(const std::string& value)
{
    text = value;
    setNeedsDisplay();
}

void OverlayLabel::setTextColor(const OverlayColor& color)
{
    textColor = color;
    setNeedsDisplay();
}

// Rounding up matters for wrapping: a text 53.2 wide gets a width of 54, so wrappedLines does not
// find it too wide for its own frame.
OverlaySize OverlayLabel::sizeThatFits() const
{
    if (!font)
        return {};
    return {std::ceil(font->MeasureWidth(text)), std::ceil(font->lineHeight())};
}

// The origin stays where it is; only the width and height change.
void OverlayLabel::sizeToFit()
{
    const OverlaySize size = sizeThatFits();
    setFrame({frame().x, frame().y, size.width, size.height});
}

// Fills lines greedily, word by word, within each paragraph. An empty text still gives one empty
// line, and "a\n" gives "a" and an empty line, because both loops also run once at the very end of
// the string.
std::vector<std::string> OverlayLabel::wrappedLines() const
{
    std::vector<std::string> lines;
    if (!font)
        return lines;
    const double width = frame().width;
    std::string line;
    size_t start = 0;
    // Explicit breaks first, then words that no longer fit.
    while (start <= text.size())
    {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        line.clear();
        size_t pos = 0;
        while (pos <= paragraph.size())
        {
            size_t space = paragraph.find(' ', pos);
            const std::string word = paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
            // Words join with the space between them even after an empty
            // first word, so a text that starts with a space keeps it (the
            // gate's instruction row places " to continue" after a keyword).
            const std::string candidate = pos == 0 ? word : line + " " + word;
            // The test for an empty line keeps a single word wider than the label on a line of its
            // own instead of pushing an empty line before it. With numberOfLines 1 nothing wraps
            // by width, so the first paragraph stays whole.
            if (!line.empty() && numberOfLines != 1 && font->MeasureWidth(candidate) > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = candidate;
            if (space == std::string::npos)
                break;
            pos = space + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Zero keeps every line. With a limit of 2, a text that breaks into five lines keeps the first
    // two and drops the rest without a mark.
    const size_t limit = numberOfLines > 0 ? (size_t)numberOfLines : lines.size();
    if (lines.size() > limit)
        lines.resize(limit);
    return lines;
}

// Needs no clip of its own to place the lines: a block taller than px starts above it and
// overflows by the same amount below.
void OverlayLabel::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (!font || text.empty())
        return;
    const std::vector<std::string> lines = wrappedLines();
    const double lineHeight = font->lineHeight() * scale;
    // The block of lines is centred vertically, as labels are.
    double y = px.y + (px.height - lineHeight * (double)lines.size()) / 2;
    for (const std::string& line : lines)
    {
        OverlayDrawTextLine(canvas, *font, line, {px.x, y, px.width, lineHeight}, scale, textColor, alpha, textAlignment);
        y += lineHeight;
    }
}

// Image views.

OverlayImageView::OverlayImageView(std::shared_ptr<OverlayImage> image) : m_Image(std::move(image))
{
    userInteractionEnabled = false;
    if (m_Image)
        setFrame({0, 0, m_Image->size().width, m_Image->size().height});
}

// The frame is left alone; only the constructor takes its size from the image.
void OverlayImageView::setImage(std::shared_ptr<OverlayImage> image)
{
    m_Image = std::move(image);
    setNeedsDisplay();
}

void OverlayImageView::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (!m_Image)
        return;
    const OverlaySize size = {m_Image->size().width * scale, m_Image->size().height * scale};
    // Centre and aspect fill can give a rectangle larger than the view, so the clip cuts off what
    // lies outside. Each push needs its pop, which is why the null check returns before it.
    canvas.PushClip(px);
    canvas.DrawImage(*m_Image, OverlayContentRect(contentMode, size, px), alpha);
    canvas.PopClip();
}

// Buttons.

OverlayButton::OverlayButton(const OverlayRect& frame) : OverlayView(frame)
{
}

void OverlayButton::setImage(std::shared_ptr<OverlayImage> image)
{
    m_Image = std::move(image);
    setNeedsDisplay();
}

// Runs over a copy, since an action may add or remove actions on this button and so change
// m_Actions during the loop. Such changes count from the next touch.
void OverlayButton::sendTouchUpInside()
{
    std::vector<Action> actions = m_Actions;
    for (auto& action : actions)
        action(this);
}

void OverlayButton::touchesBegan(const OverlayTouch&)
{
    m_Highlighted = true;
}

// The highlight follows the finger: sliding off clears it and sliding back sets it again.
void OverlayButton::touchesMoved(const OverlayTouch& touch)
{
    m_Highlighted = pointInside(convertPointFromWindow(touch.location));
}

// The highlight is cleared before the actions run, so an action that asks isHighlighted gets
// false.
void OverlayButton::touchesEnded(const OverlayTouch& touch)
{
    const bool inside = pointInside(convertPointFromWindow(touch.location));
    m_Highlighted = false;
    if (inside)
        sendTouchUpInside();
}

void OverlayButton::touchesCancelled(const OverlayTouch&)
{
    m_Highlighted = false;
}

void OverlayButton::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (!m_Image)
        return;
    const OverlaySize size = {m_Image->size().width * scale, m_Image->size().height * scale};
    canvas.PushClip(px);
    canvas.DrawImage(*m_Image, OverlayContentRect(imageContentMode, size, px), alpha);
    canvas.PopClip();
}

// The activity indicator: twelve spokes, the brightest one stepping round
// twelve times a second.

OverlayActivityIndicator::OverlayActivityIndicator() : OverlayView({0, 0, 37, 37})
{
    userInteractionEnabled = false;
    // Hidden until startAnimating, whatever hidesWhenStopped says.
    setHidden(true);
}

OverlayActivityIndicator::~OverlayActivityIndicator()
{
    if (m_Timer != 0)
        OverlayApplication::Shared().cancel(m_Timer);
}

// The early return keeps a second call from starting a second chain of steps, which would turn the
// spokes at double speed.
void OverlayActivityIndicator::startAnimating()
{
    if (m_Animating)
        return;
    m_Animating = true;
    setHidden(false);
    scheduleStep();
}

// m_Step is kept, so a later start goes on from the same spoke. A zero m_Timer stands for no
// timer, which the destructor relies on too.
void OverlayActivityIndicator::stopAnimating()
{
    if (!m_Animating)
        return;
    m_Animating = false;
    if (m_Timer != 0)
        OverlayApplication::Shared().cancel(m_Timer);
    m_Timer = 0;
    if (hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

// Each step arms the next one, so the chain lasts only as long as the callback keeps calling this.
// The callback holds a weak pointer, so a waiting timer does not keep the view alive.
void OverlayActivityIndicator::scheduleStep()
{
    std::weak_ptr<OverlayView> weak = shared_from_this();
    m_Timer = OverlayApplication::Shared().after(1.0 / 12.0, [weak] {
        auto self = std::static_pointer_cast<OverlayActivityIndicator>(weak.lock());
        // Ends the chain when the view is gone or has been stopped.
        if (!self || !self->m_Animating)
            return;
        self->m_Step = (self->m_Step + 1) % 12;
        self->setNeedsDisplay();
        self->scheduleStep();
    });
}

void OverlayActivityIndicator::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    const double cx = px.x + px.width / 2, cy = px.y + px.height / 2;
    // All sizes come from the pixel width, so the scale is not needed. The minimum thickness of 1
    // also keeps the dot loop's step above zero.
    const double inner = px.width * 0.22, outer = px.width * 0.48, thickness = std::max(1.0, px.width * 0.09);
    for (int i = 0; i < 12; ++i)
    {
        // Steps since the spoke was the brightest; adding 12 keeps the value from going negative.
        // With m_Step 2, spoke 11 has age 3 and alpha 0.75, while spoke 3 has age 11 and is held
        // at 0.25.
        const int age = (m_Step - i + 12) % 12;
        const double spokeAlpha = age == 0 ? 1.0 : std::max(0.25, 1.0 - age / 12.0);
        // Thirty degrees a spoke, clockwise from the top: spoke 0 points up and spoke 3 points
        // right.
        const double angle = i * M_PI / 6.0;
        // Each spoke as a few round dots along its length.
        for (double r = inner; r <= outer; r += thickness / 2)
        {
            const double x = cx + std::sin(angle) * r, y = cy - std::cos(angle) * r;
            canvas.FillRect({x - thickness / 2, y - thickness / 2, thickness, thickness}, color, alpha * spokeAlpha, thickness / 2);
        }
    }
}

// Text fields.

OverlayTextField::OverlayTextField(const OverlayRect& frame) : OverlayView(frame)
{
}

// The application was given a plain pointer to this field, so focus must be given up before the
// field goes.
OverlayTextField::~OverlayTextField()
{
    if (OverlayApplication::Shared().firstResponder() == this)
        OverlayApplication::Shared().setFirstResponder(nullptr);
}

void OverlayTextField::setText(const std::string& text)
{
    m_Text = text;
    setNeedsDisplay();
}

size_t OverlayTextField::length() const
{
    size_t count = 0;
    for (size_t pos = 0; pos < m_Text.size();)
    {
        OverlayNextCodePoint(m_Text, pos);
        ++count;
    }
    return count;
}

// A field that is not in a window cannot take the focus.
bool OverlayTextField::becomeFirstResponder()
{
    if (window() == nullptr)
        return false;
    OverlayApplication::Shared().setFirstResponder(this);
    return true;
}

// Does nothing unless this field has the focus, so it cannot take it away from another one.
bool OverlayTextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return false;
    OverlayApplication::Shared().setFirstResponder(nullptr);
    return true;
}

bool OverlayTextField::isFirstResponder() const
{
    return OverlayApplication::Shared().firstResponder() == this;
}

// Returns whether the key was consumed, not whether the text changed: an edit the delegate refuses
// still gives true. Without a delegate every edit is allowed. Positions passed to the delegate are
// code points, not bytes.
bool OverlayTextField::handleKey(int key, const std::string& typed)
{
    const size_t count = length();
    switch (key)
    {
        case kOverlayKeyText:
            if (delegate == nullptr || delegate->shouldChangeCharacters(*this, count, 0, typed))
                setText(m_Text + typed);
            return true;
        case kOverlayKeyBackspace:
        {
            if (count == 0)
                return true;
            if (delegate != nullptr && !delegate->shouldChangeCharacters(*this, count - 1, 1, ""))
                return true;
            // Finds the byte where the last code point starts, since cutting one byte could split
            // a character. For "aé", bytes 61 C3 A9, last ends at 1 and "a" remains.
            size_t last = 0;
            for (size_t pos = 0; pos < m_Text.size();)
            {
                last = pos;
                OverlayNextCodePoint(m_Text, pos);
            }
            setText(m_Text.substr(0, last));
            return true;
        }
        case kOverlayKeyReturn:
            if (delegate == nullptr || delegate->shouldReturn(*this))
                resignFirstResponder();
            return true;
        // Unlike return, escape drops the focus without asking the delegate.
        case kOverlayKeyEscape:
            resignFirstResponder();
            return true;
    }
    return false;
}

void OverlayTextField::touchesBegan(const OverlayTouch&)
{
}

void OverlayTextField::touchesEnded(const OverlayTouch& touch)
{
    if (pointInside(convertPointFromWindow(touch.location)))
        becomeFirstResponder();
}

void OverlayTextField::drawPlaceholderInRect(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    if (!font)
        return;
    const double h = font->lineHeight() * scale;
    OverlayDrawTextLine(canvas, *font, placeholder, {px.x, px.y + (px.height - h) / 2, px.width, h}, scale,
                        placeholderColorForDrawing, alpha, textAlignment);
}

void OverlayTextField::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    // The rectangle is in points within the bounds; the next line turns it into pixels and moves
    // it to the view's place.
    const OverlayRect b = isEditing() ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
    const OverlayRect r = {px.x + b.x * scale, px.y + b.y * scale, b.width * scale, b.height * scale};
    canvas.PushClip(px);
    if (m_Text.empty())
        drawPlaceholderInRect(canvas, r, scale, alpha);
    else if (font)
    {
        const double h = font->lineHeight() * scale;
        OverlayDrawTextLine(canvas, *font, m_Text, {r.x, r.y + (r.height - h) / 2, r.width, h}, scale, textColor, alpha, textAlignment);
    }
    if (isEditing() && font)
    {
        // The caret after the text.
        const double h = font->lineHeight() * scale;
        // Centred text ends half the spare width before the right edge: in a width of 100 with
        // text 40 wide it runs from 30 to 70, and (100 + 40) / 2 gives 70.
        double x = r.x + font->MeasureWidth(m_Text) * scale;
        if (textAlignment == kOverlayTextAlignCenter)
            x = r.x + (r.width + font->MeasureWidth(m_Text) * scale) / 2;
        canvas.FillRect({x, r.y + (r.height - h) / 2, std::max(1.0, scale), h}, textColor, alpha);
    }
    canvas.PopClip();
}

// Alerts: a dimmed screen with a white box holding the title, the message
// and one button.

OverlayAlertView::OverlayAlertView(const std::string& title, const std::string& message,
                                   std::weak_ptr<OverlayAlertViewDelegate> delegate, const std::string& buttonTitle)
    : m_Title(title), m_Message(message), m_ButtonTitle(buttonTitle), m_Delegate(std::move(delegate))
{
    m_TitleFont = OverlayFont::System(17);
    m_TextFont = OverlayFont::System(13);
    setBackgroundColor(OverlayColor::Black().withAlpha(0.4));
}

// Without a key window nothing is shown and the delegate is not told.
void OverlayAlertView::show()
{
    OverlayWindow* window = OverlayApplication::Shared().keyWindow();
    if (window == nullptr)
        return;
    setFrame(window->bounds());
    autoresizingMask = kOverlayFlexibleWidth | kOverlayFlexibleHeight;
    window->addSubview(shared_from_this());
}

void OverlayAlertView::dismissWithButtonIndex(int index)
{
    // The superview may hold the last reference, so this one keeps the alert alive until the
    // delegate has been called. The delegate runs after the removal, and so sees isVisible return
    // false.
    std::shared_ptr<OverlayView> keep = shared_from_this();
    removeFromSuperview();
    if (auto delegate = m_Delegate.lock())
        delegate->alertViewDidDismiss(*this, index);
}

// In points and worked out from the current frame on each call, so drawing and hit testing agree
// after a resize. A frame of 390 by 844 puts the box at 60, 352 and the button's top at 448.
OverlayRect OverlayAlertView::boxRect() const
{
    const double w = 270, h = 140;
    return {(frame().width - w) / 2, (frame().height - h) / 2, w, h};
}

OverlayRect OverlayAlertView::buttonRect() const
{
    const OverlayRect box = boxRect();
    return {box.x, box.maxY() - 44, box.width, 44};
}

// Only where the touch ends counts. A touch that ends outside the button leaves the alert up.
void OverlayAlertView::touchesEnded(const OverlayTouch& touch)
{
    if (buttonRect().contains(convertPointFromWindow(touch.location)))
        dismissWithButtonIndex(0);
}

// Paints the box only; the dimming is the background colour set in the constructor. If a system
// font is missing, the box still appears without the text that uses it.
void OverlayAlertView::drawContent(OverlayCanvas& canvas, const OverlayRect& px, double scale, double alpha)
{
    const OverlayRect b = boxRect();
    const OverlayRect box = {px.x + b.x * scale, px.y + b.y * scale, b.width * scale, b.height * scale};
    canvas.FillRect(box, OverlayColor::White(), alpha, 12 * scale);
    const OverlayColor ink = OverlayColor::Black();
    if (m_TitleFont)
        OverlayDrawTextLine(canvas, *m_TitleFont, m_Title, {box.x, box.y + 18 * scale, box.width, 22 * scale}, scale, ink, alpha,
                            kOverlayTextAlignCenter);
    if (m_TextFont)
        OverlayDrawTextLine(canvas, *m_TextFont, m_Message, {box.x + 8 * scale, box.y + 48 * scale, box.width - 16 * scale, 18 * scale},
                            scale, ink, alpha, kOverlayTextAlignCenter);
    const OverlayRect r = buttonRect();
    const OverlayRect button = {px.x + r.x * scale, px.y + r.y * scale, r.width * scale, r.height * scale};
    // The separator above the button, at least one pixel thick at scales below 1.
    canvas.FillRect({button.x, button.y, button.width, std::max(1.0, scale)}, OverlayColor::FromRGB255(200, 200, 204), alpha);
    if (m_TitleFont)
        OverlayDrawTextLine(canvas, *m_TitleFont, m_ButtonTitle, {button.x, button.y + 11 * scale, button.width, 22 * scale}, scale,
                            OverlayColor::FromRGB255(0, 122, 255), alpha, kOverlayTextAlignCenter);
}
