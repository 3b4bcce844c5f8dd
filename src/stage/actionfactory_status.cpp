// Strength and status changes: numbers of a model changed and put back. The value from before
// a change is kept in the same model under the field's name + "Base"; the combo rule and the
// timed changes share that slot.
#include <cmath>

#include "foundation/defaultdata.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stage/viewevents.h"

namespace stage::actionfactory {

using namespace support;

namespace {

// Tells a text to be calculated from one to be stored as it is. The operator may stand anywhere in
// the text; a number is not arithmetic and is assigned directly.
bool isArithmetic(const Value& v) {
    if (!v.isText()) return false;
    for (const char* op : {"+=", "-=", "*=", "/="})
        if (v.text().find(op) != std::string::npos) return true;
    return false;
}

// Applies a percent to `field` from its saved base (c > 0) or puts the base back (c = 0).
void strengthen(Table& model, const std::string& field, double c, double percent) {
    const Key baseKey(field + "Base");
    if (c > 0) {
        // The base is saved once and each later percent is taken from it, so changes don't
        // compound. With damage 50, 20 percent gives 60, and a following 30 percent gives 65, not
        // 78.
        if (!model.has(baseKey)) model.set(baseKey, model.get(field));
        const double base = numberOr(model.get(baseKey));
        // floor rounds toward the lower number for cuts as well: on a base of 55, 15 percent adds
        // 8, while -15 percent takes away 9.
        model.set(Key(field), base + std::floor(base * percent / 100));
    } else if (model.has(baseKey)) {
        model.set(Key(field), model.get(baseKey));
        // Clearing the slot lets the next change save a fresh base. Without a saved base the field
        // is left alone, so putting back twice does no harm.
        model.set(baseKey, Value());
    }
}

}  // namespace

Value changeStrongEnemy(const Value& entity) {
    const Value e = getParam(entity);
    if (!checkTargetNil(e)) return false;
    const TablePtr model = modelOf(e);
    if (!model) return false;
    const auto combo = foundation::defaultdata::comboStrong();
    // countChange just switches the change on or off; the size comes from the percent alone.
    strengthen(*model, "actionDuration", combo.countChange, combo.enemyActionDuration);
    return {};
}

Value changeStrongPlayer(const Value&) {
    const Value player = getPlayer();
    if (!checkTargetNil(player)) return {};
    const auto combo = foundation::defaultdata::comboStrong();
    const double c = combo.countChange;
    const double d = combo.playerDamage;
    const auto& impacts = fieldOf(player, "control")["impact"].table();
    if (!impacts) return {};
    // The damage is changed in the player's impact templates, not in the player's own model. An
    // entry without a `model` table is given one, and entries that aren't tables are passed over.
    impacts->forEach([&](const Key&, const Value& tmpl) {
        if (!tmpl.isTable()) return;
        strengthen(*ensureTable(*tmpl.table(), "model"), "damage", c, d);
    });
    return {};
}

Value changeStrongForCombo(const Value&) {
    const auto combo = foundation::defaultdata::comboStrong();
    const double c = combo.countChange;
    const double unit = combo.unitStrong;
    // Enemies are updated when the combo is reset to 0, which puts their base back, and at whole
    // multiples of the unit. With a unit of 5, a count of 10 passes and 12 does not. A unit of 0
    // leaves just the reset and avoids the division.
    if (c == 0 || (unit != 0 && std::fmod(c / unit, 1.0) == 0))
        doActionEnemyAll(Function::make([](const Value& e) { return changeStrongEnemy(e); }));
    return {};
}

Value changeStatusEntityModel(const Value& params) {
    printName("actionFactory.changeStatusEntityModel()");
    const Value target = getParam(params["target"]);
    if (!checkIsAction(target)) return params;
    const TablePtr model = modelOf(target);
    const Value change = getParam(params["change"]);
    const auto& c = change.table();
    if (!model || !c) return {};
    // Anything but true, nil included, means putting the values back.
    const bool apply = getParam(params["toggle"]) == Value(true);
    c->forEach([&](const Key& k, const Value& value) {
        const Key field = k;
        const Key baseKey(k.str() + "Base");
        if (apply) {
            // A second change keeps the base from before the first. Arithmetic, however, works on
            // the field's current value, so changes stack, unlike in strengthen, and putting back
            // undoes them together.
            if (!model->has(baseKey)) model->set(baseKey, model->get(field));
            if (isArithmetic(value))
                model->set(field, tablephase::arithmetic(model->get(field), value));
            else
                model->set(field, value);
        } else if (model->has(baseKey)) {
            // Restores just the fields named in `change`, so the call that puts back must be given
            // the same fields as the one that applied them.
            model->set(field, model->get(baseKey));
            model->set(baseKey, Value());
        }
    });
    return {};
}

namespace {

// The record owns this state through its `remove` operation, and `record` points back weakly.
// During a period `hold` closes the circle on purpose, so each way out of the period has to
// release it.
struct Timed : std::enable_shared_from_this<Timed> {
    std::weak_ptr<ActionRecord> record;
    TablePtr params;
    KeepAlive hold;  // holds the record while a period runs: a caller may drop it

