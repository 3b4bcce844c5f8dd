/*
 * Shows ranking lists of groups and, on a tap, a dialog with one group's members. GroupTable fills
 * its rows from records cached in the scene globals or from a request whose reply it caches; a row
 * tap opens GroupRank, which requests the members, and a tap on a member looks up a profile and
 * reports it to the delegate. Both classes copy replies into data_, then add table rows that
 * renderRow draws by index. Callbacks hold weak handles and check removed_, since a reply may come
 * after the owner has closed.
 */
#include "lobby/grouptable.h"

#include <cmath>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "lobby/friendprofile.h"
#include "lobby/ranklist.h"
#include "platform/runtime.h"

namespace lobby {

using nlohmann::json;
namespace network = foundation::network;
namespace rl = ranklist;

namespace {

// The one open dialog, shared by init and current. Being weak, it never keeps a closed dialog
// alive.
std::weak_ptr<GroupRank>& openDetail() {
    static std::weak_ptr<GroupRank> d;
    return d;
}

// A picture for a row drawn into `drawnInto`, kept while that row is still drawn.
template <class Owner>
void fetchPicture(const std::shared_ptr<Owner>& owner, const std::string& img, int index,
                  const std::shared_ptr<platform::Group>& row, double x, double y) {
    // Text that is no web address leaves the row without a picture.
    if (!rl::isWebAddress(img)) return;
    std::weak_ptr<Owner> weak = owner;
    std::weak_ptr<platform::Group> drawnInto = row;
    network::image(img, [weak, drawnInto, index, x, y](const network::DownloadEvent& d) {
        auto s = weak.lock();
        auto g = drawnInto.lock();
        // The row may have been scrolled away, drawn again or removed during the download.
        // Comparing the table's present group for this index with the one drawn into tells whether
        // the picture still belongs there.
        const bool keep = s && !s->isGone() && g && !g->isRemoved() && s->list() &&
                          s->list()->rowGroup(index) == g && d.code == 200 && d.image;
        if (!keep) {
            // An unwanted picture is already a display object, so it has to be removed and not
            // merely forgotten.
            if (d.image) d.image->removeSelf();
            return;
        }
        auto& slot = s->pictureSlot(index);
        if (slot) slot->removeSelf();
        slot = d.image;
        slot->name = "picture";
        // Goes in at the first place, behind the texts that were drawn while the download was
        // still running.
        g->insert(1, slot);
        slot->anchorX = slot->anchorY = 0;
        slot->setSize(26, 26);
        slot->xScale = slot->yScale = 1;
        slot->x = x;
        slot->y = y;
    });
}

}  // namespace

GroupRankEntry GroupRankEntry::fromJson(const json& v) {
    GroupRankEntry e;
    if (!v.is_object()) return e;
    // The id and the rank stay raw JSON, so that number and text are both accepted; idText and
    // groupRankText convert them at the point of use. A missing key leaves null.
    e.gid = v.value("gid", json());
    e.gname = rl::textOr(v.value("gname", json()));
    e.rank = v.value("rank", json());
    e.score = rl::numberOr0(v.value("score", json()));
    e.img = rl::textOr(v.value("img", json()));
    return e;
}

GroupMemberEntry GroupMemberEntry::fromJson(const json& v) {
    GroupMemberEntry e;
    if (!v.is_object()) return e;
    e.fid = v.value("fid", json());
    e.fname = rl::textOr(v.value("fname", json()));
    e.rank = v.value("rank", json());
    e.score = rl::numberOr0(v.value("score", json()));
    e.img = rl::textOr(v.value("img", json()));
    return e;
}

// Gives "-" for a rank that is unreadable, not finite or above 999, so that the text fits a narrow
// column. The limit is tested before the fraction is cut: 12.7 gives "12", but 999.5 gives "-".
std::string groupRankText(const json& rank) {
    const auto n = foundation::readNumberValue(rank);
    if (!n || !std::isfinite(*n) || *n > 999) return "-";
    return foundation::numberText(std::trunc(*n));
}

// ---- the group lists ----

std::shared_ptr<GroupTable> GroupTable::create(foundation::Delegate delegate, std::string name,
                                               platform::Group* parent) {
    std::shared_ptr<GroupTable> t(new GroupTable());
    t->delegate_ = std::move(delegate);
    t->name_ = std::move(name);
    // The table owns the list and the list its callbacks, so a strong handle in them would be a
    // cycle that keeps both alive.
    std::weak_ptr<GroupTable> weak = std::static_pointer_cast<GroupTable>(t->shared_from_this());
    platform::TableViewParams p = rl::boardListParams(parent);
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->renderRow(e);
    };
    p.onRowTouch = [weak](const platform::RowTouchEvent& e) {
        auto s = weak.lock();
        // Either phase opens the detail. If both come for one press, the second init returns null
        // because a dialog is already open.
        if (!s || s->removed_ || (e.phase != "tap" && e.phase != "release")) return;
        // Row indices count from 1, data_ from 0.
        if (e.index < 1 || e.index > static_cast<int>(s->data_.size())) return;
        const Row& r = s->data_[e.index - 1];
        GroupRank::init({s->delegate_, r.entry.gid, r.entry.rank, r.entry.score, r.entry.gname});
    };
    p.onScroll = [weak](const platform::ScrollEvent&) {
        auto s = weak.lock();
        // fill adds at most listCount_ rows, and the first scroll adds the rest. With 30 records
        // and a listCount_ of 8, rows 1 to 8 come from fill and 9 to 30 from here; later scrolls
        // return at this line.
        if (!s || s->removed_ || s->list_->rowCount() >= static_cast<int>(s->data_.size())) return;
        for (int i = s->list_->rowCount(); i < static_cast<int>(s->data_.size()); ++i)
            s->list_->insertRow({rl::kRowH, rl::kListColor, rl::kListColor});
        s->listCount_ = static_cast<int>(s->data_.size());
    };
    t->list_ = platform::TableView::create(std::move(p));
    t->list_->group()->name = "group_" + t->name_;
    t->prog_ = rl::spinner(t->list_->group(), parent);
    // Cached records fill the list at once and no request is sent.
    if (!rl::records(t->cache()).empty()) {
        t->fill();
        return t;
    }
    auto answered = [weak](foundation::NotifyEvent& reply) {
        auto s = weak.lock();
        if (!s || s->removed_) return;
        // A reply without a code counts as 400, a failure. An array is cached before fill runs,
        // because fill reads from the cache and not from the reply.
        if (reply.code.value_or(400) == 200 && reply.data.is_array()) {
            s->cache() = reply.data;
            s->fill();
            return;
        }
        // On failure only the spinner goes; the list stays open and empty, and the cache is left
        // as it was.
        if (s->prog_) s->prog_->remove();
        s->prog_.reset();
    };
    if (t->name_ == "mygroup") {
        network::groupRank(foundation::Delegate(answered), std::string("my"));
    } else {
        network::groupRank(foundation::Delegate(answered));
    }
    return t;
}

