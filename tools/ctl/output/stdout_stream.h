#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace ctl {

// Standard output as a stream that keeps why its first write failed, so that a full disk and a
// closed pipe can be told apart and reported. Every write goes through the C library's stdout
// (text mode and its buffer stay as they are); a flush of the stream flushes stdout.
class StdoutStream : private std::streambuf {
public:
    StdoutStream();
    StdoutStream(const StdoutStream&) = delete;
    StdoutStream& operator=(const StdoutStream&) = delete;

    std::ostream& stream() { return stream_; }

    // The system's error of the first write or flush that failed; empty while none has.
    std::error_code error() const { return error_; }

    // Flushes and closes stdout. The error of the close, or of an earlier write; nothing can be
    // written afterwards.
    std::error_code close();

private:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;
    void keepError();

    std::ostream stream_;
    std::error_code error_;
    bool closed_ = false;
};

// The error line for output that did not reach standard output, without the program name;
// `error` may be empty where the reason is unknown.
std::string outputFailureMessage(std::error_code error);

}  // namespace ctl