    Value modelChange(bool apply) const {
        const Value target = params->get("target");
        return changeStatusEntityModel(
            T{{"target", target}, {"change", params->get("change")["model"]}, {"toggle", apply}});
    }
    void cancelTimer() {
        if (auto timer = params->get("cooltimer").as<ActionRecord>(); timer && timer->f) {
            const Value remove = timer->f->get("remove");
            if (remove.isFunction()) remove();
        }
        params->set(Key("cooltimer"), Value());
    }
    void end() {
        auto r = record.lock();
        // Makes a second removal harmless: the finish listener and the restore run once per
        // record.
        if (!r || r->ended()) return;
        auto keep = shared_from_this();
        cancelTimer();
        // A finish listener that returns true takes over the model: the values are not put back
        // here.
        const Value finish = params->get("listener")["finish"];
        const Value kept = finish.isFunction() ? finish() : Value();
        if (kept != Value(true)) modelChange(false);
        r->remove();
        hold.release();
    }
    void periodEnd() {
        auto r = record.lock();
        if (!r || r->ended()) return;
        // Dropping the operations or the hold can release the last owner of this object while the
        // method is still running.
        auto keep = shared_from_this();
        params->set(Key("cooltimer"), Value());
        // The values are put back before the loop rule is asked, so that a new period saves its
        // base from the unchanged model.
        modelChange(false);
        if (checkLoopCountAtAfter(params->get("type"))) {
            // A new record over the same table: applied again, a new period.
            r->f.reset();
            // The new call makes a record with a hold of its own. It also calls the start listener
            // again, so that one runs for each period, while finish waits for end().
            hold.release();
            changeStatusEntity(Value(params));
        } else {
            // The bases are already cleared by now, so the restore inside end() finds nothing more
            // to put back.
            end();
        }
    }
};

// Unlike the order's readBack, this leaves nil as nil. The stored values also serve every repeated
// period, since changeStatusEntity is called again with the same table.
Value resolve(Table& t, const char* key) {
    Value v = getParam(t.get(key));
    t.set(Key(key), v);
    return v;
}

}  // namespace

Value changeStatusEntity(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return params;
    const Value target = resolve(*t, "target");
    const Value time = resolve(*t, "time");
    resolve(*t, "type");
    resolve(*t, "change");
    const Value listener = resolve(*t, "listener");
    if (!checkIsAction(target)) return params;

    auto record = ActionRecord::create(t);
    auto timed = std::make_shared<Timed>();
    timed->record = record;
    timed->params = t;
    auto ops = Table::make();
    std::weak_ptr<Timed> weak = timed;
    // Running the record again does nothing, so a change can't be applied twice that way;
    // `doChangeModel` is the operation for switching the model by hand.
    ops->set(Key("doFunc"), Function::make([](const Value&) { return Value(); }));
    ops->set(Key("doChangeModel"), Function::make([weak](const Value& apply) {
                 if (auto s = weak.lock()) s->modelChange(apply == Value(true));
                 return Value();
             }));
    ops->set(Key("doCooltime"), Function::make([](const Value&) { return Value(); }));
    // The operations keep the change's state for as long as the record has them.
    ops->set(Key("remove"), Function::make([timed](const Value&) {
                 timed->end();
                 return Value();
             }));
    record->f = ops;

    const Value start = listener["start"];
    // A start listener that returns true takes over: no field is changed and no period begins, and
    // the record just waits for its removal.
    if (start.isFunction() && start() == Value(true)) return Value(record);
    timed->modelChange(true);
    // `time` was resolved above, but its millisecond may still be a getter, so each repeated
    // period can have a different length.
    const auto ms = getParam(time["millisecond"]).toNumber();
    if (!ms || std::isnan(*ms)) return Value(record);  // stays applied until removed
    // Taken just when there is a period to wait for, as the timer's callback is weak and would
    // find nothing if the caller dropped the record.
    timed->hold.hold(record);
    t->set(Key("cooltimer"),
           oneShot(modelName(target) + "_changeStatusEntity_delay", *ms, [weak] {
               if (auto s = weak.lock()) s->periodEnd();
           }));
    return Value(record);
}

void registerStatus(Table& m) {
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    // This one is handed the entity itself, while the two status functions below take a parameter
    // table.
    put("changeStrongEnemy", changeStrongEnemy);
    put("changeStrongPlayer", changeStrongPlayer);
    put("changeStrongForCombo", changeStrongForCombo);
    put("changeStatusEntityModel", changeStatusEntityModel);
    put("changeStatusEntity", changeStatusEntity);
}

}  // namespace stage::actionfactory
