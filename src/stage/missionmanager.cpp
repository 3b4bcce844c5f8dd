/*
 * Builds a side-goal banner from a parameter table and drives it to payment or expiry on timers
 * and transitions. build lays out the display, takes the counter's starting value, then starts the
 * 200 ms tick and the entrance; the time limit begins after the entrance and its hold. The tick
 * compares game totals with that start and leads through showSuccess to doGiveSuccess and removal,
 * while the limit leads to hideMoveUp and isTimeover_. Closures hold the banner strongly and it
 * holds their records weakly, so running timers keep it alive until onRemove ends them.
 */
#include "stage/missionmanager.h"

#include <algorithm>
#include <cmath>

#include "foundation/addeddisplay.h"
#include "battle/view.h"
#include "foundation/preference.h"
#include "platform/runtime.h"
#include "platform/timer.h"
#include "stage/actionfactory.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/tablebuilder.h"

namespace stage::missionmanager {

namespace {

constexpr const char* kGold = "resource/image/ic_gold.png";
constexpr const char* kWarning = "resource/image/warning1.png";
constexpr const char* kHeads = "resource/sprite/ui_icon_head";

// A group that is absent or not a table becomes a new empty one, so build can read and write all
// five without checking them.
TablePtr groupOf(const Value& params, const char* name) {
    const Value g = params[name];
    return g.isTable() ? g.table() : Table::make();
}

// Infinite and NaN values count as absent. Amounts, rewards, the time limit and kill counts pass
// through here, so the later comparisons and floors work on finite numbers.
std::optional<double> numberOf(const Value& v) {
    auto n = v.toNumber();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

std::string wholeText(double n) {
    return numberText(std::floor(n));
}

// Without a runtime the layout falls back to 480 by 320, so the positions stay computable.
double contentWidth() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->contentWidth() : 480;
}
double contentHeight() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->contentHeight() : 320;
}

// Null when there is no stage manager table or no ui group in it; build checks for that before
// wrapping the layer as a value.
std::shared_ptr<platform::Group> uiLayer() {
    const Value ui = stageManager().v ? stageManager().v->path({"display", "ui"}) : Value();
    return displayAs<platform::Group>(ui);
}

std::shared_ptr<platform::Text> text(const std::string& s, double size, double x, double y,
                                     platform::Group* parent) {
    platform::TextOptions o;
    o.text = s;
    o.fontSize = size;
    o.x = x;
    o.y = y;
    o.parent = parent;
    return platform::newText(o);
}

// Puts a group's centre at (x, y) as measured now.
void centreAt(platform::Group& g, double x, double y) {
    g.anchorChildren = true;
    g.anchorX = g.anchorY = 0.5;
    g.x = x;
    g.y = y;
}

Value item(std::function<void()> fn) {
    return Function::make([fn = std::move(fn)](const Value&) -> Value {
        fn();
        return true;
    });
}

Value displayValue(const std::shared_ptr<platform::DisplayObject>& d) {
    return Value(DisplayRef::wrap(d));
}

std::shared_ptr<ActionRecord> recordOf(const Value& v) {
    return v.as<ActionRecord>();
}

// An expired or already ended record is left alone, so the same weak pointer can be ended again,
// as happens to updateTimer_ on success and later in onRemove.
void endRecord(const std::weak_ptr<ActionRecord>& weak) {
    if (auto r = weak.lock(); r && !r->ended()) {
        const Value stop = r->f->get("remove");
        if (stop.isFunction()) stop();
    }
}

}  // namespace

// Needs a shared owner, so it must not be called from the constructor; build takes ownership
// first.
std::shared_ptr<SubMissionBanner> SubMissionBanner::self() {
    return std::static_pointer_cast<SubMissionBanner>(shared_from_this());
}

