#pragma once
// The help dialog: five pages, each a picture and a short text, turned with next and previous
// and closed with X, which reports {"help", "cancel"} in the older shape. One exists at a
// time; nothing in the lobby opens it (see oldershape.h).
#include <memory>
#include <string>

#include "equipment/oldershape.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

// The text of a page (1 to 5) as written, before `localization`.
const std::string& helpPageText(int page);

class HelpDialog : public foundation::EventTarget, public play::SceneObject {
  public:
    static constexpr int kPages = 5;

    // Removes an open one first.
    static std::shared_ptr<HelpDialog> init(std::weak_ptr<OlderDelegate> delegate);
    ~HelpDialog() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    int page() const { return page_; }
    // "mask", "view", the buttons "next", "prev" and "cancel", the texts "txtPage" and "str".
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    const std::shared_ptr<platform::Image>& img() const { return img_; }
    bool isRemoved() const { return removed_; }

  private:
    HelpDialog() = default;
    void show();
    void turn(int step);
    void showPage();

    std::weak_ptr<OlderDelegate> delegate_;
    int page_ = 1;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<platform::Image> img_;
    bool removed_ = false;
};

}  // namespace equipment
