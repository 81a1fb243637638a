#include "capture/gif_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace zandrel {

namespace {

// What each picture puts in the ring, then its colours, its rectangles (none: the whole
// picture) and their rows of pixels.
struct Entry {
    uint64_t t_ns = 0;
    uint32_t count = 0;
    uint32_t bytes = 0;
};

constexpr size_t colour_bytes = 256 * sizeof(uint32_t);
constexpr size_t largest_entry = sizeof(Entry) + colour_bytes + frame_bytes;

// The coder looks at the ring this often while nothing wakes it: four wake-ups a second
// instead of one for every picture shown. Each wake-up costs a switch and caches gone cold (the
// coder's hash table above all), so the pictures are coded in batches of a quarter second; the
// ring holds tens of seconds of them.
constexpr auto coder_nap = std::chrono::milliseconds(250);

// The ring's bytes at positions counted from the start, wrapping at its end.
void put(GifQueue& q, uint64_t at, const void* data, size_t size) {
    const size_t from = static_cast<size_t>(at % q.capacity);
    const size_t first = std::min(size, q.capacity - from);
    std::memcpy(q.ring.get() + from, data, first);
    std::memcpy(q.ring.get(), static_cast<const uint8_t*>(data) + first, size - first);
}

void get(const GifQueue& q, uint64_t at, void* data, size_t size) {
    const size_t from = static_cast<size_t>(at % q.capacity);
    const size_t first = std::min(size, q.capacity - from);
    std::memcpy(data, q.ring.get() + from, first);
    std::memcpy(static_cast<uint8_t*>(data) + first, q.ring.get(), size - first);
}

// Takes the entry at tail into the picture and hands the picture to the recording; returns
// where the next entry starts.
uint64_t take(GifQueue& q, uint64_t tail) {
    Entry entry;
    get(q, tail, &entry, sizeof entry);
    uint64_t at = tail + sizeof entry;
    get(q, at, q.colours.data(), colour_bytes);
    at += colour_bytes;
    const size_t count = entry.count;
    get(q, at, q.rects.data(), count * sizeof(zw_rect));
    at += count * sizeof(zw_rect);
    zw_rect box{};
    if (count == 0) {
        get(q, at, q.picture.data(), frame_bytes);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const zw_rect& r = q.rects[i];
            for (int y = r.y; y < r.y + r.h; ++y) {
                get(q, at, q.picture.data() + y * screen_width + r.x, static_cast<size_t>(r.w));
                at += static_cast<size_t>(r.w);
            }
            box = rect_union(box, r);
        }
    }
    if (!q.over.load(std::memory_order_relaxed)) {
        GifRecording& recording = *q.recording;
        const bool ok = gif_add(recording, q.picture.data(), q.colours.data(), entry.t_ns,
                                count == 0 ? nullptr : &box);
        // From here on the recording is the present's side's to read.
        if (!ok || !gif_recording(recording)) q.over.store(true, std::memory_order_release);
    }
    return tail + entry.bytes;
}

void code(GifQueue& q) {
    uint64_t tail = q.tail.load(std::memory_order_relaxed);
    for (;;) {
        const bool stopping = q.stopping.load(std::memory_order_acquire);
        // Everything put in before the stop was asked for is in by now.
        const uint64_t head = q.head.load(std::memory_order_acquire);
        while (tail != head) {
            tail = take(q, tail);
            q.tail.store(tail, std::memory_order_release);
        }
        if (stopping) return;
        std::unique_lock<std::mutex> held(q.lock);
        q.wake.wait_for(held, coder_nap, [&] { return q.stopping.load(); });
    }
}

bool entry_fits(const GifQueue& q, uint64_t head, size_t bytes) {
    return q.capacity - (head - q.tail.load(std::memory_order_acquire)) >= bytes;
}

}  // namespace

GifQueue::~GifQueue() {
    gif_queue_stop(*this);
}

bool gif_queue_start(GifQueue& queue, GifRecording& recording, std::string& error,
                     size_t capacity) {
    gif_queue_stop(queue);
    queue.recording = &recording;
    queue.capacity = std::max(capacity, largest_entry);
    queue.ring.reset(new uint8_t[queue.capacity]);  // left as it is: written before it is read
    queue.head.store(0);
    queue.tail.store(0);
    queue.over.store(false);
    queue.stopping.store(false);
    queue.waits = 0;
    queue.peak = 0;
    try {
        queue.coder = std::thread(code, std::ref(queue));
    } catch (const std::system_error& e) {
        error = std::string("cannot start the recording's coder: ") + e.what();
        return false;
    }
    return true;
}

bool gif_queue_add(GifQueue& queue, const uint8_t* frame, const uint32_t* colours, uint64_t t_ns,
                   const zw_rect* changes, size_t count) {
    if (!queue.coder.joinable() || queue.over.load(std::memory_order_acquire)) return false;
    const uint64_t head = queue.head.load(std::memory_order_relaxed);
    // The coder's picture starts whole; rectangles are taken within the picture only, and
    // more than it keeps go as the box around them.
    std::array<zw_rect, gif_queue_max_rects> rects;
    size_t kept = head > 0 ? keep_rects(changes, count, screen_width, screen_height, rects.data(),
                                        rects.size())
                           : 0;
    // No rectangle inside the picture: no index changed there (new colours, say); a pixel
    // keeps the entry a list of changes.
    if (head > 0 && count > 0 && kept == 0) rects[kept++] = zw_rect{0, 0, 1, 1};
    if (head == 0) count = 0;
    count = count == 0 ? 0 : kept;
    size_t pixels = count == 0 ? frame_bytes : 0;
    for (size_t i = 0; i < count; ++i)
        pixels += static_cast<size_t>(rects[i].w) * static_cast<size_t>(rects[i].h);
    const Entry entry{
        t_ns, static_cast<uint32_t>(count),
        static_cast<uint32_t>(sizeof(Entry) + colour_bytes + count * sizeof(zw_rect) + pixels)};
    while (!entry_fits(queue, head, entry.bytes)) {
        // Full: wait for the coder rather than drop a picture.
        if (queue.over.load(std::memory_order_acquire)) return false;
        if (queue.stop_asked != nullptr && queue.stop_asked(queue.stop_context)) return true;
        ++queue.waits;
        queue.wake.notify_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint64_t at = head;
    put(queue, at, &entry, sizeof entry);
    at += sizeof entry;
    put(queue, at, colours, colour_bytes);
    at += colour_bytes;
    if (count == 0) {
        put(queue, at, frame, frame_bytes);
    } else {
        put(queue, at, rects.data(), count * sizeof(zw_rect));
        at += count * sizeof(zw_rect);
        for (size_t i = 0; i < count; ++i) {
            const zw_rect& r = rects[i];
            for (int y = r.y; y < r.y + r.h; ++y) {
                put(queue, at, frame + y * screen_width + r.x, static_cast<size_t>(r.w));
                at += static_cast<size_t>(r.w);
            }
        }
    }
    queue.head.store(head + entry.bytes, std::memory_order_release);
    queue.peak = std::max(queue.peak, head + entry.bytes - queue.tail.load());
    return true;
}

bool gif_queue_running(const GifQueue& queue) {
    return queue.coder.joinable() && !queue.over.load(std::memory_order_acquire);
}

void gif_queue_stop(GifQueue& queue) {
    if (!queue.coder.joinable()) return;
    {
        const std::lock_guard<std::mutex> held(queue.lock);
        queue.stopping.store(true, std::memory_order_release);
    }
    queue.wake.notify_one();
    queue.coder.join();
}

}  // namespace zandrel
