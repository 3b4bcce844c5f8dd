// The eight kings on one frame: refusal while a stage boss is up, the spawn with its slot and
// health, sprite size and tint, the aura (and the rabbits' shockwave), the damage listener's
// extras, the rich king's slam at the end of a move, the gold gas toggle, the skull king's
// entrance, the rich king's decay and the death with its stage-wide sweep and its pieces.
// What differs per king is a row of `kKings` and of `kAuras`.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "platform/transition.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/customprogressline.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage {

using namespace actionfactory::support;
using actionfactory::checkTargetNil;
using foundation::randomInt;

namespace {

// What a king's death does to the rest of the field; the death listener's `switch` carries it out.
enum class Sweep { None, KillAll, SelfDestructAll, DamageAll };
// `InGoldSpans` pays for a hit while the model's `feature` is "gold", a state the gold gas king
// enters and leaves every 5 s.
enum class Money { None, InGoldSpans, Always };

// One row per king, found by its `KingKind` as the index. Rows have to stay in the enum's order,
// here and in `kAuras`, or a king takes over another's looks and sweep.
struct KingRow {
    const char* templateKey;
    // Key in the boss record under which the king is stored. Two rows share "goldpigKing", so the
    // later of those two kings replaces the earlier one there.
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
    // Whether the slot is cleared at the death. Otherwise the record goes on holding the dead
    // king, so a reader of the slot has to test that he is live.
    bool emptiesSlot;
    bool listenerWhenOff;  // with the death switch off the caller still hears of the death
    char pieces;           // death pieces: 'A', 'B', 'C' or 0 for none
    const char* dieMotion; // style B's motion
};

// The order matters beyond the indexing: kinds up to `Skull` get the left-edge anchor in
// `spawnKing`, so a new kind placed before it would join them.
enum KingKind { Standard, Gas, GoldGas, Skull, Sobuk, GoldPig, BullRabbit, Rich };

// The aura behind a king. Its drawn size is fixed, or follows the spawn's `scale`: x by y + 0.5
// (`FromScale`) or x / 2 by y / 1.5 (`HalfScale`).
enum class AuraSize { Fixed, FromScale, HalfScale };
// For the sizes that follow the spawn, `xScale` and `yScale` have no effect and stand at 0.
struct AuraRow {
    double dx, dy;
    AuraSize size;
    double xScale, yScale;  // for `Fixed`
    bool tint;              // 200, 100, 200
    int alphaLo, alphaHi;   // tenths drawn at each loop; 0: left alone
};

// clang-format off
const AuraRow kAuras[] = {
    {60, 0, AuraSize::Fixed, 1.5, 1.7, true, 1, 8},
    {40, 0, AuraSize::Fixed, 2, 2.2, true, 1, 8},
    {40, 0, AuraSize::Fixed, 2, 2.2, true, 1, 8},
    {0, 0, AuraSize::Fixed, 2, 2.2, true, 5, 10},
    {30, 40, AuraSize::FromScale, 0, 0, true, 5, 10},
    {30, 40, AuraSize::FromScale, 0, 0, false, 5, 10},
    {0, 40, AuraSize::HalfScale, 0, 0, true, 0, 0},
    {0, 40, AuraSize::HalfScale, 0, 0, false, 0, 0},
};
// clang-format on

// What a king's listeners share: its scale and the views that go with it.
struct KingState {
    // The scale the caller gave, or the row's; the sprite itself may be drawn at another.
    double xScale = 1, yScale = 1;
    Value aura, shockwave;
    // Shared with the aura, which may outlive the king and this record.
    std::shared_ptr<bool> auraFading = std::make_shared<bool>(false);
};

// clang-format off
const KingRow kKings[] = {
    {"standardKing", "standardKing", "standardKingAction", 40, -1, 1, false, false, "standard", Sweep::None, Money::None, false, false, false, false, 'A', nullptr},
    {"gasKing", "gasKing", "gasKingAction", 40, 10, 1.5, false, false, "mushroom", Sweep::None, Money::InGoldSpans, false, false, false, false, 'B', "specialdie"},
    {"goldGasKing", "goldGasKing", "goldGasKingAction", 40, 10, 1.5, false, false, "mushroom", Sweep::KillAll, Money::InGoldSpans, false, false, false, false, 'B', "normaldie"},
    {"skullKing", "skullKing", "skullKingAction", 35, 10, 3, false, false, nullptr, Sweep::SelfDestructAll, Money::None, true, false, false, true, 0, nullptr},
    {"sobukKing", "goldpigKing", "sobukKingAction", 40, 10, 1.5, false, false, "turtle", Sweep::KillAll, Money::None, false, true, false, true, 'C', nullptr},
    {"goldpigKing", "goldpigKing", "goldpigKingAction", 40, 10, 1.5, false, true, "turtle", Sweep::KillAll, Money::Always, false, true, false, true, 'C', nullptr},
    {"bullrabbitKing", "bullrabbitKing", "bullrabbitKingAction", 35, 15, 1.3, true, false, "rabbit", Sweep::DamageAll, Money::None, false, true, true, true, 'C', nullptr},
    {"richKing", "richKing", "richKingAction", 45, 15, 1.3, true, true, "rabbit", Sweep::KillAll, Money::Always, false, true, true, true, 'C', nullptr},
};
// clang-format on

Value stageDefault(const char* slot, const std::string& key) {
    const auto& s = stageManager().v;
    return s ? s->path({"default", slot, key}) : Value();
}

// Null outside a stage, which is why `spawnKing` and the death listener test it before writing a
// slot.
TablePtr bossRecord() {
    const auto& s = stageManager().v;
    return s ? s->path({"entity", "boss"}).table() : nullptr;
}

// Replaces a callback of the same kind in the delegate, so a kind has one listener at a time.
void setKingListener(const Value& entity, const char* kind, Value fn) {
    if (const auto& d = delegateOf(entity).table()) ensureTable(*d, "listener")->set(Key(kind), std::move(fn));
}

// Locks the king for the length of one call; freed and removed kings both give null, and the
// callbacks test for that before touching him.
std::shared_ptr<Entity> liveKing(const std::weak_ptr<Object>& weak) {
    auto e = std::dynamic_pointer_cast<Entity>(weak.lock());
    return e && e->live() ? e : nullptr;
}

void tintSprite(platform::Sprite* s, int r, int g, int b) {
    if (s) s->tint = platform::Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b), 255};
}

