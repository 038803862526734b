#include "tools/ctl/output/stdout_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ctl {
namespace {

// Clears what the C library keeps of the last failure, so that a failure reads its own reason.
void clearLastError() {
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
#endif
}

// The errno of the call that has just failed. The Windows C library gives EINVAL for a pipe
// whose reader has gone (the system says "being closed" or "not connected"); the system's own
// code tells that case apart.
int lastError() {
    int code = errno != 0 ? errno : EIO;
#ifdef _WIN32
    const auto system = static_cast<unsigned long>(_doserrno);
    if (system == ERROR_BROKEN_PIPE || system == ERROR_NO_DATA ||
        system == ERROR_PIPE_NOT_CONNECTED) {
        code = EPIPE;
    }
#endif
    return code;
}

}  // namespace

StdoutStream::StdoutStream() : stream_(this) {}

void StdoutStream::keepError() {
    // Read at once: any later call may overwrite the reason.
    const int code = lastError();
    if (!error_) {
        error_ = std::error_code(code, std::generic_category());
    }
}

StdoutStream::int_type StdoutStream::overflow(int_type c) {
    if (closed_ || error_) {
        return traits_type::eof();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    clearLastError();
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) {
        keepError();
        return traits_type::eof();
    }
    return c;
}

std::streamsize StdoutStream::xsputn(const char* text, std::streamsize count) {
    if (closed_ || error_) {
        return 0;
    }
    clearLastError();
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), stdout);
    if (written != static_cast<std::size_t>(count)) {
        keepError();
    }
    return static_cast<std::streamsize>(written);
}

int StdoutStream::sync() {
    if (closed_ || error_) {
        return -1;
    }
    clearLastError();
    if (std::fflush(stdout) != 0) {
        keepError();
        return -1;
    }
    return 0;
}

std::error_code StdoutStream::close() {
    if (closed_) {
        return error_;
    }
    sync();
    closed_ = true;
    clearLastError();
    // A close can report what a flush did not (a file system that writes at close).
    if (std::fclose(stdout) != 0) {
        keepError();
    }
    stream_.setstate(std::ios::badbit);
    return error_;
}

std::string outputFailureMessage(std::error_code error) {
    return "cannot write standard output" + (error ? ": " + error.message() : std::string());
}

}  // namespace ctl
