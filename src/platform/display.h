#pragma once
// The retained display tree. Nodes are held by shared_ptr; a group owns its children and the
// stage (the runtime's root group) owns every top-level object. A node created without a
// parent goes on top of the stage. Positions are content points (480×320 content, y down).
//
// Each leaf node draws a width×height box placed so that its anchor point (anchorX, anchorY
// as fractions of the box; 0.5, 0.5 = centre) lies at (x, y) in its parent; scale and rotation
// (degrees, clockwise) turn about that point. A group's origin is (x, y); its anchor is used
// only when anchorChildren is set.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/basedir.h"
#include "platform/events.h"
#include "platform/geometry.h"

namespace platform {

class Runtime;
class Group;
class Mask;

enum class NodeType { Group, Image, Rect, RoundedRect, Circle, Text, Sprite };
enum class BlendMode { Normal, Add, Screen, Multiply };
enum class TextAlign { Left, Center, Right };

// The numeric properties a transition can drive.
enum class Property { X, Y, Alpha, XScale, YScale, Rotation, Width, Height, MaskX, MaskY };

const char* toString(NodeType);

// The game's own per-object fields, typed, so that nothing hangs ad-hoc maps on nodes.
struct GameFields {
    double xSize = 0, ySize = 0;      // collision box size
    double xAdjust = 0, yAdjust = 0;  // collision box offset from the object's position
    double lastX = 0, lastY = 0;      // position at the previous battle tick
    double xOrigin = 0, yOrigin = 0;  // scale origin used by the game's own scaling helpers
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
  public:
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    virtual ~DisplayObject();

    // --- properties (plain fields: read and write them directly) ---
    double x = 0, y = 0;
    double xScale = 1, yScale = 1;  // negative mirrors
    double rotation = 0;            // degrees, clockwise
    double alpha = 1;               // 0..1; multiplies down the tree
    bool isVisible = true;
    double anchorX = 0.5, anchorY = 0.5;
    bool isHitTestable = false;   // true: receives touches even when hidden or at alpha 0
    bool isHitTestMasked = true;  // false: the mask does not limit where touches hit
    Color tint;                   // multiplies the drawn colours; white = none
    BlendMode blendMode = BlendMode::Normal;
    std::string name;  // for finding nodes in tests and tools
    GameFields game;
    double maskX = 0, maskY = 0;  // mask offset from the object's position
    double maskScaleX = 1, maskScaleY = 1, maskRotation = 0;

    virtual NodeType type() const = 0;
    // Size of the object's box in its own units (for a group: of its children's bounds).
    virtual double width() const;
    virtual double height() const;
    // Resizes the box; ignored where the size is derived (groups, sprites, fitted text).
    virtual void setWidth(double w);
    virtual void setHeight(double h);
    void setSize(double w, double h);
    // Reads or writes a property by name (what transitions use).
    double get(Property p) const;
    void set(Property p, double v);

    // --- tree ---
    Group* parent() const { return parent_; }
    Runtime& runtime() const { return *runtime_; }
    bool isRemoved() const { return removed_; }
    // Takes the object (and its children) out of the tree at once: not drawn, not hit, no
    // more events; its timers, transitions and listeners are cancelled. Memory goes after
    // the current dispatch. Idempotent; safe inside the object's own callbacks.
    void removeSelf();
    // Moves the object to the top (front) / bottom (back) of its parent.
    void toFront();
    void toBack();
    // Same order as calling toFront() on each object in turn (the last call for an object
    // counts), with each parent's children reordered once.
    static void toFrontInTurn(const std::vector<DisplayObject*>& objects);

    // --- geometry ---
    // Maps this object's box coordinates (0..width, 0..height; a group's local coordinates)
    // to its parent's coordinates.
    Affine localTransform() const;
    // Maps box coordinates to content coordinates (through every ancestor).
    Affine contentTransform() const;
    // The object's box (a group: its children) in content coordinates; empty when removed.
    Bounds contentBounds() const;
    // Converts a point given relative to the object's position (its anchor point) to content
    // coordinates and back, as the object's scale and rotation place it.
    Point localToContent(double lx, double ly) const;
    Point contentToLocal(double cx, double cy) const;
    // Whether the object and all its ancestors are visible and on the stage.
    bool isOnStage() const;