// Makes `control` and the table under it when they are absent, so timers can be stored without
// preparation; null once the king is gone.
TablePtr controlTable(const Value& entity, const char* key) {
    auto e = entity.as<Entity>();
    if (!e || !e->live()) return nullptr;
    return ensureTable(*ensureTable(*e->v, "control"), key);
}

// Ends an action timer (an ActionRecord); nothing for anything else or an ended one.
void stopTimer(const Value& record) {
    if (auto r = record.as<ActionRecord>(); r && !r->ended())
        if (const Value remove = r->f->get("remove"); remove.isFunction()) remove(record);
}

// The gold gas king's two looks, on its aura (while there is one) and on itself, each tint
// drawn apart.
void goldGasLook(const Value& king, bool gold, const Value& aura) {
    // The damage listener pays money while this reads "gold", so the feature changes together with
    // the tint. The king has to have a model: both callers have tested him before they come here.
    modelOf(king)->set(Key("feature"), gold ? "gold" : "elite");
    auto auraView = viewOf(aura);
    auto view = viewOfEntity(king);
    for (platform::Sprite* s : {auraView ? auraView->sprite() : nullptr, view ? view->sprite() : nullptr}) {
        if (!s) continue;
        if (gold)
            tintSprite(s, 255, static_cast<int>(randomInt(200, 250)), static_cast<int>(randomInt(100, 150)));
        else
            tintSprite(s, 100, static_cast<int>(randomInt(150, 200)), static_cast<int>(randomInt(0, 50)));
    }
}

platform::Sprite* eventSprite(const Value& event) {
    auto v = viewOf(event["view"]);
    return v ? v->sprite() : nullptr;
}

Value stageDisplay() { return Value(stageManager().v)["display"]; }

// Random value in steps of 0.1: `tenths(5, 10)` gives 0.5 to 1.0, both ends included.
double tenths(int lo, int hi) { return static_cast<double>(randomInt(lo, hi)) / 10; }

// Tests that the view is still live, so a second removal, or one of an aura that has already gone
// by itself, does nothing.
void removeView(const Value& ref) {
    if (auto r = ref.as<ViewRef>(); r && r->live()) r->remove();
}

