/*
 * Makes folders and symbolic links and records each one once the system has made it, so that the
 * destructor removes just those, the newest first. Attributes are read and written by static
 * methods that leave no record. System refusals are thrown through fail(), which builds the
 * message from errno.
 */
#include "tools/virtual_board/configfs_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hid/linux/unique_fd.h"
#include "tools/virtual_board/board_error.h"

namespace vboard {
namespace {

[[noreturn]] void fail(const std::string& action, const std::string& path) {
    // Saved first, because building the message strings may change errno.
    const int error = errno;
    if (error == EACCES || error == EPERM) {
        throw BoardError("no permission to " + action + " " + path + ": run as root (sudo)", error);
    }
    throw BoardError("cannot " + action + " " + path + ": " + std::strerror(error), error);
}

}  // namespace

ConfigfsTree::~ConfigfsTree() {
    // After folder a, folder a/b and a link in a/b, this removes the link, then a/b, then a.
    // Results are ignored, so one entry that cannot go does not keep the others from being tried.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        if (it->isLink) {
            ::unlink(it->path.c_str());
        } else {
            ::rmdir(it->path.c_str());
        }
    }
}

void ConfigfsTree::makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        fail("make", path);
    }
    // Reached only on success: a folder that existed before makes mkdir() fail and is never
    // removed by this tree.
    made_.push_back({path, false});
}

void ConfigfsTree::makeLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        fail("link", link);
    }
    made_.push_back({link, true});
}

void ConfigfsTree::writeAttribute(const std::string& path, std::string_view bytes) {
    hid::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) {
        fail("open", path);
    }
    // configfs takes an attribute in one write; a short write means it was refused.
    if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail("write", path);
    }
}

std::string ConfigfsTree::readAttribute(const std::string& path) {
    hid::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        fail("open", path);
    }
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // Strips every line end and NUL at the end, so "abc\n" compares equal to "abc".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

}  // namespace vboard