    // --- mask ---
    // Limits drawing (and, with isHitTestMasked, touches) to the mask image's area, centred on
    // the object's position plus (maskX, maskY). Null clears it.
    void setMask(std::shared_ptr<Mask> mask);
    const std::shared_ptr<Mask>& mask() const { return mask_; }

    // --- listeners ---
    ListenerId addTouchListener(TouchListener fn);
    void removeTouchListener(ListenerId id);
    ListenerId addTapListener(TapListener fn);
    void removeTapListener(ListenerId id);
    bool hasTouchListeners() const;
    bool hasTapListeners() const;

  protected:
    explicit DisplayObject(Runtime& rt);
    // Box origin relative to the anchor point: (-anchorX*w, -anchorY*h) for leaves.
    virtual Point boxOrigin() const;
    // Called once when the object is removed (itself or with an ancestor), after the whole
    // removed subtree is marked and detached; subclasses cancel what they own here.
    virtual void onRemove() {}

  private:
    friend class Group;
    friend class Runtime;
    friend struct RuntimeImpl;

    Runtime* runtime_;
    Group* parent_ = nullptr;
    bool removed_ = false;
    // Whether the node has ever had a touch or tap listener, and how many such nodes its
    // subtree holds (itself included): the hit test of a dispatch skips branches without any.
    bool listens_ = false;
    std::uint32_t listeningNodes_ = 0;
    void countListening(std::int64_t delta);
    void markListening();
    std::shared_ptr<Mask> mask_;
    // Listeners sit behind shared_ptr so that one can add another while it runs.
    template <class F>
    struct Listener {
        ListenerId id;
        std::shared_ptr<F> fn;
        bool live;
    };
    std::vector<Listener<TouchListener>> touchListeners_;
    std::vector<Listener<TapListener>> tapListeners_;
};

class Group : public DisplayObject {
  public:
    explicit Group(Runtime& rt);
    NodeType type() const override { return NodeType::Group; }
    double width() const override;
    double height() const override;
    bool anchorChildren = false;  // true: the anchor applies to the children's bounds

    // Puts `child` on top. A child of another group moves here and keeps its local x/y.
    // Inserting a removed object, the group itself or one of its ancestors is an error.
    void insert(std::shared_ptr<DisplayObject> child);
    // Puts `child` at `index` (0 = bottom; clamped to numChildren).
    void insert(std::size_t index, std::shared_ptr<DisplayObject> child);
    std::size_t numChildren() const { return children_.size(); }
    // Child by index (0 = bottom), null when out of range.
    std::shared_ptr<DisplayObject> child(std::size_t index) const;
    // Bottom to top. Removing a child changes this list at once: iterate over a copy when
    // removing children along the way.
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
    // Index of a child, or -1.
    std::ptrdiff_t indexOf(const DisplayObject& child) const;
    // Same as child->removeSelf().
    void remove(std::size_t index);
    void remove(DisplayObject& child);
    // Bounds of the children in this group's own coordinates (empty when none).
    Bounds localBounds() const;

  protected:
    Point boxOrigin() const override;

  private:
    friend class DisplayObject;
    friend class Runtime;
    friend struct RuntimeImpl;
    void detach(DisplayObject& child);
    std::vector<std::shared_ptr<DisplayObject>> children_;
};

class Rect : public DisplayObject {
  public:
    Rect(Runtime& rt, double w, double h);
    NodeType type() const override { return NodeType::Rect; }
    double width() const override { return w_; }
    double height() const override { return h_; }
    void setWidth(double w) override { w_ = w; }
    void setHeight(double h) override { h_ = h; }
    Color fill;  // 0-255 components with alpha
    double strokeWidth = 0;
    Color stroke{0, 0, 0, 255};
    void setFillColor(int r, int g, int b, int a = 255);
    void setStrokeColor(int r, int g, int b, int a = 255);

