/*
 * Measures frame rate and memory use and shows them in a small tappable label, and builds a second
 * overlay that fades for as long as its group lives. memoryMeter builds a meter and starts it;
 * from then on an enter-frame listener drives update, which times the gap since the last measured
 * frame and rewrites the label. Meters share DISPLAY_FPS and the texture source. loadAddedMemory
 * ties one meter to the current runtime's stage, and loadedMeter hands it out while that stage is
 * still current.
 */
#include "foundation/addedmemory.h"

#include <cmath>
#include <cstdio>

#include "foundation/addedformat.h"
#include "foundation/config.h"
#include "foundation/preference.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace foundation {

double DISPLAY_FPS = 60;

namespace {

constexpr std::chrono::milliseconds kMemoryReadInterval{250};

std::function<double()>& textureSource() {
    static std::function<double()> f;
    return f;
}

struct Loaded {
    std::weak_ptr<platform::Group> stage;  // expires with the runtime
    std::shared_ptr<Meter> meter;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

}  // namespace

// An empty function goes back to the runtime's own figure, since update tests the source before
// calling it.
void setTextureMemorySource(std::function<double()> bytes) {
    textureSource() = std::move(bytes);
}

std::string meterLabel(double fps, double textureBytes, double scriptKilobytes) {
    // Cut before formatting, because printf would round: 12345678 bytes show as 012.34, where
    // rounding would give 012.35.
    const double mb = std::trunc(textureBytes / 1000000 * 100) / 100;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02d %06.02f %06d", static_cast<int>(fps), mb,
                  static_cast<int>(scriptKilobytes));
    return buf;
}

void memoryCollect() {}

std::shared_ptr<Meter> memoryMeter() {
    auto& rt = platform::Runtime::current();
    // The constructor is private, which rules out make_shared; this friend may call new. The
    // shared pointer must exist before start(), which takes a weak pointer from it.
    std::shared_ptr<Meter> m(new Meter());
    m->group_ = platform::newGroup();
    m->group_->name = "meter";
    auto back = platform::newRect(-5, 0, 100, 15, m->group_.get());
    back->anchorX = back->anchorY = 0;
    back->setFillColor(0, 0, 0);
    back->alpha = 0.2;
    platform::TextOptions t;
    t.text = "00 00.00 000";
    t.font = "default";
    t.fontSize = 10;
    t.parent = m->group_.get();
    m->label_ = platform::newText(t);
    m->label_->anchorX = m->label_->anchorY = 0;
    m->label_->x = 10;
    // Top-centre of what the group holds on the content's bottom, 15 points up.
    auto b = m->group_->localBounds();
    // With bounds from -5 to 95 on a content 480 wide, x is 240 - 45 = 195.
    m->group_->x = rt.contentWidth() / 2 - (b.xMin + b.xMax) / 2;
    m->group_->y = rt.contentHeight() - 15 - b.yMin;
    m->group_->alpha = 0.01;
    // The meter owns the group and the group's listener would own the meter if this were a shared
    // pointer, a cycle that would keep both alive.
    std::weak_ptr<Meter> weak = m;
    m->group_->addTapListener([weak](const platform::TapEvent&) {
        if (auto self = weak.lock()) self->toggle();
        return true;
    });
    m->start();
    return m;
}

void Meter::start() {
    // The id doubles as the running flag: a non-zero one means the listener is registered, so a
    // second start adds no second updater.
    if (updater_ || !group_) return;
    std::weak_ptr<Meter> weak = weak_from_this();
    updater_ = group_->runtime().addEnterFrameListener([weak](const platform::EnterFrameEvent&) {
        if (auto self = weak.lock()) self->update();
    });
}

void Meter::stop() {
    if (!updater_ || !group_) return;
    group_->runtime().removeListener(updater_);
    // Back to zero, so that added() turns false and start() can register again.
    updater_ = 0;
}

