/*
 * Turns loosely typed json into plain values and builds the display pieces that ranking rows
 * share. The readers answer unusable input with an empty result or 0 instead of an error, so
 * callers can pass on a field unchecked. Ids go through `idText`, on which `sameId` builds its
 * first comparison.
 */
#include "lobby/ranklist.h"

#include <cmath>
#include <cstdio>

#include "foundation/addedformat.h"
#include "foundation/addedstring.h"
#include "platform/alert.h"
#include "platform/runtime.h"

namespace lobby::ranklist {

platform::TableViewParams boardListParams(platform::Group* parent) {
    platform::TableViewParams p;
    p.left = kListX;
    p.top = kListY;
    p.width = kListW;
    p.height = kListH;
    p.background = kListColor;
    p.mask = kListMask;
    p.parent = parent;
    return p;
}

using nlohmann::json;

std::vector<json> records(const json& list) {
    std::vector<json> out;
    if (!list.is_array()) return out;
    for (const auto& e : list)
        if (e.is_object()) out.push_back(e);
    return out;
}

// The float 12.0 gives "12", while 12.5 gives "". The bound of 9e15 lies just under 2^53, up to
// which a double holds whole numbers exactly.
std::string idText(const json& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number_integer()) return std::to_string(id.get<long long>());
    if (id.is_number_float()) {
        const double d = id.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return std::to_string(static_cast<long long>(d));
    }
    return {};
}

// Compares as text first, then by value: "007" and 7 differ as text but match as numbers. Two
// empty texts are no match.
bool sameId(const json& a, const json& b) {
    const std::string x = idText(a), y = idText(b);
    if (!x.empty() && x == y) return true;
    const auto nx = foundation::readNumberValue(a), ny = foundation::readNumberValue(b);
    return nx && ny && *nx == *ny;
}

double numberOr0(const json& v) {
    auto n = foundation::readNumberValue(v);
    return n && std::isfinite(*n) ? *n : 0;
}

std::string textOr(const json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

bool isWebAddress(const std::string& a) {
    return a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0;
}

std::shared_ptr<platform::Text> text(platform::Group* row, const std::string& s, double x, double y,
                                     double size, platform::TextAlign align, double width) {
    platform::TextOptions o;
    o.text = s;
    o.font = "bold";
    o.fontSize = size;
    o.width = width;
    o.align = align;
    o.parent = row;
    auto t = platform::newText(o);
    t->anchorX = 0;
    t->anchorY = 0;
    t->x = x;
    t->y = y;
    return t;
}

std::string plainScore(double score) {
    return foundation::numberText(std::trunc(std::clamp(score, -1e15, 1e15)));
}

// The minus sign is not counted: -12345678 has 8 digits and gives 15. Ten digits or more fall back
// to 17, like short scores.
double scoreFontSize(double score) {
    std::string plain = plainScore(score);
    if (!plain.empty() && plain[0] == '-') plain.erase(0, 1);
    if (plain.size() == 8) return 15;
    if (plain.size() == 9) return 13;
    return 17;
}

void report(const foundation::Delegate& to, const std::string& name, const std::string& phase,
            json data, std::shared_ptr<foundation::EventTarget> target) {
    foundation::NotifyEvent e;
    e.name = name;
    e.phase = phase;
    e.data = std::move(data);
    e.target = std::move(target);
    foundation::notify(to, e);
}

std::shared_ptr<foundation::SpinnerIndicator> spinner(
    std::shared_ptr<platform::DisplayObject> target, platform::Group* holder) {
    auto prog = foundation::addIndicator(std::move(target));
    if (!prog || !prog->display() || !holder) return prog;
    // The position is read before the insert, because afterwards x and y count from the holder.
    // With an unscaled holder at (10, 20), a spinner at (100, 90) moves to (90, 70) and stays in
    // place on screen.
    auto& d = *prog->display();
    const platform::Point at{d.x, d.y};  // on top of the stage: content coordinates
    holder->insert(prog->display());
    const platform::Point local = holder->contentToLocal(at.x, at.y);
    d.x = local.x;
    d.y = local.y;
    return prog;
}

void indicator(bool on) {
    if (platform::Runtime::currentOrNull()) platform::setActivityIndicator(on);
}

}  // namespace lobby::ranklist
