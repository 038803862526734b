/*
 * Builds a default bindRepeatedCall on nothing but post(). Each queued lambda shares ownership of
 * the bound call, so an entry that outlives its handle still points at live data, sees the unbound
 * flag and does nothing.
 */
#include "platform/hid/main_loop/main_thread.h"

#include <atomic>
#include <utility>

namespace hid {
namespace {

// Posts a call that shares the bound one; a call still queued after the unbinding runs empty.
class PostingRepeatedCall final : public RepeatedCall {
public:
    PostingRepeatedCall(MainThread& mainThread, std::function<void()> call)
        : mainThread_(mainThread), bound_(std::make_shared<Bound>(std::move(call))) {}
    PostingRepeatedCall(const PostingRepeatedCall&) = delete;
    PostingRepeatedCall& operator=(const PostingRepeatedCall&) = delete;
    ~PostingRepeatedCall() override { bound_->unbound = true; }

    void post() override {
        // Of three posts made before the call starts, the first finds false and queues it; the
        // other two find true and return.
        if (bound_->queued.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        mainThread_.post([bound = bound_] {
            // Cleared before the call runs, so a post made during it queues another run instead of
            // being dropped.
            bound->queued.store(false, std::memory_order_release);
            if (!bound->unbound) {
                bound->call();
            }
        });
    }

private:
    struct Bound {
        explicit Bound(std::function<void()> c) : call(std::move(c)) {}
        std::function<void()> call;
        std::atomic<bool> queued{false};
        bool unbound = false;  // main thread only
    };

    MainThread& mainThread_;
    std::shared_ptr<Bound> bound_;
};

}  // namespace

std::unique_ptr<RepeatedCall> MainThread::bindRepeatedCall(std::function<void()> call) {
    return std::make_unique<PostingRepeatedCall>(*this, std::move(call));
}

}  // namespace hid
