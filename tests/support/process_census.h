#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace testsupport {

// This process's open file descriptors and running threads, as Linux lists them in /proc (both
// 0 on a system without it). A test compares them before and after work that must leave
// nothing behind.
struct ProcessCensus {
    std::size_t descriptors = 0;
    std::size_t threads = 0;

    static ProcessCensus now() {
#ifdef __linux__
        return {entriesIn("/proc/self/fd"), entriesIn("/proc/self/task")};
#else
        // Under Wine the path reaches Wine's own /proc, whose entries are not this program's.
        return {};
#endif
    }

private:
    static std::size_t entriesIn(const char* folder) {
        std::error_code error;
        std::size_t count = 0;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            ++count;
        }
        return error ? 0 : count;
    }
};

// Expects `atEnd` to hold what `atStart` held after `cycles` rounds of work, and records the
// figures in the test's XML output, where the soak run reads them.
inline void expectNothingLeftBehind(int cycles, const ProcessCensus& atStart,
                                    const ProcessCensus& atEnd) {
    EXPECT_EQ(atEnd.descriptors, atStart.descriptors) << "descriptors left open";
    EXPECT_EQ(atEnd.threads, atStart.threads) << "threads left running";
    ::testing::Test::RecordProperty("cycles", std::to_string(cycles));
    ::testing::Test::RecordProperty("fds_start", std::to_string(atStart.descriptors));
    ::testing::Test::RecordProperty("fds_end", std::to_string(atEnd.descriptors));
    ::testing::Test::RecordProperty("threads_start", std::to_string(atStart.threads));
    ::testing::Test::RecordProperty("threads_end", std::to_string(atEnd.threads));
}

}  // namespace testsupport
