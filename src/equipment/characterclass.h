#pragma once
// The class picker: three class cards over a dark veil, each with its title, its weapon and
// skill, and Varoz in that class. A card makes its class the equipped one at once and takes
// the weapon off; the close image leaves everything as it was. Either reports once to the
// scene manager, which removes the picker. One picker exists at a time.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "battle/playerview.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

class ClassPicker : public foundation::EventTarget, public play::SceneObject {
  public:
    static std::shared_ptr<ClassPicker> init(foundation::Delegate delegate);
    ~ClassPicker() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return viewGroup_; }

    // Chooses a class as a touch on its card does ("PROP_VAROZ_CLASS_...").
    void choose(const std::string& code);

    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    // The card of a class (its touch area), by the class's code.
    std::shared_ptr<platform::DisplayObject> card(const std::string& code) const;
    std::shared_ptr<battle::PlayerActor> figure(const std::string& code) const;
    bool isRemoved() const { return removed_; }

  private:
    ClassPicker() = default;
    void show();
    void report(const std::string& phase, nlohmann::json data);

    foundation::Delegate delegate_;
    std::shared_ptr<platform::Group> viewGroup_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<battle::PlayerView> character_;
    std::map<std::string, std::shared_ptr<battle::PlayerActor>> figures_;
    bool reported_ = false;
    bool removed_ = false;
};

}  // namespace equipment
