/*
 * Loads the messages with hearts from the server, lists them in a table and lets the player take
 * one or all. `Message::init` makes itself the delegate of a `ReceivedHearts`, whose `show` builds
 * the views and starts the first load with `drawTable`. The reply fills `data_` and inserts one
 * table row per record; `onRowRender` then draws each row from the record at its index. A
 * successful take runs `drawTable` again, so the list follows the server's answer and isn't edited
 * locally. After each successful load the list reports to `Message::notify`, which passes the news
 * on to its own delegate. Replies can arrive after `remove`, so the callbacks hold weak pointers
 * and check `removed_`.
 */
#include "lobby/message.h"

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/preference.h"
#include "foundation/soundmanager.h"
#include "foundation/uifactory.h"
#include "lobby/ranklist.h"
#include "lobby/screens.h"
#include "platform/runtime.h"

namespace lobby {

using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;
namespace network = foundation::network;
namespace rl = ranklist;

namespace {

// Places on the screen, right of the menu bar.
constexpr double kBoardX = 86, kBoardY = 8, kBoardW = 392, kBoardH = 304;
constexpr double kListBackX = 98, kListBackY = 56, kListBackW = 368, kListBackH = 192;
constexpr double kListX = 102, kListY = 62, kListW = 360, kListH = 180;
constexpr double kRowH = 42;
constexpr platform::Color kRowColor{44, 36, 30, 255};

}  // namespace

HeartMessage HeartMessage::fromJson(const json& v) {
    HeartMessage m;
    // `value()` throws on JSON that isn't an object, so such input yields a message with default
    // fields.
    if (!v.is_object()) return m;
    // Kept as raw JSON, so the request in `takeOne` sends it back in the type in which it came,
    // number or text.
    m.no = v.value("no", json());
    m.fromFid = rl::idText(v.value("from_fid", json()));
    m.fromName = rl::textOr(v.value("from_name", json()));
    m.fromImg = rl::textOr(v.value("from_img", json()));
    m.heart = rl::numberOr0(v.value("heart", json()));
    m.gold = rl::numberOr0(v.value("gold", json()));
    return m;
}

// ---- the list ----

std::shared_ptr<ReceivedHearts> ReceivedHearts::init(foundation::Delegate delegate, platform::Group* group) {
    std::shared_ptr<ReceivedHearts> l(new ReceivedHearts());
    l->delegate_ = std::move(delegate);
    // `show` calls `shared_from_this`, which works only once a shared pointer owns the object, so
    // it can't run in the constructor.
    l->show(group);
    return l;
}

// `remove` also runs from here, where `shared_from_this` would throw, so it must not call it.
ReceivedHearts::~ReceivedHearts() { remove(); }

std::shared_ptr<platform::Text> ReceivedHearts::countText() const {
    // Null before `show` and after `remove`, so callers have to test the result.
    return view_ ? view_->as<platform::Text>("listTableCountText") : nullptr;
}

void ReceivedHearts::show(platform::Group* group) {
    std::weak_ptr<ReceivedHearts> weak = std::static_pointer_cast<ReceivedHearts>(shared_from_this());
    ViewSpec all;
    all.type = "button";
    all.name = "getHeartAll";
    all.none = foundation::convertLanguage("resource/image/btn_get_all");
    all.over = foundation::convertLanguage("resource/image/btn_get_all_over");
    // Centres the 112 wide button under the list: 102 + 180 - 56 = 226, and its right edge is at
    // 338.
    all.x = (kListX + kListW / 2) - 56;
    all.y = kListBackY + kListBackH + 8;
    all.w = 112;
    all.h = 34;
    all.onEvent = [weak](const foundation::ButtonEvent& e) {
        if (e.phase != "release") return;
        if (auto s = weak.lock()) s->takeAll();
    };
    ViewSpec count;
    count.type = "text";
    count.name = "listTableCountText";
    count.string = "0/" + std::to_string(kMessageCapacity);
    count.x = kListBackX + kListBackW;
    count.y = kListBackY + kListBackH + 14;
    count.size = 12;
    count.align = foundation::Anchor::TopRight;
    count.color = {255, 255, 255};
    view_ = ViewManager.create({all, count});
    view_->group()->name = "receivedhearts";
    if (group) group->insert(view_->group());
    platform::TableViewParams p;
    p.left = kListX;
    p.top = kListY;
    p.width = kListW;
    p.height = kListH;
    p.mask = "resource/image/mask_message_list.png";
    p.hideScrollBar = true;
    p.parent = view_->group().get();
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->onRowRender(e);
    };
    list_ = platform::TableView::create(std::move(p));
    list_->group()->name = "receivedhearts_list";
    drawTable();
}

