// The drawing console's line reader and its stream, on arbitrary bytes.
//
// Properties: reading a line never throws; a line is either runnable, or skipped, or has a
// one-line reason; running a read line fails only with a service's own message; and the
// stream (with its bounded line buffer, its handling of over-long lines, CRs and a missing
// last line end, and a byte-order mark before the first line) reports and draws exactly what
// reading and running the lines one by one does. No file is ever written: "snap", in any case,
// is taken out of the input first.
#include <sstream>
#include <string>
#include <string_view>

#include "base/text.h"
#include "console/console.h"
#include "fuzz_support.h"

namespace zandrel::fuzz {
namespace {

std::string without_snapshots(std::string text) {
    const std::string folded = lower(text);
    for (size_t at = folded.find("snap"); at != std::string::npos; at = folded.find("snap", at + 1))
        text[at + 3] = 'q';
    return text;
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    const std::string text =
        without_snapshots(std::string(reinterpret_cast<const char*>(data), size));

    // Line by line, as the stream should.
    auto one = graphics_state();
    std::ostringstream one_out;
    std::ostringstream one_err;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const ConsoleLine read = read_console_line(line);
        if (!read.error.empty()) {
            if (read.command != nullptr) property_failed("a line with a reason is not skipped");
            if (read.error.find('\n') != std::string::npos)
                property_failed("a reason of more than one line");
            one_err << "line " << number << ": " << read.error << '\n';
            continue;
        }
        if (read.name == "snap") property_failed("snap survived");
        std::string error;
        if (!run_console_line(*one, read, one_out, error)) {
            if (!is_service_message(error)) property_failed("unknown refusal '%s'", error.c_str());
            one_err << "line " << number << ": " << error << '\n';
        }
    }

    auto streamed = graphics_state();
    std::istringstream in(text);
    std::ostringstream out;
    std::ostringstream err;
    const ConsoleOutcome outcome = run_console_stream(*streamed, in, out, err);
    if (!outcome.read_error.empty())
        property_failed("reading a string stream failed: %s", outcome.read_error.c_str());
    if (outcome.snapshot_failed) property_failed("a snapshot failed without a snap line");
    if (err.str() != one_err.str())
        property_failed("the stream reported otherwise:\n%s--- line by line:\n%s",
                        err.str().c_str(), one_err.str().c_str());
    if (out.str() != one_out.str()) property_failed("the stream printed otherwise");
    if (streamed->frame != one->frame || streamed->palette != one->palette ||
        streamed->last_point != one->last_point || streamed->turtle_scale != one->turtle_scale)
        property_failed("the stream drew otherwise");
    return 0;
}
