// The peer of `dorlit-ctl list`: hidapi's enumeration of the board's IDs, one line per board
// with its path, serial number and version, as list prints them.
#include <hidapi/hidapi.h>

#include <cstdio>
#include <cwchar>

int main() {
    if (hid_init() != 0) {
        return 2;
    }
    hid_device_info* boards = hid_enumerate(0x04cc, 0x1235);
    int found = 0;
    for (const hid_device_info* board = boards; board != nullptr; board = board->next) {
        std::printf("%s  %ls  %04x\n", board->path,
                    board->serial_number != nullptr ? board->serial_number : L"",
                    static_cast<unsigned>(board->release_number));
        ++found;
    }
    hid_free_enumeration(boards);
    hid_exit();
    return found > 0 ? 0 : 1;
}
