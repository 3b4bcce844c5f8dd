/*
 * Runs a pair of sprite views as one effect, with index 0 for the front and 1 for the back in all
 * its arrays. create() builds the views, draws them and then attaches a listener to the target;
 * from there on the pair is driven by events. View events come in through onView(), which places
 * the sprites, counts finished plays and replays or removes. Target events come in through
 * targetActionListener(), which moves the sprites along or ends the pair. The creator's delegate
 * may remove the pair during a notice, so live() is asked again after such calls.
 */
#include "stage/targeteffectview.h"

#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage {

using actionfactory::support::insertInGroup;
using actionfactory::support::removeFromGroup;
using actionfactory::support::viewOfEntity;

namespace {

const char* const kViewNames[] = {"frontView", "backView"};

// The display calls here hand out raw sprite pointers while Group::insert is given an owning one;
// this gets it from the object itself, and null stays null.
std::shared_ptr<platform::DisplayObject> shared(platform::DisplayObject* d) {
    return d ? d->shared_from_this() : nullptr;
}

}  // namespace

Value EffectViewPair::self() {
    return Value(std::static_pointer_cast<EffectViewPair>(shared_from_this()));
}

std::shared_ptr<EffectViewPair> EffectViewPair::create(const Value& params) {
    std::shared_ptr<EffectViewPair> pair(new EffectViewPair());
    const Value type = params["type"];
    // With an empty record in place of a missing type, onView() reads no loop and no endDelay,
    // which means endless play.
    pair->v->set(Key("type"), type.isTable() ? type : Value(T{}));
    pair->v->set(Key("count"), 1);
    auto views = Table::make();
    // The pair owns its views and each view holds its delegate, so a strong capture there would be
    // a cycle that keeps both alive.
    std::weak_ptr<EffectViewPair> weak = pair;
    for (int i = 0; i < 2; ++i) {
        const Value entry = params["view"][i == 0 ? "front" : "back"];
        if (!entry.isTable()) continue;
        Value resource = entry["resource"];
        // Only the back view has a default sheet.
        if (i == 1 && !resource.isText()) resource = "resource/sprite/effect_elite";
        // A front entry without a sheet makes no view: the pair runs with its back view.
        if (!resource.isText()) continue;
        battle::ViewParams vp;
        vp.view.resource = resource.text();
        vp.view.motion["normal"] = entry["motion"].isText() ? entry["motion"].text() : "effect";
        vp.view.xSize = numberOr(entry["xSize"], foundation::unitX(1));
        vp.view.ySize = numberOr(entry["ySize"], foundation::unitX(1));
        vp.delegate = [weak, i](foundation::NotifyEvent& e) -> foundation::Reply {
            auto p = weak.lock();
            return p ? p->onView(i, e) : foundation::Reply(nullptr);
        };
        pair->views_[i] = battle::View::create(vp);
        pair->refs_[i] = ViewRef::wrap(pair->views_[i]);
        pair->offsets_[i] = {numberOr(entry["x"]), numberOr(entry["y"])};
        views->set(Key(i == 0 ? "front" : "back"), pair->refs_[i]);
    }
    pair->v->set(Key("view"), views);
    pair->v->set(Key("x"), numberOr(params["x"]));
    pair->v->set(Key("y"), numberOr(params["y"]));
    pair->displayGroup_ = params["displayGroup"];
    // The delegate is stored before init() so that a notice raised while drawing already finds it.
    pair->r->set(Key("delegate"), params["delegate"]);
    const Value target = params["target"];
    pair->init();
    // A delegate may have removed the pair during init(); a listener attached after that would
    // have nothing left to take it away.
    if (pair->live()) pair->setTarget(target);
    return pair;
}

void EffectViewPair::init() {
    draw();
}

void EffectViewPair::start() {
    if (!live()) return;
    draw();
    // The temporary Value owns the target during the call, since setTarget() resets target_ before
    // storing it again. An expired target gives no object, and setTarget() then changes nothing.
    if (live()) setTarget(Value(target_.lock()));
}

void EffectViewPair::draw() {
    for (int i = 0; i < 2 && live(); ++i) {
        // The local copy keeps the view alive through draw() even when a delegate removes the pair
        // and empties the slot.
        auto view = views_[i];
        if (!view || !view->alive()) continue;
        view->draw();
        if (!live() || !view->alive()) continue;
        view->clearMotion();
        view->play("normal");
        // Front is sent back first and back second, so where both share a parent the back view
        // ends up under the front one.
        if (auto* s = view->sprite()) s->toBack();
    }
}

