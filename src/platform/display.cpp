/*
 * Builds and edits the tree of drawable nodes and works out where each node lies in content
 * coordinates. The free constructors make a node on the current runtime and hand it to
 * Group::insert, which keeps parent pointers, child order and listener counts in step. Positions
 * are not cached: bounds and transforms are recomputed from the plain fields on each call,
 * climbing parent pointers or descending child lists. Removal goes the other way, marking a
 * subtree, detaching its top, running the hooks and passing the last held reference to the
 * runtime. Text is the exception to recomputing, as it keeps its measured layout until the text,
 * font or box width changes.
 */
#include "platform/display.h"

#include <algorithm>
#include <stdexcept>

#include "platform/runtime.h"
#include "platform/runtime_impl.h"

namespace platform {

const char* toString(NodeType t) {
    // With no default case, a compiler can warn when a new node type has no name here.
    switch (t) {
        case NodeType::Group:
            return "group";
        case NodeType::Image:
            return "image";
        case NodeType::Rect:
            return "rect";
        case NodeType::RoundedRect:
            return "roundedRect";
        case NodeType::Circle:
            return "circle";
        case NodeType::Text:
            return "text";
        case NodeType::Sprite:
            return "sprite";
    }
    return "?";
}

DisplayObject::DisplayObject(Runtime& rt) : runtime_(&rt) {}
DisplayObject::~DisplayObject() = default;

// The base has no box of its own: size reads as 0 and the setters below do nothing, so a type that
// overrides only the getters silently ignores resizing.
double DisplayObject::width() const {
    return 0;
}
double DisplayObject::height() const {
    return 0;
}
void DisplayObject::setWidth(double) {}
void DisplayObject::setHeight(double) {}
// Goes through the virtual setters, so a subclass's own rules apply, such as Text turning a
// negative size into 0.
void DisplayObject::setSize(double w, double h) {
    setWidth(w);
    setHeight(h);
}

// Width and Height call the virtual getters, so on a group a read measures the whole subtree,
// while the other cases just load a field.
double DisplayObject::get(Property p) const {
    switch (p) {
        case Property::X:
            return x;
        case Property::Y:
            return y;
        case Property::Alpha:
            return alpha;
        case Property::XScale:
            return xScale;
        case Property::YScale:
            return yScale;
        case Property::Rotation:
            return rotation;
        case Property::Width:
            return width();
        case Property::Height:
            return height();
        case Property::MaskX:
            return maskX;
        case Property::MaskY:
            return maskY;
    }
    // Reached only with a value outside the enum.
    return 0;
}

void DisplayObject::set(Property p, double v) {
    switch (p) {
        case Property::X:
            x = v;
            break;
        case Property::Y:
            y = v;
            break;
        case Property::Alpha:
            // An animation that overshoots cannot leave the 0 to 1 range: 1.2 is stored as 1. Code
            // that writes the alpha field directly bypasses this clamp.
            alpha = std::clamp(v, 0.0, 1.0);
            break;
        case Property::XScale:
            xScale = v;
            break;
        case Property::YScale:
            yScale = v;
            break;
        case Property::Rotation:
            rotation = v;
            break;
        case Property::Width:
            // Ignored by types that keep the empty base setter, so driving the width of a group
            // has no effect.
            setWidth(v);
            break;
        case Property::Height:
            setHeight(v);
            break;
        case Property::MaskX:
            maskX = v;
            break;
        case Property::MaskY:
            maskY = v;
            break;
    }
}

Point DisplayObject::boxOrigin() const {
    // A 200×100 box with the default anchors gives (-100, -50), which puts the middle of the box
    // on the object's position.
    return {-anchorX * width(), -anchorY * height()};
}

namespace {

// The same arithmetic as Affine's operator* and mapBox, written where the compiler can see it:
// bounds and transforms are read for every node many times a tick, and the out-of-line calls
// were most of their cost. Each expression keeps the order of the original, so results are
// bit for bit the same.
inline Affine compose(const Affine& l, const Affine& o) {
    // The result applies o first and then l. With l moving by 10 and o scaling by 2, x = 3 becomes
    // 6 and then 16; swapping the arguments would give 26.
    return {l.a * o.a + l.c * o.b,        l.b * o.a + l.d * o.b,
            l.a * o.c + l.c * o.d,        l.b * o.c + l.d * o.d,
            l.a * o.tx + l.c * o.ty + l.tx, l.b * o.tx + l.d * o.ty + l.ty};
}

inline void grow(Bounds& r, double px, double py) {
    // An empty box has no extents to merge with, so the first point becomes the box.
    if (r.empty()) {
        r = Bounds{px, py, px, py};
        return;
    }
    r.xMin = std::min(r.xMin, px);
    r.yMin = std::min(r.yMin, py);
    r.xMax = std::max(r.xMax, px);
    r.yMax = std::max(r.yMax, py);
}

inline void growBy(Bounds& r, const Bounds& o) {
    // Empty boxes are skipped so that a childless group does not pull the union towards whatever
    // coordinates an empty box holds.
    if (o.empty()) return;
    if (r.empty()) {
        r = o;
        return;
    }
    r.xMin = std::min(r.xMin, o.xMin);
    r.yMin = std::min(r.yMin, o.yMin);
    r.xMax = std::max(r.xMax, o.xMax);
    r.yMax = std::max(r.yMax, o.yMax);
}

// All four corners are needed because rotation can make any of them the extreme one. A 40×20 box
// turned 45 degrees spans about 42 units on both axes, while two opposite corners alone would give
// only about 14 on one of them.
inline Bounds mapBoxOf(const Affine& m, double x0, double y0, double x1, double y1) {
    Bounds r;
    Point p = m.apply(x0, y0);
    grow(r, p.x, p.y);
    p = m.apply(x1, y0);
    grow(r, p.x, p.y);
    p = m.apply(x1, y1);
    grow(r, p.x, p.y);
    p = m.apply(x0, y1);
    grow(r, p.x, p.y);
    return r;
}

// An object's transform into its parent, with its box origin already known.
inline Affine placeAt(const DisplayObject& d, Point o) {
    // Read from last to first, a box point is shifted by the origin, scaled, rotated and then
    // moved to (x, y). That order makes scale and rotation turn about the anchor point. A 40×20
    // centred box at (100, 50) with xScale 2 takes its corner (0, 0) to (-20, -10), then (-40,
    // -10), then (60, 40). Steps that would change nothing are skipped.
    Affine m = Affine::translate(d.x, d.y);
    if (d.rotation != 0) m = compose(m, Affine::rotate(d.rotation));
    if (d.xScale != 1 || d.yScale != 1) m = compose(m, Affine::scale(d.xScale, d.yScale));
    if (o.x != 0 || o.y != 0) m = compose(m, Affine::translate(o.x, o.y));
    return m;
}

// A group's box origin for the given bounds of its children.
inline Point groupOrigin(const Group& g, const Bounds& b) {
    // Without anchorChildren, or with nothing to measure, the group's own (0, 0) stays at its
    // position.
    if (!g.anchorChildren || b.empty()) return {0, 0};
    // Children spanning x from 10 to 50 with anchorX 0.5 give -(10 + 20) = -30, so their middle,
    // at 30, lands on the group's x.
    return {-(b.xMin + g.anchorX * b.width()), -(b.yMin + g.anchorY * b.height())};
}

}  // namespace

Affine DisplayObject::localTransform() const {
    return placeAt(*this, boxOrigin());
}

Affine DisplayObject::contentTransform() const {
    Affine m = localTransform();
    // Ancestors are multiplied on the left, nearest first, because a point passes through its own
    // transform before its parent's. An ancestor with anchorChildren set has its children measured
    // again on each call.
    for (const Group* p = parent_; p; p = p->parent_) m = compose(p->localTransform(), m);
    return m;
}

Bounds DisplayObject::contentBounds() const {
    if (removed_) return {};
    if (type() == NodeType::Group) {
        const auto& g = static_cast<const Group&>(*this);
        Bounds b;
        // The union is taken in content space from the leaves up, so a rotated group gets the box
        // of its turned children, not the box of a turned box. Hidden children count too, since
        // visibility is not looked at.
        for (const auto& c : g.children()) growBy(b, c->contentBounds());
        return b;
    }
    return mapBoxOf(contentTransform(), 0, 0, width(), height());
}

Point DisplayObject::localToContent(double lx, double ly) const {
    // The object's own box origin is left out here, unlike in contentTransform, so (0, 0) means
    // the anchor point and not the box's corner. Ancestors still use their full local transform.
    Affine m = Affine::translate(x, y);
    if (rotation != 0) m = m * Affine::rotate(rotation);
    if (xScale != 1 || yScale != 1) m = m * Affine::scale(xScale, yScale);
    for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
    return m.apply(lx, ly);
}

Point DisplayObject::contentToLocal(double cx, double cy) const {
    // Builds the same chain as localToContent and inverts it. The two must change together, or a
    // point sent out and back would not return to where it began.
    Affine m = Affine::translate(x, y);
    if (rotation != 0) m = m * Affine::rotate(rotation);
    if (xScale != 1 || yScale != 1) m = m * Affine::scale(xScale, yScale);
    for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
    return m.inverse().apply(cx, cy);
}

bool DisplayObject::isOnStage() const {
    const DisplayObject* o = this;
    // The climb ends at a node without a parent. A detached object is its own end and fails the
    // root test below, and the root's visibility is checked there because the loop stops before
    // it. Alpha plays no part.
    while (o->parent_) {
        if (!o->isVisible || o->removed_) return false;
        o = o->parent_;
    }
    return (o == runtime_->stagePtr().get() || o == runtime_->overlayPtr().get()) && o->isVisible;
}

void DisplayObject::removeSelf() {
    if (removed_) return;
    // The roots outlive everything.
    if (this == runtime_->stagePtr().get() || this == runtime_->overlayPtr().get()) return;
    // The parent's list may hold the only other reference, and detach erases it. This one keeps
    // the object alive through the rest of the function, and requires that the object is owned by
    // a shared_ptr.
    std::shared_ptr<DisplayObject> self = shared_from_this();
    // Two passes: the whole subtree is marked first, so that onRemove hooks that remove
    // other objects find these already gone and leave the child lists as they are.
    struct Mark {
        static void run(DisplayObject& o) {
            o.removed_ = true;
            // Listeners are switched off rather than erased, so positions in the lists stay valid
            // for code that is walking them.
            for (auto& l : o.touchListeners_) l.live = false;
            for (auto& l : o.tapListeners_) l.live = false;
            if (o.type() == NodeType::Group)
                for (auto& c : static_cast<Group&>(o).children_) run(*c);
        }
        static void notify(DisplayObject& o) {
            o.onRemove();
            if (o.type() != NodeType::Group) return;
            auto& kids = static_cast<Group&>(o).children_;
            // An object's hook runs before those of its children. Only the top of the subtree is
            // detached: descendants keep their parent pointers and places in the child lists, so
            // this walk still reaches them.
            for (std::size_t i = 0; i < kids.size(); ++i) notify(*kids[i]);
        }
    };
    // The order matters: marking first makes nested removeSelf calls return at once, and detaching
    // before the hooks means they already see the parent's list without this object.
    Mark::run(*this);
    if (parent_) parent_->detach(*this);
    Mark::notify(*this);
    runtime_->impl().bury(std::move(self));
}

void DisplayObject::toFront() {
    if (!parent_) return;
    auto& v = parent_->children_;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == this; });
    // Rotating by one keeps the order of the others: [A, B, C, D] with B brought forward becomes
    // [A, C, D, B].
    if (it != v.end()) std::rotate(it, it + 1, v.end());
}

