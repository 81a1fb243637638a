#include "capture/gif_record.h"

#ifndef ZANDREL_NO_GIF
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/text.h"
#include "capture/colour.h"
#include "palette/ramps.h"

namespace zandrel {

constexpr uint64_t ns_per_hundredth = 10'000'000;

namespace {

bool same_colours(const uint32_t* a, const uint32_t* b) {
    return std::memcmp(a, b, 256 * sizeof(uint32_t)) == 0;
}

uint64_t word_at(const uint8_t* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Two pictures seen through their colours, a row at a time. In one palette equal indices look
// the same, so the runs of them that the frames mostly are go by a word at a time.
struct ColourPair {
    const uint32_t* before;
    const uint32_t* after;
    bool one_palette;
};

// The first x in [x, end) where the row's colour changed; end when none did.
int first_change(const ColourPair& c, const uint8_t* a, const uint8_t* b, int x, int end) {
    while (x < end) {
        if (c.one_palette && x + 8 <= end && word_at(a + x) == word_at(b + x)) {
            x += 8;
        } else if (c.before[a[x]] != c.after[b[x]]) {
            return x;
        } else {
            ++x;
        }
    }
    return end;
}

// The last x in [begin, end) where the row's colour changed; begin - 1 when none did.
int last_change(const ColourPair& c, const uint8_t* a, const uint8_t* b, int begin, int end) {
    int x = end;
    while (x > begin) {
        if (c.one_palette && x - 8 >= begin && word_at(a + x - 8) == word_at(b + x - 8)) {
            x -= 8;
        } else {
            --x;
            if (c.before[a[x]] != c.after[b[x]]) return x;
        }
    }
    return begin - 1;
}

}  // namespace

#ifndef ZANDREL_NO_GIF
namespace {

static_assert(sizeof(GifColorType) == 3, "giflib's colours are three bytes");

// Whether any pixel looks different, when the indices differ only within area.
bool looks_changed_within(const uint8_t* before, const uint32_t* before_colours,
                          const uint8_t* after, const uint32_t* after_colours, zw_rect area) {
    const ColourPair colours{before_colours, after_colours,
                             same_colours(before_colours, after_colours)};
    if (!colours.one_palette) area = whole_picture;
    const int end = area.x + area.w;
    for (int y = area.y; y < area.y + area.h; ++y) {
        if (first_change(colours, before + y * screen_width, after + y * screen_width, area.x,
                         end) < end)
            return true;
    }
    return false;
}

// Copies the rows of area from one picture to the other.
void copy_area(uint8_t* to, const uint8_t* from, zw_rect area) {
    for (int y = area.y; y < area.y + area.h; ++y) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * screen_width + area.x;
        std::memcpy(to + at, from + at, static_cast<size_t>(area.w));
    }
}

GifColorType* colour_map(GifRecording& recording) {
    return reinterpret_cast<GifColorType*>(recording.map_colours.data());
}

std::string gif_reason(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF encoding failed";
}

// Remembers the first failure and lets the recording go.
bool fail(GifRecording& recording, const std::string& reason) {
    if (!recording.failed) {
        recording.failed = true;
        recording.error = "cannot record to " + quoted(recording.file.target) + ": " + reason;
    }
    gif_abandon(recording);
    return false;
}

bool keep_whole(GifRecording& recording, const std::string& reason);

bool fail_gif(GifRecording& recording) {
    if (!recording.write_error.empty()) return keep_whole(recording, recording.write_error);
    const int code = recording.gif != nullptr ? recording.gif->Error : 0;
    // A write that failed in the C library leaves its reason in errno; giflib's own text
    // guesses at a full disk.
    if ((code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL) && errno != 0)
        return fail(recording, std::strerror(errno));
    return fail(recording, gif_reason(code));
}

// A write that may not end in time is not begun, when the recording is in a hurry: this one
// and the last one, which ends the file, must both fit.
bool time_for_a_write(GifRecording& recording) {
    const int64_t end_by = recording.end_by_ns.load(std::memory_order_relaxed);
    if (end_by == INT64_MAX) return true;
    if (gif_steady_now_ns() + 2 * recording.write_ns <= end_by) return true;
    recording.out_of_time = true;
    recording.write_error = "the rest could not be written in time";
    return false;
}

// Where a recording's bytes go, in whole pieces of the buffer, each write checked.
bool flush_buffer(GifRecording& recording) {
    if (recording.buffered == 0) return true;
    if (!time_for_a_write(recording)) return false;
    std::string error;
    errno = 0;
    const int64_t began = gif_steady_now_ns();
    if (!safe_file_write(recording.file, recording.buffer.data(), recording.buffered, error)) {
        recording.write_error = std::strerror(errno != 0 ? errno : ENOSPC);
        return false;
    }
    recording.write_ns = gif_steady_now_ns() - began;
    recording.buffered = 0;
    // The system starts writing every few megabytes as they come, so that the sync at the end
    // has only the last of them to wait for, and a stop ends in time.
    constexpr uint64_t writeback_step = uint64_t{8} << 20;
    const uint64_t in_file = recording.room.written;
    if (in_file - recording.synced_to >= writeback_step) {
        safe_file_start_writeback(recording.file, recording.synced_to,
                                  in_file - recording.synced_to);
        recording.synced_to = in_file;
    }
    return true;
}

// giflib's output function.
int write_out(GifFileType* gif, const GifByteType* data, int size) {
    auto& recording = *static_cast<GifRecording*>(gif->UserData);
    if (recording.discarding) return size;
    for (int done = 0; done < size;) {
        if (recording.buffered == recording.buffer.size() && !flush_buffer(recording)) return 0;
        const size_t part = std::min(static_cast<size_t>(size - done),
                                     recording.buffer.size() - recording.buffered);
        std::memcpy(recording.buffer.data() + recording.buffered, data + done, part);
        recording.buffered += part;
        recording.room.written += part;
        done += static_cast<int>(part);
    }
    return size;
}

// The free space of the recording's file system, read every megabyte written.
constexpr uint64_t space_look_step = uint64_t{1} << 20;

void look_at_space(GifRecording& recording) {
    recording.next_space_look = recording.room.written + space_look_step;
    uint64_t free_bytes = 0;
    uint64_t total_bytes = 0;
    // Nothing known: the limit alone. The file's own file system, wherever its folder went.
    if (!safe_file_free_space(recording.file, free_bytes, total_bytes)) return;
    recording.room.free_at_look = free_bytes;
    recording.room.written_at_look = recording.room.written;
    recording.room.floor = gif_space_floor(total_bytes);
}

std::string size_text(uint64_t bytes) {
    constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    double value = static_cast<double>(bytes);
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.4g %s", value, units[unit]);
    return text;
}

// In a hurry, the sync at the end may take a little past the writes' time, and no more.
int64_t sync_deadline(const GifRecording& recording) {
    constexpr int64_t sync_ns = 100'000'000;
    const int64_t end_by = recording.end_by_ns.load(std::memory_order_relaxed);
    return end_by == INT64_MAX ? INT64_MAX : end_by + sync_ns;
}

// What the floor is, for the lines that name it.
std::string floor_text(uint64_t floor) {
    return size_text(floor) + " (1% of it, at least 64 MiB, at most 1 GiB)";
}

// giflib's state goes, and what it still writes goes nowhere.
void drop_giflib(GifRecording& recording) {
    if (recording.gif != nullptr) {
        int code = 0;
        recording.discarding = true;
        EGifCloseFile(recording.gif, &code);
        recording.discarding = false;
        recording.gif = nullptr;
    }
}

// A write failed (a full disk, the file size limit) or time ran out: the file ends at its
// last whole picture, with the trailer, and is put in place; without a whole picture it goes.
// False either way: the recording is over.
bool keep_whole(GifRecording& recording, const std::string& reason) {
    if (recording.whole_end == 0) return fail(recording, reason);
    drop_giflib(recording);
    // The buffer holds the bytes from in_file on; the part of the last whole picture still in
    // it and the trailer go in one write, after whatever the file holds beyond that picture.
    // Where that cannot be written (a size limit inside it), the file ends at the picture whose
    // bytes are all written.
    const uint64_t in_file = recording.room.written - recording.buffered;
    std::string error;
    auto end_at = [&](uint64_t end) {
        std::vector<uint8_t> last;
        if (in_file < end)
            last.assign(recording.buffer.begin(),
                        recording.buffer.begin() + static_cast<ptrdiff_t>(end - in_file));
        last.push_back(0x3B);  // the trailer
        return safe_file_cut(recording.file, std::min(in_file, end), error) &&
               safe_file_write(recording.file, last.data(), last.size(), error);
    };
    const bool ended = end_at(recording.whole_end) ||
                       (recording.written_end > 0 && recording.written_end < recording.whole_end &&
                        end_at(recording.written_end));
    recording.buffered = 0;
    if (!ended) return fail(recording, reason);
    recording.file.sync_by_ns = sync_deadline(recording);
    if (!safe_file_commit(recording.file, error)) {
        recording.failed = true;
        recording.error = error;
        return false;
    }
    recording.ended_note = "the recording " + quoted(recording.file.target) +
                           " ends at its last whole picture: " + reason;
    recording.ended_by_failure = true;
    return false;
}

// The trailer, the last bytes, and the file put in place.
bool close_and_commit(GifRecording& recording) {
    int code = 0;
    errno = 0;
    const int closed = EGifCloseFile(recording.gif, &code);
    recording.gif = nullptr;
    if (closed == GIF_ERROR || !flush_buffer(recording)) {
        const bool in_errno = code == E_GIF_ERR_CLOSE_FAILED || code == E_GIF_ERR_WRITE_FAILED ||
                              code == E_GIF_ERR_DISK_IS_FULL;
        if (!recording.write_error.empty()) return keep_whole(recording, recording.write_error);
        return fail(recording, in_errno && errno != 0 ? std::strerror(errno) : gif_reason(code));
    }
    std::string error;
    recording.file.sync_by_ns = sync_deadline(recording);
    if (!safe_file_commit(recording.file, error)) {
        recording.failed = true;
        recording.error = error;
        return false;
    }
    return true;
}

// Room for a frame of at most bound bytes, or the recording ends here, whole, with what it
// holds (false). The picture waiting is not written then.
bool make_room(GifRecording& recording, uint64_t bound) {
    if (recording.room.written >= recording.next_space_look) look_at_space(recording);
    const GifRoomLeft left = gif_room_for(recording.room, bound);
    if (left == GifRoomLeft::enough) return true;
    const bool at_limit = left == GifRoomLeft::limit;
    const std::string floor =
        "less than " + floor_text(recording.room.floor) + " free on its file system";
    if (!recording.written_any) {
        return fail(recording, at_limit ? "the first picture does not fit in " +
                                              size_text(recording.room.limit)
                                        : "the first picture would leave " + floor);
    }
    if (close_and_commit(recording)) {
        const std::string name = "the recording " + quoted(recording.file.target);
        recording.ended_note =
            at_limit ? name + " reached its limit of " + size_text(recording.room.limit) +
                           "; it ends here, whole"
                     : name + " ends here, whole: the next picture would leave " + floor;
        recording.ended_by_failure = !at_limit;
    }
    return false;
}

void fill_map(GifRecording& recording, const std::array<uint32_t, 256>& colours) {
    for (size_t i = 0; i < colours.size(); ++i) {
        recording.map_colours[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
        recording.map_colours[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
        recording.map_colours[3 * i + 2] = static_cast<uint8_t>(colours[i]);
    }
}

// The logical screen with the preferred colours or the first frame's as the global map, and
// the loop for ever.
bool put_header(GifRecording& recording) {
    GifFileType* gif = recording.gif;
    if (!recording.has_preferred) recording.global_colours = recording.pending_colours;
    fill_map(recording, recording.global_colours);
    ColorMapObject* map = GifMakeMapObject(256, colour_map(recording));
    if (map == nullptr) return fail(recording, "out of memory");
    // Without this the header says GIF87a, which has no delays and no loop.
    EGifSetGifVersion(gif, true);
    const int ok = EGifPutScreenDesc(gif, screen_width * recording.scale.across,
                                     screen_height * recording.scale.down, 8, 0, map);
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) return false;
    static constexpr GifByteType loop[] = {1, 0, 0};  // sub-block 1, repeat count 0: for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
           EGifPutExtensionBlock(gif, sizeof loop, loop) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

// The rows of rect as the next frame codes them, into staged: the pixels that look as they did
// as the transparent index, the others as they are. The index is the one unused_index finds,
// and the same pass finds it: the rows are written with the last frame's index, which the
// patterns mostly keep, and written again only when the index turns out another. Returns the
// index, or -1 when there is none (every pixel changed, or every index is taken): the frame's
// rows are then the picture's own, and staged is not used.
int stage_frame(GifRecording& recording, zw_rect rect) {
    const ColourPair colours{recording.written_colours.data(), recording.pending_colours.data(),
                             recording.written_colours == recording.pending_colours};
    const auto width = static_cast<size_t>(rect.w);
    for (int pass = 0; pass < 2; ++pass) {
        std::array<bool, 256> used{};
        bool any_unchanged = false;
        const auto clear = static_cast<uint8_t>(recording.last_transparent);
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            const uint8_t* from = recording.pending.data() + y * screen_width + rect.x;
            const uint8_t* old = recording.written.data() + y * screen_width + rect.x;
            uint8_t* to = recording.staged.data() + static_cast<size_t>(y - rect.y) * width;
            for (int x = 0; x < rect.w;) {
                // The next change, and the pixels before it as they were.
                const int change = first_change(colours, old, from, x, rect.w);
                // Never below x; said again so that an optimiser cannot think the size negative.
                if (change > x) {
                    any_unchanged = true;
                    std::memset(to + x, clear, static_cast<size_t>(change - x));
                }
                if (change < rect.w) {
                    to[change] = from[change];
                    used[from[change]] = true;
                }
                x = change + 1;
            }
        }
        if (!any_unchanged) return -1;
        const auto free = std::find(used.begin(), used.end(), false);
        if (free == used.end()) return -1;
        const auto index = static_cast<int>(free - used.begin());
        if (index == recording.last_transparent) return index;
        recording.last_transparent = index;  // and once more with it
    }
    return recording.last_transparent;  // not reached: the second pass uses the index found
}

// One frame: rect of the waiting picture, shown for delay hundredths. With a transparent index,
// the pixels that look as they did are written as that index and left alone by the viewer: a
// run of one code that packs into next to nothing, where the old pixels would cost as much as
// new ones. staged: the rows are in recording.staged, as stage_frame wrote them for rect.
bool put_frame(GifRecording& recording, zw_rect rect, uint64_t delay, int transparent,
               bool staged) {
    GifFileType* gif = recording.gif;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR) {
        return false;
    }

    ColorMapObject* map = nullptr;
    if (recording.pending_colours != recording.global_colours) {
        fill_map(recording, recording.pending_colours);
        map = GifMakeMapObject(256, colour_map(recording));
        if (map == nullptr) return false;
    }
    if (map == nullptr && gif->Image.ColorMap != nullptr) {
        // giflib drops, rather than frees, its copy of the last local map when a frame has none.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const PictureScale scale = recording.scale;
    const int ok = EGifPutImageDesc(gif, rect.x * scale.across, rect.y * scale.down,
                                    rect.w * scale.across, rect.h * scale.down, false, map);
    if (map != nullptr) GifFreeMapObject(map);
    if (ok == GIF_ERROR) return false;

    const int width = rect.w * scale.across;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const uint8_t* from = staged && transparent >= 0
                                  ? recording.staged.data() + static_cast<size_t>(y - rect.y) *
                                                                  static_cast<size_t>(rect.w)
                                  : recording.pending.data() + y * screen_width + rect.x;
        uint8_t* to = recording.line.data();
        std::memcpy(to, from, static_cast<size_t>(rect.w));
        if (scale.across > 1) {
            for (int x = rect.w - 1; x >= 0; --x)
                std::fill_n(to + x * scale.across, scale.across, to[x]);
        }
        for (int repeat = 0; repeat < scale.down; ++repeat) {
            if (EGifPutLine(gif, to, width) == GIF_ERROR) return false;
        }
    }
    return true;
}

// Writes the waiting picture as the next frame, shown for delay hundredths. A delay longer than
// the field holds goes on in frames of one unchanged pixel.
bool write_pending(GifRecording& recording, uint64_t delay) {
    errno = 0;
    zw_rect rect{0, 0, screen_width, screen_height};
    int transparent = NO_TRANSPARENT_COLOR;
    if (recording.written_any) {
        rect = changed_rect_within(recording.written.data(), recording.written_colours.data(),
                                   recording.pending.data(), recording.pending_colours.data(),
                                   recording.unwritten);
        // The picture changed and changed back: a pixel carries the delay.
        if (empty(rect)) rect = zw_rect{0, 0, 1, 1};
        transparent = stage_frame(recording, rect);
    }
    // Each further frame of a long delay is one pixel with its extension.
    if (!make_room(recording, gif_frame_bound(rect.w, rect.h, recording.scale) +
                                  (delay / max_gif_delay + 1) * 64)) {
        return false;
    }
    if (!recording.written_any && !put_header(recording))
        return recording.failed ? false : fail_gif(recording);
    for (bool first = true; first || delay > 0; first = false) {
        uint64_t part = std::min(delay, max_gif_delay);
        if (delay > part && delay - part < min_gif_delay) part -= min_gif_delay;
        if (!put_frame(recording, first ? rect : zw_rect{0, 0, 1, 1}, part,
                       first ? transparent : NO_TRANSPARENT_COLOR, first))
            return fail_gif(recording);
        if (recording.whole_end <= recording.room.written - recording.buffered)
            recording.written_end = recording.whole_end;
        recording.whole_end = recording.room.written;
        delay -= part;
    }
    copy_area(recording.written.data(), recording.pending.data(),
              recording.written_any ? recording.unwritten : whole_picture);
    recording.written_colours = recording.pending_colours;
    recording.written_any = true;
    recording.unwritten = zw_rect{};
    return true;
}

}  // namespace
#endif

GifRoomLeft gif_room_for(const GifRoom& room, uint64_t frame_bytes) {
    const uint64_t after = room.written + frame_bytes + 1;  // and the trailer
    if (after > room.limit || after < room.written) return GifRoomLeft::limit;
    const uint64_t since = room.written - room.written_at_look;
    const uint64_t free_now = room.free_at_look > since ? room.free_at_look - since : 0;
    if (free_now < room.floor || free_now - room.floor < frame_bytes + 1) return GifRoomLeft::disk;
    return GifRoomLeft::enough;
}

uint64_t gif_space_floor(uint64_t total_bytes) {
    return std::clamp(total_bytes / 100, uint64_t{64} << 20, uint64_t{1} << 30);
}

uint64_t gif_frame_bound(int width, int height, PictureScale scale) {
    const uint64_t pixels = static_cast<uint64_t>(std::max(width, 0)) * scale.across *
                            static_cast<uint64_t>(std::max(height, 0)) * scale.down;
    // One code a pixel at worst, a clear code every 4,094, 12 bits each, a length byte every
    // 255; the file's header, a frame's extension, descriptor and map under 1,600 bytes.
    const uint64_t codes = pixels + pixels / 4094 + 2;
    const uint64_t data = (codes * 12 + 7) / 8;
    return data + data / 255 + 2 + 1600;
}

zw_rect changed_rect(const uint8_t* before, const uint32_t* before_colours, const uint8_t* after,
                     const uint32_t* after_colours) {
    return changed_rect_within(before, before_colours, after, after_colours, whole_picture);
}

zw_rect changed_rect_within(const uint8_t* before, const uint32_t* before_colours,
                            const uint8_t* after, const uint32_t* after_colours, zw_rect area) {
    const ColourPair colours{before_colours, after_colours,
                             same_colours(before_colours, after_colours)};
    // New colours may recolour any pixel, whatever its index.
    if (!colours.one_palette) area = whole_picture;
    int top = -1;
    int bottom = -1;
    int left = screen_width;
    int right = -1;
    const int end = area.x + area.w;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const uint8_t* a = before + y * screen_width;
        const uint8_t* b = after + y * screen_width;
        const int first = first_change(colours, a, b, area.x, end);
        if (first == end) continue;
        const int last = last_change(colours, a, b, first, end);
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return zw_rect{};
    return zw_rect{left, top, right - left + 1, bottom - top + 1};
}

int unused_index(const uint8_t* before, const uint32_t* before_colours, const uint8_t* after,
                 const uint32_t* after_colours, zw_rect rect) {
    const ColourPair colours{before_colours, after_colours,
                             same_colours(before_colours, after_colours)};
    std::array<bool, 256> used{};
    bool any_unchanged = false;
    const int end = rect.x + rect.w;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const uint8_t* a = before + y * screen_width;
        const uint8_t* b = after + y * screen_width;
        for (int x = rect.x; x < end;) {
            const int change = first_change(colours, a, b, x, end);
            if (change > x) any_unchanged = true;
            if (change < end) used[b[change]] = true;
            x = change + 1;
        }
    }
    if (!any_unchanged) return -1;
    const auto free = std::find(used.begin(), used.end(), false);
    return free == used.end() ? -1 : static_cast<int>(free - used.begin());
}

