/*
 * Small stateless helpers for building equipment screens: they read text out of catalogue JSON,
 * drop image specs that cannot be loaded, and make the veil that blocks input behind a dialog.
 */
#include "equipment/layout.h"

#include <cmath>

#include "foundation/soundmanager.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/utf8text.h"

namespace equipment {

std::string jsonText(const nlohmann::json& v, std::initializer_list<const char*> keys) {
    // Walks by pointer, so nothing is copied until the final string; a non-object on the way ends
    // the walk before find is called on it.
    const nlohmann::json* at = &v;
    for (const char* k : keys) {
        if (!at->is_object()) return {};
        auto it = at->find(k);
        if (it == at->end()) return {};
        at = &*it;
    }
    return at->is_string() ? at->get<std::string>() : std::string();
}

bool isPlainResourcePath(const std::string& path) {
    return !path.empty() && platform::isPlainRelativePath(path);
}

long long utf8Length(const std::string& text) { return platform::utf8Length(text); }

std::vector<foundation::ViewSpec> keepLoadable(std::vector<foundation::ViewSpec> specs) {
    auto& rt = platform::Runtime::current();
    std::vector<foundation::ViewSpec> kept;
    kept.reserve(specs.size());
    for (auto& s : specs) {
        // The path test runs first, so a path that is not plain is never resolved or probed. Specs
        // of other types pass unchecked and the order is kept.
        if (s.type == "image" && (!isPlainResourcePath(s.img) ||
                                  !rt.imageLoader().probe(rt.resolve(s.img, platform::BaseDir::Resource))))
            continue;
        kept.push_back(std::move(s));
    }
    return kept;
}

bool isPrice(double price) { return std::isfinite(price) && price > 0; }

void buttonSound() { foundation::makeSound().play("ui_button.wav"); }

foundation::ViewSpec maskSpec(const std::string& name, double alpha) {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    foundation::ViewSpec mask;
    mask.type = "rect";
    mask.name = name;
    // Starts half a screen outside and spans two: with a width of 480 it runs from -240 to 720,
    // which leaves a margin of 240 on both sides.
    mask.x = -W / 2;
    mask.y = -H / 2;
    mask.w = W * 2;
    mask.h = H * 2;
    mask.color = {0, 0, 0};
    mask.alpha = alpha;
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    return mask;
}

}  // namespace equipment
