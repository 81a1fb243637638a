// The emulated machine as the benchmarks use it, and the lower bounds: the stores a service or
// a pattern makes, recorded once from the frame and then replayed by the plainest loops.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "display/display_state.h"
#include "display/host.h"

namespace zandrel::bench {

// A DisplayState in the graphics mode on a host that shows nothing and never paces, so that
// charge() never leaves the fast path.
struct Machine {
    Host host;
    DisplayState ds;
};
std::unique_ptr<Machine> graphics_machine();

// Where the lower bounds write: a frame aligned as the program's frame is. Unaligned, the same
// 200 rows of 320 bytes took 1.42 us at offset 16 or 48 of a cache line and 0.99 us at 0 or 32,
// which made the bound slower than the code it bounds.
struct alignas(64) Sink {
    std::array<uint8_t, frame_bytes> bytes{};
    uint8_t* data() { return bytes.data(); }
};

// A byte that none of the recorded calls writes: what changed on a frame filled with it is
// exactly what the call wrote.
constexpr uint8_t sentinel = 0xEE;

// The lower bounds write the recorded bytes as runs with computed addresses: one byte at start,
// start + stride, ..., as the code under test computes its own. Replaying an address loaded
// for every byte is no floor: the code computes its addresses and beat such a replay.
struct Run {
    uint32_t start = 0;
    uint16_t stride = 1;
    uint16_t count = 0;
    uint8_t value = 0;
};
struct Runs {
    static constexpr uint16_t memset_from = 16;  // shorter rows are cheaper as plain stores
    std::vector<Run> runs;
    size_t stores = 0;
    // Adds the bytes of one value at these offsets (ascending, distinct): from the lowest one
    // not yet taken, the longest chain along a row, a column or either diagonal.
    void add(const std::vector<uint32_t>& offsets, uint8_t value);
};
// Each run as a loop of stores with the address stepped by its stride; rows of memset_from
// or more bytes as one memset.
void replay(const Runs& runs, Sink& sink);

// The stores of a batch of service calls, as runs, call by call.
struct CallStores {
    Runs runs;
    size_t calls = 0;
    bool mixed_values = false;  // a call wrote more than one value

    using Frame = std::array<uint8_t, frame_bytes>;

    // Records what call k of draw(ds, k) writes, for k = 0..count-1, each on a frame laid
    // out as `before` (by default all sentinel).
    template <typename Draw>
    static CallStores record(Machine& m, size_t count, Draw&& draw, const Frame& before) {
        CallStores stores;
        for (size_t k = 0; k < count; ++k) {
            m.ds.frame = before;
            draw(m.ds, k);
            stores.take_call(m.ds.frame, before);
        }
        return stores;
    }
    template <typename Draw>
    static CallStores record(Machine& m, size_t count, Draw&& draw) {
        Frame blank;
        blank.fill(sentinel);
        return record(m, count, draw, blank);
    }

    size_t stores() const { return runs.stores; }

    // Adds what changed from before to after as one call's runs, one value at a time.
    void take_call(const Frame& after, const Frame& before);
};

// The stores' own lower bound.
inline void store_loop(const CallStores& stores, Sink& sink) {
    replay(stores.runs, sink);
}

// What a call that writes nothing cannot avoid: being called. n calls of an empty function
// that is never inlined.
void empty_calls(size_t n, const void* argument);
void empty_call(const void* argument);

// The host side of record_replay: while recording, every charge attends, and what changed
// since the last attend is taken as one call. A store of the byte already there is not seen,
// which only makes the bound tighter.
struct ReplayRecorder {
    CallStores stores;
    std::array<uint8_t, frame_bytes> before{};
    void begin(Machine& m);
    void end(Machine& m);
};

// Runs run() once and records every byte it changes on m's frame, service call by service
// call in the order made, as runs.
template <typename Run>
CallStores record_replay(Machine& m, Run&& run) {
    ReplayRecorder recorder;
    recorder.begin(m);
    run();
    recorder.end(m);
    return std::move(recorder.stores);
}

}  // namespace zandrel::bench