void ReceivedHearts::drawTable() {
    // A call during a running load is dropped, not queued, so two replies can't both append their
    // records to `data_`.
    if (removed_ || isConnecting_) return;
    isConnecting_ = true;
    if (prog_) prog_->remove();
    prog_ = rl::spinner(list_->group(), view_->group().get());
    // The rows go before their records do. Until the reply comes the list is empty, and
    // `onRowRender` ignores an index beyond `data_`.
    list_->deleteAllRows();
    for (auto& r : data_)
        if (r.btnHeart) r.btnHeart->remove();
    data_.clear();
    if (txtNoHeart_) txtNoHeart_->removeSelf();
    txtNoHeart_.reset();
    std::weak_ptr<ReceivedHearts> weak = std::static_pointer_cast<ReceivedHearts>(shared_from_this());
    network::messageList(foundation::Delegate([weak](foundation::NotifyEvent& reply) {
        auto s = weak.lock();
        if (!s || s->removed_) return;
        // A reply without a code counts as failed. A failed load leaves the count text and
        // "hasmessage" as they were, sends no report, and ends only the spinner and the busy
        // state.
        if (reply.code.value_or(400) == 200) {
            const auto messages = rl::records(reply.data);
            const int n = static_cast<int>(messages.size());
            if (auto t = s->countText())
                t->setText(std::to_string(n) + "/" + std::to_string(kMessageCapacity));
            if (n == 0) {
                s->txtNoHeart_ = rl::text(s->view_->group().get(), foundation::lc("app_no_heart_message"),
                                          kListX, kListY + kListH / 2 - 8, 13,
                                          platform::TextAlign::Center, kListW);
                s->txtNoHeart_->name = "txtNoHeart";
                // `takeAll` reads this entry to decide whether there is anything to ask for.
                foundation::TempPreference.set("info", "hasmessage", nullptr);
            } else {
                foundation::TempPreference.set("info", "hasmessage", n);
                for (const auto& m : messages) {
                    Row r;
                    r.message = HeartMessage::fromJson(m);
                    r.fname = r.message.fromName;
                    // The record is stored before its row is inserted, so a render started by the
                    // insertion already finds it.
                    s->data_.push_back(std::move(r));
                    s->list_->insertRow({kRowH, kRowColor, kRowColor});
                }
            }
            s->view_->group()->toFront();
            rl::report(s->delegate_, "receivedheart", "refresh", nullptr, s);
            // The delegate may have removed the list during the report; `remove` has then already
            // cleaned up the spinner and the views.
            if (!s || s->removed_) return;
        }
        // Cleared only after the report, so a `drawTable` called by the delegate in that moment
        // returns at once and can't start an endless chain of load and report.
        s->isConnecting_ = false;
        if (s->prog_) s->prog_->remove();
        s->prog_.reset();
    }));
}