void Meter::update() {
    if (!group_ || group_->isRemoved()) return;
    const std::int64_t now = group_->runtime().mstime();
    // Two frames in the same millisecond: nothing to measure.
    if (now - previous_ <= 0) return;
    // A gap of 16 ms gives 62.5, which the label shows as 62. The check above also keeps the
    // divisor from being zero.
    DISPLAY_FPS = 1000.0 / static_cast<double>(now - previous_);
    const double texture = textureSource()
                               ? textureSource()()
                               : static_cast<double>(group_->runtime().textureMemoryBytes());
    const auto wall = std::chrono::steady_clock::now();
    // The empty optional forces a reading at the first update; between readings the last figure is
    // shown again.
    if (!memoryReadAt_ || wall - *memoryReadAt_ >= kMemoryReadInterval) {
        memoryKb_ = platform::System::memoryInUseKilobytes();
        memoryReadAt_ = wall;
    }
    label_->setText(meterLabel(DISPLAY_FPS, texture, memoryKb_));
    // Raised at every measured frame, so objects added later do not stay on top of it.
    group_->toFront();
    previous_ = now;
}

void Meter::toggle() {
    if (!group_) return;
    memoryCollect();
    // A new meter is already measuring, so the first tap stops it, the second starts and shows it,
    // and the third stops and hides it.
    if (added()) {
        stop();
        group_->alpha = 0.01;
    } else {
        start();
        group_->alpha = 1;
    }
}

void loadAddedMemory() {
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    auto& l = loaded();
    // Compares stages and not just the presence of a meter: after a runtime has been replaced, the
    // old meter no longer counts and a new one is made.
    if (auto stage = l.stage.lock(); stage && stage == rt->stagePtr() && l.meter) return;
    l.stage = rt->stagePtr();
    l.meter = memoryMeter();
}

std::shared_ptr<Meter> loadedMeter() {
    auto* rt = platform::Runtime::currentOrNull();
    auto& l = loaded();
    // A meter left from an earlier runtime is not handed out.
    if (!rt || l.stage.lock() != rt->stagePtr()) return nullptr;
    return l.meter;
}

std::shared_ptr<ManagedGroup> showDeveloperOverlay() {
    auto& rt = platform::Runtime::current();
    auto g = newManagedGroup();
    g->name = "developer_overlay";
    platform::TextOptions t;
    t.font = "bold";
    t.fontSize = 13;
    t.parent = g.get();
    t.text = config().deviceId;
    auto id = platform::newText(t);
    t.text = config().DOMAIN;
    auto server = platform::newText(t);
    id->anchorX = id->anchorY = server->anchorX = server->anchorY = 0;
    server->y = id->height();
    // Puts the two lines' lower edge on the content's bottom: two lines of 15 points on a height
    // of 320 start at 290.
    g->y = rt.contentHeight() - (id->height() + server->height());
    std::weak_ptr<ManagedGroup> weakGroup = g;
    std::weak_ptr<platform::Text> weakServer = server;
    // Held by pointer because the function has to start itself again from a fade's callback. It
    // captures itself weakly, or it would never be freed; the fade started below takes over when
    // this local pointer goes.
    auto cycle = std::make_shared<std::function<void()>>();
    *cycle = [weakGroup, weakServer, weakCycle = std::weak_ptr(cycle)] {
        auto group = weakGroup.lock();
        auto self = weakCycle.lock();
        // No new fade starts once the group is gone, which lets go of the cycle as well.
        if (!group || !group->isLive() || !self) return;
        group->toFront();
        const double heart = TempPreference.add("info", "heart", 0);
        if (auto text = weakServer.lock())
            text->setText(config().DOMAIN + " only simulator " + numberText(heart));
        platform::TransitionParams down;
        down.alpha = 0.25;
        down.time = 500;
        down.onComplete = [weakGroup, self] {
            auto g = weakGroup.lock();
            if (!g) return;
            platform::TransitionParams up;
            up.alpha = 0.5;
            up.time = 500;
            up.onComplete = [self] { (*self)(); };
            g->transition(up);
        };
        group->transition(down);
    };
    // Each running fade holds the cycle; it goes when the group's removal cancels the fade.
    (*cycle)();
    return g;
}

}  // namespace foundation
