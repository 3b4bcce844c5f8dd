/*
 * Shows a personal ranking as a scrolling list that works from a cache in the scene globals.
 * `create` builds the list view and then loads: cached records fill the rows at once, otherwise
 * the server's answer goes into the cache and from there into `data_`. The list view calls back to
 * draw a row, and row index n stands for `data_[n - 1]`, which holds because `data_` keeps its
 * size from the fill until `remove`. Callbacks hold the table weakly and test `removed_` before
 * using an index, since a reply can outlive the list.
 */
#include "lobby/personaltable.h"

#include <cmath>

#include "foundation/addedfacebook.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/popup.h"
#include "foundation/sceneglobals.h"
#include "lobby/friendprofile.h"
#include "lobby/ranklist.h"
#include "platform/runtime.h"
#include "play/sceneobject.h"

namespace lobby {

using nlohmann::json;
namespace network = foundation::network;
namespace rl = ranklist;

namespace {

// The controls' place at the row's right end.
constexpr double kControlX = rl::kListW - 56, kControlW = 56;

// Without a runtime the clock reads 0, so a stored future date still counts as future and no
// invite button is offered (0 > 0 is false).
double deviceSeconds() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->wallSeconds() : 0;
}

// The cache entry of a friend, found by id: positions change when a game end or a logout
// replaces the cache.
json* friendEntry(const json& friendFid) {
    // The result points into the cache, so use it at once and look it up again after a request; a
    // replaced cache would leave it dangling.
    auto& cache = foundation::sceneGlobals().PERSONAL_DATA_FRIENDS;
    if (!cache.is_array()) return nullptr;
    for (auto& e : cache)
        if (e.is_object() && e.contains("friend_fid") && rl::sameId(e["friend_fid"], friendFid))
            return &e;
    return nullptr;
}

}  // namespace

// The object test comes first because `value` throws on anything else. Fields are fetched as raw
// json with a null default, so a field of the wrong type becomes "", 0 or false instead of raising
// an error.
PersonalRankEntry PersonalRankEntry::fromJson(const json& v) {
    PersonalRankEntry e;
    if (!v.is_object()) return e;
    e.fid = v.value("fid", json());
    e.friendFid = v.value("friend_fid", json());
    e.friendName = rl::textOr(v.value("friend_name", json()));
    e.rank = v.value("rank", json());
    e.score = rl::numberOr0(v.value("score", json()));
    e.img = rl::textOr(v.value("img", json()));
    // Only a real boolean counts: a 1 or the text "true" reads as false.
    const json played = v.value("played", json());
    e.played = played.is_boolean() && played.get<bool>();
    e.nextSendDate = rl::numberOr0(v.value("next_send_date", json()));
    e.nextInviteDate = rl::numberOr0(v.value("next_invite_date", json()));
    const json invited = v.value("isInvite", json());
    e.isInvite = invited.is_boolean() && invited.get<bool>();
    return e;
}

std::shared_ptr<PersonalTable> PersonalTable::create(foundation::Delegate delegate,
                                                     std::string name, platform::Group* parent) {
    std::shared_ptr<PersonalTable> t(new PersonalTable());
    t->delegate_ = std::move(delegate);
    t->name_ = std::move(name);
    // `shared_from_this` needs an owning pointer, so the handlers are bound here and not in the
    // constructor. They hold the table weakly because the table owns the list that owns them; a
    // strong pointer would keep both alive forever.
    std::weak_ptr<PersonalTable> weak =
        std::static_pointer_cast<PersonalTable>(t->shared_from_this());
    platform::TableViewParams p = rl::boardListParams(parent);
    p.maxVelocity = 1;
    p.friction = 0.972;
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->renderRow(e);
    };
    p.onRowTouch = [weak](const platform::RowTouchEvent& e) {
        if (auto s = weak.lock()) s->onTouch(e);
    };
    p.onScroll = [weak](const platform::ScrollEvent& e) {
        if (auto s = weak.lock(); s && e.phase == "limitReached") s->grow();
    };
    t->list_ = platform::TableView::create(std::move(p));
    t->list_->group()->name = "personal_" + t->name_;
    // The list and the spinner must exist before `load`, which with a filled cache inserts the
    // rows and takes the spinner away within this same call.
    t->prog_ = rl::spinner(t->list_->group(), parent);
    t->load();
    return t;
}

PersonalTable::~PersonalTable() {
    remove();
}

json& PersonalTable::cache() const {
    auto& g = foundation::sceneGlobals();
    return name_ == "all" ? g.PERSONAL_DATA_ALL : g.PERSONAL_DATA_FRIENDS;
}

