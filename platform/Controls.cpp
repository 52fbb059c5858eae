/*
 * Keeps each control's place in twips, turns it into whole window pixels and paints from there
 * into the window's picture. Setters that change what is drawn leave early when nothing changes;
 * otherwise they report the damage to the parent window, before the change for the old place and
 * after it for the new one. The window later calls paint, which reads the current state. A label's
 * size can stay unknown until something reads it, so code that touches the size fields directly
 * must call settleSize first. Labels keep their last drawn text and lines keep their pixels, so
 * repainting a small area stays cheap.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/Desktop.h"
#include "platform/Window.h"

namespace platform {

namespace {
// Rounds to the nearest pixel; in the default rounding mode a half goes to the even neighbour, so
// 2.5 gives 2 and 3.5 gives 4.
int toPixels(float twips) { return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel)); }
}  // namespace

// The window's list holds a plain pointer to the control, in order of construction. The destructor
// takes it out again, so the window must outlive its controls.
Control::Control(Window& parent, int index) : parent_(parent), index_(index) {
    parent_.controls_.push_back(this);
}

Control::~Control() {
    auto& list = parent_.controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

float Control::left() const { return leftTw_ / parent_.twipsPerUnit(); }
float Control::top() const { return topTw_ / parent_.twipsPerUnit(); }
float Control::width() const { return widthTwips() / parent_.twipsPerUnit(); }
float Control::height() const { return heightTwips() / parent_.twipsPerUnit(); }

// Reading width() and height() settles a deferred fit first, so the size passed on is the fitted
// one.
void Control::move(float left, float top) { move(left, top, width(), height()); }

void Control::move(float left, float top, float width, float height) {
    const float k = parent_.twipsPerUnit();
    placeTwips(left * k, top * k, width * k, height * k);
}

// Also the way a fit stores its result: settleSize clears the deferred flag before it calls
// fitSize, so the nested call passes straight through here.
void Control::placeTwips(float left, float top, float width, float height) {
    // A place given after a deferred fit overrides it, as it would a fit made at once.
    settleSize();
    if (left == leftTw_ && top == topTw_ && width == widthTw_ && height == heightTw_) return;
    // Damage is worked out from the current fields, so the old place must be reported before they
    // are overwritten and the new one after.
    invalidate();
    leftTw_ = left;
    topTw_ = top;
    widthTw_ = width;
    heightTw_ = height;
    invalidate();
}

void Control::setVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    invalidate();
}

// Tests the unrounded edges, left and top included, right and bottom excluded, so of two controls
// that abut only one contains a pixel on the shared edge.
bool Control::containsPixel(float px, float py) const {
    settleSize();
    const float l = leftTw_ / kTwipsPerPixel, t = topTw_ / kTwipsPerPixel;
    return px >= l && py >= t && px < l + widthTw_ / kTwipsPerPixel && py < t + heightTw_ / kTwipsPerPixel;
}

// The rectangle is kept in a member because invalidate passes on a span of it, which needs storage
// that outlasts this call.
const std::vector<Rect>& Control::damageRects() const {
    damage_.assign(1, bounds());
    return damage_;
}

void Control::invalidate() const {
    // A size still to be found damages its place once found: till then the window
    // only hears that something changed.
    parent_.invalidate(sizeDeferred_ ? std::span<const Rect>() : std::span<const Rect>(damageRects()));
}

using PixelRect = Rect;

// Place and size are rounded separately, so moving a control by part of a pixel never changes its
// pixel size. A left of 0.4 and a width of 1.4 pixels give column 0 and width 1, although the true
// right edge, 1.8, would round to 2.
static PixelRect pixelRect(const Control& c) {
    return {toPixels(c.leftTwips()), toPixels(c.topTwips()), toPixels(c.widthTwips()),
            toPixels(c.heightTwips())};
}

Rect Control::bounds() const { return pixelRect(*this); }

// The outline lies inside the rectangle: with x 5 and width 10 the sides are columns 5 and 14.
static void outlineRect(Picture& target, const PixelRect& r, Color c) {
    target.fillRect(r.x, r.y, r.w, 1, c);
    target.fillRect(r.x, r.y + r.h - 1, r.w, 1, c);
    target.fillRect(r.x, r.y, 1, r.h, c);
    target.fillRect(r.x + r.w - 1, r.y, 1, r.h, c);
}

void Label::setCaption(std::string caption) {
    if (caption == caption_) return;
    invalidate();
    caption_ = std::move(caption);
    // A fitted label damages its new place once its size is found.
    if (autoSize)
        fitToText();
    else
        invalidate();
}

void Label::setForeColor(Color c) {
    if (c == foreColor_) return;
    foreColor_ = c;
    invalidate();
}

// A second call before the size is used only replaces the font kept; the caption is read when the
// text is measured, so the latest one counts.
void Label::fitToText() {
    if (!autoSize) return;
    fitFont_ = font;
    deferSize();
}

void Label::fitSize() {
    TextSize size = Desktop::get().backend().measureText(caption_, fitFont_);
    placeTwips(leftTwips(), topTwips(), static_cast<float>(size.width * kTwipsPerPixel),
               static_cast<float>(size.height * kTwipsPerPixel));
    // placeTwips reports nothing when the new caption happens to measure the same as the old, yet
    // the text has changed.
    invalidate();
}

void Label::paint(Picture& target, Desktop& desktop) const {
    PixelRect r = pixelRect(*this);
    if (!transparent) target.fillRect(r.x, r.y, r.w, r.h, backColor);
    if (border) outlineRect(target, r, 1);
    if (caption_.empty()) return;
    // The text is drawn by the backend once, and again only when the caption, font,
    // colour, size or the pixels below change.
    const Rect area = r.intersected(target.bounds());
    if (area.empty()) return;
    std::vector<Color> below;
    below.reserve(static_cast<std::size_t>(area.w) * area.h);
    // Read after the background and border are painted, so a new back colour or a change in a
    // control underneath shows up in the comparison below.
    for (int y = area.y; y < area.bottom(); ++y)
        for (int x = area.x; x < area.right(); ++x) below.push_back(target.at(x, y));
    const bool same = drawn_ && drawn_->caption == caption_ && drawn_->font == font && drawn_->color == foreColor_ &&
                      drawn_->alignment == alignment && drawn_->area == r && drawn_->before == below;
    if (!same) {
        // The label's visible part alone, drawn as it would be in place.
        Picture scratch(area.w, area.h);
        // The text is drawn over a copy of what lies below, so edges that blend do so with the
        // right colours.
        for (int y = 0; y < area.h; ++y)
            for (int x = 0; x < area.w; ++x) scratch.set(x, y, below[static_cast<std::size_t>(y) * area.w + x]);
        // The offsets are zero or negative: a label at x -5 has its area start at 0, so its text
        // starts 5 pixels left of the scratch picture and is cut there as it would be in the
        // window.
        desktop.backend().drawText(scratch, r.x - area.x, r.y - area.y, r.w, r.h, caption_, font, foreColor_, alignment);
        drawn_ = DrawnText{caption_, font, foreColor_, alignment, r, std::move(below), scratch.pixels()};
    }
    // The kept pixels cover the label's whole visible part, but only those inside the clip are
    // written; the index counts from the area's corner, not the clip's.
    const Rect to = area.intersected(target.clip());
    for (int y = to.y; y < to.bottom(); ++y)
        for (int x = to.x; x < to.right(); ++x)
            target.set(x, y, drawn_->after[static_cast<std::size_t>(y - area.y) * area.w + (x - area.x)]);
}

void Image::setPicture(PictureRef picture) {
    if (picture == picture_) return;
    invalidate();
    picture_ = std::move(picture);
    // An image without stretch takes its new picture's size; with no picture it keeps the size it
    // had and paints nothing.
    if (!stretch && picture_)
        placeTwips(leftTwips(), topTwips(), static_cast<float>(picture_->width() * kTwipsPerPixel),
                   static_cast<float>(picture_->height() * kTwipsPerPixel));
    // Needed when the new picture has the old one's size, since placeTwips then returns without
    // reporting damage.
    invalidate();
}

void Image::paint(Picture& target, Desktop&) const {
    if (!picture_) return;
    PixelRect r = pixelRect(*this);
    if (stretch)
        target.blitStretched(*picture_, r.x, r.y, r.w, r.h);
    else
        target.blit(*picture_, r.x, r.y);
}

void Shape::setFillColor(Color c) {
    if (c == fillColor_) return;
    fillColor_ = c;
    invalidate();
}

void Shape::paint(Picture& target, Desktop&) const {
    PixelRect r = pixelRect(*this);
    const bool filled = fillStyle == FillStyle::Solid;
    switch (kind) {
    case Kind::Circle: {
        float d = static_cast<float>(std::min(r.w, r.h));
        // Centre and radius are measured between pixel centres: an 11 by 11 box gives centre 5 and
        // radius 5, which reaches columns 0 and 10. In an oblong box the circle takes the shorter
        // side and sits in the middle.
        float radius = d / 2 - 0.5f;
        drawCircle(target, r.x + (r.w - 1) / 2.0f, r.y + (r.h - 1) / 2.0f, radius, borderColor,
                   filled ? std::optional<Color>(fillColor_) : std::nullopt);
        break;
    }
    case Kind::RoundedRectangle: {
        // A 40 by 20 shape gets corners of 5 pixels. There cx runs from 5 at x 0 down to 1 at x 4,
        // is 0 up to x 34, and rises from 1 at x 35 to 5 at x 39.
        const int corner = std::max(2, std::min(r.w, r.h) / 4);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // Distance outside the rounded corner's arc, if in a corner square.
                int cx = x < corner ? corner - x : (x >= r.w - corner ? x - (r.w - 1 - corner) : 0);
                int cy = y < corner ? corner - y : (y >= r.h - corner ? y - (r.h - 1 - corner) : 0);
                double d = std::sqrt(static_cast<double>(cx * cx + cy * cy));
                // Must come before the edge test, or column 0 and row 0 would draw square corners.
                // With corner 5, pixel (0, 0) is 7.1 away and is skipped, (2, 1) is exactly 5 away
                // and becomes border, and (2, 2) at 4.2 is inside.
                if (cx && cy && d > corner + 0.5) continue;
                bool edge = x == 0 || y == 0 || x == r.w - 1 || y == r.h - 1 || (cx && cy && d > corner - 0.5);
                if (edge)
                    target.plot(r.x + x, r.y + y, borderColor);
                else if (filled)
                    target.plot(r.x + x, r.y + y, fillColor_);
            }
        break;
    }
    case Kind::Rectangle:
        if (filled) target.fillRect(r.x, r.y, r.w, r.h, fillColor_);
        outlineRect(target, r, borderColor);
        break;
    }
}

float Line::x1() const { return x1Tw_ / parent().twipsPerUnit(); }
float Line::y1() const { return y1Tw_ / parent().twipsPerUnit(); }
float Line::x2() const { return x2Tw_ / parent().twipsPerUnit(); }
float Line::y2() const { return y2Tw_ / parent().twipsPerUnit(); }

void Line::setEnds(float x1, float y1, float x2, float y2) {
    const float k = parent().twipsPerUnit();
    setEndsTwips(x1 * k, y1 * k, x2 * k, y2 * k);
}

// The ends are fields of the line's own, apart from the place and size in Control. The pixels and
// boxes are rebuilt between the two reports, so the first sends the old boxes and the second the
// new.
void Line::setEndsTwips(float x1, float y1, float x2, float y2) {
    if (x1 == x1Tw_ && y1 == y1Tw_ && x2 == x2Tw_ && y2 == y2Tw_) return;
    invalidate();
    x1Tw_ = x1;
    y1Tw_ = y1;
    x2Tw_ = x2;
    y2Tw_ = y2;
    const float k = kTwipsPerPixel;
    pixels_.clear();
    walkLine(x1 / k, y1 / k, x2 / k, y2 / k, [this](int x, int y) { pixels_.push_back({x, y}); });
    findBoxes();
    invalidate();
}

void Line::paint(Picture& target, Desktop&) const {
    const Rect& clip = target.clip();
    const Pixel &first = pixels_.front(), &last = pixels_.back();
    // Along its longer axis the line moves one pixel each step: the pixels within the
    // clip's span on that axis follow from the ends, and only the other axis is tested.
    const bool alongX = std::abs(last.x - first.x) >= std::abs(last.y - first.y);
    const int from = alongX ? first.x : first.y, lo = alongX ? clip.x : clip.y;
    const int hi = (alongX ? clip.right() : clip.bottom()) - 1;
    const bool forward = (alongX ? last.x : last.y) >= from;
    // The index of a pixel is its distance from the first end. For a line from x 10 to 50 and a
    // clip of columns 20 to 29, indices 10 to 19 are drawn; from 50 to 10 it is 21 to 30. A clip
    // beyond the ends leaves begin past end, and nothing is drawn.
    const int begin = std::max(forward ? lo - from : from - hi, 0);
    const int end = std::min(forward ? hi - from : from - lo, static_cast<int>(pixels_.size()) - 1);
    const int acrossLo = alongX ? clip.y : clip.x, acrossHi = alongX ? clip.bottom() : clip.right();
    for (int i = begin; i <= end; ++i) {
        const Pixel& p = pixels_[static_cast<std::size_t>(i)];
        const int across = alongX ? p.y : p.x;
        if (across >= acrossLo && across < acrossHi) target.set(p.x, p.y, borderColor);
    }
}

Rect Line::bounds() const {
    const float k = kTwipsPerPixel;
    return lineBounds(x1Tw_ / k, y1Tw_ / k, x2Tw_ / k, y2Tw_ / k);
}

void Line::findBoxes() {
    // Each box is repainted and sent on its own, which costs about as much as this many
    // pixels. A box of n pixels of a line that moves s across for each one along covers
    // about n * (n * s + 1) pixels: cheapest for each of its pixels at n = sqrt(kBoxCost / s).
    constexpr double kBoxCost = 64;
    const Pixel &first = pixels_.front(), &last = pixels_.back();
    const int across = std::abs(last.x - first.x), along = std::abs(last.y - first.y);
    // The 1 in the divisor keeps a line of a single pixel from dividing by zero; its slope is then
    // 0.
    const double slope = std::min(across, along) / static_cast<double>(std::max({across, along, 1}));
    // A slope of 0 always takes the single box, so the division below never meets it. A diagonal
    // of 100 pixels has slope 1 and gets 8 pixels a box, 13 boxes in all; at slope 0.25 it is 16 a
    // box and 7 boxes.
    const std::size_t perBox =
        slope * pixels_.size() * pixels_.size() <= kBoxCost
            ? pixels_.size()
            : std::max<std::size_t>(8, static_cast<std::size_t>(std::sqrt(kBoxCost / slope)));
    boxes_.clear();
    for (std::size_t i = 0; i < pixels_.size(); i += perBox) {
        const Pixel &a = pixels_[i], &b = pixels_[std::min(i + perBox, pixels_.size()) - 1];
        // A line never turns back on either axis, so the first and last pixel of a run span all
        // those between.
        boxes_.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1});
    }
}

void TextBox::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        invalidate();
    }
    // Runs last, so the handler already reads the new text.
    if (onChange) onChange();
}

void TextBox::paint(Picture& target, Desktop& desktop) const {
    PixelRect r = pixelRect(*this);
    target.fillRect(r.x, r.y, r.w, r.h, 16777215);
    outlineRect(target, r, 1);
    desktop.backend().drawText(target, r.x + 2, r.y, r.w - 4, r.h, text_, Font{}, 1, Alignment::Left);
}

PictureBox::PictureBox(Window& parent, int index) : Control(parent, index), surface_(0, 0, 16777215) {
    setVisible(false);
}

void PictureBox::placeTwips(float left, float top, float width, float height) {
    Control::placeTwips(left, top, width, height);
    // Rounded as in pixelRect, so the surface is exactly as large as the control's pixel
    // rectangle.
    surface_.resize(toPixels(width), toPixels(height));
}

void PictureBox::paint(Picture& target, Desktop&) const {
    PixelRect r = pixelRect(*this);
    target.blit(surface_.image(), r.x, r.y);
}

}  // namespace platform