// With children [A, B, C, D] and the list C, A, C, the turns kept are A at 1 and C at 2, and the
// result is [B, D, A, C], as three separate toFront calls would leave it.
void DisplayObject::toFrontInTurn(const std::vector<DisplayObject*>& objects) {
    // Each parent ends with its other children in their order, then the listed ones in the
    // order of their last turn. The turns sit in an array sorted by object, for the lookups of
    // every child of every parent.
    std::vector<std::pair<const DisplayObject*, std::size_t>> turn;
    turn.reserve(objects.size());
    std::vector<Group*> parents;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        DisplayObject* o = objects[i];
        // Null entries and objects without a parent have no order to change and are passed over.
        if (!o || !o->parent_) continue;
        turn.emplace_back(o, i);
        if (std::find(parents.begin(), parents.end(), o->parent_) == parents.end())
            parents.push_back(o->parent_);
    }
    // Pairs sort by object and then by turn, so repeats of an object become neighbours with the
    // latest turn at the end of the run. The loop below relies on this.
    std::sort(turn.begin(), turn.end());
    // The last turn of each object counts.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < turn.size(); ++i) {
        if (i + 1 < turn.size() && turn[i + 1].first == turn[i].first) continue;
        turn[kept++] = turn[i];
    }
    turn.resize(kept);
    auto turnOf = [&](const DisplayObject* o) -> const std::size_t* {
        auto it = std::lower_bound(turn.begin(), turn.end(), o,
                                   [](const auto& t, const DisplayObject* k) { return t.first < k; });
        return it != turn.end() && it->first == o ? &it->second : nullptr;
    };
    // Holds the listed children while their slots are overwritten. It is reused between parents,
    // hence the clear.
    std::vector<std::pair<std::size_t, std::shared_ptr<DisplayObject>>> listed;
    for (Group* p : parents) {
        auto& v = p->children_;
        listed.clear();
        std::size_t w = 0;
        // Unlisted children slide down to close the gaps, in their existing order. Afterwards w
        // plus the number of listed entries equals the size of v, so the final loop refills
        // exactly the slots left over.
        for (std::size_t r = 0; r < v.size(); ++r) {
            if (const std::size_t* t = turnOf(v[r].get()))
                listed.emplace_back(*t, std::move(v[r]));
            else if (w++ != r)
                v[w - 1] = std::move(v[r]);
        }
        std::sort(listed.begin(), listed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& l : listed) v[w++] = std::move(l.second);
    }
}

