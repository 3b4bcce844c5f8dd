#pragma once
// The list of hearts friends sent, inside the message tab: one row per waiting gift with its
// get button, and "get all" below. Every successful load reports {"receivedheart", "refresh"}
// to the tab, so that the lobby shows the server's new counts.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addeddisplay.h"
#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "foundation/viewmanager.h"
#include "platform/tableview.h"

namespace lobby {

inline constexpr int kMessageCapacity = 50;

struct HeartMessage {
    nlohmann::json no;
    std::string fromFid, fromName, fromImg;
    double heart = 0, gold = 0;
    static HeartMessage fromJson(const nlohmann::json& v);
};

class ReceivedHearts : public foundation::EventTarget {
  public:
    struct Row {
        HeartMessage message;
        std::string fname;  // cut when drawn
        bool asking = false;  // its receiveHeart is out
        std::shared_ptr<foundation::CustomButton> btnHeart;
        std::shared_ptr<platform::Image> picture;
    };
    static std::shared_ptr<ReceivedHearts> init(foundation::Delegate delegate, platform::Group* group);
    ~ReceivedHearts() override;
    // Reloads the list; ignored while a load is out.
    void drawTable();
    void remove();

    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    const std::shared_ptr<platform::TableView>& list() const { return list_; }
    const std::vector<Row>& rows() const { return data_; }
    std::shared_ptr<platform::Text> countText() const;
    const std::shared_ptr<platform::Text>& noHeartText() const { return txtNoHeart_; }
    bool isConnecting() const { return isConnecting_; }
    bool isGone() const { return removed_; }
    std::shared_ptr<platform::Image>& pictureSlot(int index) { return data_[index - 1].picture; }

  private:
    ReceivedHearts() = default;
    void show(platform::Group* group);
    void onRowRender(const platform::RowRenderEvent& e);
    void takeOne(int index);
    void takeAll();

    foundation::Delegate delegate_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<platform::TableView> list_;
    std::shared_ptr<foundation::SpinnerIndicator> prog_;
    std::shared_ptr<platform::Text> txtNoHeart_;
    std::vector<Row> data_;
    bool isConnecting_ = false;
    bool removed_ = false;
};

}  // namespace lobby
