/*
 * Runs HTTP exchanges through two queues, one for requests and one for downloads, each starting
 * work only while it has a free slot. push stores the exchange and calls pop, which claims a slot
 * and schedules issue; the reply reaches completed, which frees the slot, pops again and calls the
 * listener. A transport error skips the listener and asks the player to retry or exit. clear
 * raises generation_, and callbacks that carry an older number do nothing.
 */
#include "foundation/addednetwork.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "platform/runtime.h"

namespace foundation::network {

ExchangeQueue& RequestQueue() {
    static ExchangeQueue q;
    return q;
}

ExchangeQueue& DownloadQueue() {
    static ExchangeQueue q;
    return q;
}

namespace {

Text transportText(int status) {
    if (status == platform::kStatusOffline) return Text::Offline;
    if (status == platform::kStatusTimedOut) return Text::TimedOut;
    return Text::Failed;
}

}  // namespace

Handle ExchangeQueue::push(Exchange exchange) {
    auto handle = std::make_shared<QueueHandle>();
    waiting_.push_back({handle, std::move(exchange)});
    pop();
    return handle;
}

// Starts at most one exchange per call, returning after the first one it schedules or issues.
// Cancelled entries are dropped without taking a slot, so the loop only repeats for them.
void ExchangeQueue::pop() {
    while (open_ < kMaxOpen && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        if (next.handle->isCancel()) continue;
        ++open_;
        auto* rt = platform::Runtime::currentOrNull();
        const auto generation = generation_;
        if (!rt) {
            issue(next.handle, next.exchange, generation);
            return;
        }
        // Never inside the caller's own call.
        rt->performWithDelay(1, [this, next, generation](const platform::TimerEvent&) {
            issue(next.handle, next.exchange, generation);
        });
        return;
    }
}

void ExchangeQueue::clear() {
    waiting_.clear();
    open_ = 0;
    ++generation_;
}

void ExchangeQueue::issue(Handle handle, const Exchange& exchange, std::uint64_t generation) {
    // clear may run between the scheduling and this call. It has already set open_ to 0, so going
    // on would let completed count it down to -1.
    if (generation != generation_) return;
    auto done = [this, handle, exchange, generation](const platform::HttpEvent& e) {
        if (generation != generation_) return;
        completed(handle, exchange, e);
    };
    const auto& s = services();
    if (!s.http) {
        platform::HttpEvent e;
        e.isError = true;
        e.status = platform::kStatusFailed;
        e.response = "no HTTP client";
        e.url = exchange.address;
        done(e);
        return;
    }
    platform::HttpOptions options = exchange.download ? s.downloadLimits : s.requestLimits;
    options.body = exchange.body;
    if (exchange.download) {
        s.http->download(exchange.address, exchange.method, done, options, exchange.fileName,
                         exchange.folder);
    } else {
        s.http->request(exchange.address, exchange.method, done, options);
    }
}

void ExchangeQueue::completed(Handle handle, const Exchange& exchange,
                              const platform::HttpEvent& event) {
    --open_;
    if (event.isError) {
        // Nothing else starts until the player answers; a dismissal retries, so a caller
        // waiting behind its spinner is never left hanging.
        systemAlert(builtinText(Text::TitleError), builtinText(transportText(event.status)),
                    {"Retry", "Exit"}, [this, exchange, generation = generation_](int index) {
                        if (index == 2) {
                            quitApp();
                            return;
                        }
                        if (generation == generation_) push(exchange);
                    });
        return;
    }
    // The next waiting exchange gets the freed slot before the listener runs, so exchanges the
    // listener pushes line up behind it.
    pop();
    if (!handle->isCancel() && exchange.listener) exchange.listener(event);
}

}  // namespace foundation::network
