// process_probe PID|IMAGE_NAME: a test tool of the Windows cross build (not shipped). It prints
// what another process holds, one figure a line:
//   pid N           the process
//   handles N       its open handles
//   handles_from S  where that count comes from: GetProcessHandleCount, or under Wine 8, whose
//                   GetProcessHandleCount answers 0 for every process, the system's handle
//                   list (NtQuerySystemInformation(SystemHandleInformation)), which Wine fills
//                   from its server's handle tables, one entry per open handle
//   threads N       its threads (a Toolhelp32 snapshot of the system's threads)
// The soak and the Wine VM cases compare them before and after many unplug and plug cycles.
// IMAGE_NAME ("Zephan_HID.exe") matches case-blind; it must name exactly one running process.
// Exit status: 0; 1 where the process cannot be found or opened; 2 for a usage error.
#include <windows.h>
// clang-format off: after windows.h, whose types they use
#include <tlhelp32.h>
#include <winternl.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every process whose image is `name`, or the one with that number.
std::vector<DWORD> matchingProcesses(const std::wstring& name) {
    std::vector<DWORD> found;
    wchar_t* end = nullptr;
    const unsigned long number = std::wcstoul(name.c_str(), &end, 10);
    if (!name.empty() && *end == L'\0') {
        found.push_back(static_cast<DWORD>(number));
        return found;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

// The threads the system lists for process `pid`, or -1 where no snapshot can be taken.
long threadsOf(DWORD pid) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    long threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == pid) {
            ++threads;
        }
    }
    CloseHandle(snapshot);
    return threads;
}

// SystemHandleInformation's layout (winternl.h names the class but not its records).
constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};

// The system's handle list's entries owned by `pid`, or -1 where the list cannot be read.
long listedHandlesOf(DWORD pid) {
    std::vector<unsigned char> buffer(1 << 16);
    NTSTATUS status = kInfoLengthMismatch;
    ULONG length = 0;
    // The list grows between calls while other processes run; 16 MiB is far beyond any test.
    while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &length)) ==
               kInfoLengthMismatch &&
           buffer.size() < (1u << 24)) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) {
        return -1;
    }
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    long handles = 0;
    for (ULONG k = 0; k < list->count; ++k) {
        if (list->entries[k].ownerPid == pid) {
            ++handles;
        }
    }
    return handles;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: process_probe PID|IMAGE_NAME\n", stderr);
        return 2;
    }
    const std::vector<DWORD> pids = matchingProcesses(argv[1]);
    if (pids.size() != 1) {
        std::fprintf(stderr, "process_probe: %zu processes match %ls\n", pids.size(), argv[1]);
        return 1;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pids[0]);
    if (process == nullptr) {
        std::fprintf(stderr, "process_probe: cannot open process %lu (error %lu)\n",
                     static_cast<unsigned long>(pids[0]), GetLastError());
        return 1;
    }
    DWORD counted = 0;
    const BOOL answered = GetProcessHandleCount(process, &counted);
    CloseHandle(process);
    // A running process always holds handles (its own image's section at least), so 0 is
    // Wine's stub, not a count.
    long handles = answered ? static_cast<long>(counted) : -1;
    const char* source = "GetProcessHandleCount";
    if (handles <= 0) {
        handles = listedHandlesOf(pids[0]);
        source = "SystemHandleInformation";
    }
    const long threads = threadsOf(pids[0]);
    if (handles < 0 || threads < 0) {
        std::fprintf(stderr, "process_probe: cannot count process %lu's handles or threads\n",
                     static_cast<unsigned long>(pids[0]));
        return 1;
    }
    std::printf("pid %lu\nhandles %ld\nhandles_from %s\nthreads %ld\n",
                static_cast<unsigned long>(pids[0]), handles, source, threads);
    return 0;
}
