// A board that never completes a write: the channel cancels it after its bound and fails,
// instead of waiting for ever as Windows would.
#include <gtest/gtest.h>

#include "platform/hid/windows/windows_hid_channel.h"

namespace {

using hid::UniqueHandle;
using hid::windows::HidApi;
using hid::windows::WindowsHidChannel;

// What the stand-in device saw; the stand-in functions are plain function pointers, so they
// reach it through this one per-test record.
struct NeverCompleting {
    int writes = 0;
    int cancels = 0;
};
NeverCompleting* seen = nullptr;

BOOL WINAPI pendingWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    ++seen->writes;
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WINAPI cancel(HANDLE, LPOVERLAPPED overlapped) {
    ++seen->cancels;
    ::SetEvent(overlapped->hEvent);  // the system completes a cancelled request
    return TRUE;
}

BOOL WINAPI resultOfCancelled(HANDLE, LPOVERLAPPED, LPDWORD count, BOOL) {
    *count = 0;
    ::SetLastError(seen->cancels > 0 ? ERROR_OPERATION_ABORTED : ERROR_IO_INCOMPLETE);
    return FALSE;
}

TEST(WindowsHidChannel, AWriteTheDeviceNeverCompletesIsCancelledAndFails) {
    NeverCompleting record;
    seen = &record;
    auto api = HidApi::withoutLibraries();
    api->WriteFile = pendingWrite;
    api->CancelIoEx = cancel;
    api->GetOverlappedResult = resultOfCancelled;
    // Any handle serves: the stand-in functions never use it.
    auto channel = WindowsHidChannel::make(
        api, UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), true);
    ASSERT_NE(channel, nullptr);
    const std::uint8_t report[] = {0x00, 0x01};
    std::uint32_t written = 99;
    EXPECT_FALSE(channel->writeReport(report, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(record.writes, 1);
    EXPECT_EQ(record.cancels, 1);
    seen = nullptr;
}

}  // namespace