void ReceivedHearts::onRowRender(const platform::RowRenderEvent& e) {
    // Table rows count from 1 and `data_` from 0: row 1 shows `data_[0]`. An index outside the
    // records draws nothing.
    if (removed_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    Row& r = data_[e.index - 1];
    platform::Group* row = e.row.get();
    r.picture.reset();
    r.fname = foundation::shortName(r.fname, 10);
    auto number = rl::text(row, std::to_string(e.index), 2, 13, 13, platform::TextAlign::Center, 24);
    number->embossed = true;
    number->name = "number";
    rl::text(row, r.fname, 66, 6, 12)->name = "name";
    rl::text(row, foundation::lc("app_send_heart"), 66, 23, 9)->name = "send_heart";
    // A row can be rendered again, so the button from the earlier drawing is removed before a new
    // one takes its place.
    if (r.btnHeart) r.btnHeart->remove();
    const int index = e.index;
    std::weak_ptr<ReceivedHearts> weak = std::static_pointer_cast<ReceivedHearts>(shared_from_this());
    r.btnHeart = foundation::CustomButton::create(
        {foundation::convertLanguage("resource/image/btn_get_heart"),
         foundation::convertLanguage("resource/image/btn_get_heart_over"), kListW - 68, 8, 60, 26,
         r.message.no,
         [weak, index](const foundation::ButtonEvent& b) {
             if (b.phase != "press") return;
             if (auto s = weak.lock()) s->takeOne(index);
         },
         nullptr});
    r.btnHeart->button()->name = "get_heart";
    row->insert(r.btnHeart->button());
    // Without a web address the row is finished here and stays without a picture.
    if (!rl::isWebAddress(r.message.fromImg)) return;
    std::weak_ptr<platform::Group> drawnInto = e.row;
    network::image(r.message.fromImg, [weak, drawnInto, index](const network::DownloadEvent& d) {
        auto s = weak.lock();
        auto g = drawnInto.lock();
        // The picture comes later, when the row may have been deleted or drawn anew. It is used
        // only if the group it was requested for still stands at this index. That also keeps
        // `data_[index - 1]` in range, because `drawTable` clears rows and records together and
        // adds them in pairs.
        const bool keep = s && !s->removed_ && g && !g->isRemoved() && s->list_ &&
                          s->list_->rowGroup(index) == g && d.code == 200 && d.image;
        if (!keep) {
            // An image that no row takes must be removed here, as nothing else in this callback
            // keeps hold of it.
            if (d.image) d.image->removeSelf();
            return;
        }
        auto& slot = s->data_[index - 1].picture;
        if (slot) slot->removeSelf();
        slot = d.image;
        slot->name = "picture";
        g->insert(1, slot);
        // With both anchors at 0, x and y give the top-left corner; the picture spans x 30 to 58
        // and so ends before the name at 66.
        slot->anchorX = slot->anchorY = 0;
        slot->setSize(28, 28);
        slot->xScale = slot->yScale = 1;
        slot->x = 30;
        slot->y = 7;
    });
}

void ReceivedHearts::takeOne(int index) {
    if (removed_ || index < 1 || index > static_cast<int>(data_.size())) return;
    Row& r = data_[index - 1];
    // One request per row: a second press would ask again for the same message.
    if (r.asking) return;
    r.asking = true;
    rl::indicator(true);
    std::weak_ptr<ReceivedHearts> weak = std::static_pointer_cast<ReceivedHearts>(shared_from_this());
    // Copied, because a reload can destroy the row that `r` refers to before the reply arrives.
    const json no = r.message.no;
    network::receiveHeart(foundation::Delegate([weak, index, no](foundation::NotifyEvent& reply) {
                              // Comes before the checks, so the indicator is switched off even if
                              // the list is gone by now.
                              rl::indicator(false);
                              auto s = weak.lock();
                              if (!s || s->removed_) return;
                              // The index alone isn't enough: if the list was reloaded meanwhile,
                              // row 2 may hold another message, whose own `asking` must stay
                              // untouched. When the number still matches, the row can be pressed
                              // again after a failure.
                              if (index <= static_cast<int>(s->data_.size()) &&
                                  s->data_[index - 1].message.no == no)
                                  s->data_[index - 1].asking = false;
                              if (reply.code.value_or(400) == 200) s->drawTable();
                          }),
                          no);
}

void ReceivedHearts::takeAll() {
    if (removed_) return;
    if (auto* player = foundation::Sound()) player->play("ui_button.wav");
    // The click has sounded already, but with no message known from the last successful load no
    // request is sent.
    if (!foundation::TempPreference.get("info", "hasmessage")) return;
    rl::indicator(true);
    std::weak_ptr<ReceivedHearts> weak = std::static_pointer_cast<ReceivedHearts>(shared_from_this());
    network::receiveHeartAll(foundation::Delegate([weak](foundation::NotifyEvent& reply) {
        rl::indicator(false);
        auto s = weak.lock();
        if (!s || s->removed_) return;
        if (reply.code.value_or(400) == 200) s->drawTable();
    }));
}

void ReceivedHearts::remove() {
    if (removed_) return;
    // Set first, so that calls and replies arriving during the cleanup find the list already
    // removed.
    removed_ = true;
    if (prog_) prog_->remove();
    prog_.reset();
    for (auto& r : data_)
        if (r.btnHeart) r.btnHeart->remove();
    data_.clear();
    if (txtNoHeart_) txtNoHeart_->removeSelf();
    txtNoHeart_.reset();
    // The table was created inside the view's group, so it is taken down before `view_`.
    if (list_) list_->remove();
    list_.reset();
    ViewManager.remove(view_);
    view_.reset();
    delegate_ = nullptr;
}

// ---- the tab ----

std::shared_ptr<Message> Message::init(foundation::Delegate delegate) {
    std::shared_ptr<Message> m(new Message());
    m->delegate_ = std::move(delegate);
    m->group_ = platform::newGroup();
    m->group_->name = "message";
    // The list starts loading right here, before the frame exists. It gets no parent group; `show`
    // inserts its view later.
    m->list_ = ReceivedHearts::init(foundation::Delegate(std::static_pointer_cast<Message>(
                                        m->foundation::EventTarget::shared_from_this())),
                                    nullptr);
    m->show();
    return m;
}

Message::~Message() { remove(); }

void Message::show() {
    if (shown_ || removed_) return;
    shown_ = true;
    auto& rt = platform::Runtime::current();
    // The picture starts 20 points outside the screen and is 40 larger in both directions, so it
    // reaches 20 past every edge.
    if (auto bg = foundation::imageResize("resource/image/bg2.png", -20, -20, rt.contentWidth() + 40,
                                          rt.contentHeight() + 40, group_.get()))
        bg->name = "message_bg";
    auto frame = platform::newGroup(group_.get());
    frame->name = "message_frame";
    foundation::imageResize("resource/image/board.png", kBoardX, kBoardY, kBoardW, kBoardH, frame.get());
    auto back = platform::newRoundedRect(kListBackX, kListBackY, kListBackW, kListBackH, 8, frame.get());
    back->anchorX = back->anchorY = 0;
    back->fill = {30, 24, 20, 230};
    auto tabBack = platform::newRoundedRect(kListBackX, kListBackY - 32, 100, 30, 6, frame.get());
    tabBack->anchorX = tabBack->anchorY = 0;
    tabBack->fill = {30, 24, 20, 230};
    foundation::imageResize("resource/image/img_txt_heart.png", kListBackX + 10, kListBackY - 27, 80, 20,
                            frame.get());
    // Inserted last, so the list lies over the background and the board.
    if (list_ && list_->view()) group_->insert(list_->view()->group());
}

void Message::refresh() {
    // Has no effect while a load is still running, since `drawTable` then returns at once.
    if (!removed_ && list_) list_->drawTable();
}

foundation::Reply Message::notify(foundation::NotifyEvent& event) {
    if (removed_ || event.name != "receivedheart" || event.phase != "refresh") return nullptr;
    foundation::NotifyEvent e;
    e.name = "message";
    e.phase = "refresh";
    // The delegate may let go of this tab while it handles the event; `hold` keeps the object
    // alive until the call is over.
    auto hold = foundation::EventTarget::shared_from_this();
    foundation::notify(delegate_, e);
    return nullptr;
}

void Message::remove() {
    if (removed_) return;
    removed_ = true;
    // The list goes first, while the group that contains its view still exists.
    if (list_) list_->remove();
    list_.reset();
    if (group_) group_->removeSelf();
    group_.reset();
    delegate_ = nullptr;
}

void message::registerScreen() {
    lobby::registerScreen("message", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return Message::init(p.delegate);
    });
}

}  // namespace lobby