// The aura: endless, behind the king, offset and sized by its row. It stays for the death
// listener's fade; once its king is gone otherwise, it goes at its next loop.
Value makeKingAura(const Value& king, int kind, const std::shared_ptr<KingState>& state) {
    // The scale is read once, here, so it has to be in `state` beforehand. At 1.5 by 1.5
    // `FromScale` gives 1.5 by 2; at 1.3 by 1.3 `HalfScale` gives 0.65 by about 0.87.
    const AuraRow& row = kAuras[kind];
    double xs = row.xScale, ys = row.yScale;
    if (row.size == AuraSize::FromScale) {
        xs = state->xScale;
        ys = state->yScale + 0.5;
    } else if (row.size == AuraSize::HalfScale) {
        xs = state->xScale / 2;
        ys = state->yScale / 1.5;
    }
    std::weak_ptr<Object> weakKing = king.object();
    // The listener takes the flag alone: `state` holds the aura, so holding `state` from the
    // aura's own listener would tie the two in a cycle.
    const std::shared_ptr<bool> fading = state->auraFading;
    return actionfactory::view(
        T{{"target", king},
          {"position", T{{"x", row.dx}, {"y", row.dy}}},
          {"resource", T{{"resource", "resource/sprite/effect_gold"}, {"motion", "gold"}}},
          {"type", T{{"loop", 0}, {"toBack", true}, {"targetDeath", false}}},
          {"listener",
           T{{"ondraw", Function::make([xs, ys, tint = row.tint](const Value& e) -> Value {
                  // Multiplies what the view has already set rather than replacing it.
                  if (auto* s = eventSprite(e)) {
                      s->xScale *= xs;
                      s->yScale *= ys;
                      if (tint) tintSprite(s, 200, 100, 200);
                  }
                  return {};
              })},
             {"began", Function::make([weakKing, fading, kind](const Value& e) -> Value {
                  // During the death fade the alpha belongs to the transition; a fresh random
                  // value here would make the aura flash up again.
                  if (*fading) return {};
                  // `targetDeath` is off, so a king that goes without his death listener leaves
                  // the aura behind; it removes itself here.
                  if (!liveKing(weakKing)) {
                      removeView(e["view"]);
                      return {};
                  }
                  const AuraRow& row = kAuras[kind];
                  if (auto* s = eventSprite(e); s && row.alphaHi > 0) s->alpha = tenths(row.alphaLo, row.alphaHi);
                  return {};
              })}}}});
}

// The rabbits' shockwave: in front of the king, shown while its animation runs; hidden, it
// waits for the next slam.
Value makeShockwave(const Value& king) {
    return actionfactory::view(
        T{{"target", king},
          {"position", T{{"x", 0}, {"y", 10}}},
          {"resource", T{{"resource", "resource/sprite/effect_shockwave"}, {"motion", "shockwave"}}},
          {"type", T{{"loop", 0}, {"toFront", true}}},
          {"listener", T{{"began", Function::make([](const Value& e) -> Value {
                              if (auto* s = eventSprite(e)) s->isVisible = true;
                              return {};
                          })},
                         {"ended", Function::make([](const Value& e) -> Value {
                              if (auto* s = eventSprite(e)) s->isVisible = false;
                              return {};
                          })}}}});
}

// One skull crossing the screen: out from the left edge, a dash to the right, then a fade
// towards the middle, and gone.
void sendSkull() {
    const Value ref = actionfactory::view(
        T{{"displayGroup", stageDisplay()["effect"]},
          {"position", T{{"x", -20}, {"y", static_cast<double>(randomInt(100, 300))}}},
          {"resource", T{{"resource", "resource/sprite/effect_skull"}, {"motion", "normalshot"}}},
          {"type", T{{"loop", 0}, {"toFront", true}, {"flip", true}}},
          {"listener", T{{"began", Function::make([](const Value& e) -> Value {
                              if (auto* s = eventSprite(e)) s->alpha = tenths(5, 10);
                              return {};
                          })}}}});
    // No view, no transitions: the rest relies on having something to move.
    if (!ref.as<ViewRef>()) return;
    // The dash is relative: from x -20 a dash of 150 ends at 130. The second leg is absolute and
    // ends near the middle, x 330 to 370 and y 160 to 200.
    const double dash = static_cast<double>(randomInt(100, 200));
    const double dashMs = static_cast<double>(randomInt(100, 500));
    const double x = 350 + static_cast<double>(randomInt(-20, 20));
    const double y = 180 + static_cast<double>(randomInt(-20, 20));
    const double fadeMs = static_cast<double>(randomInt(100, 500));
    // The legs are chained through `onComplete`, so the fade starts where the dash ended. The view
    // loops endlessly, so the last callback has to remove it.
    actionfactory::actionTransition(
        T{{"displayObject", ref},
          {"x", dash},
          {"delta", true},
          {"time", dashMs},
          {"onComplete", Function::make([ref, x, y, fadeMs](const Value&) -> Value {
               actionfactory::actionTransition(T{{"displayObject", ref},
                                                 {"x", x},
                                                 {"y", y},
                                                 {"alpha", 0},
                                                 {"time", fadeMs},
                                                 {"onComplete", Function::make([ref](const Value&) -> Value {
                                                      removeView(ref);
                                                      return {};
                                                  })}});
               return {};
           })}});
}

