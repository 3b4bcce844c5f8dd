#pragma once
// The screen builder: an ordered list of element descriptions becomes one display group of
// buttons, images, texts and rectangles, with the built elements kept by name so that a
// screen can change them and finally remove everything with one call.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/custombutton.h"
#include "platform/display.h"
#include "platform/events.h"

namespace foundation {

// Where an element's (x, y) lies on its box.
enum class Anchor {
    TopLeft,
    TopCenter,
    TopRight,
    CenterLeft,
    Center,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};
void setAnchor(platform::DisplayObject& object, Anchor anchor);

struct ViewSpec {
    std::string type;  // "button", "image", "text", "rect" or "roundRect"
    std::string name;
    std::optional<double> index;  // stacking rank for sort; default: position in the list from 1
    double x = 0, y = 0;
    std::optional<double> w, h;
    Anchor align = Anchor::TopLeft;      // not used by buttons
    std::vector<int> color;              // 0-255: rectangle fill or text colour, optional alpha
    std::optional<double> alpha;         // images and rectangles
    platform::TouchListener touchEvent;  // not for buttons
    platform::TapListener tapEvent;
    // "button"
    std::string none, over;
    ButtonHandler onEvent;
    std::optional<nlohmann::json> evt;  // default {name, title}
    std::string title;
    // "image"
    std::string img;
    std::optional<std::pair<double, double>> scale;
    // "text"
    std::string string;
    std::string font = "bold";
    std::optional<double> size;  // default 10
    // "roundRect"
    std::optional<double> r;  // default 8
};

// An "image" element: `path` shown at (x, y) with size w × h, placed by `align`.
ViewSpec imageSpec(std::string name, std::string path, double x, double y, double w, double h,
                   Anchor align = Anchor::TopLeft);
// A white "text" element at (x, y) in `size`, placed by `align`; `w` > 0 wraps it at that width.
ViewSpec textSpec(std::string name, std::string s, double x, double y, double size, Anchor align,
                  double w = 0);

class ViewSet {
  public:
    struct Element {
        std::string type;
        double index = 0;
        std::shared_ptr<CustomButton> button;             // "button"
        std::shared_ptr<platform::DisplayObject> object;  // the others
        // What sort raises: a button by its group.
        std::shared_ptr<platform::DisplayObject> display() const;
    };

    // Holds every element in list order; removed by ViewManager.remove.
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const Element* element(const std::string& name) const;
    std::shared_ptr<CustomButton> button(const std::string& name) const;
    std::shared_ptr<platform::DisplayObject> object(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> as(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(object(name));
    }
    std::size_t size() const { return elements_.size() + records_.size(); }
    bool contains(const std::string& name) const;

    // Raises the elements one after the other in ascending index, so the highest ends on top.
    void sort();

    // A screen's own record kept with the set and disposed of with it: a display object is
    // removed from the display, anything with remove() is removed by it, anything else is
    // just dropped.
    template <class T>
    void keep(const std::string& name, std::shared_ptr<T> record) {
        Record r;
        if constexpr (std::is_base_of_v<platform::DisplayObject, T>) {
            r.display = record;
        } else if constexpr (requires(T & t) { t.remove(); }) {
            r.remover = [record] { record->remove(); };
        }
        r.held = std::move(record);
        records_[name] = std::move(r);
    }

  private:
    friend struct ViewManagerModule;
    struct Record {
        std::shared_ptr<platform::DisplayObject> display;
        std::function<void()> remover;
        std::shared_ptr<void> held;
    };
    std::shared_ptr<platform::Group> group_;
    std::map<std::string, Element> elements_;
    std::vector<std::string> order_;  // names in build order, for a stable sort
    std::map<std::string, Record> records_;
};

struct ViewManagerModule {
    // Builds the specs in order. A spec without a known type ("%s is no type") or an image
    // that cannot be made ("'%s' is no image") is a programming error: it throws
    // std::logic_error, and the elements built so far stay in the unfinished group.
    std::shared_ptr<ViewSet> create(const std::vector<ViewSpec>& list) const;
    // Removes every element, the screen's records and then the group, and empties the set.
    void remove(ViewSet& set) const;
    void remove(const std::shared_ptr<ViewSet>& set) const {
        if (set) remove(*set);
    }
};
inline constexpr ViewManagerModule ViewManager{};

}  // namespace foundation
