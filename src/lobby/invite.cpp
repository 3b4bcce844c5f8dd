/*
 * Shows a modal list of friends to invite and reports the chosen ids to the delegate. Records come
 * from the cache shared through the scene globals, or from the network when it holds none, and
 * `fill` turns them into `data_`, which the table's render and touch callbacks read by row index.
 * Ticking a row updates its flag, the id stack and the counter together, and the counter decides
 * whether the send button shows. Replies, downloads and button events may arrive late, so their
 * callbacks hold weak references and the work they start checks `removed_`.
 */
#include "lobby/invite.h"

#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/popup.h"
#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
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

// Content coordinates. The list spans x 60 to 420 and y 70 to 230, inside the backing picture
// drawn in `show` from 40 to 440 and 58 to 248, so a change to one needs a look at the other.
constexpr double kDialogX = 20, kDialogY = 15, kDialogW = 440, kDialogH = 290;
constexpr double kListX = 60, kListY = 70, kListW = 360, kListH = 160;
constexpr platform::Color kRowColor{36, 30, 26, 255};

// Weak, so this record of the open dialog doesn't keep it alive; whoever receives the result of
// `init` owns it.
std::weak_ptr<InviteDialog>& openDialog() {
    static std::weak_ptr<InviteDialog> d;
    return d;
}

}  // namespace

std::shared_ptr<InviteDialog> InviteDialog::init(foundation::Delegate delegate) {
    if (auto open = openDialog().lock(); open && !open->removed_) open->remove();
    std::shared_ptr<InviteDialog> d(new InviteDialog());
    d->delegate_ = std::move(delegate);
    openDialog() = std::static_pointer_cast<InviteDialog>(d->foundation::EventTarget::shared_from_this());
    d->show();
    return d;
}

// `remove` returns at once if it already ran, and it never calls `shared_from_this`, which would
// throw during destruction.
InviteDialog::~InviteDialog() { remove(); }

std::shared_ptr<platform::Group> InviteDialog::viewGroup() const { return view_ ? view_->group() : nullptr; }

json InviteDialog::tags() const {
    json ids = json::array();
    for (const auto& [row, id] : checkStack_) ids.push_back(id);
    return ids;
}

