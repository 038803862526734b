#pragma once

#include <stdexcept>
#include <string>

namespace vboard {

// A failure to set up or drive the virtual board. what() is one line for the user that says
// what is missing and how to get it; systemError() the errno behind it, or 0.
class BoardError : public std::runtime_error {
public:
    explicit BoardError(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError) {}

    int systemError() const { return systemError_; }

private:
    int systemError_;
};

}  // namespace vboard
