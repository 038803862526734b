// libFuzzer target: any bytes as what vhci_hcd sends the USB/IP board, taken message by message
// as the connection takes them. The first byte picks the board's fault. Besides the
// sanitizers' checks: a decoded message never claims more bytes than there are, an OUT
// request's data is exactly its length, and no answer is longer than the host asked for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "tools/virtual_board/board_identity.h"
#include "tools/virtual_board/usb_control_endpoint.h"
#include "tools/virtual_board/usbip_message.h"

namespace {

namespace usbip = vboard::usbip;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The reply's "actual length" field.
std::uint32_t actualLength(const std::vector<std::uint8_t>& reply) {
    return static_cast<std::uint32_t>(reply[24]) << 24 |
           static_cast<std::uint32_t>(reply[25]) << 16 |
           static_cast<std::uint32_t>(reply[26]) << 8 | reply[27];
}

void checkAnswer(vboard::UsbControlEndpoint& endpoint, const usbip::Submit& submit,
                 vboard::BoardFault fault) {
    std::vector<std::uint8_t> data(submit.endpoint == 0 ? 0 : 64, 0x5A);  // an input report
    if (submit.endpoint == 0) {
        data = endpoint.answer(submit, fault).data;
    }
    const std::vector<std::uint8_t> reply = usbip::encodeDataReply(submit, data);
    const std::uint32_t sent = actualLength(reply);
    require(reply.size() == usbip::kHeaderSize + sent);
    require(sent <= data.size() && sent <= submit.transferLength);
    require(submit.endpoint != 0 || sent <= submit.setup.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto fault = static_cast<vboard::BoardFault>(data[0] % 4);
    const vboard::BoardIdentity identity = vboard::dorlitBoard();
    vboard::UsbControlEndpoint endpoint(identity);
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    for (;;) {
        std::size_t used = 0;
        const usbip::Message message = usbip::decodeMessage(bytes, used);
        if (const auto* submit = std::get_if<usbip::Submit>(&message)) {
            require(used >= usbip::kHeaderSize && used <= bytes.size());
            require(submit->direction == usbip::kDirectionIn ||
                    (submit->outData.size() == submit->transferLength &&
                     submit->transferLength <= usbip::kLongestOutTransfer));
            require(used == usbip::kHeaderSize + submit->outData.size());
            if (submit->direction == usbip::kDirectionIn) {
                checkAnswer(endpoint, *submit, fault);
            } else {
                endpoint.answer(*submit, fault);
            }
        } else if (std::holds_alternative<usbip::Unlink>(message)) {
            require(used == usbip::kHeaderSize && used <= bytes.size());
        } else {
            break;  // incomplete, or malformed: the connection ends there
        }
        bytes = bytes.subspan(used);
    }
    return 0;
}
