#include "stage/impact.h"

#include <typeinfo>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/runtime.h"
#include "stage/consumable.h"
#include "stage/entity.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace stage {

namespace {

// Keys of every frame event and hit, made once.
const Key kImpactKey("impact");
const Key kCountKey("c");
const Key kFlagKey("flag");

// `v == Value(text)` without making the text value.
bool isText(const Value& v, std::string_view text) {
    return v.isText() && v.text() == text;
}

// A hit flash: one view that plays "normal" once and then removes itself.
std::shared_ptr<battle::View> makeFlash(const Value& spec, const platform::Point& at) {
    battle::ViewParams vp;
    vp.view = viewDataFromSpec(spec);
    auto view = battle::View::create(vp);
    auto hold = std::make_shared<KeepAlive>();
    std::weak_ptr<battle::View> weak = view;
    auto end = [weak, hold] {
        hold->release();
        if (auto v = weak.lock()) v->remove();
    };
    view->addEventListener("event", [end](foundation::NotifyEvent& e) -> foundation::Reply {
        if (e.name == "sprite" && e.phase == "ended") end();
        return nullptr;
    });
    if (!view->draw(at)) {
        view->remove();
        return nullptr;
    }
    hold->hold(view);
    view->play("normal");
    const auto it = vp.view.motion.find("normal");
    const auto& seqs = view->sprite()->sequences();
    const bool plays = it != vp.view.motion.end() &&
                       std::any_of(seqs.begin(), seqs.end(), [&](const platform::SpriteSequence& s) {
                           return s.name == it->second;
                       });
    if (!plays) platform::performWithDelay(0, [end](const platform::TimerEvent&) { end(); });
    return view;
}

}  // namespace

std::shared_ptr<Impact> Impact::create(const Value& params) {
    std::shared_ptr<Impact> i(new Impact());
    const Value copy = tablephase::copy(params["impact"]);
    Value spec;
    if (const auto& t = copy.table()) {
        t->forEach([&](const Key& k, const Value& value) {
            if (k == Key("view")) {
                spec = value;
                return;
            }
            i->v->set(k, value);
        });
    }
    i->r->set(Key("delegate"), params["delegate"]);
    i->v->set(Key("relation"), T{});
    i->v->set(Key("moveIdx"), 0);
    i->v->set(Key("isPause"), false);

    battle::ViewParams vp;
    vp.view = viewDataFromSpec(spec);
    std::weak_ptr<Impact> weak = i;
    vp.delegate = [weak](foundation::NotifyEvent& ev) -> foundation::Reply {
        if (auto self = weak.lock()) self->onViewEvent(ev);
        return nullptr;
    };
    i->view_ = battle::View::create(vp);
    i->v->set(Key("view"), ViewRef::wrap(i->view_));
    return i;
}

std::shared_ptr<battle::View> Impact::view() const {
    return live() && view_ && view_->alive() ? view_ : nullptr;
}

Value Impact::self() {
    return Value(std::static_pointer_cast<Impact>(shared_from_this()));
}

void Impact::onViewEvent(const foundation::NotifyEvent& event) {
    if (!live()) return;
    if (r->get("delegate").isNil()) {
        // Nobody hears the report (a fired impact has no delegate, and only `create` sets
        // it): the hit test runs without the event table, which would be read by no one.
        bridge_.pass(v->get("view"));
        hear(nullptr, nullptr, event.name, &event.phase);
        return;
    }
    // `impact` is put in first, so nothing is left to write into it afterwards; the name and
    // phase are the report's own, and nobody else holds the table before the delegate.
    Value e(bridge_.toEvent(event, v->get("view"), "impact", self()));
    const BridgeRelease done{bridge_, e};
    hear(&e, e.table().get(), event.name, &event.phase);
}

void Impact::action(const Value& manager) {
    auto view = this->view();
    if (!view) return;
    r->set(Key("manager"), manager);
    manager_ = manager.as<EntityManager>();
    // Nothing holds a flying impact but its flight.
    flying_.hold(shared_from_this());
    view->draw();
    if (!live()) return;
    if (auto* sprite = view->sprite()) sprite->timeScale = 3;
    battle::UnitMove start;
    start.x = view->data().xUnit;
    start.y = view->data().yUnit;
    start.motion = "normal";
    view->moveUnitTo(start);
    playSound(v->path({"sound", "action"}));
    move(1);
}