// The skull king fades in over ten firings, each sending 3 to 5 skulls across.
void skullEntrance(const Value& king) {
    // Hidden first, then raised by the timer. The spacing of 100 to 300 ms is drawn once, so the
    // entrance lasts about 1 to 3 s.
    if (auto view = viewOfEntity(king); view && view->sprite()) view->sprite()->alpha = 0;
    std::weak_ptr<Object> weakKing = king.object();
    actionfactory::actionTimer(
        T{{"time", T{{"millisecond", static_cast<double>(randomInt(100, 300))}}},
          {"type", T{{"loop", 10}}},
          {"items", T{{"entrance", Function::make([weakKing](const Value&) -> Value {
                           if (auto e = liveKing(weakKing); e && e->view() && e->view()->sprite()) {
                               auto* s = e->view()->sprite();
                               // Ten steps of 0.12 add up to 1.2, so the value is held at 1: the
                               // eighth firing reaches 0.96 and the ninth is already full.
                               s->alpha = std::min(1.0, s->alpha + 0.12);
                           }
                           // Runs with or without the king: a king killed during his entrance does
                           // not stop the skulls still to come.
                           for (auto n = randomInt(3, 5); n > 0; --n) sendSkull();
                           return {};
                       })}}}});
}

// The rich king's slam at the end of a move: to the back row, the shockwave again, and the
// impact from its cell.
Value richSlam(const std::weak_ptr<Object>& weakKing, const std::shared_ptr<KingState>& state, const Value& event) {
    auto e = liveKing(weakKing);
    if (!e) return true;
    // Other phases of a move are left alone; the slam comes once, when the move has ended.
    if (event["phase"] != Value("ended")) return true;
    const Value king(e);
    const Value display = stageDisplay();
    if (auto view = e->view(); view && view->sprite())
        if (auto row = stageview::rowGroup(display, foundation::Y_MAX - 1))
            row->insert(view->sprite()->shared_from_this());
    if (const auto& d = delegateOf(king).table())
        if (auto back = stageview::rowGroup(display, 1)) d->set(Key("displayGroup"), Value(DisplayRef::wrap(back)));
    // The old motion is cleared first so that "normal" starts over and its `began` shows the wave
    // again.
    if (auto wave = viewOf(state->shockwave)) {
        wave->clearMotion();
        wave->play("normal");
    }
    auto view = e->view();
    const double xUnit = view ? view->data().xUnit : 0, yUnit = view ? view->data().yUnit : 0;
    const Value at = T{{"position", T{{"x", xUnit}, {"y", yUnit}, {"yAdd", "-=0.5"}}}};
    const auto& s = stageManager().v;
    // Start and destination are the same cell, so the bullet goes nowhere and the impact lands
    // where the king stands, half a unit less in `yUnit`.
    actionfactory::shoot(
        T{{"oneself", king},
          {"bullet", T{{"oneself", king},
                       {"direction", T{{"x", -1}, {"y", 1}}},
                       {"target", s ? s->path({"entity", "enemy", "entityManager"}) : Value()},
                       {"impact", s ? s->path({"default", "impact", "richKingImpact"}) : Value()},
                       {"startingPoint", at},
                       {"destination", T{{"position", T{{"x", xUnit}, {"y", yUnit}, {"yAdd", "-=0.5"}}}}},
                       {"params", T{{"moveCount", 1}, {"moveDuration", 100}}}}}});
    return true;
}