// Fills the groups and the goal before any display work, because the layout reads the amount,
// rewards and time limit. The caller's tables are changed, so two banners built from one parameter
// table would share their working values.
std::shared_ptr<SubMissionBanner> SubMissionBanner::build(const Value& params) {
    std::shared_ptr<SubMissionBanner> b(new SubMissionBanner());
    b->who_ = groupOf(params, "who");
    b->what_ = groupOf(params, "what");
    b->how_ = groupOf(params, "how");
    b->why_ = groupOf(params, "why");
    b->when_ = groupOf(params, "when");
    auto& v = *b->v;
    // Held by reference: the banner writes its working values into the caller's groups.
    for (const auto& [name, g] : {std::pair{"who", b->who_}, std::pair{"what", b->what_},
                                  std::pair{"how", b->how_}, std::pair{"why", b->why_},
                                  std::pair{"when", b->when_}})
        v.set(Key(name), Value(g));
    v.set(Key("pos"), T{{"x", 200}, {"y", 200}});
    v.set(Key("size"), T{{"width", kWidth}, {"height", kHeight}});
    for (const auto& g : {b->how_, b->why_, b->when_}) g->set(Key("pos"), T{{"x", 0}, {"y", 0}});

    // The goal: the first amount present of kill, money and score decides its kind; an
    // amount that is no number sets no goal.
    for (auto [key, kind] : {std::pair{"kill", Goal::Kill}, std::pair{"money", Goal::Money},
                             std::pair{"score", Goal::Score}}) {
        const Value a = b->how_->get(key);
        if (a.isNil()) continue;
        if (auto n = numberOf(a)) {
            b->amount_ = n;
            b->goal_ = kind;
        }
        // Stops at the first amount present even if it was unreadable. With {money = 50, score =
        // 900} the goal is 50 gold and the score amount is not looked at.
        break;
    }
    b->moneyReward_ = numberOf(b->why_->get("money"));
    b->scoreReward_ = numberOf(b->why_->get("score"));
    b->time_ = numberOf(b->when_->get("time"));
    b->how_->set(Key("countNowText"), 0);
    b->how_->set(Key("countMaxText"), b->amount_.value_or(0));

    auto ui = uiLayer();
    b->group_ = platform::newGroup(ui.get());
    auto& group = *b->group_;
    b->background_ = platform::newRect(0, 0, kWidth, kHeight, &group);
    b->background_->setFillColor(0, 0, 0, 100);

    // The goal icons, two to a row 30 points apart.
    b->goalGroup_ = platform::newGroup(&group);
    double column = 1, row = 1;
    std::int64_t position = 0;
    // The integer key decides where a row ends: heads at keys 1, 2 and 3 land at (0, 0), (30, 0)
    // and (0, 30), since the even key 2 starts a new row. Entries under other keys are passed
    // over.
    b->what_->forEach([&](const Key& k, const Value& entry) {
        if (!k.isInteger()) return;
        position = k.integer();
        if (!entry.isText()) return;
        const std::string& kind = entry.text();
        if (kind == "money") {
            foundation::imageResize(kGold, column, row, 30, 30, b->goalGroup_.get());
            return;
        }
        if (kind == "Score") {
            text("score", 25, column, row, b->goalGroup_.get());
            return;
        }
        // Motion names carry no underscores, so a kind "a_b" plays the motion "ab". The kind
        // itself stays unchanged for views_ and for the kill count lookup.
        std::string motion;
        for (char c : kind)
            if (c != '_') motion += c;
        const Value made = actionfactory::view(
            T{{"displayGroup", ui ? displayValue(ui) : Value()},
              {"position", T{{"x", (column - 1) * 30}, {"y", (row - 1) * 30}}},
              {"size", T{{"x", 3}, {"y", 3}}},
              {"resource", T{{"resource", kHeads}, {"motion", motion}}},
              {"type", T{{"loop", 0}}},
              {"listener", T{{"ondraw", fn([](const Value&) { return Value(); })}}}});
        // The view is created on the ui layer, then its sprite is moved into goalGroup_ so that it
        // travels, scales and fades with the banner. The view object stays in views_ for onRemove
        // to end.
        if (auto view = viewOf(made); view && view->sprite()) {
            auto* sprite = view->sprite();
            // A head fills its 30-point cell whatever the sheet's frame size.
            if (const double side = std::max(sprite->width(), sprite->height()); side > 0)
                sprite->xScale = sprite->yScale = 30 / side;
            b->goalGroup_->insert(
                std::static_pointer_cast<platform::DisplayObject>(sprite->shared_from_this()));
        }
        if (made.isObject()) b->views_->set(Key(kind), made);
        if (position > 1 && position % 2 == 0) {
            column = 1;
            row += 1;
        } else {
            column += 1;
        }
    });

    b->counterGroup_ = platform::newGroup(&group);
    b->nowText_ = text("0", 18, 0, 0, b->counterGroup_.get());
    b->maxText_ = text(wholeText(b->amount_.value_or(0)), 20, 0, 20, b->counterGroup_.get());

    b->rewardGroup_ = platform::newGroup(&group);
    // One reward is drawn, gold before score, while doGiveSuccess pays both when both are set.
    if (b->moneyReward_) {
        foundation::imageResize(kGold, -10, -10, 20, 20, b->rewardGroup_.get());
        text(wholeText(*b->moneyReward_), 20, 0, 20, b->rewardGroup_.get());
    } else if (b->scoreReward_) {
        text("Score", 18, 0, 0, b->rewardGroup_.get());
        text(wholeText(*b->scoreReward_), 20, 0, 20, b->rewardGroup_.get());
    }

    if (b->time_) {
        b->timeGroup_ = platform::newGroup(&group);
        text("Time", 18, 0, 0, b->timeGroup_.get());
        b->timeText_ = text("", 20, 0, 20, b->timeGroup_.get());
        // Fills in the full limit right away, as no countdown is running yet; the text must be
        // there before centreAt measures the group below.
        b->showTimer();
    }

    // The sign hangs on the ui layer beside the banner's group, not inside it. That is why
    // showStart shrinks it separately and removeWarning has to take it away.
    b->warning_ = platform::newImage(kWarning, platform::BaseDir::Resource, 100, 100, ui.get());
    if (b->warning_) {
        b->warning_->x = contentWidth() / 2;
        b->warning_->y = contentHeight() / 2;
        b->warning_->isVisible = false;
        // Held weakly so that the endless blink timer does not keep the image alive.
        std::weak_ptr<platform::Image> sign = b->warning_;
        const Value blink = actionfactory::actionTimer(
            T{{"name", "sub_mission_warning"},
              {"time", T{{"millisecond", 200}}},
              {"type", T{{"loop", 0}}},
              {"items", T{{"toggleVisible", item([sign] {
                               if (auto s = sign.lock(); s && !s->isRemoved())
                                   s->isVisible = !s->isVisible;
                           })}}}});
        b->effectTimer_ = recordOf(blink);
    }
    v.set(Key("icon"), T{{"pos", T{{"x", contentWidth() / 2}, {"y", contentHeight() / 2}}}});

    // Each group by its centre, measured on the banner now.
    b->background_->x = 0;
    b->background_->y = kHeight / 2;
    // The groups are aligned to the edges of the 220-point background, whose centre is x = 0. A
    // goal group 60 wide gets its centre at -110 + 30 = -80 and so starts at the left edge; a
    // reward group 40 wide gets 110 - 20 = 90 and ends at the right one.
    centreAt(*b->goalGroup_, -kWidth / 2 + b->goalGroup_->width() / 2, kHeight / 2);
    centreAt(*b->counterGroup_, 0, kHeight / 2);
    centreAt(*b->rewardGroup_, kWidth / 2 - b->rewardGroup_->width() / 2, kHeight / 2);
    if (b->timeGroup_) centreAt(*b->timeGroup_, 0, kHeight);
    // Comes after the children are placed, since centring depends on the measured content. x = 0
    // puts the banner at the left screen edge, where the entrance begins.
    centreAt(group, 0, contentHeight() / 2);

    // The start value must be taken before the tick runs, or the first comparison would use a
    // start of 0 and count everything earned earlier in the stage.
    b->initUpdateCount();
    b->updateShow();
    b->showStart();
    return b;
}