void Impact::move(std::int64_t i) {
    if (!live()) return;
    pending_ = i;
    if (v->get("isPause").truthy()) return;
    v->set(Key("moveIdx"), i);
    const TablePtr moves = v->path({"model", "move"}).table();
    const auto n = moves ? static_cast<std::int64_t>(moves->length()) : 0;
    auto view = this->view();
    std::weak_ptr<Impact> weak = std::static_pointer_cast<Impact>(shared_from_this());
    if (n == 0 || i < 1 || i > n || !view) {
        // No path to fly: it ends on the next frame.
        platform::performWithDelay(0, [weak](const platform::TimerEvent&) {
            if (auto self = weak.lock()) self->finishPath();
        });
        return;
    }
    const Value wp = moves->get(i);
    battle::UnitMove leg;
    leg.x = numberOr(wp["xUnit"]);
    leg.y = numberOr(wp["yUnit"]);
    leg.duration = timeOf(wp["duration"]);
    leg.onComplete = [weak, i, n] {
        auto self = weak.lock();
        if (!self || !self->live()) return;
        if (i >= n)
            self->finishPath();
        else
            self->move(i + 1);
    };
    view->moveUnitTo(leg);
}

void Impact::finishPath() {
    if (!live()) return;
    auto keep = shared_from_this();
    notifyDelegate(r->get("delegate"),
                   T{{"name", "sprite"}, {"phase", "ended"}, {"nowMotion", "move"}, {"impact", self()}});
    remove();
}

