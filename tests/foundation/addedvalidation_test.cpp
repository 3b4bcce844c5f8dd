/*
 * Checks how events travel from an object to its listeners and what comes back. Adding a listener
 * puts a dispatcher in the object's delegate slot; dispatching then runs the catch-all registered
 * under "event" first and the listeners for the event's name after it. The notify function is the
 * more general way in: it accepts functions, objects and dispatchers and hands back their answer.
 * The fixture records who was called in a shared list, so the tests can compare the exact order.
 */
#include "foundation/addedvalidation.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace foundation;

namespace {

// Has no notify of its own, so it can only receive events through its delegate.
struct Thing : EventTarget {};

// A listener in object form. It records each event as name/phase and returns a preset answer,
// where null means no answer.
struct Speaker : EventTarget, Notifier {
    std::vector<std::string> heard;
    Reply answer = nullptr;
    Reply notify(NotifyEvent& e) override {
        heard.push_back(e.name + "/" + e.phase);
        return answer;
    }
};

// One object with a recording of who heard what, in order.
struct Fixture : ::testing::Test {
    std::shared_ptr<Thing> thing = std::make_shared<Thing>();
    std::vector<std::string> order;

    // Builds a listener that notes its tag and returns the given result. It writes to this
    // fixture's list, so it must not be called once the fixture is gone.
    Delegate recorder(std::string tag, Reply result = nullptr) {
        return [this, tag, result](NotifyEvent&) -> Reply {
            order.push_back(tag);
            return result;
        };
    }
    // Fills name, phase and target, the three fields that dispatching insists on.
    NotifyEvent event(std::string name = "actor", std::string phase = "hit") {
        NotifyEvent e;
        e.name = std::move(name);
        e.phase = std::move(phase);
        e.target = thing;
        return e;
    }
};

TEST_F(Fixture, PriorityOrderThenInsertionOrder) {
    addEventListener(thing, "actor", recorder("a"));
    addEventListener(thing, "actor", recorder("b"));
    // Lower numbers run first, and 50 lies ahead of the default, so this one overtakes a and b,
    // which keep the order in which they were added.
    addEventListener(thing, "actor", recorder("early"), 50);
    addEventListener(thing, "actor", recorder("c"), 100);
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "a", "b", "c"}));
    const auto* list = thing->delegate.dispatcher()->listeners("actor");
    ASSERT_NE(list, nullptr);
    // Positions are renumbered from 1 after every listener has found its place, so index follows
    // the running order and not the order of adding.
    for (std::size_t i = 0; i < list->size(); ++i) EXPECT_EQ((*list)[i].index, int(i) + 1);
}

TEST_F(Fixture, FalseStopsTheChain) {
    // A catch-all answering false silences every named listener.
    addEventListener(thing, "event", recorder("all", false));
    addEventListener(thing, "actor", recorder("a"));
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"all"}));

    // A named listener answering false stops only those after it; true and nothing go on.
    order.clear();
    // This replaces the catch-all that answered false, while listener a from the first half is
    // still registered. The run is therefore all, a, b, and the false from b keeps c out.
    addEventListener(thing, "event", recorder("all", true));
    addEventListener(thing, "actor", recorder("b", false));
    addEventListener(thing, "actor", recorder("c"));
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"all", "a", "b"}));
}

TEST_F(Fixture, NameAndPhaseRestoredOtherFieldsShared) {
    // Listeners share one event by reference. Name and phase are put back before the next listener
    // runs, while the change to data stays visible to it.
    addEventListener(thing, "actor", [](NotifyEvent& e) {
        e.name = "changed";
        e.phase = "changed";
        e.data = 7;
    });
    std::string seen;
    nlohmann::json data;
    addEventListener(thing, "actor", [&](NotifyEvent& e) {
        seen = e.name + "/" + e.phase;
        data = e.data;
    });
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(seen, "actor/hit");
    EXPECT_EQ(data, 7);
}

TEST_F(Fixture, FormerDelegateBecomesCatchAllAndEventReplacesIt) {
    // A plain function already sits in the slot that the dispatcher needs. It must be kept as the
    // catch-all, or adding a named listener would silently cut it off.
    thing->delegate = recorder("former");
    addEventListener(thing, "actor", recorder("named"));
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"former", "named"}));

    order.clear();
    // There is one place for the catch-all, so the new one takes over from the former delegate and
    // does not join it.
    addEventListener(thing, "event", recorder("new"));
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"new", "named"}));

    // A name without a list reaches only the catch-all.
    order.clear();
    auto other = event("sprite", "loop");
    dispatchEvent(thing, other);
    EXPECT_EQ(order, (std::vector<std::string>{"new"}));
}