uint64_t rounded_hundredths(uint64_t ns) {
    return ns / ns_per_hundredth + (ns % ns_per_hundredth >= ns_per_hundredth / 2 ? 1 : 0);
}

uint64_t gif_next_picture(GifClock& clock, uint64_t t_ns) {
    const uint64_t at = rounded_hundredths(t_ns);
    if (!clock.started) {
        clock.started = true;
        clock.pending_at = at;
        clock.first_at = at;
        return 0;
    }
    if (at < clock.pending_at + min_gif_delay) return 0;
    const uint64_t delay = at - clock.pending_at;
    clock.pending_at = at;
    return delay;
}

uint64_t gif_last_delay(const GifClock& clock, uint64_t t_ns) {
    const uint64_t at = rounded_hundredths(t_ns);
    return at < clock.pending_at + min_gif_delay ? min_gif_delay : at - clock.pending_at;
}

int64_t gif_steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t gif_length(const GifClock& clock, uint64_t t_ns) {
    return clock.started ? clock.pending_at + gif_last_delay(clock, t_ns) - clock.first_at : 0;
}

std::string gif_take_note(GifRecording& recording) {
    std::string note;
    note.swap(recording.ended_note);
    return note;
}

bool gif_recording(const GifRecording& recording) {
    return recording.gif != nullptr;
}

