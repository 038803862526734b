#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vboard {

// Folders and links made in configfs, removed again in reverse order when the tree is
// destroyed: configfs only lets a folder go once everything made inside it has gone.
class ConfigfsTree {
public:
    ConfigfsTree() = default;
    ConfigfsTree(const ConfigfsTree&) = delete;
    ConfigfsTree& operator=(const ConfigfsTree&) = delete;
    ~ConfigfsTree();

    // Each throws BoardError with `what` in its message when the system refuses.
    void makeFolder(const std::string& path);
    void makeLink(const std::string& target, const std::string& link);
    static void writeAttribute(const std::string& path, std::string_view bytes);
    static std::string readAttribute(const std::string& path);

private:
    struct Entry {
        std::string path;
        bool isLink;
    };
    std::vector<Entry> made_;
};

}  // namespace vboard
