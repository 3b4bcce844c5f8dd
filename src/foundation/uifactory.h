#pragma once
// Screen regions composed from layers: each layer maps names to display objects or to
// builders of them, stacked bottom first in one group with touch and tap listeners, every
// object findable by layer and by name. Panels move ViewSet elements into layers this way.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace foundation::uifactory {

// What a listener answers: true consumes, false passes, nothing counts as consumed when it
// is the only listener.
using Answer = std::optional<bool>;
template <class E>
using Fn = std::function<Answer(const E&)>;
// No listener, one, or a list of them.
template <class E>
using Listener = std::variant<std::monostate, Fn<E>, std::vector<Fn<E>>>;

// No listener: false; one: its answer; a list: true when one of them answered true.
template <class E>
Answer listenerFunction(const Listener<E>& listener, const E& event) {
    if (auto* one = std::get_if<Fn<E>>(&listener)) return *one ? (*one)(event) : Answer{false};
    if (auto* list = std::get_if<std::vector<Fn<E>>>(&listener)) {
        bool any = false;
        for (const auto& f : *list)
            if (f && f(event) == true) any = true;
        return any;
    }
    return false;
}

struct Position {
    std::optional<double> x, y;
};
struct Types {
    bool touch = false, tap = false;
};
struct Listeners {
    Listener<platform::TouchEvent> touch;
    Listener<platform::TapEvent> tap;
};
struct ColorSpec {
    std::optional<int> r, g, b;   // 0-255
    std::optional<double> alpha;  // 0-1
};

using Object = std::shared_ptr<platform::DisplayObject>;
struct DisplayRecord;
// What a builder gives: an object, a record with its own group, or nothing.
using Built = std::variant<std::monostate, Object, std::shared_ptr<DisplayRecord>>;
using Item = std::variant<Object, std::function<Built()>>;
// Names in a layer are stacked in no order a caller may rely on.
using Layer = std::map<std::string, Item>;

struct Params {
    Position position;
    Position size;
    Types type;
    Listeners listener;
    std::vector<Layer> items;
};

// An item's value: a builder is called now.
Built getParam(const Item& item);

// Attaches the listeners `type` selects; each consumes its event unless the answer is
// exactly false.
void addEventListener(platform::DisplayObject& object, const Types& type,
                      const Listeners& listener);
// No fill change without r, g and b; else the fill of the object, or of a group's direct
// children, becomes (r, g, b) with missing parts 0. The alpha becomes the colour's, or 1.
void setColor(platform::DisplayObject* object, const ColorSpec& color);
void setPosition(platform::DisplayObject* object, const Position& position);

class LayerGroup : public platform::Group {
  public:
    struct LayerView {
        std::map<std::string, Object> objects;
        std::shared_ptr<platform::Group> displayGroup;
    };
    explicit LayerGroup(platform::Runtime& rt) : platform::Group(rt) {}

    Params v;
    std::vector<LayerView> display;
    // Every layer's objects by name; a name in two layers gives the later one.
    std::map<std::string, Object> displayGroup;

    void setColor(const ColorSpec& color) { uifactory::setColor(this, color); }
    void remove();
};

std::shared_ptr<LayerGroup> newGroup(Params params);

// The record form: a plain record holding its group of layers.
struct DisplayRecord {
    Params v;
    std::shared_ptr<platform::Group> displayGroup;
    struct LayerView {
        std::map<std::string, Object> objects;
        std::shared_ptr<platform::Group> all;
    };
    std::vector<LayerView> display;
    std::vector<std::map<std::string, Built>> layerGroup;
    void remove();
};
std::shared_ptr<DisplayRecord> newDisplayObject(Params params);

// A single item: an object placed by its top-left corner, an image of `resource` drawn at
// `size`, or else a rectangle of that size; coloured and given the listeners.
struct ItemParams {
    Object displayObject;
    std::string resource;
    std::optional<ColorSpec> color;
    Position position;
    Position size;
    Types type;
    Listeners listener;
};
class LayerItem : public platform::Group {
  public:
    explicit LayerItem(platform::Runtime& rt) : platform::Group(rt) {}
    ItemParams v;
    std::shared_ptr<platform::Image> displayImage;
    std::shared_ptr<platform::Rect> displayRect;
    void remove();
};
std::shared_ptr<LayerItem> newLayerObjectItem(ItemParams params);
// An item covering the content.
std::shared_ptr<LayerItem> newBackground(ItemParams params);

// A group showing `normal` and, while touched, `over`; the touch is consumed only when the
// touch listener answers true.
struct ButtonItems {
    Item normal, over;
};
std::shared_ptr<platform::Group> newButton(const ButtonItems& items, const Listeners& listener,
                                           const Position& position);

// Removes a layer item or group and its children.
void remove(platform::DisplayObject* object);

}  // namespace foundation::uifactory