void InviteDialog::show() {
    auto& rt = platform::Runtime::current();
    std::weak_ptr<InviteDialog> weak =
        std::static_pointer_cast<InviteDialog>(foundation::EventTarget::shared_from_this());
    std::vector<ViewSpec> specs;
    ViewSpec mask;
    mask.type = "rect";
    mask.name = "mask";
    // Starting half a screen before the origin and spanning two screens, the mask overhangs each
    // side by half: a 480 wide content gives -240 to 720.
    mask.x = -rt.contentWidth() / 2;
    mask.y = -rt.contentHeight() / 2;
    mask.w = rt.contentWidth() * 2;
    mask.h = rt.contentHeight() * 2;
    mask.color = {0, 0, 0};
    mask.alpha = 0.9;
    mask.touchEvent = [](const platform::TouchEvent&) { return true; };
    mask.tapEvent = [](const platform::TapEvent&) { return true; };
    specs.push_back(mask);
    specs.push_back(foundation::imageSpec("board", "resource/image/board2.png", kDialogX, kDialogY, kDialogW,
                                          kDialogH));
    specs.push_back(foundation::imageSpec("title", foundation::convertLanguage("resource/image/img_title_invite"),
                                          160, 22, 160, 30));
    specs.push_back(foundation::imageSpec("back", "resource/image/bg_invite.png", 40, 58, 400, 190));
    specs.push_back(foundation::imageSpec("backBar", "resource/image/bg_invite_bottom.png", kDialogX, 250,
                                          kDialogW, 50));
    ViewSpec desc;
    desc.type = "text";
    desc.name = "description";
    desc.string = foundation::lc("app_invite_limit");
    desc.x = 40;
    desc.y = 258;
    desc.w = 170;
    desc.size = 9;
    desc.color = {170, 170, 170};
    specs.push_back(desc);
    // Lies on the same rectangle as the send button, so this picture is what the user sees while
    // that button is hidden.
    specs.push_back(foundation::imageSpec("inAc", foundation::convertLanguage("resource/image/btn_invite_off"),
                                          330, 257, 110, 36));
    auto button = [weak](std::string name, std::string none, std::string over, double x, double y,
                         double w, double h) {
        ViewSpec b;
        b.type = "button";
        b.name = name;
        b.none = std::move(none);
        b.over = std::move(over);
        b.x = x;
        b.y = y;
        b.w = w;
        b.h = h;
        // The button's name doubles as the phase sent to the delegate, so renaming "send" or
        // "cancel" changes what the receiver gets.
        b.onEvent = [weak, name](const foundation::ButtonEvent& e) {
            if (e.phase != "release") return;
            if (auto* player = foundation::Sound()) player->play("ui_button.wav");
            if (auto s = weak.lock()) s->report(name);
        };
        return b;
    };
    specs.push_back(button("cancel", "resource/image/btn_x.png", "", kDialogX + kDialogW - 38, kDialogY + 4,
                           31, 28));
    specs.push_back(button("send", foundation::convertLanguage("resource/image/btn_invite_none"),
                           foundation::convertLanguage("resource/image/btn_invite_over"), 330, 257, 110, 36));
    specs.push_back(foundation::imageSpec("invite_info", "resource/image/img_main_list_invite_info.png", 220,
                                          259, 90, 32));
    view_ = ViewManager.create(specs);
    view_->group()->name = "invite";
    // Nothing is ticked yet; `toggle` shows the button once the count is above zero.
    if (auto send = view_->button("send")) send->button()->isVisible = false;

    platform::TableViewParams p;
    p.left = kListX;
    p.top = kListY;
    p.width = kListW;
    p.height = kListH;
    p.mask = "resource/image/mask_invite.png";
    p.parent = view_->group().get();
    p.onRowRender = [weak](const platform::RowRenderEvent& e) {
        if (auto s = weak.lock()) s->renderRow(e);
    };
    p.onRowTouch = [weak](const platform::RowTouchEvent& e) {
        if (e.phase != "tap" && e.phase != "release") return;
        if (auto s = weak.lock()) s->toggle(e.index);
    };
    p.onScroll = [weak](const platform::ScrollEvent&) {
        auto s = weak.lock();
        // Before the records arrive both counts are 0, and after the first growth they are equal
        // again, so further scrolling adds nothing.
        if (!s || s->removed_ || s->list_->rowCount() >= static_cast<int>(s->data_.size())) return;
        for (int i = s->list_->rowCount(); i < static_cast<int>(s->data_.size()); ++i)
            s->list_->insertRow({40, kRowColor, kRowColor});
        s->listCount_ = static_cast<int>(s->data_.size());
    };
    list_ = platform::TableView::create(std::move(p));
    list_->group()->name = "invite_list";
    prog_ = rl::spinner(list_->group(), view_->group().get());

    // Records kept from an earlier opening fill the list at once and spare the request.
    auto& cache = foundation::sceneGlobals().INVITE_DATA;
    if (!rl::records(cache).empty()) {
        fill();
        return;
    }
    network::personalRank(
        foundation::Delegate([weak](foundation::NotifyEvent& reply) {
            auto s = weak.lock();
            if (!s || s->removed_) return;
            // A reply without a code counts as 400, a failure. Then only the spinner goes: the
            // list stays empty and the cache untouched, so the next opening asks again.
            if (reply.code.value_or(400) == 200 && reply.data.is_array()) {
                foundation::sceneGlobals().INVITE_DATA = reply.data;
                s->fill();
                return;
            }
            if (s->prog_) s->prog_->remove();
            s->prog_.reset();
        }),
        std::nullopt, std::string("invite"));
}

// Appends to `data_`, so it is meant to run once per dialog; `show` calls it either from the cache
// or from the reply.
void InviteDialog::fill() {
    if (removed_) return;
    // Only records stay, in their order.
    auto& cache = foundation::sceneGlobals().INVITE_DATA;
    json packed = json::array();
    for (const auto& e : rl::records(cache)) packed.push_back(e);
    cache = packed;
    for (const auto& e : packed) {
        Row r;
        // A missing key is passed on as a JSON null, which the `rl` helpers turn into the row's
        // text.
        r.fid = rl::idText(e.value("friend_fid", json()));
        r.fname = rl::textOr(e.value("friend_name", json()));
        r.img = rl::textOr(e.value("img", json()));
        data_.push_back(std::move(r));
    }
    // Inserts at most `listCount_` rows, and the scroll handler adds the others. It runs after
    // `data_` is complete because `renderRow` looks its record up there.
    for (int i = 0; i < static_cast<int>(data_.size()) && i < listCount_; ++i)
        list_->insertRow({40, kRowColor, kRowColor});
    if (prog_) prog_->remove();
    prog_.reset();
}

