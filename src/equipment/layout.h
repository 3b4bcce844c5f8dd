#pragma once
// What the equipment screens share: where the status tab's two halves stand, and the small
// readers their builders use on catalogue records and element lists.
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/viewmanager.h"
#include "play/scenechecks.h"

namespace equipment {

// The equip panel: the left part of the screen, right of the menu bar.
inline constexpr double kPanelX = 84, kPanelY = 8, kPanelW = 172, kPanelH = 304;
// The inventory board's centre in the status tab (the manager's overlay stands there too).
inline constexpr play::BoardCentre kBoardCentre = play::kInventoryBoardCentre;

// The text under a path of keys, or "" when a step is missing or the value is no text.
std::string jsonText(const nlohmann::json& v, std::initializer_list<const char*> keys);
// A catalogue image path that may be drawn: plain relative segments under the resources.
bool isPlainResourcePath(const std::string& path);
// Characters, not bytes; an invalid byte counts as one.
long long utf8Length(const std::string& text);
// The specs whose pictures can be made: a missing picture leaves its element out rather
// than the screen (the builder throws on one).
std::vector<foundation::ViewSpec> keepLoadable(std::vector<foundation::ViewSpec> specs);
// A catalogue price that can be bought with: a positive finite number.
bool isPrice(double price);
// Plays the button sound when effects are on.
void buttonSound();
// A black veil over the whole screen that swallows every touch and tap.
foundation::ViewSpec maskSpec(const std::string& name, double alpha);

}  // namespace equipment
