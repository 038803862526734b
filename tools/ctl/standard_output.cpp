/*
 * Puts an ostream on top of the C library's stdout and remembers the first failure. Single
 * characters arrive in overflow, blocks in xsputn and flushes in sync; once an error is kept or
 * the output is closed, all three refuse further work.
 */
#include "tools/ctl/standard_output.h"

#include <cerrno>
#include <cstdio>

namespace ctl {

StandardOutput::StandardOutput() : stream_(this) {}

void StandardOutput::keepError() {
    // errno is read at once: any later call may overwrite it.
    const int code = errno;
    if (!error_) {
        error_ = std::error_code(code != 0 ? code : EIO, std::generic_category());
    }
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (closed_ || error_) {
        return traits_type::eof();
    }
    // An eof argument carries no character to write, so this reports success without output.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) {
        keepError();
        return traits_type::eof();
    }
    return c;
}

std::streamsize StandardOutput::xsputn(const char* text, std::streamsize count) {
    if (closed_ || error_) {
        return 0;
    }
    // Cleared so that a stale errno is not taken for this call's reason; if it is still 0 after a
    // failure, keepError records EIO.
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(count), stdout);
    if (written != static_cast<std::size_t>(count)) {
        keepError();
    }
    return static_cast<std::streamsize>(written);
}

int StandardOutput::sync() {
    if (closed_ || error_) {
        return -1;
    }
    errno = 0;
    if (std::fflush(stdout) != 0) {
        keepError();
        return -1;
    }
    return 0;
}

std::error_code StandardOutput::close() {
    if (closed_) {
        return error_;
    }
    // The result can be ignored: a failed flush has already stored its error, which close returns
    // below.
    sync();
    closed_ = true;
    errno = 0;
    // A close can report what a flush did not (a file system that writes at close).
    if (std::fclose(stdout) != 0) {
        keepError();
    }
    // Makes later insertions fail in the ostream itself.
    stream_.setstate(std::ios::badbit);
    return error_;
}

std::string outputFailureMessage(std::error_code error) {
    return "cannot write standard output: " + error.message();
}

}  // namespace ctl