void DisplayObject::toBack() {
    if (!parent_) return;
    auto& v = parent_->children_;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == this; });
    // The mirror of toFront: [A, B, C, D] with C sent back becomes [C, A, B, D].
    if (it != v.end()) std::rotate(v.begin(), it, it + 1);
}

void DisplayObject::setMask(std::shared_ptr<Mask> mask) {
    mask_ = std::move(mask);
}

void DisplayObject::countListening(std::int64_t delta) {
    // The change goes to this node and its ancestors, which keeps each count equal to the sum over
    // its subtree. The sum is done in signed 64 bits so that a negative delta subtracts properly
    // before the cast back.
    for (DisplayObject* o = this; o; o = o->parent_)
        o->listeningNodes_ = static_cast<std::uint32_t>(o->listeningNodes_ + delta);
}

void DisplayObject::markListening() {
    // A node is counted once however many listeners it gets. Removing listeners does not undo
    // this, so the count may include nodes with no live listener.
    if (listens_) return;
    listens_ = true;
    countListening(1);
}

ListenerId DisplayObject::addTouchListener(TouchListener fn) {
    // Returns 0 without registering anything when the object is gone or the function is empty.
    if (removed_ || !fn) return 0;
    markListening();
    ListenerId id = runtime_->impl().newListenerId();
    touchListeners_.push_back({id, std::make_shared<TouchListener>(std::move(fn)), true});
    return id;
}

