// Draw phase: flattens the visible tree into the draw list and hands it to the renderer.
#include "platform/draw.h"

#include "platform/runtime.h"
#include "platform/runtime_impl.h"
#include "platform/sprite.h"

namespace platform {

namespace {

// Each channel is treated as a fraction of 255, and adding 127 before the division rounds to the
// nearest step. White leaves the other color unchanged: (200 * 255 + 127) / 255 is 200.
Color multiply(Color a, Color b) {
    auto m = [](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>((x * y + 127) / 255);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

}  // namespace

// Walks depth first, so items come out in child order, back to front. Alpha, tint and mask travel
// by value, which keeps what one branch sets from reaching its siblings.
void RuntimeImpl::collectDraw(const DisplayObject& o, const Affine& parentT, double alpha,
                              Color tint, int mask) {
    // Returning before the recursion hides the whole subtree, not just this node.
    if (o.removed_ || !o.isVisible) return;
    const double a = alpha * o.alpha;
    if (a <= 0) return;
    const Affine m = parentT * o.localTransform();
    const Color t = (o.tint == Color{}) ? tint : multiply(tint, o.tint);
    // The mask hangs on the object's position, rotation and scale, not on m. The rightmost factor
    // applies first: a 100x60 mask image moves by (-50, -30), so its centre is what lands on
    // maskX, maskY.
    if (o.mask_) {
        Affine place = Affine::translate(o.x, o.y);
        if (o.rotation != 0) place = place * Affine::rotate(o.rotation);
        if (o.xScale != 1 || o.yScale != 1) place = place * Affine::scale(o.xScale, o.yScale);
        Affine mt = parentT * place * Affine::translate(o.maskX, o.maskY) *
                    Affine::rotate(o.maskRotation) * Affine::scale(o.maskScaleX, o.maskScaleY) *
                    Affine::translate(-o.mask_->width() / 2, -o.mask_->height() / 2);
        // The enclosing mask is stored as parent before `mask` changes, so a parent's index is
        // lower than its child's.
        drawList.masks.push_back({o.mask_.get(), mt, mask});
        mask = static_cast<int>(drawList.masks.size()) - 1;
    }
    if (o.type() == NodeType::Group) {
        for (const auto& c : static_cast<const Group&>(o).children_) collectDraw(*c, m, a, t, mask);
        return;
    }
    const double w = o.width(), h = o.height();
    // This reference stays valid because nothing else is appended before the return; only the
    // group branch recurses.
    DrawItem& item = drawList.items.emplace_back();
    item.node = &o;
    item.type = o.type();
    item.transform = m;
    item.width = w;
    item.height = h;
    item.contentBounds = m.mapBox(0, 0, w, h);
    item.alpha = a;
    item.tint = t;
    item.blend = o.blendMode;
    item.mask = mask;
    if (o.type() == NodeType::Image) {
        const auto& img = static_cast<const Image&>(o);
        item.source = {0, 0, static_cast<double>(img.pixelSize().width),
                       static_cast<double>(img.pixelSize().height)};
        item.dest = {0, 0, w, h};
    } else if (o.type() == NodeType::Sprite) {
        // A trimmed 20x10 frame with source offset (4, 6) gets dest {4, 6, 24, 16}; an untrimmed
        // one starts at the box origin.
        const SheetFrame& f = static_cast<const Sprite&>(o).currentFrame();
        item.source = {f.x, f.y, f.x + f.width, f.y + f.height};
        const double dx = f.trimmed ? f.sourceX : 0, dy = f.trimmed ? f.sourceY : 0;
        item.dest = {dx, dy, dx + f.width, dy + f.height};
    }
}

// The overlay is walked after the stage, so its items paint on top. Top-level children start with
// mask -1, meaning none.
void RuntimeImpl::fillDrawList() {
    drawListStale = false;
    drawList.clear();
    const Affine root = stage->localTransform();
    for (const auto& c : stage->children_) collectDraw(*c, root, stage->alpha, stage->tint, -1);
    if (overlay->isVisible) {
        const Affine top = overlay->localTransform();
        for (const auto& c : overlay->children_)
            collectDraw(*c, top, overlay->alpha, overlay->tint, -1);
    }
}

void RuntimeImpl::draw() {
    if (!options.renderer) {
        // Headless: the list's items point at last frame's nodes, some of them released since.
        drawList.clear();
        drawListStale = true;
        return;
    }
    fillDrawList();
    auto r = options.renderer;
    self.guarded("renderer", [&] { r->render(drawList); });
}

const DisplayMetrics& Runtime::displayMetrics() const {
    return impl_->metrics;
}

void Runtime::setDisplayMetrics(const DisplayMetrics& metrics) {
    impl_->metrics = metrics;
}

std::size_t Runtime::textureMemoryBytes() const {
    return impl_->options.renderer ? impl_->options.renderer->textureBytes() : 0;
}

// Rebuilds on each call and returns the runtime's own list, so the next build or draw replaces
// what the caller sees.
const DrawList& Runtime::buildDrawList() {
    impl_->fillDrawList();
    return impl_->drawList;
}

void preloadPicture(Runtime& rt, const std::string& file) {
    if (const auto& r = rt.impl().options.renderer) r->preload(file);
}

}  // namespace platform