// What a dead king leaves: a front and back pair where it stood (style A: head and body;
// B: the "_die" sheet's back view; C: head and body at double speed, the body still). The
// king goes at the pieces' first frame.
void makeKingPieces(const EnemyFactory& f, const Value& king, const KingRow& row, double xs, double ys) {
    // Removal of the king is handed to the first piece that begins, not done here, so the king and
    // his model stay usable until then.
    auto view = viewOfEntity(king);
    if (!view || !row.pieces) return;
    auto* s = view->sprite();
    const std::string sheet = view->data().resource;
    const char style = row.pieces;
    Value views;
    if (style == 'B')
        views = T{{"back", T{{"resource", sheet + "_die"}, {"motion", row.dieMotion}}}};
    else
        views = T{{"front", T{{"resource", sheet}, {"motion", "head"}, {"y", style == 'A' ? -40 : -5}}},
                  {"back", T{{"resource", sheet}, {"motion", "body"}}}};
    std::weak_ptr<Object> weak = king.object();
    // One frame count per piece, front at 0 and back at 1. They start at -1 because they are
    // raised before use, which makes the first frame 0; shared, since the callback can be copied.
    auto frames = std::make_shared<std::array<int, 2>>(std::array<int, 2>{-1, -1});
    auto notify = [weak, frames, style, xs, ys](const Value& n) -> Value {
        auto* piece = eventSprite(n);
        if (!piece) return {};
        const Value name = n["name"];
        const bool back = n["viewname"] == Value("backView");
        if (name == Value("ondraw")) {
            if (liveKing(weak)) {
                piece->xScale *= xs;
                piece->yScale *= ys;
                if (style == 'C') piece->timeScale = 2;
            }
            return {};
        }
        if (name != Value("sprite")) return {};
        const Value phase = n["phase"];
        if (phase == Value("began")) {
            // The first piece to begin hides and removes the king, so he stays in place until his
            // remains are there; the second finds him gone and does nothing.
            if (auto e = liveKing(weak)) {
                if (e->view() && e->view()->sprite()) e->view()->sprite()->isVisible = false;
                e->remove();
            }
        } else if (phase == Value("next")) {
            const double c = ++(*frames)[back ? 1 : 0];
            enemyfactory::moveDeathPiece(n, *piece, c, style == 'C' ? enemyfactory::PieceDrift::Still
                                                                    : enemyfactory::PieceDrift::Standard);
        } else if (phase == Value("ended")) {
            enemyfactory::moveDeathPiece(n, *piece, 0, enemyfactory::PieceDrift::Standard);
        }
        return {};
    };
    enemyfactory::showDeathPieces(f, s, views, Function::make(notify));
}

}  // namespace

namespace enemyfactory {

// Takes the maximum once, at creation, so `setCommonEnemyHealth` has to run first; a later change
// of `maxHealth` would not move the upper end.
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
    // Replaces the `ui` table as a whole; `updateBossGauge` finds the gauge again under this path.
    ensureTable(*e->v, "control")->set(Key("ui"), T{{"progress", line}});
    return line;
}

// Does nothing without a gauge, so a hit that lands before the gauge is made, or after it is
// removed, passes without effect here.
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

