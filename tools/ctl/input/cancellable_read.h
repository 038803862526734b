#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace ctl {

// Blocking reads of one of the C runtime's file descriptors (0: standard input) that another
// thread can end at once, so the thread that reads can always be joined.
class CancellableRead {
public:
    explicit CancellableRead(int fd);
    CancellableRead(const CancellableRead&) = delete;
    CancellableRead& operator=(const CancellableRead&) = delete;
    ~CancellableRead();

    // Reading thread. Waits until bytes come (their count), the input ends (0), or cancel() is
    // called (nullopt, at once). A failed read counts as the end.
    std::optional<std::size_t> read(std::span<char> buffer);

    // Any thread. Ends the read in progress, and every later one, with nullopt.
    void cancel();

private:
    struct System;  // what the system needs to wake a read: a pipe on Linux, the thread on Windows
    std::unique_ptr<System> system_;
};

}  // namespace ctl