// Chains three steps: 250 ms to the middle at 1.2 times the size, a hold of 1000 ms, and 250 ms to
// the top left at half size. The closures own the banner, and each checks live() because it may
// have been removed while the step was pending.
void SubMissionBanner::showStart() {
    if (!live()) return;
    auto me = self();
    actionfactory::actionTransition(
        T{{"displayObject", displayValue(group_)},
          {"x", contentWidth() / 2},
          {"y", contentHeight() / 2},
          {"xScale", 1.2},
          {"yScale", 1.2},
          {"time", 250},
          {"onComplete", fn([me](const Value&) {
               if (!me->live()) return Value();
               actionfactory::actionTimer(T{
                   {"name", "sub_mission_hold"},
                   {"time", T{{"millisecond", 1000}}},
                   {"type", T{{"loop", 1}}},
                   {"items", T{{"doTransitionSmall", item([me] {
                                    if (!me->live()) return;
                                    for (const auto& d :
                                         {std::static_pointer_cast<platform::DisplayObject>(
                                              me->group_),
                                          std::static_pointer_cast<platform::DisplayObject>(
                                              me->warning_)}) {
                                        // The sign is null when its image could not be created,
                                        // and may already be gone when the hold ends.
                                        if (!d || d->isRemoved()) continue;
                                        actionfactory::actionTransition(
                                            T{{"displayObject", displayValue(d)},
                                              {"x", 150},
                                              {"y", 30},
                                              {"xScale", 0.5},
                                              {"yScale", 0.5},
                                              {"time", 250}});
                                    }
                                    // The limit starts together with the shrink, about 1.25 s
                                    // after the entrance began, so the introduction costs no time.
                                    // Progress has been counted since build.
                                    me->startTimer();
                                })}}}});
               return Value();
           })}});
}