TEST_F(Fixture, ObjectListenersAndAddingTwice) {
    auto speaker = std::make_shared<Speaker>();
    addEventListener(thing, "actor", speaker);
    // Adding the same object again is not filtered out, so a single dispatch reaches it twice.
    addEventListener(thing, "actor", speaker);
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(speaker->heard.size(), 2u);

    // One removal takes out both entries, so the count stays at 2 after the next dispatch.
    thing->delegate.dispatcher()->removeEventListener("actor", speaker);
    dispatchEvent(thing, e);
    EXPECT_EQ(speaker->heard.size(), 2u);
}

TEST_F(Fixture, NotifyResults) {
    auto e = event();
    // A dispatcher answers nothing, whatever its listeners say.
    addEventListener(thing, "actor", recorder("a", true));
    EXPECT_TRUE(notify(thing->delegate, e).is_null());
    // The listener did run; only its answer is dropped.
    EXPECT_EQ(order, (std::vector<std::string>{"a"}));

    // A function and an object answer unchanged, false included.
    EXPECT_EQ(notify(recorder("f", false), e), false);
    EXPECT_EQ(notify(Delegate([](NotifyEvent&) -> Reply { return 42; }), e), 42);
    auto speaker = std::make_shared<Speaker>();
    speaker->answer = false;
    EXPECT_EQ(notify(speaker, e), false);

    // An object without notify passes on to its own delegate when that one has notify.
    auto holder = std::make_shared<Thing>();
    holder->delegate = speaker;
    EXPECT_EQ(notify(holder, e), false);
    // One call came directly and one by way of the holder.
    EXPECT_EQ(speaker->heard.size(), 2u);

    // Nothing, and an object whose delegate is gone, answer nothing.
    EXPECT_TRUE(notify(Delegate(), e).is_null());
    Delegate gone;
    {
        auto temp = std::make_shared<Speaker>();
        gone = temp;
    }
    EXPECT_TRUE(notify(gone, e).is_null());
}

TEST_F(Fixture, ListenersAddedDuringDispatchWaitForTheNext) {
    addEventListener(thing, "actor", [&](NotifyEvent&) {
        order.push_back("first");
        // The list grows while it is being run through. The newcomer must stay out of the current
        // round, and the running listener must survive the change.
        addEventListener(thing, "actor", recorder("late"));
    });
    auto e = event();
    dispatchEvent(thing, e);
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}

TEST(AliveToken, OneTokenThatDiesWithItsObject) {
    // Also for an object no shared_ptr owns: a token taken before or after its dispatcher was
    // made is the same token, and a dispatcher that outlives the object no longer serves it.
    std::weak_ptr<void> early, late;
    // Keeps the dispatcher alive past the end of the block, so it can be asked for its object
    // after that object is gone.
    std::shared_ptr<EventDispatcher> kept;
    {
        Thing thing;
        early = thing.aliveToken();
        addEventListener(&thing, "actor", [](NotifyEvent&) {});
        kept = thing.delegate.dispatcher();
        late = thing.aliveToken();
        EXPECT_FALSE(early.expired());
        // When neither token orders before the other, both share one control block, which is what
        // makes them the same token.
        EXPECT_FALSE(early.owner_before(late) || late.owner_before(early));
        EXPECT_EQ(kept->self(), &thing);
    }
    EXPECT_TRUE(early.expired());
    // The dispatcher must answer null here, not a pointer to the destroyed object.
    EXPECT_EQ(kept->self(), nullptr);
}

TEST_F(Fixture, AssertionTexts) {
    try {
        // An empty name counts as not filled in, just like a null object or an empty listener
        // below.
        addEventListener(thing, "", recorder("x"));
        FAIL();
    } catch (const std::logic_error& err) {
        EXPECT_STREQ(err.what(), "this method not filled params  (1):object (2):name (3):listener");
    }
    // The cast gives the null a type, so that the overload for raw pointers is chosen.
    EXPECT_THROW(addEventListener(static_cast<EventTarget*>(nullptr), "a", recorder("x")),
                 std::logic_error);
    EXPECT_THROW(addEventListener(thing, "a", Delegate()), std::logic_error);

    addEventListener(thing, "actor", recorder("a"));
    // Only the target is left out, yet the message lists all three required fields, not just the
    // one that is absent.
    NotifyEvent noTarget;
    noTarget.name = "actor";
    noTarget.phase = "hit";
    const char* expected =
        "this event not filled \n\tparams.name:\n\tparams.phase:\n\tparams.target:";
    try {
        dispatchEvent(thing, noTarget);
        FAIL();
    } catch (const std::logic_error& err) {
        EXPECT_STREQ(err.what(), expected);
    }
    // Going through notify must not get round the check when the delegate is a dispatcher.
    EXPECT_THROW(notify(thing->delegate, noTarget), std::logic_error);
    EXPECT_EQ(paramsAssertMessage({"a", "b"}, "record"),
              "this record not filled \n\tparams.a:\n\tparams.b:");
}

}  // namespace