// An absent cache, one that is no array and an empty one all give no records, and so lead to a
// request.
void PersonalTable::load() {
    if (!rl::records(cache()).empty()) {
        fill();
        return;
    }
    std::weak_ptr<PersonalTable> weak = std::static_pointer_cast<PersonalTable>(shared_from_this());
    auto answered = [weak](foundation::NotifyEvent& reply) {
        auto s = weak.lock();
        if (!s || s->removed_) return;
        // A reply without a code counts as 400. An empty array is a valid answer: it is stored and
        // leaves an empty list. On failure the cache stays as it was and only the spinner goes.
        if (reply.code.value_or(400) == 200 && reply.data.is_array()) {
            s->cache() = reply.data;
            s->fill();
            return;
        }
        if (s->prog_) s->prog_->remove();
        s->prog_.reset();
    };
    if (name_ == "all") {
        network::personalRank(foundation::Delegate(answered), std::nullopt, std::string("all"));
    } else {
        network::personalRank(foundation::Delegate(answered));
    }
}

// Puts all records into `data_` but only the first `listCount_` into the view. With 35 records
// there are 35 entries and 20 rows; `grow` adds the others. Records that are no objects are
// skipped before numbering, so the indexes have no gaps.
void PersonalTable::fill() {
    if (removed_) return;
    data_.clear();
    int k = 0;
    for (const auto& e : rl::records(cache())) {
        Row r;
        r.index = ++k;
        r.entry = PersonalRankEntry::fromJson(e);
        r.name = r.entry.friendName;
        data_.push_back(std::move(r));
    }
    // The rows follow once `data_` is complete, because `renderRow` ignores an index beyond its
    // end.
    for (int i = 0; i < static_cast<int>(data_.size()) && i < listCount_; ++i)
        list_->insertRow({rl::kRowH, rl::kListColor, rl::kListColor});
    if (prog_) prog_->remove();
    prog_.reset();
}

// Inserts all rows still waiting in one go: with 35 records the first call adds rows 21 to 35.
// Later calls return at the top, as does a call before the fill, when both counts are 0.
void PersonalTable::grow() {
    if (removed_ || list_->rowCount() >= static_cast<int>(data_.size())) return;
    for (int i = list_->rowCount(); i < static_cast<int>(data_.size()); ++i)
        list_->insertRow({rl::kRowH, rl::kListColor, rl::kListColor});
    listCount_ = static_cast<int>(data_.size());
}

// Copies the cache over the rows by position. Surplus records are ignored, and when the cache is
// shorter the last rows keep their old values. Nothing is redrawn here: a row takes its new values
// at its next rendering. `inFlight` and the controls stay untouched.
void PersonalTable::reFresh() {
    if (removed_ || data_.empty()) return;
    int k = 0;
    for (const auto& e : rl::records(cache())) {
        if (k >= static_cast<int>(data_.size())) break;
        data_[k].entry = PersonalRankEntry::fromJson(e);
        data_[k].name = data_[k].entry.friendName;
        ++k;
    }
}