void gif_prefer_colours(GifRecording& recording, const uint32_t* colours) {
    if (recording.written_any) return;  // the header is out
    std::memcpy(recording.global_colours.data(), colours, sizeof recording.global_colours);
    recording.has_preferred = true;
}

void gif_prefer_pattern_colours(GifRecording& recording) {
    gif_prefer_colours(recording, colours_of(ramps_palette()).data());
}

#ifndef ZANDREL_NO_GIF
bool gif_begin(GifRecording& recording, const std::string& path, PictureScale scale,
               std::string& error, uint64_t limit) {
    gif_abandon(recording);
    recording.scale = scale;
    recording.clock = GifClock{};
    recording.failed = false;
    recording.error.clear();
    recording.ended_note.clear();
    recording.ended_by_failure = false;
    recording.has_pending = false;
    recording.written_any = false;
    recording.has_preferred = false;
    recording.unwritten = zw_rect{};
    recording.untaken = zw_rect{};
    recording.room = GifRoom{};
    recording.room.limit = limit;
    recording.next_space_look = 0;
    recording.synced_to = 0;
    recording.write_error.clear();
    recording.buffered = 0;
    recording.end_by_ns.store(INT64_MAX);
    recording.write_ns = 0;
    recording.out_of_time = false;
    recording.whole_end = 0;
    recording.written_end = 0;
    if (!safe_file_begin_sole(path, recording.file, error)) return false;
    remove_stale_temporaries(recording.file.folder_path);
    // A disk too full for even the first picture is refused now, not after the run.
    look_at_space(recording);
    if (gif_room_for(recording.room, gif_frame_bound(screen_width, screen_height, scale)) ==
        GifRoomLeft::disk) {
        fail(recording, "less than " + floor_text(recording.room.floor) +
                            " would be left free on its file system");
        error = recording.error;
        return false;
    }
    // giflib writes through our function, so that every byte is counted against the limit and
    // every write is checked; the file's mode is the safe writer's.
    int code = 0;
    recording.gif = EGifOpen(&recording, write_out, &code);
    if (recording.gif == nullptr) {
        fail(recording, gif_reason(code));
        error = recording.error;
        return false;
    }
    return true;
}