// Leaves `count` as it is, so plays started here still use up the same `type.loop` allowance.
void EffectViewPair::play() {
    for (auto& view : views_) {
        if (!view || !view->alive()) continue;
        view->clearMotion();
        view->play("normal");
    }
}

// Gives nothing when the pair is not live or has no delegate, so a caller comparing the answer
// with true carries on with its own handling.
Value EffectViewPair::notice(const char* name, int which, const Value& phase) {
    const Value delegate = live() ? r->get("delegate") : Value();
    if (delegate.isNil()) return {};
    // A notice goes out on every frame of both views: its keys are made once, and its entries
    // go in in key order, each on the end.
    static const Key kName("name"), kPhase("phase"), kSender("sender"), kView("view"),
        kViewName("viewname");
    auto event = Table::make();
    event->reserveTexts(5);
    event->set(kName, Value(name));
    if (!phase.isNil()) event->set(kPhase, phase);
    event->set(kSender, self());
    if (refs_[which]) event->set(kView, Value(refs_[which]));
    event->set(kViewName, Value(kViewNames[which]));
    return notifyDelegate(delegate, Value(std::move(event)));
}

foundation::Reply EffectViewPair::onView(int which, foundation::NotifyEvent& e) {
    // Handlers below may drop the last outside reference to the pair, and remove() empties the
    // slots; these copies keep the pair, view and ref usable until the return.
    auto keep = shared_from_this();
    auto view = views_[which];
    auto ref = refs_[which];
    // Handled before the live() test so that a view leaves the stage's group even if the pair is
    // already gone. The key was stored in the ref by the "ondraw" branch.
    if (e.name == "remove") {
        if (ref && ref->live()) {
            const Value key = ref->v->get("indexViewGroup");
            if (!key.isNil() && stageManager().v)
                removeFromGroup(stageManager().group("viewGroup"), key);
        }
        return nullptr;
    }
    if (!live() || !view) return nullptr;
    if (e.name == "ondraw") {
        if (stageManager().v && ref) {
            // The stage's registry keeps the pair while its view stands in it: the creator
            // may drop its reference, and a stage reset lets the pair go.
            std::weak_ptr<ViewRef> weakRef = ref;
            const Value item = Function::make([weakRef, keep](const Value&) -> Value {
                auto r = weakRef.lock();
                return r && r->live() ? Value(r) : Value();
            });
            const Value key = insertInGroup(stageManager().group("viewGroup"), item, {}, {}, {});
            ref->v->set(Key("indexViewGroup"), key);
        }
        // The view is registered before the delegate is asked, so a delegate that takes over the
        // placing still has its view in the stage's group.
        if (notice("ondraw", which, Value()) == Value(true)) return nullptr;
        auto* s = view->sprite();
        if (!s || !live()) return nullptr;
        // The pair's point plus the view's own offset: x 100 with an entry x of -8 puts the sprite
        // at 92.
        s->x = numberOr(v->get("x")) + offsets_[which].x;
        s->y = numberOr(v->get("y")) + offsets_[which].y;
        // At this step the back sprite goes to the bottom of the group and the front sprite to the
        // top, with the group's other children between them.
        if (auto g = displayAs<platform::Group>(displayGroup_)) {
            g->insert(shared(s));
            s->toBack();
            if (which == 1)
                s->toBack();
            else
                s->toFront();
        }
        return nullptr;
    }
    if (e.name != "sprite") return nullptr;
    // Answering true to the "ended" phase also skips the counting and the replay below, so the
    // delegate must then end or restart the effect itself.
    if (notice("sprite", which, Value(e.phase)) == Value(true)) return nullptr;
    if (!live() || e.phase != "ended") return nullptr;
    const Value type = v->get("type");
    const double loop = numberOr(type["loop"]);
    auto replay = [&] {
        if (!view->alive()) return;
        view->clearMotion();
        view->play("normal");
    };
    if (loop <= 0) {
        replay();
        return nullptr;
    }
    // `count` starts at 1 and is shared by both views. With loop 2, the first "ended" finds 1,
    // raises it to 2 and replays; the second, from either view, finds 2 >= 2 and finishes.
    const double count = numberOr(v->get("count"), 1);
    if (count >= loop) {
        const Value delay = type["endDelay"];
        if (delay.isNil()) {
            remove();
        } else if (numberOr(delay) > 0) {
            // The timer holds the pair weakly and tests live(), so it neither prolongs the pair's
            // life nor acts on one removed during the delay.
            std::weak_ptr<EffectViewPair> weak = std::static_pointer_cast<EffectViewPair>(keep);
            const auto& motions = view->data().motion;
            const auto normal = motions.find("normal");
            // Named after the motion: "effect" gives "effect_remove_delay".
            const std::string name = (normal == motions.end() ? std::string() : normal->second) + "_remove_delay";
            actionfactory::actionTimer(T{{"name", name},
                                         {"time", T{{"millisecond", numberOr(delay)}}},
                                         {"type", T{{"loop", 1}}},
                                         {"items", T{{"doRemove", Function::make([weak](const Value&) -> Value {
                                                          if (auto p = weak.lock(); p && p->live()) p->remove();
                                                          return {};
                                                      })}}}});
        }
        return nullptr;
    }
    v->set(Key("count"), count + 1);
    replay();
    return nullptr;
}