void DisplayObject::removeTouchListener(ListenerId id) {
    // Only clears the flag: the entry and its function stay in the list, and an unknown id changes
    // nothing.
    for (auto& l : touchListeners_)
        if (l.id == id) l.live = false;
}

ListenerId DisplayObject::addTapListener(TapListener fn) {
    if (removed_ || !fn) return 0;
    markListening();
    ListenerId id = runtime_->impl().newListenerId();
    tapListeners_.push_back({id, std::make_shared<TapListener>(std::move(fn)), true});
    return id;
}

void DisplayObject::removeTapListener(ListenerId id) {
    for (auto& l : tapListeners_)
        if (l.id == id) l.live = false;
}

bool DisplayObject::hasTouchListeners() const {
    return std::any_of(touchListeners_.begin(), touchListeners_.end(),
                       [](const auto& l) { return l.live; });
}

bool DisplayObject::hasTapListeners() const {
    return std::any_of(tapListeners_.begin(), tapListeners_.end(),
                       [](const auto& l) { return l.live; });
}

// --- Group ---

Group::Group(Runtime& rt) : DisplayObject(rt) {}

Bounds Group::localBounds() const {
    Bounds b;
    for (const auto& c : children_) {
        if (c->type() == NodeType::Group) {
            const auto& g = static_cast<const Group&>(*c);
            // Asking the child for its localTransform instead would measure its subtree a second
            // time when anchorChildren is set, doubling the work at each nested level.
            Bounds inner = g.localBounds();
            // An empty group has no corners to map; mapping it anyway would add stray points to
            // the result.
            if (inner.empty()) continue;
            // The group's box origin comes from these same bounds: measure its children once.
            growBy(b, mapBoxOf(placeAt(g, groupOrigin(g, inner)), inner.xMin, inner.yMin,
                               inner.xMax, inner.yMax));
        } else {
            // A leaf's box origin is its anchor times its size (no leaf type places its box
            // otherwise): its size, which a sprite reads from its frame, is read once.
            const double w = c->width(), h = c->height();
            growBy(b, mapBoxOf(placeAt(*c, {-c->anchorX * w, -c->anchorY * h}), 0, 0, w, h));
        }
    }
    return b;
}