// The counters are running totals of the game, so the goal is set relative to now: with 120 gold
// already collected and a goal of 50, countStart_ is 120 and countMax_ is 170. Another call would
// begin the progress anew.
void SubMissionBanner::initUpdateCount() {
    if (!live() || goal_ == Goal::None) return;
    countStart_ = counter();
    // amount_ holds a value here because build sets it together with every goal_ other than None.
    countMax_ = countStart_ + *amount_;
    how_->set(Key("countStart"), countStart_);
    how_->set(Key("countMax"), countMax_);
}

double SubMissionBanner::counter() const {
    switch (goal_) {
        case Goal::Kill: return updateDeathCount();
        case Goal::Money: return updateMoneyCount();
        case Goal::Score: return updateScoreCount();
        case Goal::None: break;
    }
    return 0;
}

// Sums the stage's death counts over the kinds listed in what_: with counts of 3 and 2 for two
// listed kinds the result is 5. A kind without a number adds nothing, and a kind listed twice is
// counted twice.
double SubMissionBanner::updateDeathCount() const {
    if (!live() || !stageManager().v) return 0;
    // Without the kill counts the count stays 0 and the goal is never met.
    const Value deaths = stageManager().v->path({"entity", "enemy", "deathGroup"});
    const auto& counts = deaths.table();
    if (!counts) return 0;
    double sum = 0;
    what_->forEach([&](const Key& k, const Value& kind) {
        if (!k.isInteger() || !kind.isText()) return;
        if (auto n = numberOf(counts->get(kind.text()))) sum += *n;
    });
    return std::floor(sum);
}

double SubMissionBanner::updateMoneyCount() const {
    return std::floor(foundation::TempPreference.get("game", "acquiregold", 0.0));
}

// Reads the same "game" / "score" entry to which ScoreKeeper adds its combo points, so those
// points count towards a score goal.
double SubMissionBanner::updateScoreCount() const {
    return std::floor(foundation::TempPreference.get("game", "score", 0.0));
}

