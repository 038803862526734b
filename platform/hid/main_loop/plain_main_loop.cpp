/*
 * Queues posted and bound calls from other threads and runs them in batches on the loop's thread.
 * A post appends an entry under the lock and wakes the loop only if it is waiting and not yet
 * woken. runPending swaps the whole queue out and runs it unlocked, so calls may post, unbind or
 * run the loop again. Bound calls live in `repeated_` while queue entries hold plain pointers to
 * them, so they are freed only when no batch is in progress.
 */
#include "platform/hid/main_loop/plain_main_loop.h"

#include <algorithm>
#include <iterator>

namespace hid {

// The waiting half (the waker, runOnce, watchReadable) lives in plain_main_loop_linux.cpp and
// plain_main_loop_windows.cpp.

class PlainMainLoop::RepeatedHandle final : public RepeatedCall {
public:
    RepeatedHandle(PlainMainLoop& loop, Repeated& repeated) : loop_(loop), repeated_(repeated) {}
    RepeatedHandle(const RepeatedHandle&) = delete;
    RepeatedHandle& operator=(const RepeatedHandle&) = delete;
    ~RepeatedHandle() override { loop_.unbind(repeated_); }

    void post() override { loop_.postRepeated(repeated_); }

private:
    PlainMainLoop& loop_;
    Repeated& repeated_;
};

void PlainMainLoop::post(std::function<void()> call) {
    queue({std::move(call), nullptr});
}

std::unique_ptr<RepeatedCall> PlainMainLoop::bindRepeatedCall(std::function<void()> call) {
    // Each one is allocated on its own, so the reference kept by the handle and the pointers in
    // the queue stay valid when this vector grows.
    repeated_.push_back(std::make_unique<Repeated>());
    repeated_.back()->call = std::move(call);
    return std::make_unique<RepeatedHandle>(*this, *repeated_.back());
}

void PlainMainLoop::postRepeated(Repeated& repeated) {
    {
        std::lock_guard lock(mutex_);
        if (repeated.queued) {
            return;
        }
        repeated.queued = true;
    }
    queue({{}, &repeated});
}

void PlainMainLoop::queue(Queued entry) {
    Waiting waiting = Waiting::No;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(entry));
        // Decided under the lock, acted on after it. With two posts during one wait, the first
        // copies the wait's kind and sets `woken_`; the second finds it set, keeps No and wakes
        // nobody.
        if (!woken_) {
            waiting = waiting_;
            woken_ = waiting != Waiting::No;
        }
    }
    if (waiting == Waiting::ForCalls) {
        posted_.notify_one();
    } else if (waiting == Waiting::InSystemWait) {
        wake();
    }
}

bool PlainMainLoop::beginSystemWait() {
    // The check and the mark share one lock: a post either comes earlier and is found in `calls_`,
    // or comes later, sees InSystemWait and wakes the loop. Apart, a post between them would sit
    // until the wait ran out.
    std::lock_guard lock(mutex_);
    if (!calls_.empty()) {
        return false;
    }
    waiting_ = Waiting::InSystemWait;
    woken_ = false;
    return true;
}

void PlainMainLoop::endSystemWait() {
    std::lock_guard lock(mutex_);
    waiting_ = Waiting::No;
}

void PlainMainLoop::unbind(Repeated& repeated) {
    repeated.bound = false;
    {
        std::lock_guard lock(mutex_);
        if (repeated.queued) {
            repeated.queued = false;
            std::erase_if(calls_, [&](const Queued& q) { return q.repeated == &repeated; });
        }
    }
    // Inside a running batch the entry may still be pointed to, or be the very call that is
    // unbinding itself, so freeing is left to the end of the outermost runPending.
    if (runDepth_ == 0) {
        sweepUnbound();
    }
}

void PlainMainLoop::sweepUnbound() {
    std::erase_if(repeated_,
                  [](const std::unique_ptr<Repeated>& r) { return !r->bound && r->running == 0; });
}

std::size_t PlainMainLoop::pendingCount() {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

int PlainMainLoop::runPending() {
    std::vector<Queued> batch;
    {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) {
            return 0;
        }
        batch.swap(calls_);
        // Hands the queue the room of an earlier batch, so steady posting need not allocate its
        // storage anew.
        calls_.swap(spare_);
    }
    ++runDepth_;
    std::size_t next = 0;
    // Also when a call throws: the calls after it go back to the front of the queue, the
    // batch's room is kept for the next one, and unbound calls are freed.
    struct Finish {
        PlainMainLoop& loop;
        std::vector<Queued>& batch;
        std::size_t& next;
        ~Finish() {
            {
                std::lock_guard lock(loop.mutex_);
                // Bound calls unbound meanwhile are left out: they are about to be freed.
                const auto rest = std::remove_if(
                    batch.begin() + static_cast<std::ptrdiff_t>(std::min(next, batch.size())),
                    batch.end(),
                    [](const Queued& q) { return q.repeated != nullptr && !q.repeated->bound; });
                // If the second of five calls throws, `next` is 2, so calls three to five go ahead
                // of those posted meanwhile and the order holds.
                loop.calls_.insert(
                    loop.calls_.begin(),
                    std::make_move_iterator(
                        batch.begin() + static_cast<std::ptrdiff_t>(std::min(next, batch.size()))),
                    std::make_move_iterator(rest));
                batch.clear();
                if (loop.spare_.capacity() < batch.capacity()) {
                    loop.spare_.swap(batch);
                }
            }
            // Must follow the filtering above, which still reads `bound` in objects that this
            // sweep may free.
            if (--loop.runDepth_ == 0) {
                loop.sweepUnbound();
            }
        }
    } finish{*this, batch, next};

    int ran = 0;
    while (next < batch.size()) {
        Queued& entry = batch[next++];
        if (entry.repeated == nullptr) {
            // Moved to a local so that whatever the call captured is released right after it runs,
            // not with the whole batch.
            const auto call = std::move(entry.call);
            ++ran;
            call();
            continue;
        }
        Repeated& repeated = *entry.repeated;
        {
            // From here a post queues it again.
            std::lock_guard lock(mutex_);
            repeated.queued = false;
        }
        if (repeated.bound) {
            ++ran;
            struct Running {
                int& count;
                explicit Running(int& c) : count(++c) {}
                // Also counts down when the call throws; a count left above zero would keep
                // sweepUnbound from ever freeing the entry.
                ~Running() { --count; }
            } running(repeated.running);
            repeated.call();
        }
    }
    return ran;
}

bool PlainMainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return done();
        }
        // The cap makes `done` be asked again at least about every 50 ms, even if nothing is
        // posted: 120 ms left gives slices of up to 50, 50 and 20.
        runOnce(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

}  // namespace hid
