// The eight kings on one frame: refusal while a stage boss is up, the spawn with its slot and
// health, sprite size and tint, the damage listener's extras, the gold gas toggle, the rich
// king's decay and the death with its stage-wide sweep. What differs per king is a row of
// `kKings`.
#include <cmath>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/customprogressline.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/tablebuilder.h"

namespace stage {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;
using foundation::randomInt;

namespace {

enum class Sweep { None, KillAll, SelfDestructAll, DamageAll };
enum class Money { None, InGoldSpans, Always };

struct KingRow {
    const char* templateKey;
    const char* slot;
    const char* aiKey;
    double x, y;  // default cell; y < 0: the heroine's row
    double scale;
    bool fixedScale;  // drawn at `scale` whatever the parameters say
    bool tint;        // 255, 255, 150
    const char* deathSound;  // stem, or null
    Sweep sweep;
    Money money;
    bool skullPoints;
    bool blood;
    bool emptiesSlot;
    bool listenerWhenOff;  // with the death switch off the caller still hears of the death
};

enum KingKind { Standard, Gas, GoldGas, Skull, Sobuk, GoldPig, BullRabbit, Rich };

// clang-format off
const KingRow kKings[] = {
    {"standardKing", "standardKing", "standardKingAction", 40, -1, 1, false, false, "standard", Sweep::None, Money::None, false, false, false, false},
    {"gasKing", "gasKing", "gasKingAction", 40, 10, 1.5, false, false, "mushroom", Sweep::None, Money::InGoldSpans, false, false, false, false},
    {"goldGasKing", "goldGasKing", "goldGasKingAction", 40, 10, 1.5, false, false, "mushroom", Sweep::KillAll, Money::InGoldSpans, false, false, false, false},
    {"skullKing", "skullKing", "skullKingAction", 35, 10, 3, false, false, nullptr, Sweep::SelfDestructAll, Money::None, true, false, false, true},
    {"sobukKing", "goldpigKing", "sobukKingAction", 40, 10, 1.5, false, false, "turtle", Sweep::KillAll, Money::None, false, true, false, true},
    {"goldpigKing", "goldpigKing", "goldpigKingAction", 40, 10, 1.5, false, true, "turtle", Sweep::KillAll, Money::Always, false, true, false, true},
    {"bullrabbitKing", "bullrabbitKing", "bullrabbitKingAction", 35, 15, 1.3, true, false, "rabbit", Sweep::DamageAll, Money::None, false, true, true, true},
    {"richKing", "richKing", "richKingAction", 45, 15, 1.3, true, true, "rabbit", Sweep::KillAll, Money::Always, false, true, true, true},
};
// clang-format on

Value stageDefault(const char* slot, const std::string& key) {
    const auto& s = stageManager().v;
    return s ? s->path({"default", slot, key}) : Value();
}

TablePtr bossRecord() {
    const auto& s = stageManager().v;
    return s ? s->path({"entity", "boss"}).table() : nullptr;
}

void setKingListener(const Value& entity, const char* kind, Value fn) {
    if (const auto& d = delegateOf(entity).table()) ensureTable(*d, "listener")->set(Key(kind), std::move(fn));
}

std::shared_ptr<Entity> liveKing(const std::weak_ptr<Object>& weak) {
    auto e = std::dynamic_pointer_cast<Entity>(weak.lock());
    return e && e->live() ? e : nullptr;
}

void tintSprite(platform::Sprite* s, int r, int g, int b) {
    if (s) s->tint = platform::Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b), 255};
}

TablePtr controlTable(const Value& entity, const char* key) {
    auto e = entity.as<Entity>();
    if (!e || !e->live()) return nullptr;
    return ensureTable(*ensureTable(*e->v, "control"), key);
}

void stopTimer(const Value& record) {
    if (const Value f = record["f"]; f.isTable() && f["remove"].isFunction()) f["remove"](record);
}

// The gold gas king's two looks.
void goldGasLook(const Value& king, bool gold) {
    modelOf(king)->set(Key("feature"), gold ? "gold" : "elite");
    auto view = viewOfEntity(king);
    if (gold)
        tintSprite(view ? view->sprite() : nullptr, 255, static_cast<int>(randomInt(200, 250)),
                   static_cast<int>(randomInt(100, 150)));
    else
        tintSprite(view ? view->sprite() : nullptr, 100, static_cast<int>(randomInt(150, 200)),
                   static_cast<int>(randomInt(0, 50)));
}

}  // namespace

