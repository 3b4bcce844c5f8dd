#pragma once
// The invitation dialog: the friends the game server names as invitable, up to 50 of whom the
// player ticks; "send" reports their ids (in row order) to the scene manager, which opens the
// social network's dialog and records the invitation.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addeddisplay.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/tableview.h"
#include "play/sceneobject.h"

namespace lobby {

class InviteDialog : public foundation::EventTarget, public play::SceneObject {
  public:
    struct Row {
        std::string fid, fname, img;
        bool ticked = false;
        std::shared_ptr<platform::Image> check, picture;
    };
    static std::shared_ptr<InviteDialog> init(foundation::Delegate delegate);
    ~InviteDialog() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    const std::shared_ptr<platform::TableView>& list() const { return list_; }
    const std::vector<Row>& rows() const { return data_; }
    int checkCnt() const { return checkCnt_; }
    // The ticked ids in row order.
    nlohmann::json tags() const;
    bool isGone() const { return removed_; }
    std::shared_ptr<platform::Image>& pictureSlot(int index) { return data_[index - 1].picture; }

  private:
    InviteDialog() = default;
    void show();
    void fill();
    void renderRow(const platform::RowRenderEvent& e);
    void toggle(int index);
    void report(const std::string& phase);

    foundation::Delegate delegate_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<platform::TableView> list_;
    std::shared_ptr<foundation::SpinnerIndicator> prog_;
    std::vector<Row> data_;
    std::map<int, std::string> checkStack_;
    int checkCnt_ = 0;
    int listCount_ = 20;
    bool removed_ = false;
};

namespace invite {
void registerScreen();
}

}  // namespace lobby