// Order here: refuse, spawn, slot, health, AI, size, aura, listeners, then the extras of single
// kinds and the gauge. The listeners read the row again by `kind` and share `state`, which lives
// as long as one of them holds it.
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
        // A negative row asks for the heroine's, which is what the standard king uses; without a
        // heroine it is 10.
        if (y < 0) {
            auto heroine = viewOfEntity(Value(stageManager().v)["entity"]["player"]["entity"]);
            y = heroine ? heroine->data().yUnit : 10;
        }
        at = T{{"xUnit", row.x}, {"yUnit", y}};
    }
    const Value tmpl = stageDefault("entity", row.templateKey);
    const Value ai = stageDefault("ai", row.aiKey);
    // Both have to exist before the spawn, so a king is not left standing without an AI.
    if (!tmpl.isTable() || !ai.isTable()) return {};
    // The AI comes after the slot and the health: its first cycle runs at once and looks its
    // king up through the slot.
    const Value king = actionfactory::spawn(
        T{{"entity", tmpl}, {"spawnPosition", at}, {"delegate", v->get("delegate")}});
    if (!checkTargetNil(king)) return {};
    if (boss) boss->set(Key(row.slot), king);
    setCommonEnemyHealth(king);
    actionfactory::setAction(T{{"target", king}, {"action", ai}});
    // Tested again because the AI's first cycle has run by now and may have ended the king.
    if (!checkTargetNil(king)) return {};

    // Size and tint. The aura and the pieces follow the given scale even where the sprite
    // keeps its fixed factor.
    auto state = std::make_shared<KingState>();
    // Each axis falls back on its own: a `scale` with just x = 2 gives a gas king 2 by 1.5.
    state->xScale = p["scale"]["x"].toNumber().value_or(row.scale);
    state->yScale = p["scale"]["y"].toNumber().value_or(row.scale);
    // The sprite gets one factor for both axes, taken from x; y reaches the pieces and the auras
    // sized by the scale.
    const double factor = row.fixedScale ? row.scale : state->xScale;
    if (auto view = viewOfEntity(king); view && view->sprite()) {
        auto* s = view->sprite();
        // Moving the anchor alone would shift the sprite, so x and y are moved to match first: 100
        // wide at scale 1 with anchor 0.5, x drops by 50. This uses the present scale, so it has
        // to come before the factor.
        if (kind <= Skull) {
            // Grows from its left edge, vertically centred; it does not move for the change.
            s->x -= s->width() * s->xScale * (s->anchorX - 0);
            s->y -= s->height() * s->yScale * (s->anchorY - 0.5);
            s->anchorX = 0;
            s->anchorY = 0.5;
        }
        s->xScale *= factor;
        s->yScale *= factor;
        if (row.tint) tintSprite(s, 255, 255, 150);
    }

    // Made after the scale is known, and kept in `state` so that the death listener can fade it.
    state->aura = makeKingAura(king, kind, state);
    if (kind == BullRabbit || kind == Rich) state->shockwave = makeShockwave(king);

    std::weak_ptr<Object> weakKing = king.object();
    std::weak_ptr<EnemyFactory> weak = std::static_pointer_cast<EnemyFactory>(shared_from_this());
    if (kind == Rich)
        setKingListener(king, "move", Function::make([weakKing, state](const Value& event) -> Value {
                            return richSlam(weakKing, state, event);
                        }));

    setKingListener(king, "damage", Function::make([weakKing, weak, kind](const Value& event) -> Value {
        auto e = liveKing(weakKing);
        auto f = weak.lock();
        if (!e || !f || !f->live()) return {};
        const KingRow& row = kKings[kind];
        const Value entity(e);
        // Damage without an `impact` in its event earns neither money nor points; the blood and
        // the gauge do not ask for one.
        const bool byImpact = event["impact"].truthy();
        if (byImpact && (row.money == Money::Always ||
                         (row.money == Money::InGoldSpans && modelOf(entity)->get("feature") == Value("gold"))))
            f->doCommonGoldBossMoney(entity);
        if (byImpact && row.skullPoints) {
            const auto roll = randomInt(1, 100);
            // Chances of 40, 30, 20 and 10 percent: a roll of 71 misses 40 and 70 and gives 1000.
            // The average is 590 a hit.
            const double points = roll <= 40 ? 100 : roll <= 70 ? 500 : roll <= 90 ? 1000 : 2000;
            auto counter = stageScoreCounter();
            if (counter && f->switchOn("all") && f->switchOn("combo")) counter->score(points);
        }
        // 49 hits in 100 leave a stain where the sprite stands, kept 8 s after its end.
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

    // The timers and the gauge are stopped before the sweep, so nothing works on the dying king
    // while the field is cleared. After that the death switch decides: off, he is removed at once;
    // on, his pieces take over.
    setKingListener(king, "death", Function::make([weakKing, weak, kind, deathListener, state](const Value& event) -> Value {
        auto e = liveKing(weakKing);
        auto f = weak.lock();
        if (!e || !f || !f->live()) return {};
        const KingRow& row = kKings[kind];
        const Value entity(e);
        if (auto view = e->view(); view && view->sprite()) view->sprite()->isVisible = false;
        // A hidden dead king neither summons nor shoots before its removal.
        actionfactory::actionStop(T{{"target", entity}});
        removeView(state->shockwave);
        // The flag is set before the transition starts, so the aura's next loop leaves the alpha
        // to it.
        if (auto aura = state->aura.as<ViewRef>(); aura && aura->live()) {
            *state->auraFading = true;
            actionfactory::actionTransition(T{{"displayObject", state->aura},
                                              {"alpha", 0},
                                              {"xScale", 1.5},
                                              {"yScale", 1.5},
                                              {"time", 500},
                                              {"onComplete", Function::make([aura = state->aura](const Value&) -> Value {
                                                   removeView(aura);
                                                   return {};
                                               })}});
        }
        // Otherwise the toggle could still recolour the aura while it fades.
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
                // The enemies are gathered first because a self-destruct may take entries out of
                // the list that is being walked. Each is tested again before its turn, as an
                // earlier blast may have ended it.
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
            // Rows without this flag stay silent here: the caller of a standard, gas or gold gas
            // king gets no call.
            if (row.listenerWhenOff) {
                // The king wave goes on; the removed king is not touched again.
                if (row.emptiesSlot && boss) boss->set(Key(row.slot), Value());
                if (deathListener.isFunction()) deathListener(event);
            }
            return true;
        }
        // The pieces come first, while the king's view still tells them the sheet and the place;
        // the caller is told at once, without waiting for them to end.
        makeKingPieces(*f, entity, row, state->xScale, state->yScale);
        if (row.emptiesSlot && boss) boss->set(Key(row.slot), Value());
        if (deathListener.isFunction()) deathListener(event);
        return {};
    }));

    if (kind == GoldGas) {
        // He starts as elite, so hits in the first 5 s bring no money; the timer turns him to gold
        // at 5 s, back at 10 s, and so on.
        goldGasLook(king, false, state->aura);
        const Value timer = actionfactory::actionTimer(
            T{{"name", "goldGasKing_chage_feature_loop_timer"},
              {"time", T{{"millisecond", 5000}}},
              {"type", T{{"loop", 0}}},
              {"items", T{{"toggle", Function::make([weakKing, state](const Value&) -> Value {
                               auto e = liveKing(weakKing);
                               if (!e) return false;  // its king is gone: the loop ends
                               const Value entity(e);
                               goldGasLook(entity, modelOf(entity)->get("feature") != Value("gold"), state->aura);
                               return {};
                           })}}}});
        // Kept for the death listener, which stops the toggle.
        if (auto buff = controlTable(king, "buff")) buff->set(Key("changeFeature"), timer);
    }
    if (kind == Skull) skullEntrance(king);
    // The value given is the maximum, so the bar starts full.
    enemyfactory::makeBossGauge(king, 290, modelOf(king)->get("maxHealth").number());
    if (kind == Rich) {
        const Value timer = actionfactory::actionTimer(
            T{{"name", "gold_boss_debuff_hp_damage_cooltime"},
              {"time", T{{"millisecond", 500}}},
              {"type", T{{"loop", 0}}},
              {"items", T{{"decay", Function::make([weakKing](const Value&) -> Value {
                               auto e = liveKing(weakKing);
                               if (!e) return false;  // its king is gone: the loop ends
                               const Value entity(e);
                               actionfactory::damageTarget(T{{"target", entity},
                                                             {"value", modelOf(entity)->get("maxHealth")},
                                                             {"type", T{{"score", false}}}});
                               return {};
                           })}}}});
        // Stored under `debuff` because the death listener looks for it there to stop it.
        if (auto debuff = controlTable(king, "debuff")) debuff->set(Key("damage"), timer);
    }
    // The king may have ended during the set-up, so the caller gets nothing rather than a dead
    // entity.
    return checkTargetNil(king) ? king : Value();
}

// The wrappers differ in the row they name; a new king needs an enum value, a row in both tables
// and a wrapper like these.
Value EnemyFactory::spawnStandardKing(const Value& p) { return spawnKing(Standard, p); }
Value EnemyFactory::spawnGasKing(const Value& p) { return spawnKing(Gas, p); }
Value EnemyFactory::spawnGoldGasKing(const Value& p) { return spawnKing(GoldGas, p); }
Value EnemyFactory::spawnSkullKing(const Value& p) { return spawnKing(Skull, p); }
Value EnemyFactory::spawnSobukKing(const Value& p) { return spawnKing(Sobuk, p); }
Value EnemyFactory::spawnGoldPigKing(const Value& p) { return spawnKing(GoldPig, p); }
Value EnemyFactory::spawnBullRabbitKing(const Value& p) { return spawnKing(BullRabbit, p); }
Value EnemyFactory::spawnRichKing(const Value& p) { return spawnKing(Rich, p); }

}  // namespace stage