double Group::width() const {
    // Measured afresh on each call, so reading width and then height walks the subtree twice. Take
    // localBounds once when both are needed.
    return localBounds().width();
}
double Group::height() const {
    return localBounds().height();
}

Point Group::boxOrigin() const {
    // Returning early spares plain groups the measuring of their children.
    if (!anchorChildren) return {0, 0};
    return groupOrigin(*this, localBounds());
}

void Group::insert(std::shared_ptr<DisplayObject> child) {
    insert(children_.size(), std::move(child));
}

void Group::insert(std::size_t index, std::shared_ptr<DisplayObject> child) {
    if (!child) throw std::invalid_argument("insert: null object");
    if (child->removed_) throw std::invalid_argument("insert: object was removed");
    // A removed group takes no children: the call returns quietly and the child stays where it
    // was. A null or removed child still throws, as those checks come first.
    if (removed_) return;
    // Walks from this group up to its root. Accepting an ancestor as a child would close a loop,
    // and every climb along parent pointers would then run forever.
    for (const DisplayObject* p = this; p; p = p->parent_)
        if (p == child.get())
            throw std::invalid_argument("insert: object into itself or its own child");
    if (child->parent_ == this) {
        // A move within the group: only the children between its place and the new one
        // shift (the order is that of taking it out and putting it in again), which matters
        // for the row groups, where views are moved next to their targets on every frame.
        const auto from = std::find_if(children_.begin(), children_.end(),
                                       [&](const auto& p) { return p.get() == child.get(); });
        if (from != children_.end()) {
            // The last valid place is size - 1 here, since the child already takes up a slot.
            const auto to = children_.begin() +
                            static_cast<std::ptrdiff_t>(std::min(index, children_.size() - 1));
            // Moving D to index 1 in [A, B, C, D] gives [A, D, B, C]; moving A to index 2 gives
            // [B, C, A, D]. When both places are equal the second rotate changes nothing.
            if (to < from)
                std::rotate(to, from, from + 1);
            else
                std::rotate(from, from + 1, to + 1);
            return;
        }
    }
    // Detaching first takes the child's listening nodes off its old ancestors before the new ones
    // gain them. The shared_ptr parameter keeps the child alive in between.
    if (child->parent_) child->parent_->detach(*child);
    index = std::min(index, children_.size());
    child->parent_ = this;
    // The child's count already covers its whole subtree, so one addition along this group's
    // ancestors is enough.
    if (child->listeningNodes_) countListening(child->listeningNodes_);
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

std::shared_ptr<DisplayObject> Group::child(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

std::ptrdiff_t Group::indexOf(const DisplayObject& c) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == &c) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void Group::remove(std::size_t index) {
    // An index out of range is ignored.
    if (index < children_.size()) children_[index]->removeSelf();
}

void Group::remove(DisplayObject& c) {
    // Only a direct child is removed; a deeper descendant or another group's child is left alone.
    if (c.parent_ == this) c.removeSelf();
}

// The caller must hold its own reference to c: erasing the entry may drop the parent's last one,
// and c is still read and written afterwards.
void Group::detach(DisplayObject& c) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& p) { return p.get() == &c; });
    if (it != children_.end()) {
        children_.erase(it);
        if (c.listeningNodes_) countListening(-static_cast<std::int64_t>(c.listeningNodes_));
    }
    c.parent_ = nullptr;
}