// A value without an object leaves the present target untouched. An object that is no longer live
// is recorded but gets no listener.
void EffectViewPair::setTarget(const Value& entity) {
    const auto& object = entity.object();
    if (!object) return;
    // Must come before target_ is overwritten, because the old target is the way to the group that
    // holds the old listener. It also keeps a repeated start() from attaching twice.
    removeTarget();
    target_ = object;
    v->set(Key("target"), WeakRef::wrap(object));
    if (!object->live()) return;
    const Value group = object->r->path({"delegate", "eventListener"});
    if (!group.isTable()) return;
    std::weak_ptr<EffectViewPair> weak = std::static_pointer_cast<EffectViewPair>(shared_from_this());
    // The listener sits in the target's group, so a strong capture would let the target keep the
    // pair alive.
    listener_ = Function::make([weak](const Value& e) -> Value {
        auto p = weak.lock();
        return p ? p->targetActionListener(e) : Value();
    });
    actionfactory::groupAppend(T{{"group", group}, {"item", listener_}});
}

void EffectViewPair::removeTarget() {
    // The listener is taken out only while the target is live, as its group is reached through the
    // target's record; the pair's own fields are cleared in either case.
    auto t = target_.lock();
    if (t && t->live() && !listener_.isNil())
        actionfactory::groupRemoveItem(T{{"group", t->r->path({"delegate", "eventListener"})}, {"item", listener_}});
    listener_ = Value();
    target_.reset();
    if (live()) v->set(Key("target"), Value());
}

// Follows the target on its "sprite" events and asks for removal when it is removed or has no
// sprite left. The delegate can still refuse that removal.
Value EffectViewPair::targetActionListener(const Value& event) {
    auto t = target_.lock();
    if (!live() || !t || !event.isTable()) return {};
    auto keep = shared_from_this();
    const Value name = event["name"];
    if (name == Value("remove")) {
        remove();
        return {};
    }
    if (name != Value("sprite")) return {};
    auto tv = viewOfEntity(Value(t));
    auto* ts = tv ? tv->sprite() : nullptr;
    if (!ts) {
        remove();
        return {};
    }
    auto group = displayAs<platform::Group>(t->r->path({"delegate", "displayGroup"}));
    for (int i = 0; i < 2; ++i) {
        auto* s = views_[i] ? views_[i]->sprite() : nullptr;
        if (!s) continue;
        // Only the view offset is added here, not the pair's own x and y: a target at x 200 with
        // an offset of -10 gives 190.
        s->x = ts->x + offsets_[i].x;
        s->y = ts->y + offsets_[i].y;
        // Inserting on each event keeps the sprites in the target's present display group, one at
        // the top and one at the bottom of it.
        if (group) {
            group->insert(shared(s));
            if (i == 0)
                s->toFront();
            else
                s->toBack();
        }
    }
    return {};
}

bool EffectViewPair::remove() {
    if (!live()) return false;
    auto keep = shared_from_this();
    const Value delegate = r->get("delegate");
    if (!delegate.isNil()) {
        const Value answer = notifyDelegate(
            delegate, T{{"name", "remove"}, {"target", Value(target_.lock())}, {"buff", self()}});
        if (answer == Value(true)) return true;
        // The delegate may have removed the pair while answering; the teardown is then already
        // done.
        if (!live()) return false;
    }
    // Cleared before the teardown so that events raised by it find no delegate.
    r->set(Key("delegate"), Value());
    removeTarget();
    for (int i = 0; i < 2; ++i) {
        auto ref = refs_[i];
        // The ref is removed while its slot is still filled, because the "remove" branch of
        // onView() looks it up there to leave the stage's group.
        if (ref && ref->live()) ref->remove();
        views_[i].reset();
        refs_[i].reset();
    }
    // Comes last because removeTarget() writes to `v` only while the pair is live. The qualified
    // name calls the base version; a plain remove() would enter this method again.
    battle::Lifecycle::remove();
    return false;
}

namespace targetEffectView {
Value create(const Value& params) {
    return Value(EffectViewPair::create(params));
}
}  // namespace targetEffectView

}  // namespace stage
