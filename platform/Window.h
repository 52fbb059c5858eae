#pragma once
// A top-level window: place and size, its persistent drawing surface, layered
// attributes, its controls, and the damage not yet repainted.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/Raster.h"
#include "platform/WindowTypes.h"

namespace platform {

class Control;
class Desktop;

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::int32_t handle() const { return handle_; }
    std::string caption;
    ScaleMode scaleMode = ScaleMode::Twips;
    StartPosition startPosition = StartPosition::Manual;
    float twipsPerUnit() const { return scaleMode == ScaleMode::Pixels ? 1.0f * kTwipsPerPixel : 1.0f; }

    // Place and size in twips, reported on whole pixels as the screen has them.
    float left() const { return static_cast<float>(pxLeft_ * kTwipsPerPixel); }
    float top() const { return static_cast<float>(pxTop_ * kTwipsPerPixel); }
    float width() const { return static_cast<float>(pxWidth_ * kTwipsPerPixel); }
    float height() const { return static_cast<float>(pxHeight_ * kTwipsPerPixel); }
    void move(float left);
    void move(float left, float top);
    void setSizeTwips(float width, float height);
    int pixelLeft() const { return pxLeft_; }
    int pixelTop() const { return pxTop_; }
    int pixelWidth() const { return pxWidth_; }
    int pixelHeight() const { return pxHeight_; }

    // The persistent drawing surface: back colour and picture, fore and fill colour.
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }

    void setLayeredAttributes(Color key, int alpha, int flags);
    bool layered() const { return layered_; }
    std::optional<Color> colorKey() const;
    // Opacity 0 to 255 applied to every shown pixel.
    int opacity() const;

    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    Window* owner() const { return owner_; }
    // Loads the window on first use (running its load step), then shows it.
    void load();
    void show(Window* owner = nullptr);
    void hide();
    // Query-unload, unload, and the window is gone from the desktop. Returns false
    // when the query-unload step cancelled.
    bool unload();

    std::function<void()> onLoad, onResize, onUnload;
    std::function<void(bool& cancel)> onQueryUnload;
    std::function<void(const MouseArgs&)> onMouseDown, onMouseUp, onMouseMove;
    std::function<void()> onClick, onDblClick;

    const std::vector<Control*>& controls() const { return controls_; }
    // The window's pixels as shown: the surface with its controls on it. Only what was
    // damaged since the last call is painted again.
    const Picture& composed() const;
    // The same painted afresh from the surface and every control, for comparison.
    Picture composedAfresh() const;
    // Damages the whole window, or one rectangle of its pixels.
    void invalidate();
    void invalidate(const Rect& r);
    // Damages the pieces of one thing that changed, which need no test against each other.
    void invalidate(std::span<const Rect> pieces);
    std::uint64_t contentVersion() const { return contentVersion_; }
    // The rectangles damaged since the backend last took them, valid until it next
    // takes them; a whole-window damage is one rectangle of the window's size.
    const std::vector<Rect>& takeDamage();

    // Screen pixel point within the window, with its colour key test.
    bool hitsPixel(int sx, int sy) const;
    Control* controlAt(float px, float py) const;

private:
    friend class Control;
    friend class Desktop;
    void placeAtStart();
    std::int32_t handle_;
    int pxLeft_ = 0, pxTop_ = 0, pxWidth_ = 0, pxHeight_ = 0;
    Surface surface_;
    bool layered_ = false;
    Color key_ = 0;
    int alpha_ = 255;
    int flags_ = 0;
    bool loaded_ = false;
    bool visible_ = false;
    Window* owner_ = nullptr;
    std::vector<Control*> controls_;
    void paintControls(Picture& target, const Rect& r) const;
    mutable Picture composed_;
    // Damage not yet painted into composed_, and not yet taken by the backend.
    mutable std::vector<Rect> composeDamage_;
    // The damage being painted and the shown controls' places, kept for their storage.
    mutable std::vector<Rect> composing_;
    mutable std::vector<std::pair<const Control*, Rect>> placed_;
    std::vector<Rect> shownDamage_, taken_;
    std::uint64_t contentVersion_ = 0;
};

}  // namespace platform
