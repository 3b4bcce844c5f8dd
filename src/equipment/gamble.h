#pragma once
// The gamble tab: five weapon boxes for gold on the night background, with the mushroom
// wishing luck. A box is confirmed, checked against the gold and the inventory's room, and
// then reported for the scene manager to open; the tab itself writes nothing. Each `init`
// makes a new tab.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

class GambleTab : public foundation::EventTarget, public play::SceneObject {
  public:
    static std::shared_ptr<GambleTab> init(foundation::Delegate delegate);
    ~GambleTab() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    // Buys a box as a release of its button does.
    void buy(const std::string& boxCode, double price);

    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    bool isRemoved() const { return removed_; }

  private:
    GambleTab() = default;
    void show();

    foundation::Delegate delegate_;
    std::shared_ptr<foundation::ViewSet> view_;
    bool removed_ = false;
};

namespace gamble {
inline std::shared_ptr<GambleTab> init(foundation::Delegate delegate) {
    return GambleTab::init(std::move(delegate));
}
}  // namespace gamble

}  // namespace equipment