  private:
    double w_, h_;
};

class RoundedRect : public Rect {
  public:
    RoundedRect(Runtime& rt, double w, double h, double radius);
    NodeType type() const override { return NodeType::RoundedRect; }
    double cornerRadius;
};

class Circle : public Rect {
  public:
    Circle(Runtime& rt, double radius);
    NodeType type() const override { return NodeType::Circle; }
    double radius() const { return width() / 2; }
};

// A picture from a file, drawn scaled to width×height.
class Image : public DisplayObject {
  public:
    Image(Runtime& rt, std::string file, ImageInfo info, double w, double h);
    NodeType type() const override { return NodeType::Image; }
    double width() const override { return w_; }
    double height() const override { return h_; }
    void setWidth(double w) override { w_ = w; }
    void setHeight(double h) override { h_ = h; }
    // Absolute path of the file drawn (the "@2x" twin when that was chosen).
    const std::string& file() const { return file_; }
    // Pixel size of the file.
    ImageInfo pixelSize() const { return info_; }

  private:
    std::string file_;
    ImageInfo info_;
    double w_, h_;
};

// A text box. A box width or height of 0 means "fit the text" in that direction; a box
// width > 0 wraps the text inside it.
class Text : public DisplayObject {
  public:
    Text(Runtime& rt, std::string text, Font font, double boxWidth, double boxHeight);
    NodeType type() const override { return NodeType::Text; }
    double width() const override;
    double height() const override;
    void setWidth(double w) override;  // sets the box width (0 = fit)
    void setHeight(double h) override;
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font font);
    void setFontSize(double size);
    TextAlign align = TextAlign::Left;  // within the box
    Color color;
    // Drawn over a white copy one point below and a black copy one point above, each at
    // half alpha (an engraved look).
    bool embossed = false;
    void setTextColor(int r, int g, int b, int a = 255);
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    // Lines as the runtime's measurer broke them (recomputed after a change).
    const TextLayout& layout() const;

  private:
    std::string text_;
    Font font_;
    double boxW_, boxH_;
    mutable TextLayout layout_;
    mutable bool layoutValid_ = false;
};

// An image used as a mask: drawing is limited to its area (its pixels' alpha, in the SDL
// shell; its rectangle, for hit tests and the null backend).
class Mask {
  public:
    Mask(std::string file, ImageInfo info) : file_(std::move(file)), info_(info) {}
    const std::string& file() const { return file_; }
    double width() const { return info_.width; }
    double height() const { return info_.height; }

  private:
    std::string file_;
    ImageInfo info_;
};

struct TextOptions {
    std::string text;
    double x = 0, y = 0;
    double width = 0, height = 0;  // box; 0 = fit
    std::string font = "default";
    double fontSize = 14;
    TextAlign align = TextAlign::Left;
    Group* parent = nullptr;
};

// --- constructors on the current runtime (parent null = top of the stage) ---

// A new empty group.
std::shared_ptr<Group> newGroup(Group* parent = nullptr);
// An image from `path` under `base`, drawn w×h; null when the file cannot be made.
std::shared_ptr<Image> newImage(std::string_view path, BaseDir base, double w, double h,
                                Group* parent = nullptr);
// An image at its natural size (its pixel size, halved for an "@2x" twin).
std::shared_ptr<Image> newImage(std::string_view path, BaseDir base = BaseDir::Resource,
                                Group* parent = nullptr);
// A w×h rectangle whose anchor point (the centre by default) is at (x, y).
std::shared_ptr<Rect> newRect(double x, double y, double w, double h, Group* parent = nullptr);
std::shared_ptr<RoundedRect> newRoundedRect(double x, double y, double w, double h, double radius,
                                            Group* parent = nullptr);
std::shared_ptr<Circle> newCircle(double x, double y, double radius, Group* parent = nullptr);
std::shared_ptr<Text> newText(const TextOptions& options);
// A mask from an image file; null when the file cannot be made.
std::shared_ptr<Mask> newMask(std::string_view path, BaseDir base = BaseDir::Resource);

}  // namespace platform
