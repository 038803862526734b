/*
 * Builds identities by joining the lower-cased path to a removal count kept under a mutex, so
 * paths differing only in ASCII case share one count.
 */
#include "platform/hid/windows/path_identities.h"

namespace hid::windows {

std::string PathIdentities::fold(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::string PathIdentities::instanceIdFor(std::string_view path) const {
    std::string id = fold(path);
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = generations_.find(id); found != generations_.end()) {
            generation = found->second;
        }
    }
    // '|' cannot occur in a Windows path, so the suffix never makes two paths equal.
    return id + "|" + std::to_string(generation);
}

void PathIdentities::removed(std::string_view path) {
    std::lock_guard lock(mutex_);
    // The first removal creates the entry at 0 and raises it to 1, so "path|0" becomes "path|1".
    ++generations_[fold(path)];
}

}  // namespace hid::windows