GroupTable::~GroupTable() {
    remove();
}

// Returns a reference into the scene globals, so records stored through it outlive this table and
// serve the next one of the same kind. Names other than "mygroup" share the second cache.
json& GroupTable::cache() const {
    auto& g = foundation::sceneGlobals();
    return name_ == "mygroup" ? g.GROUP_DATA_MY : g.GROUP_DATA_ALL;
}

void GroupTable::fill() {
    // data_ is complete before the first row is inserted, because renderRow takes its content from
    // there and draws nothing for an index beyond the end.
    data_.clear();
    for (const auto& e : rl::records(cache())) {
        Row r;
        r.entry = GroupRankEntry::fromJson(e);
        r.gname = r.entry.gname;
        data_.push_back(std::move(r));
    }
    for (int i = 0; i < static_cast<int>(data_.size()) && i < listCount_; ++i)
        list_->insertRow({rl::kRowH, rl::kListColor, rl::kListColor});
    if (prog_) prog_->remove();
    prog_.reset();
}

void GroupTable::renderRow(const platform::RowRenderEvent& e) {
    if (removed_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    Row& r = data_[e.index - 1];
    platform::Group* row = e.row.get();
    // The handle belongs to an earlier drawing of this row. Clearing it keeps fetchPicture from
    // removing that old object when the new picture arrives.
    r.picture.reset();
    rl::text(row, groupRankText(r.entry.rank), 0, 13, 12, platform::TextAlign::Center, 24)->name =
        "rank";
    r.gname = foundation::shortName(r.entry.gname, 10);
    rl::text(row, r.gname, 58, 4, 11)->name = "name";
    rl::text(row, foundation::comma_value(std::trunc(r.entry.score)), 58, 18,
             rl::scoreFontSize(r.entry.score))
        ->name = "score";
    // Asked for last and filled in when it arrives. At x 27 and 26 wide it ends at 53, just before
    // the name at 58.
    fetchPicture(std::static_pointer_cast<GroupTable>(shared_from_this()), r.entry.img, e.index,
                 e.row, 27, 7);
}

// A "group" cancel names what to close in its target, either a detail dialog or a table; other
// events are ignored.
foundation::Reply GroupTable::notify(foundation::NotifyEvent& event) {
    if (event.name == "group" && event.phase == "cancel" && event.target) {
        if (auto d = std::dynamic_pointer_cast<GroupRank>(event.target)) d->remove();
        if (auto t = std::dynamic_pointer_cast<GroupTable>(event.target)) t->remove();
    }
    return nullptr;
}

void GroupTable::remove() {
    if (removed_) return;
    // Set first, so that callbacks arriving during or after the teardown stop before they touch
    // the null list_. The cached records stay in the scene globals.
    removed_ = true;
    if (prog_) prog_->remove();
    prog_.reset();
    if (list_) list_->remove();
    list_.reset();
    data_.clear();
    delegate_ = nullptr;
}

// ---- the group detail ----

namespace {
constexpr double kDialogW = 440, kDialogH = 290;
// Measured inside the panel: the list spans x 30 to 410, leaving 30 at both sides of the 440, and
// ends at y 268, 22 above the bottom.
constexpr double kMembersX = 30, kMembersY = 80, kMembersW = 380, kMembersH = 188;
}  // namespace

std::shared_ptr<GroupRank> GroupRank::current() {
    auto d = openDetail().lock();
    // A closed dialog may live on while someone still holds it, so a successful lock is not enough
    // and removed_ is checked too.
    return d && !d->removed_ ? d : nullptr;
}

std::shared_ptr<GroupRank> GroupRank::init(Params params) {
    // One dialog at a time: while one is open the call returns null and the new parameters are
    // dropped.
    if (current()) return nullptr;
    std::shared_ptr<GroupRank> d(new GroupRank());
    d->params_ = std::move(params);
    // Needs the shared pointer made above, and comes before show so that current finds the dialog
    // while it is being built.
    openDetail() = std::static_pointer_cast<GroupRank>(d->shared_from_this());
    d->show();
    return d;
}

GroupRank::~GroupRank() {
    remove();
}

void GroupRank::show() {
    auto& rt = platform::Runtime::current();
    const double W = rt.contentWidth(), H = rt.contentHeight();
    group_ = platform::newGroup();
    group_->name = "grouprank";
    // Holds itself while open: the module keeps only a weak handle.
    auto self = std::static_pointer_cast<GroupRank>(shared_from_this());
    // Twice the content size around its centre, so it reaches past the content area: at a width of
    // 480 it spans x -240 to 720.
    auto veil = platform::newRect(W / 2, H / 2, W * 2, H * 2, group_.get());
    veil->fill = {0, 0, 0, 255};
    veil->alpha = 0.9;
    veil->name = "grouprank_veil";
    // The body never uses self, yet the capture is needed: GroupTable drops the pointer init
    // returns, and without this reference the dialog would be destroyed right after opening.
    veil->addTouchListener([self](const platform::TouchEvent&) { return true; });
    veil->addTapListener([](const platform::TapEvent&) { return true; });
    // Centres the panel: content of 480 × 320 gives left 20 and top 15. Positions below are
    // relative to the panel.
    const double left = (W - kDialogW) / 2, top = (H - kDialogH) / 2;
    auto panel = platform::newGroup(group_.get());
    panel->x = left;
    panel->y = top;
    foundation::imageResize("resource/image/bg_group.png", 0, 0, kDialogW, kDialogH, panel.get());
    rank_ = rl::text(panel.get(),
                     foundation::lc("app_rank", {{"number", groupRankText(params_.grank)}}), 30, 22,
                     12);
    rank_->name = "grouprank_rank";
    title_ = rl::text(panel.get(), foundation::shortName(params_.gname, 18), 30, 46, 16);
    title_->name = "grouprank_title";
    score_ = rl::text(panel.get(), foundation::comma_value(std::trunc(params_.gscore)), 230, 50, 14,
                      platform::TextAlign::Right, 180);
    score_->name = "grouprank_score";
    std::weak_ptr<GroupRank> weak = self;
    btnCancel_ = foundation::CustomButton::create({"resource/image/btn_x.png", "", kDialogW - 40, 8,
                                                   31, 28, nullptr,
                                                   [weak](const foundation::ButtonEvent& b) {
                                                       if (b.phase != "release") return;
                                                       if (auto* player = foundation::Sound())
                                                           player->play("ui_button.wav");
                                                       // The locked handle keeps the dialog alive until
                                                       // remove has finished, although removing the group
                                                       // on the way drops the veil's reference.
                                                       if (auto s = weak.lock()) s->remove();
                                                   },
                                                   nullptr});
    btnCancel_->button()->name = "grouprank_close";
    panel->insert(btnCancel_->button());
    platform::TableViewParams p;
    p.left = kMembersX;
    p.top = kMembersY;
    p.width = kMembersW;
    p.height = kMembersH;
    p.mask = "resource/image/mask_hearts.png";
    p.parent = panel.get();
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->renderRow(e);
    };
    p.onRowTouch = [weak](const platform::RowTouchEvent& e) {
        if (auto s = weak.lock()) s->onTouch(e);
    };
    list_ = platform::TableView::create(std::move(p));
    list_->group()->name = "grouprank_list";
    prog_ = rl::spinner(list_->group(), panel.get());
    // Members are not cached, so each opening asks again. The spinner goes whatever the answer; a
    // failure leaves the list empty.
    network::personalRank(foundation::Delegate([weak](foundation::NotifyEvent& reply) {
                              auto s = weak.lock();
                              if (!s || s->removed_) return;
                              if (s->prog_) s->prog_->remove();
                              s->prog_.reset();
                              if (reply.code.value_or(400) != 200) return;
                              for (const auto& e : rl::records(reply.data)) {
                                  // The entry is stored before its row is inserted, since
                                  // renderRow looks it up by index. Unlike in GroupTable, all rows
                                  // are added at once.
                                  s->data_.push_back({GroupMemberEntry::fromJson(e), nullptr});
                                  s->list_->insertRow({rl::kRowH, {0, 0, 0, 0}, {0, 0, 0, 0}});
                              }
                          }),
                          rl::idText(params_.gid));
}

