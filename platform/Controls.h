#pragma once
// The controls a window holds: labels, images, shapes, lines, text boxes and hidden
// picture boxes. Each paints itself into its window's picture and reports the
// rectangles it changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Raster.h"
#include "platform/WindowTypes.h"

namespace platform {

class Window;
class Desktop;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Window& parent() const { return parent_; }
    // Index within its control array; 0 for a single control.
    int index() const { return index_; }

    // Place and size in the container's scale units (pixels or twips).
    float left() const;
    float top() const;
    float width() const;
    float height() const;
    void move(float left, float top);
    void move(float left, float top, float width, float height);
    // Place in twips, whatever the container's scale, for design values.
    void placeTwips(float left, float top, float width, float height);
    float leftTwips() const { return leftTw_; }
    float topTwips() const { return topTw_; }
    float widthTwips() const {
        settleSize();
        return widthTw_;
    }
    float heightTwips() const {
        settleSize();
        return heightTw_;
    }

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    CursorRef mousePointer;

    std::function<void(const MouseArgs&)> onMouseDown, onMouseUp, onMouseMove;
    std::function<void()> onClick, onDblClick;

    // Whether presses on it reach it rather than its window.
    virtual bool takesMouse() const { return true; }
    // Paints into the window's picture, keeping inside the picture's clip.
    virtual void paint(Picture& target, Desktop& desktop) const = 0;
    // The window pixels it may paint.
    virtual Rect bounds() const;
    // The rectangles to repaint when it changes; together they hold what it paints.
    // Valid until the control next changes or is asked again.
    virtual const std::vector<Rect>& damageRects() const;
    // Whether a repaint of any part of it must repaint all of it (text is drawn over
    // what lies below, as a whole).
    virtual bool paintsWhole() const { return false; }

    // Pixel rectangle in the window.
    bool containsPixel(float px, float py) const;

    // Finds a size that waited for its first use; every reader of the size calls it.
    void settleSize() const {
        if (!sizeDeferred_) return;
        auto* self = const_cast<Control*>(this);
        self->sizeDeferred_ = false;
        self->fitSize();
    }

protected:
    Control(Window& parent, int index);
    void invalidate() const;
    // A size that waits for its first use: settleSize() then calls fitSize() once.
    void deferSize() { sizeDeferred_ = true; }
    virtual void fitSize() {}

private:
    Window& parent_;
    int index_;
    float leftTw_ = 0, topTw_ = 0, widthTw_ = 0, heightTw_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool sizeDeferred_ = false;
    mutable std::vector<Rect> damage_;  // damageRects' storage
};

class Label final : public Control {
public:
    explicit Label(Window& parent, int index = 0) : Control(parent, index) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    Color foreColor() const { return foreColor_; }
    void setForeColor(Color c);
    Color backColor = 16777215;
    bool transparent = false;
    bool border = false;
    bool autoSize = false;
    Alignment alignment = Alignment::Left;
    Font font;
    void paint(Picture& target, Desktop& desktop) const override;
    bool paintsWhole() const override { return true; }
    // Fits the size to the caption when auto size is on. The text is measured only
    // when the size is first used, in the font of this moment: a window's labels then
    // load their fonts as the window is drawn, so the first window shown does not
    // wait for the sizes only a later one needs.
    void fitToText();

private:
    void fitSize() override;
    std::string caption_;
    Color foreColor_ = 1;
    Font fitFont_;
    // The text drawn last, and the pixels it was drawn over: the same caption, font,
    // colour and size over the same pixels draws the same again.
    struct DrawnText {
        std::string caption;
        Font font;
        Color color = 0;
        Alignment alignment = Alignment::Left;
        Rect area;
        std::vector<Color> before, after;
    };
    mutable std::optional<DrawnText> drawn_;
};

class Image final : public Control {
public:
    explicit Image(Window& parent, int index = 0) : Control(parent, index) {}
    const PictureRef& picture() const { return picture_; }
    // Without stretch the image takes the size of its picture.
    void setPicture(PictureRef picture);
    bool stretch = false;
    bool takesMouse() const override { return true; }
    void paint(Picture& target, Desktop& desktop) const override;

private:
    PictureRef picture_;
};

class Shape final : public Control {
public:
    enum class Kind { Rectangle, Circle, RoundedRectangle };
    explicit Shape(Window& parent, int index = 0) : Control(parent, index) {}
    Kind kind = Kind::Rectangle;
    Color fillColor() const { return fillColor_; }
    void setFillColor(Color c);
    FillStyle fillStyle = FillStyle::Solid;
    Color borderColor = 1;
    bool takesMouse() const override { return false; }
    void paint(Picture& target, Desktop& desktop) const override;

private:
    Color fillColor_ = 0;
};

class Line final : public Control {
public:
    explicit Line(Window& parent, int index = 0) : Control(parent, index) {}
    // Ends in the container's scale units.
    float x1() const, y1() const, x2() const, y2() const;
    void setEnds(float x1, float y1, float x2, float y2);
    void setEndsTwips(float x1, float y1, float x2, float y2);
    Color borderColor = 0;
    bool takesMouse() const override { return false; }
    void paint(Picture& target, Desktop& desktop) const override;
    Rect bounds() const override;
    // The boxes of its pixels a few at a time, so a moving slanted line damages
    // little more than itself; found once for each place of the line.
    const std::vector<Rect>& damageRects() const override { return boxes_; }

private:
    float x1Tw_ = 0, y1Tw_ = 0, x2Tw_ = 0, y2Tw_ = 0;
    // Its pixels from the first end to the second, one a step along the longer axis,
    // so a repaint of a small box finds its own without walking the whole line.
    struct Pixel {
        int x, y;
    };
    std::vector<Pixel> pixels_{{0, 0}};
    std::vector<Rect> boxes_{{0, 0, 1, 1}};
    void findBoxes();
};

class TextBox final : public Control {
public:
    explicit TextBox(Window& parent, int index = 0) : Control(parent, index) {}
    const std::string& text() const { return text_; }
    // Every write raises the change event, also a write of the text it holds.
    void setText(std::string text);
    std::function<void()> onChange;
    void paint(Picture& target, Desktop& desktop) const override;
    bool paintsWhole() const override { return true; }

private:
    std::string text_;
};

class PictureBox final : public Control {
public:
    explicit PictureBox(Window& parent, int index = 0);
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }
    // Sizes the persistent surface to the control.
    void placeTwips(float left, float top, float width, float height);
    void paint(Picture& target, Desktop& desktop) const override;

private:
    Surface surface_;
};

// Indexed controls, element i has index() == i.
template <class T>
class ControlArray {
public:
    ControlArray(Window& parent, int count) {
        for (int i = 0; i < count; ++i) items_.push_back(std::make_unique<T>(parent, i));
    }
    T& operator[](int i) { return *items_.at(static_cast<std::size_t>(i)); }
    const T& operator[](int i) const { return *items_.at(static_cast<std::size_t>(i)); }
    int size() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace platform