void Impact::checkCondition() {
    if (!live()) return;
    auto view = this->view();
    if (!view) return;
    auto keep = shared_from_this();
    const TablePtr model = v->get("model").table();
    auto field = [&](const char* key) { return model ? model->get(key) : Value(); };

    bool pass = false;
    const Value typeValue = field("type");
    if (const TablePtr& type = typeValue.table()) {
        // Mostly a plain list, perhaps with "paralysis": read in place, in the walk's order.
        const std::size_t n = type->length();
        const Value paralysis = type->get("paralysis");
        if (type->size() == n + (paralysis.isNil() ? 0 : 1)) {
            std::size_t at = 0;
            type->forEachValue([&](Value& value) {
                if (at++ < n && isText(value, "piercing")) pass = true;
            });
            if (paralysis.isNumber()) pass = foundation::randomInt(1, 100) <= paralysis.number();
        } else {
            type->forEach([&](const Key& k, const Value& value) {
                if (k.isInteger()) {
                    if (isText(value, "piercing")) pass = true;
                } else if (k.text() == "paralysis" && value.isNumber()) {
                    pass = foundation::randomInt(1, 100) <= value.number();
                }
            });
        }
    }
    if (struck_ > 0 && !pass) return;

    // Its grid place as it is now: reactions during the walk may move it.
    const double xUnit = view->data().xUnit, yUnit = view->data().yUnit;
    const double xSize = view->data().xSize, ySize = view->data().ySize;
    // Off the screen by more than half its size, it is gone. Its bounds never have a negative
    // size, so a sprite whose position lies inside the screen stays whatever its bounds: they
    // are measured only near an edge.
    if (auto* rt = platform::Runtime::currentOrNull()) {
        const platform::Sprite* sprite = view->sprite();
        const bool inside = sprite && sprite->x > 0 && sprite->x < rt->contentWidth() &&
                            sprite->y > 0 && sprite->y < rt->contentHeight();
        if (!inside) {
            const auto g = view->viewData();
            if (!g) return;
            const double w = g->w, h = g->h;
            if (g->x <= -w / 2 || g->x >= rt->contentWidth() + w / 2 || g->y <= -h / 2 ||
                g->y >= rt->contentHeight() + h / 2) {
                remove();
                return;
            }
        }
    }

    constexpr double yMax = foundation::Y_MAX;
    const double left = xUnit + 1, right = xUnit + xSize - 1;
    const double upper = yMax - yUnit - ySize + 1, lower = yMax - yUnit - 1;
    auto between = [](double x, double a, double b) { return a <= x && x <= b; };

    const auto manager = manager_.lock();
    const TablePtr list = manager && manager->live() ? manager->list() : nullptr;
    if (list && (manager.get() != seenManager_ || manager->version() != seenVersion_ ||
                 list != seenList_)) {
        snapshot_.clear();
        list->forEach([&](const Key&, const Value& entry) {
            if (const ObjectPtr& o = entry.object())
                snapshot_.push_back({o, typeid(*o) == typeid(Entity) ? static_cast<Entity*>(o.get()) : nullptr});
        });
        seenManager_ = manager.get();
        seenVersion_ = manager->version();
        seenList_ = list;
        rowsKnown_ = false;
    }
    bool hit = false;
    if (list) {
        // Read at the first overlap and the first strike: most tests strike nothing.
        bool read = false, readHit = false;
        double count = 0, interval = 0;
        Value damage;
        TablePtr effect, relation;
        // An overlapping entry: false once the impact is gone.
        bool counted = false;
        TablePtr known;
        auto strike = [&](const Seen& seen, battle::View* tview) -> bool {
            const ObjectPtr& target = seen.object;
            // A target struck up to the count, or waiting out its interval, is passed over
            // whether it lives or not: its record tells at once, without its flags.
            if (!counted) {
                counted = true;
                count = numberOr(field("count"));
                known = v->get("relation").table();
            }
            if (known) {
                const Value at = known->get(Key(static_cast<std::int64_t>(target->id())));
                if (const TablePtr& record = at.table()) {
                    if (numberOr(record->get("c")) > count || record->get("flag").truthy())
                        return true;
                }
            }
            const TablePtr flags = target->v->get("flags").table();
            if (!flags || !flags->get("live").truthy()) return true;
            if (!read) {
                read = true;
                relation = ensureTable(*v, "relation");
            }

            const Key id(static_cast<std::int64_t>(target->id()));
            TablePtr record = relation->get(id).table();
            if (!record) {
                record = T{{"c", 0}, {"flag", false}, {"target", WeakRef::wrap(target)}};
                relation->set(id, record);
            }
            const double c = numberOr(record->get("c"));
            if (c > count || record->get("flag").truthy()) return true;
            if (!readHit) {
                readHit = true;
                interval = timeOf(field("interval"));
                damage = field("damage");
                effect = field("effect").table();
            }
            record->set(kCountKey, c + 1);
            if (c == 0) ++struck_;
            record->set(kFlagKey, true);
            platform::performWithDelay(interval, [record](const platform::TimerEvent&) {
                record->set(kFlagKey, false);
            });
            hit = true;

            platform::Point at{0, 0};
            if (auto* sprite = tview->sprite()) at = {sprite->x, sprite->y};
            if (effect && !effect->get("view").isNil()) flash(model, at);

            const Value me = self();
            if (seen.entity) seen.entity->notify(T{{"name", "damage"}, {"value", damage}, {"impact", me}});
            if (!live()) return false;
            const Value collision = T{{"name", "collision"},
                                      {"impact", me},
                                      {"nowMotion", "move"},
                                      {"target", target},
                                      {"x", at.x},
                                      {"y", at.y},
                                      {"xUnit", right},
                                      {"yUnit", yUnit}};
            notifyDelegate(r->get("delegate"), collision);
            if (!live()) return false;
            if (target->live()) notifyDelegate(target->r->get("delegate"), collision);
            return live();
        };
        // The rows first, and again only once some view's rows have changed: an entity's
        // view stays its own, so its rows change only through the view. Other objects may
        // change their view at any time and are always looked at.
        auto rowsMeet = [&](const battle::ViewData& d) {
            const double eu = yMax - d.yUnit - d.ySize, elo = yMax - d.yUnit;
            return between(elo, upper, lower) || between(lower, eu, elo);
        };
        if (!rowsKnown_ || seenRows_ != battle::View::rowsVersion() || rowsFor_[0] != upper ||
            rowsFor_[1] != lower) {
            inRows_.clear();
            for (std::uint32_t i = 0; i < snapshot_.size(); ++i) {
                const Seen& seen = snapshot_[i];
                battle::View* tview = seen.entity ? seen.entity->viewPtr() : nullptr;
                if (!seen.entity || (tview && rowsMeet(tview->data()))) inRows_.push_back(i);
            }
            seenRows_ = battle::View::rowsVersion();
            rowsFor_[0] = upper;
            rowsFor_[1] = lower;
            rowsKnown_ = true;
        }
        // Taken out while walked: a reaction that changes the manager cannot change the walk.
        std::vector<Seen> walk = std::move(snapshot_);
        std::vector<std::uint32_t> rows = std::move(inRows_);
        const std::uint64_t rowsAt = seenRows_;
        snapshot_.clear();
        inRows_.clear();
        // Should a reaction change some rows during the walk, the rest of it looks at every
        // entry, as the rows are then unknown.
        std::size_t nextRow = 0, next = 0;
        for (;;) {
            std::size_t at;
            if (rowsAt == battle::View::rowsVersion()) {
                while (nextRow < rows.size() && rows[nextRow] < next) ++nextRow;
                if (nextRow == rows.size()) break;
                at = rows[nextRow++];
            } else {
                if (next >= walk.size()) break;
                at = next;
            }
            next = at + 1;
            const Seen& seen = walk[at];
            // Overlap first: it is the cheap test that rules out nearly every entry.
            if (!seen.object->live()) continue;
            std::shared_ptr<battle::View> held;
            battle::View* tview;
            if (seen.entity) {
                tview = seen.entity->viewPtr();
            } else {
                held = viewOf(seen.object->v->get("view"));
                tview = held.get();
            }
            if (!tview) continue;
            const battle::ViewData& d = tview->data();
            const double el = d.xUnit, er = d.xUnit + d.xSize;
            if (!between(er, left, right) && !between(right, el, er)) continue;
            if (!rowsMeet(d)) continue;
            if (!strike(seen, tview)) break;
        }
        if (snapshot_.empty()) {
            // What a hit test made meanwhile from the emptied snapshot is dropped with it.
            snapshot_ = std::move(walk);
            inRows_ = std::move(rows);
            seenRows_ = rowsAt;
            rowsKnown_ = true;
            rowsFor_[0] = upper;
            rowsFor_[1] = lower;
        } else {
            rowsKnown_ = false;
        }
    }
    if (!live()) return;
    if (hit) playSound(v->path({"sound", "apply"}));
    if (struck_ > 0 && !pass) fade();
}