void GroupRank::renderRow(const platform::RowRenderEvent& e) {
    if (removed_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    Row& r = data_[e.index - 1];
    platform::Group* row = e.row.get();
    r.picture.reset();
    rl::text(row, groupRankText(r.entry.rank), 0, 13, 12, platform::TextAlign::Center, 30)->name =
        "rank";
    auto name = rl::text(row, foundation::shortName(r.entry.fname, 10), 70, 0, 12,
                         platform::TextAlign::Left, 180);
    name->name = "name";
    // The height is known only once the text exists, so the name is centred in the row afterwards.
    name->y = (rl::kRowH - name->height()) / 2;
    // Starts at 380 - 170 = 210 and is 160 wide, so right-aligned scores end at 370, 10 short of
    // the list's edge.
    auto score = rl::text(row, foundation::comma_value(std::trunc(r.entry.score)), kMembersW - 170,
                          12, 13, platform::TextAlign::Right, 160);
    score->name = "score";
    fetchPicture(std::static_pointer_cast<GroupRank>(shared_from_this()), r.entry.img, e.index,
                 e.row, 36, 7);
}

void GroupRank::onTouch(const platform::RowTouchEvent& e) {
    if (removed_ || (e.phase != "tap" && e.phase != "release")) return;
    // One lookup at a time: lookup_ also swallows a "release" that follows the "tap" of the same
    // press.
    if (lookup_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    lookup_ = true;
    rl::indicator(true);
    std::weak_ptr<GroupRank> weak = std::static_pointer_cast<GroupRank>(shared_from_this());
    network::userInfo(foundation::Delegate([weak](foundation::NotifyEvent& reply) {
                          // Comes before the check on the dialog, or the indicator would stay on
                          // when the dialog was closed during the lookup.
                          rl::indicator(false);
                          auto s = weak.lock();
                          if (!s || s->removed_) return;
                          // Cleared before the code is checked, so that a failed lookup does not
                          // block the next tap.
                          s->lookup_ = false;
                          if (reply.code.value_or(400) != 200) return;
                          // The mage class stands in when the reply names no class.
                          const FriendProfile p =
                              FriendProfile::fromUserInfo(reply.data, kMageClass);
                          rl::report(s->params_.delegate, "group", "profil", p.toJson(), s);
                      }),
                      rl::idText(data_[e.index - 1].entry.fid));
}

void GroupRank::remove() {
    // The button, a "group" cancel and the destructor all lead here; whichever comes first does
    // the work.
    if (removed_) return;
    removed_ = true;
    if (prog_) prog_->remove();
    prog_.reset();
    if (list_) list_->remove();
    list_.reset();
    if (btnCancel_) btnCancel_->remove();
    btnCancel_.reset();
    // The rows are dropped only after the list that draws from them is gone.
    data_.clear();
    rank_.reset();
    title_.reset();
    score_.reset();
    // The veil's listener holds the dialog: removing the group lets it go.
    if (group_) group_->removeSelf();
    group_.reset();
    params_.delegate = nullptr;
}

}  // namespace lobby