namespace enemyfactory {

Value makeBossGauge(const Value& king, double x, double value) {
    auto e = king.as<Entity>();
    if (!e || !e->live()) return {};
    const double max = modelOf(king)->get("maxHealth").number();
    auto line = customprogressline::create(
        T{{"x", x},
          {"y", 320 - 42},
          {"width", 150},
          {"height", 30},
          {"progressPadding", 2},
          {"objectBackground", "resource/image/ui_gauge_hp_boss_back.png"},
          {"objectProgress", "resource/image/ui_gauge_hp_boss_bar.png"},
          {"objectOverlay", "resource/image/ui_gauge_hp_boss_highlight.png"},
          {"value", value},
          {"valueMin", 0},
          {"valueMax", max}});
    if (auto ui = displayAs<platform::Group>(Value(stageManager().v)["display"]["ui"]);
        ui && line->displayObjects())
        ui->insert(0, line->displayObjects());
    ensureTable(*e->v, "control")->set(Key("ui"), T{{"progress", line}});
    return line;
}

void updateBossGauge(const Value& king, bool remove) {
    auto e = king.as<Entity>();
    if (!e || !e->live()) return;
    auto line = e->v->path({"control", "ui", "progress"}).as<customprogressline::ProgressLine>();
    if (!line || !line->live()) return;
    if (remove)
        line->removeSelf();
    else
        line->setValue(modelOf(king)->get("health").number());
}

}  // namespace enemyfactory

