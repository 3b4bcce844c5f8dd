/*
 * Keeps each entity's table of active buffs and draws one icon per buff name on the stage's UI
 * layer. Adding a buff lists its name, builds the icon and, for a timed one, starts a repeating
 * tick that slides the disc's mask; deleting it takes out the icon, closes the row and delists the
 * name. All state lives in the tables under the entity's control, so both operations find it again
 * from the target alone. Deleting does not touch the timer: that ends on its own tick once the
 * buff record is no longer alive, so ending a buff also means emptying its record.
 */
#include "stage/uibuffmanager.h"

#include <algorithm>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/addedlog.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/skillbuff.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage::uibuffmanager {

using namespace actionfactory;

namespace {

// Origin of the row. Slots count from 1, so with an icon group 35 wide the first sits at 65 + 35 =
// 100 and the second at 135.
constexpr double kRowX = 65;
constexpr double kIconWidth = 35, kIconHeight = 25;
// Mask offset at 0 percent. The tick adds up to 25, so it reaches 0 at 100 percent.
constexpr double kMaskTop = -25;

double contentHeight() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->contentHeight() : foundation::Y_SCREEN;
}

// Used for the log lines only; a name that isn't text still prints as something readable.
std::string nameOf(const Value& v) {
    return v.isText() ? v.text() : identityText(v);
}

// Takes every occurrence (or only the first) of `name` out of a list, closing the gap.
void delist(Table& list, const Value& name, bool firstOnly) {
    for (std::int64_t i = 1; i <= static_cast<std::int64_t>(list.length());) {
        if (!(list.get(i) == name)) {
            ++i;
            // The index stays put after a removal, because the next entry has just moved into it.
            // Taking "a" out of {a, b, a} leaves {b, a}, then {b}.
            continue;
        }
        const auto n = static_cast<std::int64_t>(list.length());
        // The later entries move down and the last one is cleared, since setting nil in the middle
        // would leave a hole and push everything behind it out of the table's list part.
        for (std::int64_t j = i; j < n; ++j) list.set(Key(j), list.get(j + 1));
        list.set(Key(n), Value());
        if (firstOnly) return;
    }
}

TablePtr makeTray() {
    return T{{"list", T{}},
             {"timer", T{}},
             {"group", T{}},
             {"effectGroup", T{}},
             {"displayGroup", T{}},
             {"rect", T{{"x", kRowX},
                        {"y", contentHeight() - kIconHeight},
                        {"width", kIconWidth},
                        {"height", kIconHeight}}}};
}

void addLight(platform::Group& icon) {
    if (auto light = platform::newImage("resource/image/item_slot_light.png", platform::BaseDir::Resource,
                                        8, 8, &icon)) {
        light->x = -3;
        light->y = -3;
        light->alpha = 0.5;
    }
}

// A live buff record: a skill buff that still holds its values, or a table with some.
bool buffAlive(const Value& buff) {
    // The empty placeholder that add stores when no buff is given counts as not alive, so a timer
    // started for it ends on its first tick.
    if (auto o = buff.object()) return o->live();
    if (const auto& t = buff.table()) return !t->empty();
    return false;
}

// Nil when the record has no way to tell its percent; the tick then leaves the mask where it is.
Value percentOf(const Value& buff) {
    if (auto b = buff.as<SkillBuff>()) return b->getPercent();
    const Value get = buff["getPercent"];
    return get.isFunction() ? get() : Value();
}

}  // namespace

Value create(const Value&) {
    return {};
}

TablePtr buffRegistry(const Value& entity) {
    if (!checkTargetNil(entity)) return nullptr;
    const TablePtr control = support::tableOf(entity, "control");
    if (!control) return nullptr;
    TablePtr registry = control->get("buff").table();
    if (!registry) {
        registry = T{{"count", 0}, {"list", T{}}, {"group", T{}}};
        control->set(Key("buff"), registry);
    }
    // Run for an existing registry as well, so that add can use both tables without checking them.
    for (const char* k : {"list", "group"}) ensureTable(*registry, k);
    return registry;
}

