/*
 * Sets up a DisplayState whose host callbacks show nothing, and turns the bytes that drawing
 * changes on its frame into runs a plain loop can write again. Changes pass through
 * CallStores::take_call, which sorts the offsets by value, then Runs::add, which chains them;
 * replay() later writes the runs to a Sink. ReplayRecorder feeds the same path from the attend
 * callback while drawing goes on, so the drawing must lie between its begin() and end().
 */
#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/screen.h"

namespace zandrel::bench {

namespace {

bool open_graphics(void*) {
    return true;
}
void close_graphics(void*) {}
void write_text(void*, std::string_view) {}
TimeOfDay time_of_day(void*) {
    return TimeOfDay{12, 0, 0, 0};
}

void never_due(DisplayState& ds) {
    ds.work_due_ns = UINT64_MAX;
    ds.poll_due = UINT64_MAX;
}

void take_changes(ReplayRecorder& recorder, const DisplayState& ds) {
    // Without this, a charge with no change since the last one would count as a call.
    if (ds.frame == recorder.before) return;
    recorder.stores.take_call(ds.frame, recorder.before);
    recorder.before = ds.frame;
}

void attend_recorder(void* context, DisplayState& ds) {
    take_changes(*static_cast<ReplayRecorder*>(context), ds);
    ds.work_due_ns = 0;  // and again after the next charge
    ds.poll_due = UINT64_MAX;
}

}  // namespace

std::unique_ptr<Machine> graphics_machine() {
    auto m = std::make_unique<Machine>();
    m->host.open_graphics = open_graphics;
    m->host.close_graphics = close_graphics;
    m->host.write_text = write_text;
    m->host.time_of_day = time_of_day;
    // The state points into its own Machine: moved or copied, ds would still refer to the old
    // object's host.
    m->ds.host = &m->host;
    if (!set_graphics_mode(m->ds)) {
        std::fprintf(stderr, "the graphics mode was refused on the benchmark host\n");
        std::exit(1);
    }
    never_due(m->ds);
    return m;
}

void Runs::add(const std::vector<uint32_t>& offsets, uint8_t value) {
    std::vector<uint8_t> left(frame_bytes, 0);
    for (uint32_t offset : offsets)
        left[offset] = 1;
    static constexpr uint32_t strides[] = {1, screen_width, screen_width + 1, screen_width - 1};
    for (uint32_t start : offsets) {
        if (left[start] == 0) continue;
        uint32_t best_stride = 1;
        uint32_t best = 0;
        // On a 320-wide frame, offsets 0, 1, 2 and 320 give 3 along the row but 2 down the column,
        // so 0 to 2 become one run and 320 a run of one. On a tie the earlier stride stays. The
        // cap on n keeps the count within Run's 16 bits.
        for (uint32_t stride : strides) {
            uint32_t n = 1;
            while (n < UINT16_MAX && start + n * stride < frame_bytes && left[start + n * stride])
                ++n;
            if (n > best) {
                best = n;
                best_stride = stride;
            }
        }
        for (uint32_t k = 0; k < best; ++k)
            left[start + k * best_stride] = 0;
        runs.push_back(
            Run{start, static_cast<uint16_t>(best_stride), static_cast<uint16_t>(best), value});
        stores += best;
    }
}

void replay(const Runs& runs, Sink& sink) {
    uint8_t* const frame = sink.data();
    for (const Run& run : runs.runs) {
        uint8_t* p = frame + run.start;
        const uint8_t value = run.value;
        if (run.stride == 1 && run.count >= Runs::memset_from) {
            std::memset(p, value, run.count);
            continue;
        }
        const uint32_t stride = run.stride;
        for (uint32_t k = run.count; k != 0; --k, p += stride)
            *p = value;
    }
}

void CallStores::take_call(const Frame& after, const Frame& before) {
    ++calls;
    std::array<std::vector<uint32_t>, 256> by_value;
    int values = 0;
    for (uint32_t offset = 0; offset < frame_bytes; ++offset) {
        if (after[offset] == before[offset]) continue;
        std::vector<uint32_t>& list = by_value[after[offset]];
        if (list.empty()) ++values;
        list.push_back(offset);
    }
    if (values > 1) mixed_values = true;
    // Going by value loses the order of stores within a call, but each changed offset is in one
    // list with its final byte.
    for (int value = 0; value < 256; ++value) {
        if (!by_value[value].empty()) runs.add(by_value[value], static_cast<uint8_t>(value));
    }
}

[[gnu::noinline]] void empty_call(const void* argument) {
    // The volatile asm counts as a side effect, so the compiler cannot drop the calls as useless.
    asm volatile("" : : "r"(argument) : "memory");
}

void empty_calls(size_t n, const void* argument) {
    for (size_t k = 0; k < n; ++k)
        empty_call(argument);
}

void ReplayRecorder::begin(Machine& m) {
    before = m.ds.frame;
    stores = CallStores{};
    m.host.context = this;
    m.host.attend = attend_recorder;
    m.ds.work_due_ns = 0;
    m.ds.poll_due = UINT64_MAX;
}

void ReplayRecorder::end(Machine& m) {
    // Takes what was stored after the last charge, which no attend has seen.
    take_changes(*this, m.ds);
    m.host.context = nullptr;
    m.host.attend = nullptr;
    never_due(m.ds);
}

}  // namespace zandrel::bench