// Starts the repeating tick that compares progress and refreshes the clock. Its closure owns the
// banner, which therefore lives on without an outside owner until the record is ended.
void SubMissionBanner::updateShow() {
    if (!live()) return;
    auto me = self();
    const Value timer = actionfactory::actionTimer(
        T{{"name", "sub_missition_update_timer"},
          {"time", T{{"millisecond", 200}}},
          {"type", T{{"loop", 0}}},
          {"items", T{{"updateKillCount", item([me] {
                           // Once time is over the tick neither counts nor redraws, so a goal
                           // reached during the exit is not paid.
                           if (!me->live() || me->isTimeover_) return;
                           if (me->goal_ != Goal::None && !me->succeeded_) {
                               // With a start of 120 and a goal of 50, a total of 150 shows "30";
                               // a total of 175 gives 55, which shows as "50" while countNow keeps
                               // 55. An amount of 0 is met on the first tick.
                               const double progress = me->counter() - me->countStart_;
                               me->how_->set(Key("countNow"), progress);
                               if (progress < *me->amount_) {
                                   me->nowText_->setText(wholeText(progress));
                               } else {
                                   me->nowText_->setText(wholeText(*me->amount_));
                                   // Set before the success steps begin, so a further tick cannot
                                   // start a second reward flight.
                                   me->succeeded_ = true;
                                   endRecord(me->updateTimer_);
                                   me->showSuccess();
                                   if (!me->live()) return;
                               }
                           }
                           if (me->time_) me->showTimer();
                       })}}}});
    updateTimer_ = recordOf(timer);
}

// Without a time limit no countdown is made and the goal stays open. Otherwise a single shot after
// time_ milliseconds sends the banner away and raises the flag that stops the tick.
void SubMissionBanner::startTimer() {
    if (!live() || !time_) return;
    auto me = self();
    const Value timer = actionfactory::actionTimer(
        T{{"name", "mission_countinuousTimer"},
          {"time", T{{"millisecond", *time_}}},
          {"type", T{{"loop", 1}}},
          {"items", T{{"failMission", item([me] {
                           if (!me->live()) return;
                           me->hideMoveUp();
                           me->isTimeover_ = true;
                           me->v->set(Key("isTimeover"), true);
                       })}}}});
    continuousTimer_ = recordOf(timer);
}

// Before the countdown starts the full limit is shown; afterwards the time left comes from the
// timer handle.
void SubMissionBanner::showTimer() {
    if (!live() || !time_ || !timeText_) return;
    double remaining = *time_;
    if (auto r = continuousTimer_.lock(); r && !r->ended()) {
        auto ref = r->v->path({"time", "timer"}).as<TimerRef>();
        auto* rt = platform::Runtime::currentOrNull();
        // A paused handle is asked for its remaining time, because its due time minus the
        // advancing frame time would go on shrinking during the pause.
        if (ref && ref->handle.isActive() && rt)
            remaining = ref->handle.isPaused() ? ref->handle.remaining()
                                                : ref->handle.dueTime() - rt->frameTime();
    }
    // At zero or below, the last text stays on screen.
    if (remaining <= 0) return;
    // 59999 ms shows as "59 sec". From one minute on the form changes: 125000 ms is 125 seconds
    // and shows as "2 : 5", the seconds without a leading zero.
    if (remaining < 60000) {
        timeText_->setText(wholeText(remaining / 1000) + " sec");
    } else {
        const double seconds = std::floor(remaining / 1000);
        timeText_->setText(wholeText(seconds / 60) + " : " +
                           numberText(std::fmod(seconds, 60)));
    }
}

// Reached both from the end of the fade and from onRemove; the isRemoved test makes the later call
// do nothing.
void SubMissionBanner::removeWarning() {
    if (warning_ && !warning_->isRemoved()) {
        warning_->isVisible = false;
        warning_->removeSelf();
    }
}

// Shared exit of success and time over. Two transitions of 1000 ms run side by side: one moves the
// group up by 220 points from wherever it stands and then hides it, the other fades it and then
// removes the warning sign.
void SubMissionBanner::hideMoveUp() {
    if (!live() || !group_ || group_->isRemoved()) return;
    auto me = self();
    actionfactory::actionTransition(T{{"displayObject", displayValue(group_)},
                                      {"y", -kWidth},
                                      {"delta", true},
                                      {"time", 1000},
                                      {"onComplete", fn([me](const Value&) {
                                           if (me->group_) me->group_->isVisible = false;
                                           return Value();
                                       })}});
    actionfactory::actionTransition(T{{"displayObject", displayValue(group_)},
                                      {"alpha", 0},
                                      {"time", 1000},
                                      {"onComplete", fn([me](const Value&) {
                                           me->removeWarning();
                                           return Value();
                                       })}});
}

