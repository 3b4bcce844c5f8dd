#pragma once
// The older orb picker: the orb rows of the ability and elemental picker with its own gold
// check and "wakeup" confirmation, reporting in the older shape (see oldershape.h). Its
// purchases wait in one list for the whole module, emptied only by `remove`. One exists at a
// time.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "equipment/oldershape.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

class OlderOrbPicker : public foundation::EventTarget, public play::SceneObject, public OlderDelegate {
  public:
    // How long a chosen picker stays before it removes itself.
    static constexpr double kSelfRemoveMs = 200;

    // Removes an open one first (which empties the list).
    static std::shared_ptr<OlderOrbPicker> init(std::weak_ptr<OlderDelegate> delegate);
    ~OlderOrbPicker() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;
    // The answers of its own dialogs.
    void notifyOlder(OlderEvent& answer) override;

    // The module's purchase entries.
    static const nlohmann::json& pending();
    const std::string& oldElemental() const { return oldElemental_; }
    // "recMask", "imgBoard", "imgTitle", "btnClose" and the rows (see specialRowSpecs).
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    bool isRemoved() const { return removed_; }

  private:
    OlderOrbPicker() = default;
    void show();
    void buy(const std::string& code, double price);
    void choose(const std::string& code);
    void report(const std::string& status, bool withList);

    std::weak_ptr<OlderDelegate> delegate_;
    std::string oldElemental_ = "NONE";
    struct Selection {
        std::string code;
        double price = 0;
    };
    std::optional<Selection> selection_;
    std::shared_ptr<foundation::ViewSet> view_;
    bool closed_ = false;  // "select" or "cancel" reported: no more touches
    bool removed_ = false;
};

}  // namespace equipment
