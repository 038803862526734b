// A board that never completes a write or a report request: the channel cancels it after its
// bound and fails, instead of waiting for ever as Windows would.
#include <gtest/gtest.h>

#include "platform/hid/windows/windows_hid_channel.h"

#include <hidclass.h>
#include <winioctl.h>

namespace {

using hid::UniqueHandle;
using hid::windows::HidApi;
using hid::windows::WindowsHidChannel;

// What the stand-in device saw; the stand-in functions are plain function pointers, so they
// reach it through this one per-test record.
struct NeverCompleting {
    int writes = 0;
    int cancels = 0;
    int requests = 0;
    DWORD requestError = ERROR_IO_PENDING;  // what DeviceIoControl says at once
    DWORD code = 0;                         // the last request's control code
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
        api, UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), hid::OpenMode::ReadWrite);
    ASSERT_NE(channel, nullptr);
    const std::uint8_t report[] = {0x00, 0x01};
    std::uint32_t written = 99;
    EXPECT_FALSE(channel->writeReport(report, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(record.writes, 1);
    EXPECT_EQ(record.cancels, 1);
    seen = nullptr;
}

BOOL WINAPI request(HANDLE, DWORD code, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    ++seen->requests;
    seen->code = code;
    ::SetLastError(seen->requestError);
    return FALSE;
}

DWORD WINAPI boundRunsOut(HANDLE, DWORD) {
    return WAIT_TIMEOUT;
}

// Each report request goes to the class driver's control code and ends as the device made it.
TEST(WindowsHidChannel, ReportRequestsEndWithinTheirBoundAndSayHow) {
    struct Case {
        const char* what;
        bool get;
        hid::ReportKind kind;
        DWORD requestError;
        DWORD code;  // 0: no request is made
        hid::ReportRequestStatus status;
    };
    const Case cases[] = {
        {"feature get, never answered", true, hid::ReportKind::Feature, ERROR_IO_PENDING,
         IOCTL_HID_GET_FEATURE, hid::ReportRequestStatus::NoAnswer},
        {"input get, never answered", true, hid::ReportKind::Input, ERROR_IO_PENDING,
         IOCTL_HID_GET_INPUT_REPORT, hid::ReportRequestStatus::NoAnswer},
        {"feature set, never answered", false, hid::ReportKind::Feature, ERROR_IO_PENDING,
         IOCTL_HID_SET_FEATURE, hid::ReportRequestStatus::NoAnswer},
        {"feature get, refused at once", true, hid::ReportKind::Feature, ERROR_GEN_FAILURE,
         IOCTL_HID_GET_FEATURE, hid::ReportRequestStatus::Refused},
        {"output get", true, hid::ReportKind::Output, ERROR_IO_PENDING, 0,
         hid::ReportRequestStatus::Unsupported},
        {"input set", false, hid::ReportKind::Input, ERROR_IO_PENDING, 0,
         hid::ReportRequestStatus::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NeverCompleting record;
        record.requestError = c.requestError;
        seen = &record;
        auto api = HidApi::withoutLibraries();
        api->DeviceIoControl = request;
        api->WaitForSingleObject = boundRunsOut;
        api->CancelIoEx = cancel;
        api->GetOverlappedResult = resultOfCancelled;
        auto channel = WindowsHidChannel::make(
            api, UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
            hid::OpenMode::ReadWrite);
        ASSERT_NE(channel, nullptr);
        std::uint8_t report[] = {0x03, 0x11, 0x22};
        std::size_t bytes = 99;
        const hid::ReportRequestStatus status =
            c.get ? channel->getReport(c.kind, report, bytes) : channel->setReport(c.kind, report);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(record.requests, c.code != 0 ? 1 : 0);
        EXPECT_EQ(record.code, c.code);
        EXPECT_EQ(record.cancels, c.requestError == ERROR_IO_PENDING && c.code != 0 ? 1 : 0);
        if (c.get) {
            EXPECT_EQ(bytes, 0u);
        }
        seen = nullptr;
    }
}

}  // namespace
