#pragma once
// The box opening: the lid comes off, a glow and turning rays rise behind the won weapon, its
// name, attack figures and option lines slide in, and then "get" and "throw" let the player
// keep it or throw it away. One opening at a time: a new `init` replaces the open one.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/timer.h"
#include "play/sceneobject.h"

namespace play::boxopen {

struct Params {
    foundation::Delegate delegate;
    std::string boxCode;
    // The received weapon record, with its instance `code`.
    nlohmann::json boxItem;
};

class Opening : public foundation::EventTarget, public SceneObject {
  public:
    explicit Opening(Params params);
    // Builds the views and runs the reveal; nothing once removed.
    void show();
    void remove() override;
    bool isRemoved() const { return removed_; }
    std::shared_ptr<platform::Group> viewGroup() const override { return viewGroup_; }
    const std::string& boxCode() const { return params_.boxCode; }
    const nlohmann::json& boxItem() const { return params_.boxItem; }
    // The box scene and the weapon views (null once removed; the weapon views also when the
    // weapon cannot be shown).
    const std::shared_ptr<foundation::ViewSet>& scene() const { return vm_; }
    const std::shared_ptr<foundation::ViewSet>& weaponViews() const { return ii_; }
    const std::shared_ptr<platform::Group>& effectGroup() const { return effectGroup_; }
    const std::shared_ptr<platform::Group>& attackGroup() const { return attackGroup_; }
    const std::shared_ptr<platform::Group>& buttonGroup() const { return btnGroup_; }
    const std::shared_ptr<platform::Image>& glow() const { return glow_; }
    const platform::TimerHandle& effectTimer() const { return effectTimer_; }

  private:
    void buildScene();
    void buildWeapon();
    void reveal();
    void showButtons(bool withThrow);
    void report(const std::string& phase);

    Params params_;
    bool removed_ = false;
    bool showable_ = false;
    std::shared_ptr<platform::Group> viewGroup_, effectGroup_, attackGroup_, btnGroup_;
    std::shared_ptr<platform::Image> glow_;
    std::shared_ptr<foundation::ViewSet> vm_, ii_;
    std::vector<std::shared_ptr<platform::DisplayObject>> options_;
    platform::TimerHandle effectTimer_, soundTimer_;
};

std::shared_ptr<Opening> init(Params params);
std::shared_ptr<Opening> current();
void show();
void remove();

}  // namespace play::boxopen
