#pragma once
// The draw list: each frame's draw phase flattens the visible tree, back to front, into
// items that a renderer paints without walking the tree itself. Pointers are valid until
// the next frame.
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

struct DrawMask {
    const Mask* mask = nullptr;
    Affine transform;  // mask image box (0..w, 0..h) to content coordinates
    int parent = -1;   // enclosing mask (index into DrawList::masks), or -1
};

struct DrawItem {
    const DisplayObject* node = nullptr;  // downcast by `type`
    NodeType type = NodeType::Rect;
    Affine transform;              // box coordinates (0..width, 0..height) to content coordinates
    double width = 0, height = 0;  // the box
    Bounds contentBounds;
    double alpha = 1;  // including every ancestor's alpha
    Color tint;        // including every ancestor's tint
    BlendMode blend = BlendMode::Normal;
    int mask = -1;  // innermost mask (index into DrawList::masks), or -1
    // Images and sprites: the part of the picture to draw (pixels for an image, sheet
    // content units for a sprite frame) and where it goes inside the box (a trimmed frame
    // sits at its source offset).
    Bounds source;
    Bounds dest;
};

struct DrawList {
    std::vector<DrawItem> items;
    std::vector<DrawMask> masks;
    void clear() {
        items.clear();
        masks.clear();
    }
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    // Paints one frame. Groups are not items; their children are.
    virtual void render(const DrawList& list) = 0;
    // Bytes of texture memory the renderer holds (the debug meter's figure).
    virtual std::size_t textureBytes() const { return 0; }
    // Decodes a picture file (absolute path) before anything draws it, where the renderer
    // keeps pictures; a hint only, nothing that is drawn changes.
    virtual void preload(const std::string& file) { (void)file; }
};

class Runtime;
// Hands `file` to the runtime's renderer to decode ahead of its first draw; nothing without
// a renderer.
void preloadPicture(Runtime& rt, const std::string& file);

}  // namespace platform