void PersonalTable::renderRow(const platform::RowRenderEvent& e) {
    if (removed_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    Row& r = data_[e.index - 1];
    platform::Group* row = e.row.get();
    // Remembered so that the reply in `sendHeart` can tell whether this drawing of the row is
    // still the one in the list.
    r.group = e.row;
    r.picture.reset();
    auto rank = rl::text(row, rl::idText(r.entry.rank).empty() ? "-" : rl::idText(r.entry.rank), 0,
                         13, 12, platform::TextAlign::Center, 24);
    rank->name = "rank";
    // The cut name is stored back, so the button fields built in `drawControls` carry it too;
    // `entry.friendName` keeps the full one.
    r.name = foundation::shortName(r.name, 10);
    rl::text(row, r.name, 58, 4, 11)->name = "name";
    auto score = rl::text(row, foundation::comma_value(std::trunc(r.entry.score)), 58, 18,
                          rl::scoreFontSize(r.entry.score));
    score->name = "score";
    // Pictures of players only, from web addresses.
    const auto id = foundation::readNumberValue(r.entry.friendFid);
    if (id && *id > 0 && rl::isWebAddress(r.entry.img)) {
        std::weak_ptr<PersonalTable> weak =
            std::static_pointer_cast<PersonalTable>(shared_from_this());
        std::weak_ptr<platform::Group> drawnInto = e.row;
        const int index = e.index;
        // The row may have scrolled out or been drawn into another group while the picture was
        // loading. It is therefore placed only if the list still has the same group at this index;
        // a picture that comes too late is removed, as no row takes it.
        network::image(r.entry.img, [weak, drawnInto, index](const network::DownloadEvent& d) {
            auto s = weak.lock();
            auto g = drawnInto.lock();
            const bool keep = s && !s->removed_ && g && !g->isRemoved() &&
                              s->list_->rowGroup(index) == g && d.code == 200 && d.image;
            if (!keep) {
                if (d.image) d.image->removeSelf();
                return;
            }
            Row& rr = s->data_[index - 1];
            if (rr.picture) rr.picture->removeSelf();
            rr.picture = d.image;
            rr.picture->name = "picture";
            g->insert(1, rr.picture);
            // With the anchor at the top left, the picture covers x 27 to 53 and y 7 to 33: just
            // left of the name at 58, and centred in the row height of 40.
            rr.picture->anchorX = rr.picture->anchorY = 0;
            rr.picture->setSize(26, 26);
            rr.picture->xScale = rr.picture->yScale = 1;
            rr.picture->x = 27;
            rr.picture->y = 7;
        });
    }
    if (name_ == "friends") drawControls(r, row);
}

// Drops the controls of the last rendering and builds new ones by state. A friend who has `played`
// gets the countdown and the send button, one of which shows at a time; another friend gets the
// sent marker, with the invite button over it when an invitation is due.
void PersonalTable::drawControls(Row& r, platform::Group* row) {
    if (r.count) r.count->remove();
    r.count.reset();
    r.btn.reset();
    r.btnInvite.reset();
    r.sent.reset();
    r.timeBack.reset();
    // The controls' ground swallows touches, so a touch there never opens the profile.
    auto mask = platform::newRect(kControlX, 0, kControlW, rl::kRowH, row);
    mask->anchorX = mask->anchorY = 0;
    mask->fill = rl::kListColor;
    mask->name = "controls";
    mask->addTouchListener([](const platform::TouchEvent&) { return true; });
    mask->addTapListener([](const platform::TapEvent&) { return true; });
    const int index = r.index;
    std::weak_ptr<PersonalTable> weak = std::static_pointer_cast<PersonalTable>(shared_from_this());
    const json fields = {{"fname", r.name},
                         {"friend_fid", r.entry.friendFid},
                         {"index", index},
                         {"date", r.entry.nextSendDate}};
    const bool own = rl::sameId(r.entry.fid, r.entry.friendFid);
    if (r.entry.played) {
        r.timeBack =
            foundation::imageResize("resource/image/bg_time_55x18.png", kControlX, 11, 55, 18, row);
        if (r.timeBack) r.timeBack->name = "time_back";
        // The countdown's report swaps it for the send button. After a rendering during a running
        // request `btn` is empty, hence the test.
        r.count = HeartCount::create({[weak, index](const HeartCountReport&) {
                                          auto s = weak.lock();
                                          if (!s || s->removed_) return;
                                          Row& rr = s->data_[index - 1];
                                          if (rr.timeBack) rr.timeBack->isVisible = false;
                                          if (rr.count && rr.count->time())
                                              rr.count->time()->isVisible = false;
                                          if (rr.btn) rr.btn->button()->isVisible = true;
                                      },
                                      kControlX + 27.5, 20, index});
        // A row drawn again while its heart is on the way gets no button, so a second press is
        // impossible; `sendHeart` reloads the row if the request fails.
        if (!r.inFlight) {
            r.btn =
                foundation::CustomButton::create({"resource/image/btn_send_heart_none_23x26.png",
                                                  "", kControlX + 16, 7, 23, 26, json(),
                                                  [weak, index](const foundation::ButtonEvent& b) {
                                                      if (b.phase != "press") return;
                                                      if (auto s = weak.lock()) s->sendHeart(index);
                                                  },
                                                  fields});
            r.btn->button()->name = "send";
        }
    } else {
        r.sent = foundation::imageResize(foundation::convertLanguage("resource/image/btn_sent"),
                                         kControlX + 3, 10, 50, 20, row);
        if (r.sent) r.sent->name = "sent";
        // The stored date is in milliseconds and the clock in seconds: 1700000000000 becomes
        // 1700000000, and the button appears only after that second. It has the same place and
        // size as the sent marker and covers it.
        if (!r.entry.isInvite && deviceSeconds() > r.entry.nextInviteDate / 1000) {
            r.btnInvite = foundation::CustomButton::create(
                {foundation::convertLanguage("resource/image/btn_list_invite_none"), "",
                 kControlX + 3, 10, 50, 20, json(),
                 [weak, index](const foundation::ButtonEvent& b) {
                     if (b.phase != "press") return;
                     if (auto s = weak.lock()) s->invite(index);
                 },
                 fields});
            r.btnInvite->button()->name = "invite";
        }
    }
    // Bottom to top: mask, time background, sent marker, countdown, send and invite buttons.
    if (r.count && r.count->time()) {
        row->insert(r.count->time());
        r.count->time()->name = "countdown";
    }
    if (r.btn) row->insert(r.btn->button());
    if (r.btnInvite) row->insert(r.btnInvite->button());
    // The player's own row offers no sending. The early return also skips `showSendState`, which
    // would bring the button or the countdown back.
    if (own) {
        if (r.timeBack) r.timeBack->isVisible = false;
        if (r.btn) r.btn->button()->isVisible = false;
        return;
    }
    if (r.entry.played) showSendState(r);
}

// Shows either the send button or the countdown. A date of 0, which is also what an unreadable one
// becomes, is already past and gives the button.
void PersonalTable::showSendState(Row& r) {
    const double target = r.entry.nextSendDate / 1000;
    if (target <= deviceSeconds()) {
        if (r.timeBack) r.timeBack->isVisible = false;
        if (r.count && r.count->time()) r.count->time()->isVisible = false;
        if (r.btn) r.btn->button()->isVisible = true;
        return;
    }
    if (r.btn) r.btn->button()->isVisible = false;
    if (r.timeBack) r.timeBack->isVisible = true;
    if (r.count) {
        if (r.count->time()) r.count->time()->isVisible = true;
        // One second is added so that the countdown does not end before the date itself has
        // passed.
        r.count->heartCount(target + 1);
    }
}

// Sends one heart for the row. `inFlight` is set before the request and cleared by its reply, so a
// row has at most one request out, even if it is redrawn meanwhile.
void PersonalTable::sendHeart(int index) {
    if (removed_ || index < 1 || index > static_cast<int>(data_.size())) return;
    Row& r = data_[index - 1];
    if (r.inFlight) return;
    r.inFlight = true;
    if (r.btn) r.btn->button()->isVisible = false;
    // Copied, because the reply needs the id for the cache even after `remove` has cleared
    // `data_`.
    const json friendFid = r.entry.friendFid;
    std::weak_ptr<PersonalTable> weak = std::static_pointer_cast<PersonalTable>(shared_from_this());
    network::sendHeart(
        foundation::Delegate([weak, index, friendFid](foundation::NotifyEvent& reply) {
            const bool ok = reply.code.value_or(400) == 200;
            const double next = ok && reply.data.is_object()
                                    ? rl::numberOr0(reply.data.value("next_send_date", json()))
                                    : 0;
            // The cache takes the new date even when the list is gone.
            if (ok)
                if (json* e = friendEntry(friendFid)) (*e)["next_send_date"] = next;
            auto s = weak.lock();
            if (!s || s->removed_) return;
            Row& rr = s->data_[index - 1];
            rr.inFlight = false;
            // The `expired` test is needed: with the old group gone and no group at this index,
            // two null pointers would compare equal and the row would pass as drawn.
            const bool drawn = !rr.group.expired() && s->list_->rowGroup(index) == rr.group.lock();
            if (!ok) {
                // The row was redrawn during the request and has no button. `inFlight` is already
                // false here, so the reload creates one; otherwise the hidden button is simply
                // shown again.
                if (drawn && !rr.btn) {
                    s->list_->reloadRow(index);
                } else if (rr.btn) {
                    rr.btn->button()->isVisible = true;
                }
                return;
            }
            // Stored even when the row is off screen, so that its next rendering starts the
            // countdown.
            rr.entry.nextSendDate = next;
            if (!drawn) return;
            if (rr.timeBack) rr.timeBack->isVisible = true;
            if (rr.count) {
                if (rr.count->time()) rr.count->time()->isVisible = true;
                // A success without a readable date gives 0, which is passed on as it is; the
                // usual sum would turn it into 1.
                rr.count->heartCount(next == 0 ? 0 : next / 1000 + 1);
            }
        }),
        rl::idText(friendFid));
}

// Runs a chain in which each step starts from the answer to the one before: confirmation, Facebook
// invitation, message to the server, closing notice. A refusal or failure ends it there without
// changing the row or the caches.
void PersonalTable::invite(int index) {
    if (removed_ || index < 1 || index > static_cast<int>(data_.size())) return;
    const json friendFid = data_[index - 1].entry.friendFid;
    std::weak_ptr<PersonalTable> weak = std::static_pointer_cast<PersonalTable>(shared_from_this());
    foundation::PopUp().init(
        {"default2", foundation::lc("popup_invite_confirm"), std::nullopt,
         foundation::Delegate([weak, index, friendFid](foundation::NotifyEvent& answer) {
             foundation::PopUp().remove();
             if (answer.phase != "ok") return;
             foundation::facebook::invite(
                 foundation::Delegate([weak, index, friendFid](foundation::NotifyEvent& invited) {
                     if (invited.code.value_or(400) != 200) return;
                     rl::indicator(true);
                     network::inviteMessage(
                         foundation::Delegate(
                             [weak, index, friendFid](foundation::NotifyEvent& reply) {
                                 // Switched off before any test, so that neither an error nor a
                                 // removed table leaves the indicator running.
                                 rl::indicator(false);
                                 if (reply.code.value_or(400) != 200) return;
                                 auto s = weak.lock();
                                 if (s && !s->removed_)
                                     if (auto home = std::dynamic_pointer_cast<play::SceneObject>(
                                             s->delegate_.object()))
                                         home->refresh();
                                 if (json* e = friendEntry(friendFid)) (*e)["isInvite"] = true;
                                 auto& invites = foundation::sceneGlobals().INVITE_DATA;
                                 if (invites.is_array()) {
                                     // Rebuilds the open invitations without this friend, matched
                                     // by id: from A and B, inviting B leaves A. Entries that are
                                     // no objects are kept.
                                     json kept = json::array();
                                     for (const auto& e : invites)
                                         if (!(e.is_object() && e.contains("friend_fid") &&
                                               rl::sameId(e["friend_fid"], friendFid)))
                                             kept.push_back(e);
                                     invites = std::move(kept);
                                 }
                                 // Tested only now because the caches above are updated even
                                 // without the table, and `removed_` may have changed during
                                 // `refresh`.
                                 if (!s || s->removed_) return;
                                 s->data_[index - 1].entry.isInvite = true;
                                 foundation::PopUp().init(
                                     {"default1", foundation::lc("popup_invite_sent"), std::nullopt,
                                      foundation::Delegate([weak, index](foundation::NotifyEvent&) {
                                          foundation::PopUp().remove();
                                          auto s2 = weak.lock();
                                          if (!s2 || s2->removed_) return;
                                          Row& rr = s2->data_[index - 1];
                                          // Taking the button away when the notice closes uncovers
                                          // the sent marker beneath it.
                                          if (rr.btnInvite) rr.btnInvite->remove();
                                          rr.btnInvite.reset();
                                      })});
                             }),
                         rl::idText(friendFid));
                 }),
                 json(rl::idText(friendFid)));
         })});
}

// Accepts both a tap and a release, while `lookup_` allows one request at a time for the whole
// list. In the friends' list, a friend who has not `played` is not looked up.
void PersonalTable::onTouch(const platform::RowTouchEvent& e) {
    if (removed_ || (e.phase != "tap" && e.phase != "release")) return;
    if (lookup_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    const Row& r = data_[e.index - 1];
    if (name_ == "friends" && !r.entry.played) return;
    lookup_ = true;
    rl::indicator(true);
    std::weak_ptr<PersonalTable> weak = std::static_pointer_cast<PersonalTable>(shared_from_this());
    network::userInfo(foundation::Delegate([weak](foundation::NotifyEvent& reply) {
                          rl::indicator(false);
                          auto s = weak.lock();
                          if (!s || s->removed_) return;
                          // Cleared before the code is checked, so that a failed lookup does not
                          // block later touches.
                          s->lookup_ = false;
                          if (reply.code.value_or(400) != 200) return;
                          const FriendProfile p =
                              FriendProfile::fromUserInfo(reply.data, kGunnerClass);
                          rl::report(s->delegate_, "personal", "profil", p.toJson(), s);
                      }),
                      rl::idText(r.entry.friendFid));
}

// May be called repeatedly, and the destructor relies on that. `removed_` is set first, so
// callbacks arriving from here on turn back before they reach the emptied `data_` or the null
// `list_`.
void PersonalTable::remove() {
    if (removed_) return;
    removed_ = true;
    for (auto& r : data_) {
        if (r.count) r.count->remove();
        if (r.btn) r.btn->remove();
        if (r.btnInvite) r.btnInvite->remove();
        r.count.reset();
        r.btn.reset();
        r.btnInvite.reset();
        r.sent.reset();
        r.timeBack.reset();
        r.picture.reset();
    }
    if (prog_) prog_->remove();
    prog_.reset();
    if (list_) list_->remove();
    list_.reset();
    data_.clear();
    delegate_ = nullptr;
}

}  // namespace lobby
