#pragma once
// The ability and elemental picker: four rows of specials or orbs over a dark veil. An owned
// row can be chosen; a row not yet owned shows its price and a buy button and is bought for
// gold after a confirmation. Purchases and the choice are collected as trade entries and
// handed to the scene manager with the closing report, once. One picker exists at a time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/sceneglobals.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

// The rows of a special or orb list, as this picker and the older orb picker draw them.
struct SpecialRows {
    // "ability" or "elemental": the code table (ABILITY or ELEMENTAL) and the texts.
    std::string type;
    // The area the rows fill, one under the other.
    double x = 0, y = 0, w = 0, rowH = 56, gap = 4;
    // The descriptions' text size.
    double descSize = 10;
    // A visible choose button released; a buy button released with its price.
    std::function<void(const std::string& code)> onChoose;
    std::function<void(const std::string& code, double price)> onBuy;
};

// The code table of a type: ELEMENTAL for "elemental", ABILITY for anything else.
const std::vector<foundation::CodeRow>& specialTable(const std::string& type);
// "NONE" always; another code when "shop" holds any value under it.
bool isOwnedSpecial(const std::string& code);
// The catalogue price of a row that can be bought, or nothing (no item, no number).
std::optional<double> specialPrice(const std::string& code);
// Per row, by its code: "choose_", "icon_", "name_", "desc_", and for rows 2 to 4 "cover_",
// "buy_" and "price_" (the last two only for a row that can be bought).
std::vector<foundation::ViewSpec> specialRowSpecs(const SpecialRows& rows);
// Applies ownership to built rows: an owned row loses its price and buy button and its cover,
// and may be chosen; a row not owned keeps them and cannot be chosen.
void applySpecialOwnership(const foundation::ViewSet& set, const std::string& type);
// Whether a row can be chosen as built (its choose button shows).
bool isSpecialChoosable(const foundation::ViewSet& set, const std::string& code);

class SpecialPicker : public foundation::EventTarget, public play::SceneObject {
  public:
    static std::shared_ptr<SpecialPicker> init(foundation::Delegate delegate, std::string type);
    ~SpecialPicker() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    const std::string& type() const { return type_; }
    const nlohmann::json& pending() const { return pending_; }
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    bool isRemoved() const { return removed_; }

  private:
    SpecialPicker() = default;
    void show();
    void buy(const std::string& code, double price);
    void choose(const std::string& code);
    void report(const std::string& phase, bool withData);

    foundation::Delegate delegate_;
    std::string type_;
    nlohmann::json pending_ = nlohmann::json::array();
    std::shared_ptr<foundation::ViewSet> view_;
    bool reported_ = false;
    bool removed_ = false;
};

}  // namespace equipment
