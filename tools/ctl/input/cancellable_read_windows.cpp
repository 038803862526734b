#include <io.h>
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/hid/windows/unique_handle.h"
#include "tools/ctl/input/cancellable_read.h"

namespace ctl {

// A pipe or console handle cannot be waited on with a wake-up beside it, so the read is a
// plain ReadFile that cancel() ends with CancelSynchronousIo on the reading thread.
struct CancellableRead::System {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::mutex mutex;
    hid::UniqueHandle reader;  // under mutex: the thread inside read(), if any
    std::atomic<bool> cancelled{false};
};

CancellableRead::CancellableRead(int fd) : system_(std::make_unique<System>()) {
    system_->handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

CancellableRead::~CancellableRead() = default;

std::optional<std::size_t> CancellableRead::read(std::span<char> buffer) {
    {
        std::lock_guard lock(system_->mutex);
        if (system_->cancelled) {
            return std::nullopt;
        }
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          0, FALSE, DUPLICATE_SAME_ACCESS);
        system_->reader.reset(self);
    }
    DWORD got = 0;
    const BOOL ok = ::ReadFile(system_->handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                               &got, nullptr);
    std::lock_guard lock(system_->mutex);
    system_->reader.reset();
    if (system_->cancelled) {
        return std::nullopt;
    }
    return ok ? static_cast<std::size_t>(got) : 0;  // a broken pipe is the end
}

void CancellableRead::cancel() {
    system_->cancelled = true;
    // A cancel that comes just before ReadFile starts finds nothing to cancel: repeat until
    // the reader has left read().
    for (;;) {
        {
            std::lock_guard lock(system_->mutex);
            if (!system_->reader.valid()) {
                return;
            }
            ::CancelSynchronousIo(system_->reader.get());
        }
        ::Sleep(1);
    }
}

}  // namespace ctl