Value add(const Value& params) {
    const Value target = params["target"];
    const TablePtr registry = buffRegistry(target);
    if (!registry) return false;
    const Value name = params["name"];
    foundation::print("add UI : " + nameOf(name));
    const auto key = Key::from(name);
    // A name that is neither text nor a whole number can't index the tables; leaving here keeps
    // the registry's entries unchanged.
    if (!key) return {};
    TablePtr tray = registry->get("ui").table();
    if (!tray) {
        tray = makeTray();
        registry->set(Key("ui"), tray);
    }
    const TablePtr list = registry->get("list").table();
    const TablePtr group = registry->get("group").table();
    const TablePtr shown = ensureTable(*tray, "group");
    const bool isShown = shown->has(*key);
    if (group->has(*key)) {
        // del leaves the group entry in place, so a name that comes back after a del takes this
        // branch and only needs listing again.
        if (!isShown) list->append(name);
    } else {
        const Value buff = params["buff"];
        group->set(*key, buff.isNil() ? Value(T{}) : buff);
        list->append(name);
    }
    registry->set(Key("count"), static_cast<std::int64_t>(list->length()));
    // The icon is already up: a repeated add builds no second one and starts no second timer.
    if (isShown) return {};

    const double time = numberOr(params["continuousTime"]);
    const Value resourceIcon = params["resourceIcon"];
    const std::string icon = resourceIcon.isText() ? resourceIcon.text() : std::string();
    auto g = platform::newGroup();
    std::shared_ptr<platform::Circle> disc;
    if (time <= 0) {
        platform::newImage(icon, platform::BaseDir::Resource, kIconWidth, kIconHeight, g.get());
    } else {
        platform::newImage("resource/image/ico_equip_none.png", platform::BaseDir::Resource, kIconWidth,
                           kIconHeight, g.get());
        disc = platform::newCircle(0, 0, 10, g.get());
        disc->setFillColor(10, 10, 10, 180);
        disc->setMask(platform::newMask("resource/image/mask_ui_buff.png"));
        disc->maskX = 0;
        disc->maskY = kMaskTop;
        platform::newImage(icon, platform::BaseDir::Resource, 18, 18, g.get());
    }
    addLight(*g);
    const TablePtr names = ensureTable(*tray, "list");
    const auto slot = static_cast<double>(names->length() + 1);
    // The width is read from the finished group, so all pictures have to be in it before it is
    // placed.
    g->x = kRowX + g->width() * slot;
    g->y = contentHeight() - g->height() / 2;
    if (auto ui = displayAs<platform::Group>(Value(stageManager().v)["display"]["ui"])) ui->insert(g);
    names->append(name);
    // A permanent buff stores 0 here, which is not nil, so the name still counts as shown.
    shown->set(*key, time);
    // The wrapper holds the group weakly: this entry finds the icon but does not keep it alive.
    ensureTable(*tray, "displayGroup")->set(*key, DisplayRef::wrap(g));

    if (time > 0) {
        // The tray stores the timer built around this function, so the tray, target and disc are
        // captured weakly; strong captures could form a cycle that keeps them alive. The buff
        // record is held strongly, so that its state can still be read after others let go of it.
        std::weak_ptr<Object> weakTarget = target.object();
        // A target that is a plain table leaves the weak pointer empty from the start. This flag
        // tells that case from an object that has since gone.
        const bool plainTarget = !target.object();
        std::weak_ptr<Table> weakTray = tray;
        std::weak_ptr<platform::Circle> weakDisc = disc;
        const Value buff = group->get(*key);
        const Key k = *key;
        auto tick = Function::make([=](const Value& record) -> Value {
            auto t = weakTarget.lock();
            if (!plainTarget && (!t || !t->live())) return {};
            if (!buffAlive(buff)) {
                // Its buff is gone: the timer ends, and forgets its entry unless a newer
                // icon of the same name has its own timer there.
                if (auto tr = weakTray.lock()) {
                    const TablePtr timers = ensureTable(*tr, "timer");
                    if (timers->get(k) == record) timers->set(k, Value());
                }
                if (auto r = record.as<ActionRecord>(); r && r->f) r->f->get("remove")();
                return {};
            }
            const auto p = percentOf(buff).toNumber();
            if (!p || *p >= 100) return {};
            // At 40 percent the mask stands at -25 + 25 * 40 / 100 = -15.
            if (auto d = weakDisc.lock()) d->maskY = kMaskTop + 25 * *p / 100;
            return {};
        }, "doShowContinuousTime");
        ensureTable(*tray, "timer")
            ->set(*key, actionTimer(T{{"name", "UIBuff_show_continuousTime"},
                                     {"time", T{{"millisecond", 500}}},
                                     {"type", T{{"loop", 0}}},
                                     {"items", T{{1, tick}}}}));
    }
    return {};
}

void del(const Value& params) {
    const Value target = params["target"];
    if (!checkTargetNil(target)) return;
    // Read directly and not through buffRegistry, which would create the tables for an entity that
    // never had a buff.
    const TablePtr registry = support::fieldOf(target, "control")["buff"].table();
    if (!registry) return;
    const Value name = params["name"];
    foundation::print("del UI : " + nameOf(name));
    const auto key = Key::from(name);
    if (const TablePtr tray = registry->get("ui").table()) {
        const TablePtr names = ensureTable(*tray, "list");
        // One match is enough: add puts a name in the tray only while it isn't shown.
        delist(*names, name, true);
        if (key) {
            ensureTable(*tray, "group")->set(*key, Value());
            const TablePtr groups = ensureTable(*tray, "displayGroup");
            if (auto d = displayOf(groups->get(*key))) d->removeSelf();
            groups->set(*key, Value());
        }
        const TablePtr groups = ensureTable(*tray, "displayGroup");
        // Every remaining icon is placed anew from its position in the list. With icons 35 wide,
        // the third one, at 170, becomes the second and moves to 135.
        for (std::size_t i = 1; i <= names->length(); ++i) {
            const auto k = Key::from(names->get(static_cast<std::int64_t>(i)));
            if (!k) continue;
            if (auto d = displayOf(groups->get(*k))) d->x = kRowX + d->width() * static_cast<double>(i);
        }
    }
    if (const TablePtr list = registry->get("list").table()) {
        // All occurrences go, because add can list a registered name again when its icon isn't
        // shown.
        delist(*list, name, false);
        registry->set(Key("count"), static_cast<std::int64_t>(list->length()));
    }
}

TablePtr module() {
    static TablePtr m = T{
        {"create", Function::make([](const Value& p) { return create(p); }, "uibuffmanager.create")},
        {"add", Function::make([](const Value& p) { return add(p); }, "uibuffmanager.add")},
        {"del", Function::make([](const Value& p) {
                     del(p);
                     return Value();
                 }, "uibuffmanager.del")}};
    return m;
}

}  // namespace stage::uibuffmanager
