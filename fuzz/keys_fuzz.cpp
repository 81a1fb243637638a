// The keyboard path of the window: arbitrary key-down and text events through the key
// pairing, into the keyboard buffer, and polls taking keys out.
//
// Properties: every key text is empty, one character, or NUL and a scan code; a text event
// gives at most the room it is given, and only printable ASCII characters (or, for right Alt,
// an Alt key's code); the buffer behaves exactly as a first-in first-out queue of 15 keys
// that drops a key finding it full, whatever arrives.
#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <string>

#include "display/input.h"
#include "fuzz_support.h"
#include "realtime/keymap.h"

namespace zandrel::fuzz {
namespace {

void check_key_text(KeyText k, const char* where) {
    if (k.length > 2 || (k.length == 2 && k.bytes[0] != 0))
        property_failed("%s gave a key text of length %d starting %d", where, k.length, k.bytes[0]);
}

}  // namespace
}  // namespace zandrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrel;
    using namespace zandrel::fuzz;
    FuzzedDataProvider in(data, size);
    auto ds = std::make_unique<DisplayState>();
    KeyPairing pairing;
    std::deque<KeyText> model;
    auto push = [&](KeyText k) {
        const bool taken = push_key(*ds, k);
        if (taken != (model.size() < KeyboardBuffer::capacity))
            property_failed("the buffer %s a key with %zu waiting", taken ? "took" : "dropped",
                            model.size());
        if (taken) model.push_back(k);
    };
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: {
                zw_keysym key{};
                key.scancode =
                    static_cast<zw_scancode>(in.ConsumeIntegralInRange(0, ZW_NUM_SCANCODES - 1));
                key.sym = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>()
                                           : in.ConsumeIntegralInRange<int32_t>(0, 127);
                key.mod = in.ConsumeIntegral<uint16_t>();
                if (is_fullscreen_toggle(key)) break;
                const KeyText k = key_down(pairing, key);
                check_key_text(k, "a key-down");
                if (!k.empty()) push(k);
                break;
            }
            case 1: {
                // At most 31 bytes and the NUL, as a text event holds.
                std::string text = in.ConsumeRandomLengthString(31);
                const size_t capacity = in.ConsumeIntegralInRange<size_t>(0, 32);
                KeyText out[32];
                const size_t n = text_input(pairing, text.c_str(), out, capacity);
                if (n > capacity) property_failed("%zu key texts in room for %zu", n, capacity);
                for (size_t i = 0; i < n; ++i) {
                    check_key_text(out[i], "a text event");
                    const auto c = static_cast<unsigned char>(out[i].bytes[0]);
                    // Printable ASCII or a byte of the PC's code page, never a control code.
                    if (out[i].length == 1 && (c < 0x20 || c == 0x7F))
                        property_failed("a text event gave the byte %d", c);
                    push(out[i]);
                }
                break;
            }
            default: {
                const KeyText k = poll_key(*ds);
                const KeyText want = model.empty() ? KeyText{} : model.front();
                if (!model.empty()) model.pop_front();
                if (!(k == want)) property_failed("poll_key gave another key than the oldest");
                break;
            }
        }
        if (ds->keyboard.count != model.size() || ds->keyboard.count > KeyboardBuffer::capacity ||
            ds->keyboard.head >= KeyboardBuffer::capacity)
            property_failed("the buffer holds %d keys, %zu expected", ds->keyboard.count,
                            model.size());
    }
    return 0;
}