void InviteDialog::renderRow(const platform::RowRenderEvent& e) {
    // Table rows count from 1 and `data_` from 0, so row 1 shows `data_[0]`.
    if (removed_ || e.index < 1 || e.index > static_cast<int>(data_.size())) return;
    Row& r = data_[e.index - 1];
    platform::Group* row = e.row.get();
    // Forgets the picture of the earlier drawing, since a redraw starts its own download below.
    r.picture.reset();
    r.check = foundation::imageResize("resource/image/ic_check.png", 8, 8, 24, 24, row);
    if (r.check) {
        r.check->name = "check";
        r.check->isVisible = r.ticked;
    }
    rl::text(row, foundation::shortName(r.fname, 10), 44, 12, 12)->name = "name";
    if (!rl::isWebAddress(r.img)) return;
    std::weak_ptr<InviteDialog> weak =
        std::static_pointer_cast<InviteDialog>(foundation::EventTarget::shared_from_this());
    // The row may be redrawn or dropped during the download. Keeping its group weakly, with the
    // index, lets the callback tell whether that same group still stands for the row.
    std::weak_ptr<platform::Group> drawnInto = e.row;
    const int index = e.index;
    network::image(r.img, [weak, drawnInto, index](const network::DownloadEvent& d) {
        auto s = weak.lock();
        auto g = drawnInto.lock();
        const bool keep = s && !s->removed_ && g && !g->isRemoved() && s->list_ &&
                          s->list_->rowGroup(index) == g && d.code == 200 && d.image;
        if (!keep) {
            // No row takes this image, so it has to be taken off the display here or it would stay
            // there unowned.
            if (d.image) d.image->removeSelf();
            return;
        }
        Row& rr = s->data_[index - 1];
        // Two downloads can end for one row; the later picture replaces the earlier instead of
        // covering it.
        if (rr.picture) rr.picture->removeSelf();
        rr.picture = d.image;
        rr.picture->name = "picture";
        g->insert(0, rr.picture);
        // With the anchor at the top left, position 8, 8 and size 24 match the tick mark's square
        // exactly. The tick is then brought to the front so that the picture doesn't hide it.
        rr.picture->anchorX = rr.picture->anchorY = 0;
        rr.picture->setSize(24, 24);
        rr.picture->xScale = rr.picture->yScale = 1;
        rr.picture->x = 8;
        rr.picture->y = 8;
        if (rr.check) rr.check->toFront();
    });
}

// Keeps `ticked`, `checkStack_` and `checkCnt_` in step. Unticking is tested before the limit, so
// a user who has reached it can still free a place; one more tick changes nothing and opens a
// notice instead.
void InviteDialog::toggle(int index) {
    if (removed_ || index < 1 || index > static_cast<int>(data_.size())) return;
    Row& r = data_[index - 1];
    if (r.ticked) {
        r.ticked = false;
        checkStack_.erase(index);
        --checkCnt_;
    } else if (checkCnt_ >= static_cast<int>(foundation::facebook::kInviteLimit)) {
        foundation::PopUp().init({"default1", foundation::lc("app_invite_limit"), std::nullopt,
                                  foundation::Delegate([](foundation::NotifyEvent&) { foundation::PopUp().remove(); })});
        return;
    } else {
        r.ticked = true;
        checkStack_[index] = r.fid;
        ++checkCnt_;
    }
    if (auto send = view_->button("send")) send->button()->isVisible = checkCnt_ > 0;
    // `renderRow` sets the tick's visibility from the flag, so the row must be drawn again to show
    // the change.
    list_->reloadRow(index);
}

// Sends the ticked ids with every phase, "cancel" included, and leaves the dialog open; closing it
// is up to the receiver.
void InviteDialog::report(const std::string& phase) {
    if (removed_) return;
    foundation::NotifyEvent e;
    e.name = "invite";
    e.phase = phase;
    e.target = foundation::EventTarget::shared_from_this();
    e.data = {{"tags", tags()}};
    foundation::notify(delegate_, e);
}

void InviteDialog::remove() {
    if (removed_) return;
    // Set first, so a callback or a second call arriving during the teardown returns early. The
    // spinner then goes before the list that holds it, and the list before the view that is its
    // parent.
    removed_ = true;
    if (prog_) prog_->remove();
    prog_.reset();
    if (list_) list_->remove();
    list_.reset();
    ViewManager.remove(view_);
    view_.reset();
    data_.clear();
    delegate_ = nullptr;
}

void invite::registerScreen() {
    lobby::registerScreen("invite", [](const ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return InviteDialog::init(p.delegate);
    });
}

}  // namespace lobby
