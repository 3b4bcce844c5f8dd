/*
 * Builds screen regions from layers and takes them down again. newGroup and newDisplayObject walk
 * the layers in order, resolve each item with getParam, insert the result into that layer's own
 * group and record it by name. newLayerObjectItem, newBackground and newButton build single
 * pieces. Listeners go through listenerFunction, which reduces none, one or several to one answer.
 * Removal takes down the children first, then the group, then drops the kept parameters.
 */
#include "foundation/uifactory.h"

#include <algorithm>

#include "platform/runtime.h"

namespace foundation::uifactory {

namespace {

// With no parent the object goes onto the stage.
template <class T>
std::shared_ptr<T> placed(std::shared_ptr<T> obj, platform::Group* parent) {
    auto& rt = platform::Runtime::current();
    (parent ? *parent : rt.stage()).insert(obj);
    return obj;
}

platform::Rect* fillable(platform::DisplayObject* o) {
    return dynamic_cast<platform::Rect*>(o);
}

// Recolours a rectangle or a text and keeps its present alpha; anything else is left alone.
void fill(platform::DisplayObject* o, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (auto* rect = fillable(o)) {
        rect->setFillColor(r, g, b, rect->fill.a);
    } else if (auto* text = dynamic_cast<platform::Text*>(o)) {
        text->setTextColor(r, g, b, text->color.a);
    }
}

bool canFill(platform::DisplayObject* o) {
    return fillable(o) || dynamic_cast<platform::Text*>(o);
}

// Removes what a layer holds: children with a removal of their own go through it.
void removeChildren(platform::Group& g) {
    // A copy, since removals change the group's own list during the walk.
    auto children = g.children();
    for (const auto& c : children) {
        if (auto* item = dynamic_cast<LayerItem*>(c.get()))
            item->remove();
        else if (auto* group = dynamic_cast<LayerGroup*>(c.get()))
            group->remove();
        else if (!c->isRemoved())
            c->removeSelf();
    }
}

}  // namespace

// A null object and an empty builder both give the empty alternative, so callers have one case for
// nothing. A builder runs again on each call, so a layout resolves an item just once and keeps the
// result.
Built getParam(const Item& item) {
    if (auto* obj = std::get_if<Object>(&item)) return *obj ? Built{*obj} : Built{};
    const auto& builder = std::get<std::function<Built()>>(item);
    return builder ? builder() : Built{};
}

void addEventListener(platform::DisplayObject& object, const Types& type,
                      const Listeners& listener) {
    // The lambda owns a copy of the listener, so it does not depend on the parameters that
    // remove() clears. With no listener held the answer is false and the touch passes on; a
    // listener that answers nothing consumes it, because an empty optional differs from false.
    if (type.touch) {
        object.addTouchListener([l = listener.touch](const platform::TouchEvent& e) {
            return listenerFunction(l, e) != false;
        });
    }
    if (type.tap) {
        object.addTapListener([l = listener.tap](const platform::TapEvent& e) {
            return listenerFunction(l, e) != false;
        });
    }
}

void setColor(platform::DisplayObject* object, const ColorSpec& c) {
    if (!object) return;
    // One given part is enough: r = 300 alone gives (255, 0, 0). With none given the fill stays
    // and just the alpha is set.
    if (c.r || c.g || c.b) {
        auto part = [](const std::optional<int>& v) {
            return static_cast<std::uint8_t>(std::clamp(v.value_or(0), 0, 255));
        };
        if (canFill(object)) {
            fill(object, part(c.r), part(c.g), part(c.b));
        } else if (auto* g = dynamic_cast<platform::Group*>(object)) {
            for (const auto& child : g->children())
                if (canFill(child.get())) fill(child.get(), part(c.r), part(c.g), part(c.b));
        }
    }
    object->alpha = c.alpha.value_or(1);
}

// A missing coordinate leaves the object's own value untouched.
void setPosition(platform::DisplayObject* object, const Position& position) {
    if (!object) return;
    if (position.x) object->x = *position.x;
    if (position.y) object->y = *position.y;
}

std::shared_ptr<LayerGroup> newGroup(Params params) {
    auto g = placed(std::make_shared<LayerGroup>(platform::Runtime::current()), nullptr);
    g->v = std::move(params);
    // Stored as 0 so that setPosition below writes both coordinates and v shows the position in
    // use.
    if (!g->v.position.x) g->v.position.x = 0;
    if (!g->v.position.y) g->v.position.y = 0;
    for (const Layer& layer : g->v.items) {
        LayerGroup::LayerView view;
        view.displayGroup = platform::newGroup(g.get());
        for (const auto& [name, item] : layer) {
            Built value = getParam(item);
            auto* obj = std::get_if<Object>(&value);
            // A builder that gives a DisplayRecord is skipped here; newDisplayObject accepts both
            // forms.
            if (!obj || !*obj || (*obj)->isRemoved()) continue;
            view.displayGroup->insert(*obj);
            view.objects[name] = *obj;
            g->displayGroup[name] = *obj;
        }
        // Pushed even when the layer came out empty, so display[i] keeps matching items[i].
        g->display.push_back(std::move(view));
    }
    addEventListener(*g, g->v.type, g->v.listener);
    setPosition(g.get(), g->v.position);
    return g;
}

void LayerGroup::remove() {
    if (isRemoved()) return;
    removeChildren(*this);
    removeSelf();
    display.clear();
    displayGroup.clear();
    // Also lets go of the items, builders and listeners held in the parameters.
    v = {};
}

std::shared_ptr<DisplayRecord> newDisplayObject(Params params) {
    auto r = std::make_shared<DisplayRecord>();
    r->v = std::move(params);
    // Both default to 0, which also gives an enclosing record a definite position to read when it
    // lays this one out.
    for (auto* p : {&r->v.position, &r->v.size}) {
        if (!p->x) p->x = 0;
        if (!p->y) p->y = 0;
    }
    r->displayGroup = platform::newGroup();
    for (const Layer& layer : r->v.items) {
        DisplayRecord::LayerView view;
        view.all = platform::newGroup(r->displayGroup.get());
        std::map<std::string, Built> built;
        for (const auto& [name, item] : layer) {
            Built value = getParam(item);
            Object obj;
            Position at;
            if (auto* o = std::get_if<Object>(&value)) {
                obj = *o;
            } else if (auto* rec = std::get_if<std::shared_ptr<DisplayRecord>>(&value)) {
                if (*rec) {
                    obj = (*rec)->displayGroup;
                    // The record's group is repositioned below, so its own position is carried
                    // over: a record at (10, 20) stays there, while a plain object at (10, 20)
                    // moves to (0, 0).
                    at = (*rec)->v.position;
                }
            }
            if (!obj || obj->isRemoved()) continue;
            view.all->insert(obj);
            obj->anchorX = obj->anchorY = 0.5;
            obj->x = at.x.value_or(0);
            obj->y = at.y.value_or(0);
            view.objects[name] = obj;
            // Keeps the record itself where there was one, while view.objects holds just its
            // group.
            built[name] = value;
        }
        r->display.push_back(std::move(view));
        r->layerGroup.push_back(std::move(built));
    }
    setPosition(r->displayGroup.get(), r->v.position);
    addEventListener(*r->displayGroup, r->v.type, r->v.listener);
    return r;
}

void DisplayRecord::remove() {
    // The reset group marks a removed record, so a second call does nothing.
    if (!displayGroup) return;
    removeChildren(*displayGroup);
    displayGroup->removeSelf();
    displayGroup.reset();
    display.clear();
    layerGroup.clear();
    v = {};
}

std::shared_ptr<LayerItem> newLayerObjectItem(ItemParams params) {
    auto item = placed(std::make_shared<LayerItem>(platform::Runtime::current()), nullptr);
    item->v = std::move(params);
    auto& v = item->v;
    const double w = v.size.x.value_or(0), h = v.size.y.value_or(0);
    const double x = v.position.x.value_or(0), y = v.position.y.value_or(0);
    if (v.displayObject) {
        // Anchors of 0 make x and y name the top-left corner.
        v.displayObject->anchorX = v.displayObject->anchorY = 0;
        v.displayObject->x = x;
        v.displayObject->y = y;
        item->insert(v.displayObject);
        v.displayObject->setSize(w, h);
    }
    if (!v.resource.empty()) {
        item->displayImage =
            platform::newImage(v.resource, platform::BaseDir::Resource, w, h, item.get());
        if (item->displayImage) item->displayImage->anchorX = item->displayImage->anchorY = 0;
    }
    // Reached when no object was given and there is either no resource or an image that failed to
    // load, so the item still has a body to colour.
    if (item->numChildren() == 0) {
        item->displayRect = platform::newRect(x, y, w, h, item.get());
        item->displayRect->anchorX = item->displayRect->anchorY = 0;
    }
    // Runs once the children exist, as setColor on a group recolours what it contains. Without a
    // colour the alpha is left as it is too.
    if (v.color) setColor(item.get(), *v.color);
    addEventListener(*item, v.type, v.listener);
    return item;
}

std::shared_ptr<LayerItem> newBackground(ItemParams params) {
    auto& rt = platform::Runtime::current();
    // Replaces whatever position and size the caller passed.
    params.position = {0, 0};
    params.size = {rt.contentWidth(), rt.contentHeight()};
    return newLayerObjectItem(std::move(params));
}

void LayerItem::remove() {
    if (isRemoved()) return;
    removeChildren(*this);
    removeSelf();
    displayImage.reset();
    displayRect.reset();
    v = {};
}

std::shared_ptr<platform::Group> newButton(const ButtonItems& items, const Listeners& listener,
                                           const Position& position) {
    auto g = platform::newGroup();
    // A builder that gives a DisplayRecord counts as nothing here, as does a null object.
    auto take = [&](const Item& item) -> Object {
        Built b = getParam(item);
        auto* o = std::get_if<Object>(&b);
        if (!o || !*o) return nullptr;
        g->insert(*o);
        return *o;
    };
    Object normal = take(items.normal), over = take(items.over);
    // Both pictures stay in the group; touches just switch which one is visible.
    if (over) over->isVisible = false;
    g->addTouchListener([normal, over, l = listener.touch](const platform::TouchEvent& e) {
        // A phase other than Ended shows the over picture, so it stays up while the finger moves.
        const bool ended = e.phase == platform::TouchPhase::Ended;
        if (normal) normal->isVisible = ended;
        if (over) over->isVisible = !ended;
        // An empty answer passes the touch on here, whereas addEventListener treats it as
        // consumed.
        return listenerFunction(l, e) == true;
    });
    setPosition(g.get(), position);
    return g;
}

void remove(platform::DisplayObject* object) {
    if (!object) return;
    // The casts find the types whose own remove() also clears what they hold; any other object is
    // simply detached, unless that has already happened.
    if (auto* item = dynamic_cast<LayerItem*>(object))
        item->remove();
    else if (auto* group = dynamic_cast<LayerGroup*>(object))
        group->remove();
    else if (!object->isRemoved())
        object->removeSelf();
}

}  // namespace foundation::uifactory