Value EnemyFactory::spawnKing(int kind, const Value& given) {
    if (!live()) return {};
    const KingRow& row = kKings[kind];
    const Value p = given.isTable() ? given : Value(T{});
    const Value deathListener = p["deathListener"];
    const TablePtr boss = bossRecord();
    if (boss && boss->get("entity").truthy()) {
        if (deathListener.isFunction()) deathListener();
        return {};
    }
    Value at = p["spawnPosition"];
    if (!at.isTable()) {
        double y = row.y;
        if (y < 0) {
            auto heroine = viewOfEntity(Value(stageManager().v)["entity"]["player"]["entity"]);
            y = heroine ? heroine->data().yUnit : 10;
        }
        at = T{{"xUnit", row.x}, {"yUnit", y}};
    }
    const Value tmpl = stageDefault("entity", row.templateKey);
    const Value ai = stageDefault("ai", row.aiKey);
    if (!tmpl.isTable() || !ai.isTable()) return {};
    // The AI comes after the slot and the health: its first cycle runs at once and looks its
    // king up through the slot.
    const Value king = actionfactory::spawn(
        T{{"entity", tmpl}, {"spawnPosition", at}, {"delegate", v->get("delegate")}});
    if (!checkTargetNil(king)) return {};
    if (boss) boss->set(Key(row.slot), king);
    setCommonEnemyHealth(king);
    actionfactory::setAction(T{{"target", king}, {"action", ai}});
    if (!checkTargetNil(king)) return {};

    // Size and tint.
    const double factor = row.fixedScale ? row.scale : p["scale"]["x"].toNumber().value_or(row.scale);
    if (auto view = viewOfEntity(king); view && view->sprite()) {
        auto* s = view->sprite();
        s->xScale *= factor;
        s->yScale *= factor;
        if (row.tint) tintSprite(s, 255, 255, 150);
    }

    std::weak_ptr<Object> weakKing = king.object();
    std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());

    setKingListener(king, "damage", Function::make([weakKing, weak, kind](const Value& event) -> Value {
        auto e = liveKing(weakKing);
        auto f = weak.lock();
        if (!e || !f || !f->live()) return {};
        const KingRow& row = kKings[kind];
        const Value entity(e);
        const bool byImpact = event["impact"].truthy();
        if (byImpact && (row.money == Money::Always ||
                         (row.money == Money::InGoldSpans && modelOf(entity)->get("feature") == Value("gold"))))
            f->doCommonGoldBossMoney(entity);
        if (byImpact && row.skullPoints) {
            const auto roll = randomInt(1, 100);
            const double points = roll <= 40 ? 100 : roll <= 70 ? 500 : roll <= 90 ? 1000 : 2000;
            auto counter = stageScoreCounter();
            if (counter && f->switchOn("all") && f->switchOn("combo")) counter->score(points);
        }
        if (row.blood && randomInt(1, 100) < 50) {
            if (auto view = e->view(); view && view->sprite()) {
                auto* s = view->sprite();
                actionfactory::view(
                    T{{"displayGroup", Value(stageManager().v)["display"]["die"]},
                      {"position", T{{"x", s->x}, {"y", s->y}}},
                      {"resource", T{{"resource", "resource/sprite/entity_boss_die"}, {"motion", "blood"}}},
                      {"time", T{{"removeDelay", 8000}}},
                      {"type", T{{"toBack", true}}},
                      {"listener", T{{"began", Function::make([](const Value& ev) -> Value {
                                          if (auto v = viewOf(ev["view"]); v && v->sprite())
                                              v->sprite()->rotation = static_cast<double>(randomInt(-30, 40));
                                          return {};
                                      })}}}});
            }
        }
        enemyfactory::updateBossGauge(entity);
        return {};
    }));

    setKingListener(king, "death", Function::make([weakKing, weak, kind, deathListener](const Value& event) -> Value {
        auto e = liveKing(weakKing);
        auto f = weak.lock();
        if (!e || !f || !f->live()) return {};
        const KingRow& row = kKings[kind];
        const Value entity(e);
        if (auto view = e->view(); view && view->sprite()) view->sprite()->isVisible = false;
        // A hidden dead king neither summons nor shoots before its removal.
        actionfactory::actionStop(T{{"target", entity}});
        if (auto buff = controlTable(entity, "buff")) {
            stopTimer(buff->get("changeFeature"));
            buff->set(Key("changeFeature"), Value());
        }
        if (auto debuff = controlTable(entity, "debuff")) stopTimer(debuff->get("damage"));
        enemyfactory::updateBossGauge(entity, true);
        if (row.deathSound)
            actionfactory::soundEffect(
                T{{"resource", std::string("resource/sound/") + row.deathSound + "_dead.wav"}});
        switch (row.sweep) {
            case Sweep::KillAll: f->doKillEnemyAll(); break;
            case Sweep::SelfDestructAll: {
                std::vector<Value> all;
                if (auto m = f->value("entityManager").as<Object>(); m && m->live())
                    m->v->get("list").table()->forEach([&](const Key&, const Value& x) {
                        if (checkTargetNil(x)) all.push_back(x);
                    });
                for (const auto& x : all)
                    if (checkTargetNil(x)) actionfactory::selfDeternination(T{{"oneself", x}});
                break;
            }
            case Sweep::DamageAll: f->doDamageEnemyAll(); break;
            case Sweep::None: break;
        }
        const TablePtr boss = bossRecord();
        if (!f->switchOn("death")) {
            actionfactory::remove(T{{"target", entity}});
            if (row.listenerWhenOff) {
                // The king wave goes on; the removed king is not touched again.
                if (row.emptiesSlot && boss) boss->set(Key(row.slot), Value());
                if (deathListener.isFunction()) deathListener(event);
            }
            return true;
        }
        if (row.emptiesSlot && boss) boss->set(Key(row.slot), Value());
        if (deathListener.isFunction()) deathListener(event);
        return {};
    }));

    enemyfactory::makeBossGauge(king, 290, modelOf(king)->get("maxHealth").number());
    if (kind == GoldGas) {
        goldGasLook(king, false);
        const Value timer = actionfactory::actionTimer(
            T{{"name", "goldGasKing_chage_feature_loop_timer"},
              {"time", T{{"millisecond", 5000}}},
              {"type", T{{"loop", 0}}},
              {"items", T{{"toggle", Function::make([weakKing](const Value&) -> Value {
                               auto e = liveKing(weakKing);
                               if (!e) return {};
                               const Value entity(e);
                               goldGasLook(entity, modelOf(entity)->get("feature") != Value("gold"));
                               return {};
                           })}}}});
        if (auto buff = controlTable(king, "buff")) buff->set(Key("changeFeature"), timer);
    }
    if (kind == Rich) {
        const Value timer = actionfactory::actionTimer(
            T{{"name", "gold_boss_debuff_hp_damage_cooltime"},
              {"time", T{{"millisecond", 500}}},
              {"type", T{{"loop", 0}}},
              {"items", T{{"decay", Function::make([weakKing](const Value&) -> Value {
                               auto e = liveKing(weakKing);
                               if (!e) return {};
                               const Value entity(e);
                               actionfactory::damageTarget(T{{"target", entity},
                                                             {"value", modelOf(entity)->get("maxHealth")},
                                                             {"type", T{{"score", false}}}});
                               return {};
                           })}}}});
        if (auto debuff = controlTable(king, "debuff")) debuff->set(Key("damage"), timer);
    }
    return checkTargetNil(king) ? king : Value();
}

Value EnemyFactory::spawnStandardKing(const Value& p) { return spawnKing(Standard, p); }
Value EnemyFactory::spawnGasKing(const Value& p) { return spawnKing(Gas, p); }
Value EnemyFactory::spawnGoldGasKing(const Value& p) { return spawnKing(GoldGas, p); }
Value EnemyFactory::spawnSkullKing(const Value& p) { return spawnKing(Skull, p); }
Value EnemyFactory::spawnSobukKing(const Value& p) { return spawnKing(Sobuk, p); }
Value EnemyFactory::spawnGoldPigKing(const Value& p) { return spawnKing(GoldPig, p); }
Value EnemyFactory::spawnBullRabbitKing(const Value& p) { return spawnKing(BullRabbit, p); }
Value EnemyFactory::spawnRichKing(const Value& p) { return spawnKing(Rich, p); }

}  // namespace stage
