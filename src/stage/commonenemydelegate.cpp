/*
 * Answers the events of enemies and holds the factory operations that act on all of them. `notify`
 * sorts an event by its name; for moves, damage and deaths the enemy's own listener is asked
 * first, and its `true` replaces the default handling that follows. A default death pays the drop,
 * floats the points and feeds the score counter. The handlers share the stage manager, whose `v`
 * is null when there is no stage, and the live factory, without which events are ignored. The
 * group operations walk a snapshot, because enemies may die during the walk.
 */
#include "stage/commonenemydelegate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/addedlocation.h"
#include "foundation/defaultdata.h"
#include "platform/runtime.h"
#include "platform/transition.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/defaultindemnity.h"
#include "stage/elementalmanager.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/entityenemy.h"
#include "stage/itemfactory.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"
#include "stage/targeteffectview.h"

namespace stage {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;

namespace {

std::shared_ptr<platform::DisplayObject> shared(platform::DisplayObject* d) {
    return d ? d->shared_from_this() : nullptr;
}

// A factory that has been removed counts as none. The pointer is borrowed: the caller gets no
// ownership.
EnemyFactory* theFactory() {
    auto f = enemyfactory::factory();
    return f && f->live() ? f.get() : nullptr;
}

// The listener `kind` of an enemy's delegate, asked with the event; true when it took it.
bool askListener(const Value& entity, const char* kind, const Value& event) {
    const Value fn = delegateOf(entity)["listener"][kind];
    // Only the value `true` takes the event; a missing listener or another answer lets the default
    // handling go on.
    return fn.isFunction() && fn(event) == Value(true);
}

bool hasExtra(const Value& entity) {
    const TablePtr q = fieldOf(entity, "model")["quality"].table();
    // The presence of the key decides, not its value: doDamageEnemyAll writes 0 there, and that
    // counts as extra.
    return q && q->has(Key("extra"));
}

// Row layer `Y_MAX` − row of the factory's display, held to 1..Y_MAX.
std::shared_ptr<platform::Group> fallbackLayer(const EnemyFactory& f, double row) {
    // Layers fall as rows rise: row 1 gives Y_MAX − 1 and row 2 one less. A row below 1 is treated
    // as row 1.
    row = std::max(1.0, row);
    const auto layer = static_cast<std::int64_t>(
        std::clamp(std::floor(foundation::Y_MAX - row), 1.0, static_cast<double>(foundation::Y_MAX)));
    return stageview::rowGroup(f.display(), layer);
}

void onSprite(EnemyFactory& f, const Value& event) {
    const Value entity = event["entity"];
    auto view = viewOfEntity(entity);
    if (f.switchOn("drawRect") && view && view->sprite()) {
        auto* s = view->sprite();
        auto rect = platform::newRect(s->x, s->y, s->width(), s->height());
        rect->setFillColor(100, 100, 100, 100);
    }
    const Value motion = event["nowMotion"];
    if (!motion.isText() || motion.text() != "move") return;
    // Asked before the phase is looked at, so the listener hears of every phase of the move and
    // not just its end.
    if (askListener(entity, "move", event)) return;
    const Value phase = event["phase"];
    // The layer changes only when a move has ended, and a boss keeps the layer it has.
    if (!phase.isText() || phase.text() != "ended" || modelName(entity) == "boss" || !view || !view->sprite()) return;
    const TablePtr delegate = delegateOf(entity).table();
    // In a stage setDisplayLayer places the view and its answer names the row group. Without one
    // the sprite is put into a row of the factory's own display. Either way the delegate's
    // `displayGroup` is brought into line with the new row.
    if (stageManager().v) {
        const Value layer = actionfactory::setDisplayLayer(T{{"view", fieldOf(entity, "view")}});
        if (layer.isNumber() && delegate)
            if (auto g = stageview::rowGroup(Value(stageManager().v)["display"],
                                             static_cast<std::int64_t>(layer.number())))
                delegate->set(Key("displayGroup"), DisplayRef::wrap(g));
        return;
    }
    if (auto g = fallbackLayer(f, view->data().yUnit)) {
        g->insert(shared(view->sprite()));
        if (delegate) delegate->set(Key("displayGroup"), DisplayRef::wrap(g));
    }
}

void onDraw(EnemyFactory& f, const Value& event) {
    auto sprite = displayOf(event["target"]);
    if (!sprite || f.display().isNil()) return;
    // Without a stage a drawn sprite starts in row group 1; onSprite moves it to the layer of its
    // row when a move ends.
    if (stageManager().v) {
        actionfactory::setDisplayLayer(T{{"displayObject", event["target"]}});
    } else if (auto g = stageview::rowGroup(f.display(), 1)) {
        g->insert(sprite);
    }
}

Value onDamage(EnemyFactory& f, const Value& event) {
    const Value entity = event["entity"];
    if (askListener(entity, "damage", event)) return true;
    const Value impact = event["impact"];
    // Stands before the score checks, so a blow that scores nothing still does its elemental
    // damage.
    if (f.switchOn("elementalDamage"))
        elementalmanager::doDamage(T{{"oneself", entity}, {"impact", impact}});
    // Only an explicit `false` stops the count; an impact or event that says nothing about score
    // counts as a hit.
    if (fieldOf(impact, "model")["type"]["score"] == Value(false)) return {};
    if (hasExtra(entity)) return {};
    if (event["type"]["score"] == Value(false)) return {};
    if (auto counter = stageScoreCounter(); counter && f.switchOn("hit")) {
        counter->hit();
        actionfactory::changeStrongForCombo();
    }
    return {};
}

// The points rise 25 points and fade in 1000 ms on the screen's root, not held by a pause.
void floatPoints(double x, double y, const std::string& label, double points) {
    auto group = platform::newGroup();
    platform::TextOptions lo;
    lo.text = label;
    lo.x = x + 2;
    lo.y = y - 10;
    lo.fontSize = 10;
    lo.parent = group.get();
    platform::newText(lo);
    platform::TextOptions po;
    po.text = numberText(points);
    po.x = x;
    po.y = y;
    po.fontSize = 12;
    po.parent = group.get();
    platform::newText(po);
    platform::TransitionParams p;
    // The texts are placed inside the group and the group itself moves, so one transition carries
    // label and number together.
    p.y = -25;
    p.alpha = 0;
    p.time = 1000;
    std::weak_ptr<platform::Group> weak = group;
    // The group is taken away once faded; otherwise every kill would leave an invisible one
    // behind.
    p.onComplete = [weak] {
        if (auto g = weak.lock()) g->removeSelf();
    };
    platform::transitionTo(group, std::move(p));
}

Value onDeath(EnemyFactory& f, const Value& event) {
    const Value target = event["target"];
    const TablePtr model = checkTargetNil(target) ? modelOf(target) : nullptr;
    // Done before the listener is asked, so an enemy leaves the stage's group even when its
    // listener takes over the death.
    if (stageManager().v && model)
        removeFromGroup(stageManager().v->path({"entity", "enemy", "group"}).table(),
                        model->get("index"));
    if (askListener(target, "death", event)) return true;
    // An extra enemy ends here: no drop, no points, no count of the kill.
    if (!model || hasExtra(target)) return {};
    f.doIndemnity(target);
    auto view = viewOfEntity(target);
    // Without a view the enemy is scored as if it stood in column 0.
    const double column = view ? view->data().xUnit : 0;
    const int band = defaultindemnity::scoreBandForColumn(column);
    const int d = static_cast<int>(numberOr(f.value("gameModeDifficultIndex"), 1));
    const double points = commonenemydelegate::killPoints(
        column, numberOr(model->get("maxHealth")), d, numberOr(f.value("nWeaponLevel"), 1),
        defaultindemnity::nowScore().value_or(1));
    if (auto* s = view ? view->sprite() : nullptr)
        floatPoints(s->x, s->y, defaultindemnity::scoreLabelForBand(band), points);
    // The points have already been shown by now; the "combo" switch only decides whether kill,
    // score and the stage's death count are recorded.
    if (auto counter = stageScoreCounter(); counter && f.switchOn("combo")) {
        counter->kill(f.updateEnemyCode(target));
        counter->score(points);
        if (stageManager().v)
            if (auto deaths = stageManager().v->path({"entity", "enemy", "deathGroup"}).table()) {
                // Deaths are counted by model name, a name not yet in the table starting from 0.
                const Key name(modelName(target));
                deaths->set(name, numberOr(deaths->get(name)) + 1);
            }
    }
    return {};
}

}  // namespace

namespace commonenemydelegate {

// Points grow with the enemy's health and shrink threefold for each step of `d`. With nowScore 1,
// a multiple of 2, maxHealth 100 and d 1, the first rounding gives 66. Weapon level 10 makes that
// 46.2, so 46; level 18 divides it by 4 to 16.5, so 16. At d 2 the start is 22, which level 10
// leaves alone and level 18 halves to 11.
double killPoints(double column, double maxHealth, int d, double weaponLevel, double nowScore) {
    const int band = defaultindemnity::scoreBandForColumn(column);
    const double multiple = defaultindemnity::scoreMultipleForBand(band);
    double points = std::floor(nowScore * multiple * (maxHealth / std::pow(3.0, d)));
    if (weaponLevel > 17)
        points = points / std::pow(2.0, 3 - d);
    else if (weaponLevel > 7 && d == 1)
        points = points * 0.7;
    return std::floor(points);
}

// Gives `true` when a listener took over a health, damage or death event, and nothing in other
// cases, unknown names and events without a text name included.
Value notify(const Value& event) {
    EnemyFactory* f = theFactory();
    if (!f || !event.isTable()) return {};
    const Value nameValue = event["name"];
    if (!nameValue.isText()) return {};
    const std::string& name = nameValue.text();
    if (name == "sprite") {
        onSprite(*f, event);
    } else if (name == "ondraw") {
        onDraw(*f, event);
    } else if (name == "changeHealth") {
        // This event and "death" carry the enemy as `target`; "sprite", "damage" and "remove"
        // carry it as `entity`.
        if (askListener(event["target"], "health", event)) return true;
    } else if (name == "damage") {
        return onDamage(*f, event);
    } else if (name == "death") {
        return onDeath(*f, event);
    } else if (name == "remove") {
        const Value entity = event["entity"];
        if (checkTargetNil(entity)) actionfactory::remove(T{{"target", entity}});
    }
    return {};
}

// Each call makes a new table with its own empty `v`; the function in it keeps no state of its
// own.
Value create() {
    return T{{"v", T{}}, {"notify", Function::make(notify, "CommonEnemyDelegate.notify")}};
}

}  // namespace commonenemydelegate

Value EnemyFactory::createCommonDelegate() {
    return commonenemydelegate::create();
}

Value EnemyFactory::createEntity(const Value& params) {
    return entityenemy::createEntity(params);
}

namespace {

// The live entities of a manager's list, holes left out: a snapshot to walk.
std::vector<std::shared_ptr<Entity>> liveEnemies(const Value& manager) {
    // The list shares ownership, so an enemy removed during a walk stays a valid object. It may no
    // longer be live, though, which is why the callers ask `live()` again at each step.
    std::vector<std::shared_ptr<Entity>> out;
    auto m = manager.as<EntityManager>();
    if (!m || !m->live()) return out;
    m->list()->forEach([&](const Key&, const Value& e) {
        if (auto entity = entityOf(e)) out.push_back(entity);
    });
    return out;
}

}  // namespace

void EnemyFactory::doDamageEnemyAll(const Value& value, const Value& who) {
    if (!live()) return;
    for (const auto& e : liveEnemies(v->get("entityManager"))) {
        if (!e->live()) continue;  // died or went during the walk
        const Value entity(e);
        // Set before the blow, so that a death it causes finds the mark and pays nothing. Only a
        // blow from "player" leaves the reward in place.
        if (who != Value("player"))
            ensureTable(*modelOf(entity), "quality")->set(Key("extra"), 0);
        // Without a value each enemy is dealt its own current health; a value of 10 deals 10 to
        // each.
        const Value amount = value.isNil() ? modelOf(entity)->get("health") : value;
        e->notify(T{{"target", entity}, {"name", "damage"}, {"value", amount}});
    }
}

void EnemyFactory::doKillEnemyAll(const Value& params) {
    const auto& s = stageManager().v;
    const TablePtr group = s ? s->path({"entity", "enemy", "group"}).table() : nullptr;
    if (!group) return;
    // The default type carries `score` false, the same mark that makes onDamage skip its hit
    // count.
    const Value type = params["type"].isNil() ? Value(T{{"score", false}}) : params["type"];
    // Each death takes its entry out of the group meanwhile: the walk skips what went.
    group->forEach([&](const Key&, const Value& entry) {
        const Value enemy = actionfactory::getParam(entry);
        if (!checkTargetNil(enemy)) return;
        actionfactory::selfDeternination(T{{"oneself", enemy}, {"type", type}});
    });
}

// Writes `Play` 0 into the quality of each live enemy; doPlayEnemyAll sets that entry to nothing
// again. Enemies that join the list later are not touched.
void EnemyFactory::doStopEnemyAll() {
    if (!live()) return;
    for (const auto& e : liveEnemies(v->get("entityManager")))
        if (e->live()) ensureTable(*modelOf(Value(e)), "quality")->set(Key("Play"), 0);
}

void EnemyFactory::doPlayEnemyAll() {
    if (!live()) return;
    for (const auto& e : liveEnemies(v->get("entityManager")))
        if (e->live()) ensureTable(*modelOf(Value(e)), "quality")->set(Key("Play"), Value());
}

// `fn` may remove enemies as it goes: the walk is over a snapshot, and those no longer live are
// passed over.
void EnemyFactory::doActionEnemyAll(const Value& fn) {
    if (!live() || !fn.isFunction()) return;
    for (const auto& e : liveEnemies(v->get("entityManager")))
        if (e->live()) fn(Value(e));
}

// A name containing "standard" and "elite" in mode 2 gives `MST_ZOMBIE_02S`. A name with none of
// the listed kinds gives nothing.
Value EnemyFactory::updateEnemyCode(const Value& entity) const {
    if (!checkTargetNil(entity) || !entity.object()) return {};
    const std::string name = modelName(entity);
    static const char* const kinds[][2] = {{"standard", "ZOMBIE"}, {"mushroom", "MUSHROOM"},
                                           {"rabbit", "RABBIT"},   {"turtle", "PIGZOM"},
                                           {"ghoul", "ZOMBIE"},    {"skull", "SKULL"}};
    const char* code = nullptr;
    // The first kind found in the name wins, so the order of the table matters for a name that
    // contains two of them.
    for (const auto& k : kinds)
        if (name.find(k[0]) != std::string::npos) {
            code = k[1];
            break;
        }
    if (!code) return {};
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    // "gold" is tested before "elite", so a name with both gets R.
    const std::string letter = name.find("gold") != std::string::npos    ? "R"
                               : name.find("elite") != std::string::npos ? "S"
                                                                         : "N";
    return std::string("MST_") + code + "_0" + std::to_string(mode ? mode->index : 1) + letter;
}

namespace {

// The coin plays its kind as soon as it is drawn and again at every end.
void flyCoin(EnemyFactory& f, const battle::View& enemy, double money) {
    // The kind follows from an exact match with the amounts of levels 3 and 2; any other sum flies
    // as bronze.
    const std::string kind = money == defaultindemnity::moneyAmount(3)   ? "gold"
                             : money == defaultindemnity::moneyAmount(2) ? "silver"
                                                                         : "bronze";
    battle::ViewParams vp;
    vp.view.resource = "resource/sprite/item_coin";
    vp.view.motion["normal"] = kind;
    vp.view.xSize = foundation::unitX(1);
    vp.view.ySize = foundation::unitY(1);
    // The delegate has to exist before the coin does, so it reaches the coin through this holder,
    // filled after `create`. Until then its events do nothing. The pointer inside is weak so that
    // the coin's delegate does not keep the coin itself alive.
    auto holder = std::make_shared<std::weak_ptr<battle::View>>();
    vp.delegate = [holder](foundation::NotifyEvent& e) -> foundation::Reply {
        auto coin = holder->lock();
        if (!coin || e.name != "sprite") return nullptr;
        if (coin->sprite()) coin->sprite()->isVisible = true;
        if (e.phase == "ended") {
            coin->clearMotion();
            coin->play("normal");
        }
        return nullptr;
    };
    auto coin = battle::View::create(vp);
    *holder = coin;
    // A coin that cannot be drawn is removed at once and no flight starts.
    if (!coin->draw()) {
        coin->remove();
        return;
    }
    battle::UnitMove to;
    to.x = enemy.data().xUnit;
    to.y = enemy.data().yUnit;
    to.r = 0;
    coin->moveUnitTo(to);
    coin->clearMotion();
    coin->play("normal");
    auto* rt = platform::Runtime::currentOrNull();
    const double width = rt ? rt->contentWidth() : 480;
    std::weak_ptr<EnemyFactory> weakFactory = std::static_pointer_cast<EnemyFactory>(f.shared_from_this());
    // Remembers which stage the coin was earned in. If the stage's table has been replaced or
    // dropped when the coin lands, the coin is still removed but its money is not added to the
    // counter.
    std::weak_ptr<Table> weakState = stageManager().v;
    auto ref = ViewRef::wrap(coin);
    actionfactory::actionTransition(
        T{{"displayObject", ref},
          {"x", width - 10},
          {"y", 40},
          {"rotation", 0},
          {"time", 500},
          {"onComplete", Function::make([ref, weakFactory, weakState, money](const Value&) -> Value {
               if (ref->live()) ref->remove();
               auto factory = weakFactory.lock();
               if (!factory || !factory->live() || weakState.lock() != stageManager().v) return {};
               if (auto counter = stageScoreCounter(); counter && factory->switchOn("hit"))
                   counter->gold(money);
               return {};
           })}});
}

}  // namespace

// Item and money are independent, so one enemy can drop both. A model without an `indemnity` table
// drops nothing.
void EnemyFactory::doIndemnity(const Value& entity) {
    if (!live() || !checkTargetNil(entity)) return;
    const TablePtr model = modelOf(entity);
    const Value drop = model ? model->get("indemnity") : Value();
    if (!drop.isTable()) return;
    auto view = viewOfEntity(entity);
    auto* sprite = view ? view->sprite() : nullptr;
    const Value item = drop["items"];
    if (item.isText() && !item.text().empty()) {
        const std::string key = item.text();
        // The effect's delegate may outlive the factory, so it holds the factory weakly and looks
        // again when it is called.
        std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());
        const Value tDefault = defaultindemnity::getDrop()->path({"items", "params", key});
        auto delegate = T{{"notify", Function::make([weak, key, tDefault](const Value& notice) -> Value {
                               // The item takes effect when the title announces its removal, not
                               // at the moment of death.
                               if (notice["name"] != Value("remove")) return {};
                               auto f = weak.lock();
                               // If the factory has no stage by then, the item is dropped without
                               // effect.
                               if (f && f->live() && !f->stage().isNil()) f->applyDroppedItem(key, tDefault);
                               return {};
                           })}};
        // The title appears where the enemy's sprite stood, or at (0, 0) without one. The front
        // motion is named after the item: "superbomb" plays "superbombfront".
        const Value title = targetEffectView::create(
            T{{"type", T{{"loop", 1}, {"endDelay", 1000}}},
              {"x", sprite ? sprite->x : 0},
              {"y", sprite ? sprite->y : 0},
              {"displayGroup", display()["ui"]},
              {"view", T{{"front", T{{"resource", "resource/sprite/effect_item_title"}, {"motion", key + "front"}}},
                         {"back", T{{"resource", "resource/sprite/effect_item_title"}, {"motion", "fieldback"}}}}},
              {"delegate", delegate}});
        if (const TablePtr control = tableOf(entity, "control")) control->set(Key("indemnity"), title);
    }
    const double money = numberOr(drop["money"]);
    // The coin starts from the enemy's cell, so it needs the view; a sum of 0 sends none.
    if (money != 0 && view) flyCoin(*this, *view, money);
}

void EnemyFactory::applyDroppedItem(const std::string& key, const Value& tDefault) {
    // The icon stands off the screen and its operation runs at once, without a tap.
    Value params;
    // The superbomb is given the stage's whole enemy manager as its targets, every other item the
    // player.
    if (key == "superbomb") {
        params = T{{"keyName", key},
                   {"targetList", Value(stageManager().v)["entity"]["enemy"]["entityManager"]},
                   {"displayGroup", display()["effect"]},
                   {"tDefault", tDefault}};
    } else {
        params = T{{"keyName", key}, {"target", value("player")}, {"tDefault", tDefault}};
    }
    // The position goes into a copy, so the operation below gets the parameters without the
    // off-screen x and y.
    Value made = tablephase::copy(params);
    made.table()->set(Key("x"), -200);
    made.table()->set(Key("y"), -200);
    const Value icon = itemfactory::createItem(made);
    const auto& object = icon.object();
    // The operation is looked up under the item's own key; if the icon was not made or has none,
    // nothing happens.
    const Value op = object && object->live() ? object->v->path({"f", key}) : Value();
    if (op.isFunction()) op(params);
}

}  // namespace stage
