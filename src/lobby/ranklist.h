#pragma once
// What the ranking lists share: reading entries of replies and caches, ids that come as text
// or number, the list geometry and the row texts.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addeddisplay.h"
#include "foundation/addedvalidation.h"
#include "platform/display.h"
#include "platform/tableview.h"

namespace lobby::ranklist {

// The records of a list (a cache or a reply's `data`); anything else counts as none.
std::vector<nlohmann::json> records(const nlohmann::json& list);
// An id as text: a text as it is, a whole number without fraction; otherwise empty.
std::string idText(const nlohmann::json& id);
// Whether two ids name the same player, whether each comes as a number or as numeric text.
bool sameId(const nlohmann::json& a, const nlohmann::json& b);
// A number or numeric text, else 0.
double numberOr0(const nlohmann::json& v);
// A text, else "".
std::string textOr(const nlohmann::json& v);
// Pictures come only from web addresses.
bool isWebAddress(const std::string& address);

// The board's list area (in the board's group) and the rows.
inline constexpr double kListX = 8, kListY = 58, kListW = 180, kListH = 168;
inline constexpr double kRowH = 40;
inline constexpr platform::Color kListColor{34, 28, 24, 255};
inline constexpr const char* kListMask = "resource/image/mask_main_list_group.png";
// A list view over the board's list area, in `parent`; the caller adds its row handlers.
platform::TableViewParams boardListParams(platform::Group* parent);

// A bold text whose top-left corner is at (x, y) in `row`.
std::shared_ptr<platform::Text> text(platform::Group* row, const std::string& s, double x, double y,
                                     double size,
                                     platform::TextAlign align = platform::TextAlign::Left,
                                     double width = 0);
// The size of a score text by its plain length: 8 digits 15, 9 digits 13, else 17.
double scoreFontSize(double score);
// The score as a plain whole number.
std::string plainScore(double score);

// Reports {name, phase, data} to a delegate with the sender as target.
void report(const foundation::Delegate& to, const std::string& name, const std::string& phase,
            nlohmann::json data, std::shared_ptr<foundation::EventTarget> target);

// A loading spinner over `target`, kept in `holder` at the same place on screen.
std::shared_ptr<foundation::SpinnerIndicator> spinner(
    std::shared_ptr<platform::DisplayObject> target, platform::Group* holder);

// The platform's activity indicator, when a runtime is there.
void indicator(bool on);

}  // namespace lobby::ranklist