bool gif_add(GifRecording& recording, const uint8_t* frame, const uint32_t* colours, uint64_t t_ns,
             const zw_rect* changed) {
    if (recording.gif == nullptr) return !recording.failed;
    // Where frame's indices may differ from the waiting picture's.
    const zw_rect area = recording.has_pending && changed != nullptr
                             ? rect_union(*changed, recording.untaken)
                             : whole_picture;
    if (recording.has_pending &&
        !looks_changed_within(recording.pending.data(), recording.pending_colours.data(), frame,
                              colours, area)) {
        recording.untaken = area;
        return true;  // nothing to see
    }
    const uint64_t delay = gif_next_picture(recording.clock, t_ns);
    if (delay > 0 && !write_pending(recording, delay)) return !recording.failed;
    copy_area(recording.pending.data(), frame, area);
    std::memcpy(recording.pending_colours.data(), colours, sizeof recording.pending_colours);
    recording.unwritten = rect_union(recording.unwritten, area);
    recording.untaken = zw_rect{};
    recording.has_pending = true;
    return true;
}

bool gif_finish(GifRecording& recording, uint64_t t_ns, std::string& error) {
    if (recording.gif != nullptr && !recording.has_pending)
        fail(recording, "nothing was shown to record");
    if (recording.gif != nullptr &&
        write_pending(recording, gif_last_delay(recording.clock, t_ns))) {
        close_and_commit(recording);
    }
    if (recording.failed) {
        error = recording.error;
        return false;
    }
    return true;
}

void gif_hurry(GifRecording& recording, int64_t end_by_ns) {
    recording.end_by_ns.store(end_by_ns, std::memory_order_relaxed);
}

void gif_abandon(GifRecording& recording) {
    drop_giflib(recording);
    recording.buffered = 0;
    safe_file_abandon(recording.file);
}

#else
// A build without giflib (the WebAssembly one) records nothing, and says so.
bool gif_begin(GifRecording&, const std::string&, PictureScale, std::string& error, uint64_t) {
    error = "this build records no GIF";
    return false;
}

bool gif_add(GifRecording&, const uint8_t*, const uint32_t*, uint64_t, const zw_rect*) {
    return false;
}

bool gif_finish(GifRecording&, uint64_t, std::string& error) {
    error = "this build records no GIF";
    return false;
}

void gif_abandon(GifRecording&) {}
void gif_hurry(GifRecording&, int64_t) {}
#endif

}  // namespace zandrel