// --- shapes, images, text ---

Rect::Rect(Runtime& rt, double w, double h) : DisplayObject(rt), w_(w), h_(h) {}

void Rect::setFillColor(int r, int g, int b, int a) {
    // Clamps before narrowing to 8 bits: 300 becomes 255, where a bare cast would wrap it to 44.
    auto c8 = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    fill = {c8(r), c8(g), c8(b), c8(a)};
}

void Rect::setStrokeColor(int r, int g, int b, int a) {
    auto c8 = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    stroke = {c8(r), c8(g), c8(b), c8(a)};
}

RoundedRect::RoundedRect(Runtime& rt, double w, double h, double radius)
    : Rect(rt, w, h), cornerRadius(radius) {}

// Stored as a square box with the diameter as its side, so radius 10 gives 20×20 and a later
// setWidth also changes what radius() returns.
Circle::Circle(Runtime& rt, double radius) : Rect(rt, radius * 2, radius * 2) {}

// info holds the file's pixel size, while w and h are the drawn size; the two are independent.
Image::Image(Runtime& rt, std::string file, ImageInfo info, double w, double h)
    : DisplayObject(rt), file_(std::move(file)), info_(info), w_(w), h_(h) {}

Text::Text(Runtime& rt, std::string text, Font font, double boxWidth, double boxHeight)
    : DisplayObject(rt),
      text_(std::move(text)),
      font_(std::move(font)),
      boxW_(boxWidth),
      boxH_(boxHeight) {}

const TextLayout& Text::layout() const {
    // Measures on first use after a change. The result depends on the text, the font and the box
    // width, so a setter that touches one of these must clear the flag. The returned reference
    // shows new contents after the next measuring.
    if (!layoutValid_) {
        layout_ = runtime().textMeasurer().layout(text_, font_, boxW_);
        layoutValid_ = true;
    }
    return layout_;
}

double Text::width() const {
    return boxW_ > 0 ? boxW_ : layout().width;
}
double Text::height() const {
    // With a fixed width and a height of 0, this is the height of the wrapped text, so changing
    // the width can change it.
    return boxH_ > 0 ? boxH_ : layout().height;
}

void Text::setWidth(double w) {
    // A negative width becomes 0, which switches the box back to fitting the text.
    boxW_ = std::max(0.0, w);
    layoutValid_ = false;
}

void Text::setHeight(double h) {
    // The layout stays valid because the box height is not an input to the measuring.
    boxH_ = std::max(0.0, h);
}

void Text::setText(std::string text) {
    // Setting the same text again keeps the layout, so repeated updates with an unchanged value
    // cost no measuring.
    if (text == text_) return;
    text_ = std::move(text);
    layoutValid_ = false;
}

void Text::setFont(Font font) {
    font_ = std::move(font);
    layoutValid_ = false;
}

void Text::setFontSize(double size) {
    font_.size = size;
    layoutValid_ = false;
}

void Text::setTextColor(int r, int g, int b, int a) {
    auto c8 = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    color = {c8(r), c8(g), c8(b), c8(a)};
}

// --- constructors ---

