/*
 * Checks the order in which Lifecycle objects are made and removed, with a small class chain and
 * delegates that write to one shared journal. Each class calls its base first in onNew and last in
 * onRemove, so making runs from base to derived and removing runs back. The "new" event is
 * expected after the whole onNew chain and "exit" before the first onRemove. The journal is
 * global, so the tests clear it before the part they check.
 */
#include "battle/lifecycle.h"

#include <gtest/gtest.h>

namespace battle {
namespace {

// Hook calls are written as "A.onNew" and sent events as "who:name/phase", so a colon marks a line
// as an event.
std::vector<std::string> journal;

struct Params {
    foundation::Delegate delegate;
    // A::onNew puts this into the object's delegate unless it is empty, which sets up a rival to
    // the delegate in the field above.
    foundation::Delegate storedByOnNew;
};

// root -> A -> B -> C; C defines no onRemove.
class A : public Lifecycle {
  public:
    static std::shared_ptr<A> create(const Params& p) { return start(std::make_shared<A>(), p); }
    virtual void onNew(const Params& p) {
        journal.push_back("A.onNew");
        if (!p.storedByOnNew.empty()) delegate = p.storedByOnNew;
    }
    void poke() {
        // Makes a call on a removed object do nothing; the first test sees this as pokes staying
        // 0.
        if (!alive()) return;
        ++pokes;
    }
    int pokes = 0;
    int* resource = nullptr;

  protected:
    const ClassEvent* classEvent() const override {
        static const ClassEvent event{"thing", "new", "exit"};
        return &event;
    }
    void onRemove() override {
        // The line is chosen before the pointer is cleared, so the journal tells a run that had
        // something to free from a repeated one.
        journal.push_back(resource ? "A.onRemove" : "A.onRemove (nothing)");
        resource = nullptr;
        Lifecycle::onRemove();
    }
};

class B : public A {
  public:
    void onNew(const Params& p) override {
        A::onNew(p);
        journal.push_back("B.onNew");
    }
    bool held = false;

  protected:
    void onRemove() override {
        journal.push_back(held ? "B.onRemove" : "B.onRemove (nothing)");
        held = false;
        A::onRemove();
    }
};

class C : public B {
  public:
    static std::shared_ptr<C> create(const Params& p) { return start(std::make_shared<C>(), p); }
    void onNew(const Params& p) override {
        B::onNew(p);
        journal.push_back("C.onNew");
        held = true;
        // Only the address counts: a non-null pointer marks the resource as held, and nothing is
        // freed through it.
        static int anything;
        resource = &anything;
    }
    // onRemove is protected; this lets a test run the chain again without going through remove().
    void removeAgain() { onRemove(); }
};

// A class without an event record.
class Quiet : public Lifecycle {
  public:
    static std::shared_ptr<Quiet> create(const Params& p) {
        return start(std::make_shared<Quiet>(), p);
    }
    void onNew(const Params&) {}
};

foundation::Delegate recorder(const std::string& who) {
    return foundation::Delegate([who](foundation::NotifyEvent& e) {
        journal.push_back(who + ":" + e.name + "/" + e.phase);
    });
}

TEST(Lifecycle, ChainOrderOfMakingAndRemoving) {
    journal.clear();
    auto c = C::create({recorder("delegate"), {}});
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A.onNew", "B.onNew", "C.onNew", "delegate:thing/new"}));
    journal.clear();
    c->remove();
    // C has no line here because it inherits B's onRemove. "exit" comes first, so a listener hears
    // it while held and resource are still set.
    EXPECT_EQ(journal, (std::vector<std::string>{
                           "delegate:thing/exit",
                           "B.onRemove",
                           "A.onRemove",
                       }));
    EXPECT_FALSE(c->alive());

    journal.clear();
    c->removeAgain();  // a second run of each frees nothing more
    EXPECT_EQ(journal, (std::vector<std::string>{"B.onRemove (nothing)", "A.onRemove (nothing)"}));

    journal.clear();
    c->remove();
    c->poke();
    EXPECT_TRUE(journal.empty()) << "a second remove sends nothing";
    EXPECT_EQ(c->pokes, 0);
}

TEST(Lifecycle, NothingIsSentWithoutDelegateOrEventRecord) {
    journal.clear();
    // Two reasons for silence: this C has an event record but an empty delegate, while Quiet below
    // has a delegate but no record. The hooks of C still write to the journal, so only lines with
    // the recorder's prefix count.
    auto silent = C::create({});
    silent->remove();
    auto quiet = Quiet::create({recorder("delegate"), {}});
    quiet->remove();
    for (const auto& line : journal) EXPECT_EQ(line.find("delegate:"), std::string::npos) << line;
}

TEST(Lifecycle, RecordDelegateReplacesTheOneOnNewStored) {
    journal.clear();
    auto c = C::create({recorder("record"), recorder("onNew")});
    c->remove();
    std::vector<std::string> heard;
    for (const auto& line : journal)
        if (line.find(':') != std::string::npos) heard.push_back(line);
    // Not even the "new" event may reach the delegate that onNew stored, so the record's one must
    // be in place before it is sent.
    EXPECT_EQ(heard, (std::vector<std::string>{"record:thing/new", "record:thing/exit"}));
}

TEST(Lifecycle, ListenersByNameFollowTheCatchAll) {
    journal.clear();
    auto c = C::create({recorder("record"), {}});
    c->addEventListener("thing", recorder("named"));
    // Drops the lines written while making the object, so the front of the journal is the first
    // line of the removal.
    journal.clear();
    c->remove();
    EXPECT_EQ(journal.front(), "record:thing/exit");
    EXPECT_EQ(journal[1], "named:thing/exit");
}

}  // namespace
}  // namespace battle
