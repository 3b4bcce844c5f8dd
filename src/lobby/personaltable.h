#pragma once
// The personal ranking list of the ranking board: the friends' ranking ("friends", with the
// send-heart and invite controls) or every player's ("all"). A row's touch looks up that
// player's profile and reports {"personal", "profil", FriendProfile} to the delegate.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addeddisplay.h"
#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "lobby/heartcount.h"
#include "platform/tableview.h"

namespace lobby {

// One entry of a personal ranking, read with defaults.
struct PersonalRankEntry {
    nlohmann::json fid, friendFid;
    std::string friendName;
    nlohmann::json rank;
    double score = 0;
    std::string img;
    bool played = false;
    double nextSendDate = 0, nextInviteDate = 0;  // ms since the epoch
    bool isInvite = false;
    static PersonalRankEntry fromJson(const nlohmann::json& v);
};

class PersonalTable : public foundation::EventTarget {
  public:
    struct Row {
        int index = 0;  // from 1
        PersonalRankEntry entry;
        std::string name;  // cut when drawn
        bool inFlight = false;
        // The controls of the row while rendered.
        std::shared_ptr<foundation::CustomButton> btn, btnInvite;
        std::shared_ptr<platform::Image> sent, timeBack;
        std::shared_ptr<HeartCount> count;
        std::shared_ptr<platform::Image> picture;
        std::weak_ptr<platform::Group> group;  // the content group it was drawn into
    };

    // `name`: "friends" or "all"; `parent`: the holder the table view goes into.
    static std::shared_ptr<PersonalTable> create(foundation::Delegate delegate, std::string name,
                                                 platform::Group* parent);
    ~PersonalTable() override;

    void reFresh();
    void remove();
    bool isRemoved() const { return removed_; }

    const std::string& name() const { return name_; }
    const std::shared_ptr<platform::TableView>& list() const { return list_; }
    const std::shared_ptr<foundation::SpinnerIndicator>& prog() const { return prog_; }
    const std::vector<Row>& rows() const { return data_; }
    int listCount() const { return listCount_; }
    bool lookingUp() const { return lookup_; }

  private:
    PersonalTable() = default;
    nlohmann::json& cache() const;
    void load();
    void fill();
    void grow();
    void renderRow(const platform::RowRenderEvent& e);
    void drawControls(Row& r, platform::Group* row);
    void onTouch(const platform::RowTouchEvent& e);
    void sendHeart(int index);
    void invite(int index);
    void showSendState(Row& r);

    foundation::Delegate delegate_;
    std::string name_;
    std::shared_ptr<platform::TableView> list_;
    std::shared_ptr<foundation::SpinnerIndicator> prog_;
    std::vector<Row> data_;
    int listCount_ = 20;
    bool lookup_ = false;
    bool removed_ = false;
};

}  // namespace lobby
