#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/hid/descriptor/report_layout.h"

namespace vboard {

using hid::descriptor::ReportKind;

// What a GET_REPORT or SET_REPORT comes to.
struct ReportRequestResult {
    bool refused = false;  // the transport stalls the request or answers it with an error
    // GET: the report's data bytes, after any report-ID byte. The transport frames them.
    std::vector<std::uint8_t> data;
    // A line for the board's output, without a line end; empty where nothing is said (a GET
    // that is answered, a SET of an output report, which the session prints as it prints
    // interrupt OUT reports).
    std::string line;
};

// The reports a device answers by request, as its firmware keeps them: the last value set for
// each feature report (zeros of its length at first) and the last input report sent for each
// input report ID (zeros of its length until one is sent). Requests are by the descriptor's
// report layout: a report the descriptor does not define for the kind asked is refused. A SET
// shorter than its report is padded with zeros, one longer is refused, as the data would not
// fit the firmware's buffer. No system calls, no transport: each transport frames the bytes.
class ReportStore {
public:
    // The reports of `layout`; where reports are numbered, only those with an ID.
    explicit ReportStore(const hid::descriptor::ReportLayout& layout);
    // The reports of the descriptor `descriptor`, read by the project's own reader. A
    // descriptor the kernel would refuse leaves reports as far as they could be laid out.
    static ReportStore forDescriptor(std::span<const std::uint8_t> descriptor);

    // True when every report starts with its report-ID byte on the wire.
    bool numbered() const { return numbered_; }

    // GET_REPORT(kind, id): the report's data, or refused where the descriptor defines no
    // report of `kind` with `id` (output reports are never read back).
    ReportRequestResult get(ReportKind kind, std::uint8_t id) const;

    // SET_REPORT(kind, id) with `data`, the bytes after any report-ID byte. A feature report
    // is kept and the result says so in a line; an output report is not kept (the caller hands
    // it on as an interrupt OUT report); an input report is refused, as hosts do not set them.
    ReportRequestResult set(ReportKind kind, std::uint8_t id, std::span<const std::uint8_t> data);

    // Notes the input report `data` (after any ID byte) sent for `id`, which a GET of it
    // then answers with, cut or padded with zeros to the report's length. Nothing for an ID
    // the descriptor does not define.
    void noteInput(std::uint8_t id, std::span<const std::uint8_t> data);

private:
    using Key = std::pair<ReportKind, std::uint8_t>;
    std::map<Key, std::vector<std::uint8_t>> reports_;  // input and feature: the current value
    bool numbered_ = false;
};

// "input", "output" or "feature": the kind as the board's lines name it.
const char* reportKindWord(ReportKind kind);

}  // namespace vboard