// Sends the reward on its own way while the banner leaves: 250 ms to the upper middle at full
// size, a hold of 500 ms, then 250 ms to the top right at half size, where it is paid.
void SubMissionBanner::showSuccess() {
    if (!live()) return;
    hideMoveUp();
    // The reward leaves the banner for a group of its own at the top level.
    auto flight = platform::newGroup();
    // Moving the reward out of the banner's group keeps it from rising and fading with it. The
    // position and anchoring that centreAt gave it applied to the banner, so they are reset for
    // the new parent.
    flight->insert(rewardGroup_);
    rewardGroup_->x = rewardGroup_->y = 0;
    rewardGroup_->anchorChildren = false;
    flight->anchorChildren = true;
    flight->anchorX = 1;
    flight->anchorY = 0.5;
    flight->xScale = flight->yScale = 0.5;
    flight->x = kWidth;
    flight->y = kHeight / 2;
    flight->isVisible = true;
    v->set(Key("flight"), displayValue(flight));
    auto me = self();
    actionfactory::actionTransition(
        T{{"displayObject", displayValue(flight)},
          {"x", contentWidth() / 2},
          {"y", contentHeight() / 4},
          {"xScale", 1},
          {"yScale", 1},
          {"time", 250},
          {"onComplete", fn([me, flight](const Value&) {
               actionfactory::actionTimer(T{
                   {"name", "sub_mission_reward"},
                   {"time", T{{"millisecond", 500}}},
                   {"type", T{{"loop", 1}}},
                   {"items", T{{"doTransitionSmall", item([me, flight] {
                                    if (flight->isRemoved()) return;
                                    actionfactory::actionTransition(T{
                                        {"displayObject", displayValue(flight)},
                                        {"x", contentWidth() - flight->width()},
                                        {"y", 20},
                                        {"xScale", 0.5},
                                        {"yScale", 0.5},
                                        {"time", 250},
                                        {"onComplete", fn([me, flight](const Value&) {
                                             flight->isVisible = false;
                                             flight->removeSelf();
                                             // Payment has to come before remove(), because
                                             // doGiveSuccess pays nothing once the banner is no
                                             // longer live. If the banner was removed during the
                                             // flight, the flight group is still cleared away but
                                             // no reward is paid.
                                             me->doGiveSuccess();
                                             if (me->live()) me->remove();
                                             return Value();
                                         })}});
                                })}}}});
               return Value();
           })}});
}

// Pays gold and score independently through the stage's counter, and pays nothing when there is no
// stage or no counter.
void SubMissionBanner::doGiveSuccess() {
    if (!live() || !stageManager().v) return;
    auto counter = stageScoreCounter();
    if (!counter) return;
    if (moneyReward_) counter->gold(*moneyReward_);
    if (scoreReward_) counter->score(*scoreReward_);
}

// The timers end first, so no tick reaches display objects that are being taken down, and their
// closures stop holding the banner. Views are removed if still live, and the table is emptied
// after the loop so that it does not change while being walked.
void SubMissionBanner::onRemove() {
    endRecord(effectTimer_);
    endRecord(continuousTimer_);
    endRecord(updateTimer_);
    views_->forEach([](const Key&, const Value& view) {
        if (auto o = view.object(); o && o->live()) o->remove();
    });
    views_->clear();
    removeWarning();
    if (group_) group_->removeSelf();
    Object::onRemove();
}

std::shared_ptr<SubMissionBanner> doShowSubMission(const Value& params) {
    return SubMissionBanner::build(params);
}

TablePtr module() {
    // Built once; every call returns the same table.
    static TablePtr m = [] {
        auto t = Table::make();
        t->set(Key("doShowSubMission"), Value(Function::make(
                                            [](const Value& params) -> Value {
                                                // The returned pointer is dropped on purpose of
                                                // ownership: the closures of the running timers keep
                                                // the banner alive.
                                                doShowSubMission(params);
                                                return {};
                                            },
                                            "mission.doShowSubMission")));
        return t;
    }();
    return m;
}

}  // namespace stage::missionmanager
