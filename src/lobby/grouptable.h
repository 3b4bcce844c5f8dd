#pragma once
// The group ranking lists of the ranking board ("allgroup" and "mygroup"), and the group
// detail dialog a row opens: the group's members, whose rows look up their profiles and
// report {"group", "profil", FriendProfile} to the home tab.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addeddisplay.h"
#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "platform/tableview.h"

namespace lobby {

struct GroupRankEntry {
    nlohmann::json gid;
    std::string gname;
    nlohmann::json rank;
    double score = 0;
    std::string img;
    static GroupRankEntry fromJson(const nlohmann::json& v);
};

struct GroupMemberEntry {
    nlohmann::json fid;
    std::string fname;
    nlohmann::json rank;
    double score = 0;
    std::string img;
    static GroupMemberEntry fromJson(const nlohmann::json& v);
};

// The rank as a row shows it: "-" above 999 or when it is no number.
std::string groupRankText(const nlohmann::json& rank);

class GroupTable : public foundation::EventTarget, public foundation::Notifier {
  public:
    struct Row {
        GroupRankEntry entry;
        std::string gname;  // cut when drawn
        std::shared_ptr<platform::Image> picture;
    };
    // `name`: "allgroup" or "mygroup".
    static std::shared_ptr<GroupTable> create(foundation::Delegate delegate, std::string name,
                                              platform::Group* parent);
    ~GroupTable() override;
    // {"group", "cancel"} removes the event's target.
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    void remove();

    const std::string& name() const { return name_; }
    const std::shared_ptr<platform::TableView>& list() const { return list_; }
    const std::shared_ptr<foundation::SpinnerIndicator>& prog() const { return prog_; }
    const std::vector<Row>& rows() const { return data_; }
    // For the picture fetches.
    bool isGone() const { return removed_; }
    std::shared_ptr<platform::Image>& pictureSlot(int index) { return data_[index - 1].picture; }

  private:
    GroupTable() = default;
    nlohmann::json& cache() const;
    void fill();
    void renderRow(const platform::RowRenderEvent& e);

    foundation::Delegate delegate_;
    std::string name_;
    std::shared_ptr<platform::TableView> list_;
    std::shared_ptr<foundation::SpinnerIndicator> prog_;
    std::vector<Row> data_;
    int listCount_ = 20;
    bool removed_ = false;
};

// The group detail: one at a time.
class GroupRank : public foundation::EventTarget {
  public:
    struct Params {
        foundation::Delegate delegate;
        nlohmann::json gid;
        nlohmann::json grank;
        double gscore = 0;
        std::string gname;
    };
    struct Row {
        GroupMemberEntry entry;
        std::shared_ptr<platform::Image> picture;
    };
    // Opens the dialog, or returns null while one is open.
    static std::shared_ptr<GroupRank> init(Params params);
    // The open dialog, or null.
    static std::shared_ptr<GroupRank> current();
    ~GroupRank() override;
    void remove();

    const std::shared_ptr<platform::Group>& group() const { return group_; }
    const std::shared_ptr<platform::TableView>& list() const { return list_; }
    const std::shared_ptr<foundation::CustomButton>& closeButton() const { return btnCancel_; }
    const std::vector<Row>& rows() const { return data_; }
    std::shared_ptr<platform::Text> title() const { return title_; }
    // For the picture fetches.
    bool isGone() const { return removed_; }
    std::shared_ptr<platform::Image>& pictureSlot(int index) { return data_[index - 1].picture; }

  private:
    GroupRank() = default;
    void show();
    void renderRow(const platform::RowRenderEvent& e);
    void onTouch(const platform::RowTouchEvent& e);

    Params params_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Text> rank_, title_, score_;
    std::shared_ptr<foundation::CustomButton> btnCancel_;
    std::shared_ptr<platform::TableView> list_;
    std::shared_ptr<foundation::SpinnerIndicator> prog_;
    std::vector<Row> data_;
    bool lookup_ = false;
    bool removed_ = false;
};

}  // namespace lobby
