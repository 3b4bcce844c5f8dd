/*
 * Turns a list of view specs into a ViewSet: one group for the built objects, with elements found
 * by name. create() picks a builder by the spec's type, names the result and gives it a stacking
 * index, but the stack follows those indices only once sort() is called. Buttons are held as
 * CustomButton and reached through their display object, while images, texts and rectangles are
 * held directly. remove() takes down elements, then records, then the group, and leaves the set
 * empty.
 */
#include "foundation/viewmanager.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/runtime.h"

namespace foundation {

ViewSpec imageSpec(std::string name, std::string path, double x, double y, double w, double h,
                   Anchor align) {
    ViewSpec s;
    s.type = "image";
    s.name = std::move(name);
    s.img = std::move(path);
    s.x = x;
    s.y = y;
    // With both w and h set, buildImage asks for the image at this size.
    s.w = w;
    s.h = h;
    s.align = align;
    return s;
}

ViewSpec textSpec(std::string name, std::string s, double x, double y, double size, Anchor align,
                  double w) {
    ViewSpec v;
    v.type = "text";
    v.name = std::move(name);
    v.string = std::move(s);
    v.x = x;
    v.y = y;
    v.size = size;
    v.align = align;
    v.color = {255, 255, 255};
    // A width of 0 or less stays unset, which buildText passes on as 0.
    if (w > 0) v.w = w;
    return v;
}


void setAnchor(platform::DisplayObject& o, Anchor a) {
    // The enumerator's number picks the row, so the rows must keep the order of Anchor: 4 gives
    // (0.5, 0.5), the centre, and 5 gives (1, 0.5), the middle of the right edge.
    static constexpr double kAt[][2] = {{0, 0},   {0.5, 0}, {1, 0},   {0, 0.5}, {0.5, 0.5},
                                        {1, 0.5}, {0, 1},   {0.5, 1}, {1, 1}};
    const auto& p = kAt[static_cast<int>(a)];
    o.anchorX = p[0];
    o.anchorY = p[1];
}

// An element holds either a button or an object; this hides the difference from object() and
// sort().
std::shared_ptr<platform::DisplayObject> ViewSet::Element::display() const {
    if (button) return button->button();
    return object;
}

const ViewSet::Element* ViewSet::element(const std::string& name) const {
    auto it = elements_.find(name);
    // The pointer leads into the map and stays valid while other elements are added, but not after
    // remove() has emptied the set.
    return it == elements_.end() ? nullptr : &it->second;
}

std::shared_ptr<CustomButton> ViewSet::button(const std::string& name) const {
    auto* e = element(name);
    return e ? e->button : nullptr;
}

std::shared_ptr<platform::DisplayObject> ViewSet::object(const std::string& name) const {
    auto* e = element(name);
    return e ? e->display() : nullptr;
}

bool ViewSet::contains(const std::string& name) const {
    // Records count as well, though element(), button() and object() look only at elements.
    return elements_.count(name) || records_.count(name);
}

void ViewSet::sort() {
    std::vector<const Element*> list;
    for (const auto& name : order_)
        if (auto* e = element(name)) list.push_back(e);
    // Ascending order matters because each toFront() below puts its object above the earlier ones,
    // so the highest index ends on top. Being stable, the sort leaves equal indices in the order
    // of order_.
    std::stable_sort(list.begin(), list.end(),
                     [](const Element* a, const Element* b) { return a->index < b->index; });
    for (const Element* e : list)
        if (auto d = e->display(); d && !d->isRemoved()) d->toFront();
}

namespace {

// Replaces the first %s only, and a format without one comes back unchanged. The value is inserted
// as plain text, so a percent sign in it has no effect.
std::string filled(const char* format, const std::string& value) {
    std::string out = format;
    auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// Missing parts become 0 and a missing alpha 255, so {300, -5} gives (255, 0, 0, 255). Only an
// empty list gives the fallback.
platform::Color colorOf(const std::vector<int>& c, platform::Color fallback) {
    auto part = [&](std::size_t i, int def) {
        return static_cast<std::uint8_t>(std::clamp(i < c.size() ? c[i] : def, 0, 255));
    };
    if (c.empty()) return fallback;
    return {part(0, 0), part(1, 0), part(2, 0), part(3, 255)};
}

void attachListeners(platform::DisplayObject& o, const ViewSpec& s) {
    if (s.touchEvent) o.addTouchListener(s.touchEvent);
    if (s.tapEvent) o.addTapListener(s.tapEvent);
}

void place(platform::DisplayObject& o, const ViewSpec& s) {
    setAnchor(o, s.align);
    o.x = s.x;
    o.y = s.y;
}

std::shared_ptr<platform::DisplayObject> buildImage(const ViewSpec& s, platform::Group& g) {
    std::shared_ptr<platform::Image> img;
    if (!s.img.empty()) {
        // Both sizes are needed; with just one of them the image is made without a given size.
        img = s.w && s.h ? platform::newImage(s.img, platform::BaseDir::Resource, *s.w, *s.h, &g)
                         : platform::newImage(s.img, platform::BaseDir::Resource, &g);
    }
    // An image spec must yield an image. The message names the path, or the spec itself when its
    // path is empty.
    if (!img) throw std::logic_error(filled("'%s' is no image", s.img.empty() ? s.name : s.img));
    if (s.scale) {
        img->xScale = s.scale->first;
        img->yScale = s.scale->second;
    }
    img->alpha = s.alpha.value_or(1);
    place(*img, s);
    return img;
}

std::shared_ptr<platform::DisplayObject> buildText(const ViewSpec& s, platform::Group& g) {
    platform::TextOptions t;
    t.text = s.string;
    t.width = s.w.value_or(0);
    t.height = s.h.value_or(0);
    t.font = s.font.empty() ? "bold" : s.font;
    t.fontSize = s.size.value_or(10);
    t.parent = &g;
    auto text = platform::newText(t);
    // The colour newText chose stays when the spec gives none.
    text->color = colorOf(s.color, text->color);
    place(*text, s);
    return text;
}

std::shared_ptr<platform::DisplayObject> buildRect(const ViewSpec& s, platform::Group& g,
                                                   bool rounded) {
    std::shared_ptr<platform::Rect> rect;
    const double w = s.w.value_or(0), h = s.h.value_or(0);
    if (rounded)
        rect = platform::newRoundedRect(0, 0, w, h, s.r.value_or(8), &g);
    else
        rect = platform::newRect(0, 0, w, h, &g);
    rect->fill = colorOf(s.color, rect->fill);
    rect->alpha = s.alpha.value_or(1);
    place(*rect, s);
    return rect;
}

}  // namespace

std::shared_ptr<ViewSet> ViewManagerModule::create(const std::vector<ViewSpec>& list) const {
    auto set = std::make_shared<ViewSet>();
    set->group_ = platform::newGroup();
    set->group_->name = "group";
    platform::Group& g = *set->group_;
    double position = 0;
    for (const ViewSpec& s : list) {
        // Counts each spec, even one with an index of its own: if the second of three asks for 10,
        // the indices are 1, 10 and 3, and sort() stacks them as 1, 3, 10.
        ++position;
        ViewSet::Element e;
        e.type = s.type;
        e.index = s.index.value_or(position);
        if (s.type == "button") {
            ButtonParams p;
            p.none = s.none;
            p.over = s.over;
            p.x = s.x;
            p.y = s.y;
            p.w = s.w.value_or(0);
            p.h = s.h.value_or(0);
            p.onEvent = s.onEvent;
            // Without an evt of its own, a button's event carries the name and title, so a shared
            // handler can tell buttons apart.
            p.evt = s.evt ? *s.evt : nlohmann::json{{"name", s.name}, {"title", s.title}};
            e.button = CustomButton::create(std::move(p));
            g.insert(e.button->button());
        } else if (s.type == "image") {
            e.object = buildImage(s, g);
        } else if (s.type == "text") {
            e.object = buildText(s, g);
        } else if (s.type == "rect" || s.type == "roundRect") {
            e.object = buildRect(s, g, s.type == "roundRect");
        } else {
            throw std::logic_error(filled("%s is no type", s.name));
        }
        if (e.object) {
            e.object->name = s.name;
            // Buttons do not come through here; their onEvent went to CustomButton above.
            attachListeners(*e.object, s);
        } else if (e.button && e.button->button()) {
            e.button->button()->name = s.name;
        }
        set->elements_[s.name] = std::move(e);
        // A repeated name moves to its latest place, in step with the element just replaced, so
        // order_ holds no name twice and sort() handles each element once.
        std::erase(set->order_, s.name);
        set->order_.push_back(s.name);
    }
    return set;
}

void ViewManagerModule::remove(ViewSet& set) const {
    for (auto& [name, e] : set.elements_) {
        if (e.button) e.button->remove();
        if (e.object && !e.object->isRemoved()) e.object->removeSelf();
    }
    for (auto& [name, r] : set.records_) {
        // The remover goes first and may already have taken the display down, which the next check
        // allows for.
        if (r.remover) r.remover();
        if (r.display && !r.display->isRemoved()) r.display->removeSelf();
    }
    if (set.group_) set.group_->removeSelf();
    // With the group gone and the maps emptied below, a second call does nothing.
    set.group_.reset();
    set.elements_.clear();
    set.order_.clear();
    set.records_.clear();
}

}  // namespace foundation