void Impact::flash(const TablePtr& model, const platform::Point& at) {
    const Value spec = model->path({"effect", "view"});
    auto grow = makeFlash(spec, at);
    auto shrink = makeFlash(spec, at);
    if (grow && grow->sprite()) {
        auto* s = grow->sprite();
        s->blendMode = platform::BlendMode::Add;
        const double by = foundation::randomInt(1, 2) / 10.0;
        s->xScale += by;
        s->yScale += by;
    }
    if (shrink && shrink->sprite()) {
        auto* s = shrink->sprite();
        s->blendMode = platform::BlendMode::Add;
        const double by = foundation::randomInt(1, 2) / 10.0;
        s->xScale -= by;
        s->yScale -= by;
        s->alpha = 1;
    }
}

void Impact::fade() {
    if (fading_) return;
    auto view = this->view();
    auto* sprite = view ? view->sprite() : nullptr;
    if (!sprite) return;
    fading_ = true;
    platform::TransitionParams p;
    p.alpha = 0;
    p.xScale = 0.1;
    p.yScale = 0.1;
    p.time = 100;
    std::weak_ptr<Impact> weak = std::static_pointer_cast<Impact>(shared_from_this());
    p.onComplete = [weak] {
        if (auto self = weak.lock()) self->remove();
    };
    platform::transitionTo(
        std::static_pointer_cast<platform::DisplayObject>(sprite->shared_from_this()),
        std::move(p));
}

void Impact::notify(const Value& event) {
    if (!live()) return;
    const TablePtr& t = event.table();
    if (!t) return;
    auto keep = shared_from_this();
    const Value name = t->get("name");
    hear(&event, t.get(), name.isText() ? std::string_view(name.text()) : std::string_view(), nullptr);
}

void Impact::hear(const Value* event, Table* t, std::string_view name, const std::string* phase) {
    const bool own = phase != nullptr;
    if (name == "ondraw") {
        if (auto view = this->view(); view && view->sprite()) {
            const double by = foundation::randomInt(-5, 5) / 100.0;
            view->sprite()->xScale += by;
            view->sprite()->yScale += by;
        }
    } else if (name == "sprite") {
        checkCondition();
        if (live() && (own ? *phase == "ended" : isText(t->get("phase"), "ended")))
            if (auto view = this->view()) view->play("normal");
    }
    if (!live()) return;
    if (!own) t->set(kImpactKey, self());
    if (!event) return;  // nobody to hear it: the delegate was nothing, and stays so
    notifyDelegate(r->get("delegate"), *event);
}

void Impact::pause() {
    auto view = this->view();
    if (!view) return;
    view->pause();
    if (live()) v->set(Key("isPause"), true);
}

void Impact::resume() {
    auto view = this->view();
    if (!view) return;
    view->resume();
    if (!live()) return;
    v->set(Key("isPause"), false);
    if (pending_ > 0) move(pending_);
}

void Impact::onRemove() {
    if (v) {
        auto keep = shared_from_this();
        if (auto view = this->view()) {
            view->undraw();
            view->remove();  // its "remove" reaches the delegate while the values still exist
        }
        flying_.release();
    }
    Object::onRemove();
    view_.reset();
    snapshot_.clear();
}

}  // namespace stage