namespace {

template <class T>
std::shared_ptr<T> place(std::shared_ptr<T> obj, Group* parent) {
    // The parent's list and the caller share ownership of the object. If the parent was already
    // removed, insert does nothing and the object comes back without a parent.
    Runtime& rt = obj->runtime();
    Group& g = parent ? *parent : rt.stage();
    g.insert(obj);
    return obj;
}

// Picks the "@2x" twin of a file at content scale 2 when it exists (and the name is not a
// twin already). Only images sized by the caller take twins: an own-size image or a mask
// is the file named.
std::optional<std::pair<std::string, ImageInfo>> findImage(Runtime& rt, std::string_view path,
                                                           BaseDir base, bool* twin) {
    std::filesystem::path file = rt.resolve(path, base);
    const std::string stem = file.stem().string();
    // The length test comes first because size() - 3 would wrap around for a shorter name and make
    // compare throw.
    const bool isTwin = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
    if (twin && rt.contentScale() >= 2 && !isTwin) {
        std::filesystem::path alt = file;
        alt.replace_filename(file.stem().string() + "@2x" + file.extension().string());
        if (auto info = rt.imageLoader().probe(alt)) {
            *twin = true;
            return std::make_pair(alt.string(), *info);
        }
    }
    if (auto info = rt.imageLoader().probe(file)) return std::make_pair(file.string(), *info);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<Group> newGroup(Group* parent) {
    return place(std::make_shared<Group>(Runtime::current()), parent);
}

std::shared_ptr<Image> newImage(std::string_view path, BaseDir base, double w, double h,
                                Group* parent) {
    Runtime& rt = Runtime::current();
    bool twin = false;
    auto found = findImage(rt, path, base, &twin);
    if (!found) return nullptr;
    // The caller's w and h are kept whichever file was found, so a twin adds pixels without
    // changing the size on screen.
    return place(std::make_shared<Image>(rt, found->first, found->second, w, h), parent);
}

std::shared_ptr<Image> newImage(std::string_view path, BaseDir base, Group* parent) {
    Runtime& rt = Runtime::current();
    auto found = findImage(rt, path, base, nullptr);
    if (!found) return nullptr;
    return place(std::make_shared<Image>(rt, found->first, found->second, found->second.width,
                                         found->second.height),
                 parent);
}

std::shared_ptr<Rect> newRect(double x, double y, double w, double h, Group* parent) {
    auto r = std::make_shared<Rect>(Runtime::current(), w, h);
    // The position is set before the rectangle enters the tree, so it never sits there at (0, 0)
    // first.
    r->x = x;
    r->y = y;
    return place(std::move(r), parent);
}

std::shared_ptr<RoundedRect> newRoundedRect(double x, double y, double w, double h, double radius,
                                            Group* parent) {
    auto r = std::make_shared<RoundedRect>(Runtime::current(), w, h, radius);
    r->x = x;
    r->y = y;
    return place(std::move(r), parent);
}

std::shared_ptr<Circle> newCircle(double x, double y, double radius, Group* parent) {
    auto r = std::make_shared<Circle>(Runtime::current(), radius);
    r->x = x;
    r->y = y;
    return place(std::move(r), parent);
}

std::shared_ptr<Text> newText(const TextOptions& o) {
    // A width or height left at 0 makes that side follow the measured text. Nothing is measured
    // here; that waits until the size or the layout is first read.
    auto t = std::make_shared<Text>(Runtime::current(), o.text, Font{o.font, o.fontSize}, o.width,
                                    o.height);
    t->x = o.x;
    t->y = o.y;
    t->align = o.align;
    return place(std::move(t), o.parent);
}

std::shared_ptr<Mask> newMask(std::string_view path, BaseDir base) {
    Runtime& rt = Runtime::current();
    auto found = findImage(rt, path, base, nullptr);
    if (!found) return nullptr;
    // A mask is not a node and does not enter the tree: it takes effect once given to setMask, and
    // one mask can be shared by several objects.
    return std::make_shared<Mask>(found->first, found->second);
}

}  // namespace platform
