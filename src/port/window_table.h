/* The window module's table: what a host on a real clock asks of a window, in plain C, so
 * that the module (built against SDL) and the binary (never linked with SDL) share no C++
 * type and the module calls nothing of the program's core. The binary looks the table up
 * by name and version; a module of another version answers NULL.
 *
 * Keys travel as the window system saw them: the key's position, the layout's key for it
 * and the modifiers, then the text the layout typed. The host turns them into the PC's key
 * texts, with one table for every backend. */
#ifndef ZANDREL_WINDOW_TABLE_H
#define ZANDREL_WINDOW_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZW_TABLE_VERSION 4u
#define ZW_TABLE_ENTRY "zandrel_window_table"

/* A key's position: its USB HID keyboard usage. */
typedef uint32_t zw_scancode;
/* The layout's key: the character it types without modifiers (a Unicode code point), or
 * ZW_KEY_FROM_SCANCODE(position) for a key that types none. */
typedef uint32_t zw_keycode;

enum {
    ZW_SCANCODE_UNKNOWN = 0,
    ZW_SCANCODE_A = 4,
    ZW_SCANCODE_B = 5,
    ZW_SCANCODE_C = 6,
    ZW_SCANCODE_M = 16,
    ZW_SCANCODE_Q = 20,
    ZW_SCANCODE_Z = 29,
    ZW_SCANCODE_1 = 30,
    ZW_SCANCODE_2 = 31,
    ZW_SCANCODE_9 = 38,
    ZW_SCANCODE_0 = 39,
    ZW_SCANCODE_RETURN = 40,
    ZW_SCANCODE_ESCAPE = 41,
    ZW_SCANCODE_BACKSPACE = 42,
    ZW_SCANCODE_TAB = 43,
    ZW_SCANCODE_SPACE = 44,
    ZW_SCANCODE_MINUS = 45,
    ZW_SCANCODE_EQUALS = 46,
    ZW_SCANCODE_LEFTBRACKET = 47,
    ZW_SCANCODE_RIGHTBRACKET = 48,
    ZW_SCANCODE_BACKSLASH = 49,
    ZW_SCANCODE_SEMICOLON = 51,
    ZW_SCANCODE_APOSTROPHE = 52,
    ZW_SCANCODE_GRAVE = 53,
    ZW_SCANCODE_COMMA = 54,
    ZW_SCANCODE_PERIOD = 55,
    ZW_SCANCODE_SLASH = 56,
    ZW_SCANCODE_F1 = 58,
    ZW_SCANCODE_F2 = 59,
    ZW_SCANCODE_F5 = 62,
    ZW_SCANCODE_F10 = 67,
    ZW_SCANCODE_F11 = 68,
    ZW_SCANCODE_F12 = 69,
    ZW_SCANCODE_PRINTSCREEN = 70,
    ZW_SCANCODE_INSERT = 73,
    ZW_SCANCODE_HOME = 74,
    ZW_SCANCODE_PAGEUP = 75,
    ZW_SCANCODE_DELETE = 76,
    ZW_SCANCODE_END = 77,
    ZW_SCANCODE_PAGEDOWN = 78,
    ZW_SCANCODE_RIGHT = 79,
    ZW_SCANCODE_LEFT = 80,
    ZW_SCANCODE_DOWN = 81,
    ZW_SCANCODE_UP = 82,
    ZW_SCANCODE_NUMLOCKCLEAR = 83,
    ZW_SCANCODE_KP_DIVIDE = 84,
    ZW_SCANCODE_KP_MULTIPLY = 85,
    ZW_SCANCODE_KP_MINUS = 86,
    ZW_SCANCODE_KP_PLUS = 87,
    ZW_SCANCODE_KP_ENTER = 88,
    ZW_SCANCODE_KP_1 = 89,
    ZW_SCANCODE_KP_2 = 90,
    ZW_SCANCODE_KP_3 = 91,
    ZW_SCANCODE_KP_4 = 92,
    ZW_SCANCODE_KP_5 = 93,
    ZW_SCANCODE_KP_6 = 94,
    ZW_SCANCODE_KP_7 = 95,
    ZW_SCANCODE_KP_8 = 96,
    ZW_SCANCODE_KP_9 = 97,
    ZW_SCANCODE_KP_0 = 98,
    ZW_SCANCODE_KP_PERIOD = 99,
    ZW_SCANCODE_NONUSBACKSLASH = 100,
    ZW_SCANCODE_APPLICATION = 101,
    ZW_SCANCODE_F13 = 104,
    ZW_SCANCODE_RETURN2 = 158,
    ZW_SCANCODE_LCTRL = 224,
    ZW_SCANCODE_LSHIFT = 225,
    ZW_SCANCODE_LALT = 226,
    ZW_SCANCODE_LGUI = 227,
    ZW_SCANCODE_RCTRL = 228,
    ZW_SCANCODE_RSHIFT = 229,
    ZW_SCANCODE_RALT = 230,
    ZW_SCANCODE_RGUI = 231,
    ZW_NUM_SCANCODES = 512,
};

#define ZW_KEY_FROM_SCANCODE(s) ((zw_keycode)(s) | 0x40000000u)
enum {
    ZW_KEY_BACKSPACE = '\b',
    ZW_KEY_TAB = '\t',
    ZW_KEY_RETURN = '\r',
    ZW_KEY_ESCAPE = 27,
    ZW_KEY_SPACE = ' ',
    ZW_KEY_COMMA = ',',
    ZW_KEY_MINUS = '-',
    ZW_KEY_0 = '0',
    ZW_KEY_1 = '1',
    ZW_KEY_2 = '2',
    ZW_KEY_9 = '9',
    ZW_KEY_LEFTBRACKET = '[',
    ZW_KEY_BACKSLASH = '\\',
    ZW_KEY_RIGHTBRACKET = ']',
    ZW_KEY_a = 'a',
    ZW_KEY_b = 'b',
    ZW_KEY_c = 'c',
    ZW_KEY_m = 'm',
    ZW_KEY_q = 'q',
    ZW_KEY_z = 'z',
    ZW_KEY_DELETE = 127,
    ZW_KEY_F1 = ZW_KEY_FROM_SCANCODE(58),
    ZW_KEY_F5 = ZW_KEY_FROM_SCANCODE(62),
    ZW_KEY_F10 = ZW_KEY_FROM_SCANCODE(67),
    ZW_KEY_F11 = ZW_KEY_FROM_SCANCODE(68),
    ZW_KEY_F12 = ZW_KEY_FROM_SCANCODE(69),
    ZW_KEY_PRINTSCREEN = ZW_KEY_FROM_SCANCODE(70),
    ZW_KEY_INSERT = ZW_KEY_FROM_SCANCODE(73),
    ZW_KEY_HOME = ZW_KEY_FROM_SCANCODE(74),
    ZW_KEY_PAGEUP = ZW_KEY_FROM_SCANCODE(75),
    ZW_KEY_END = ZW_KEY_FROM_SCANCODE(77),
    ZW_KEY_PAGEDOWN = ZW_KEY_FROM_SCANCODE(78),
    ZW_KEY_RIGHT = ZW_KEY_FROM_SCANCODE(79),
    ZW_KEY_LEFT = ZW_KEY_FROM_SCANCODE(80),
    ZW_KEY_DOWN = ZW_KEY_FROM_SCANCODE(81),
    ZW_KEY_UP = ZW_KEY_FROM_SCANCODE(82),
    ZW_KEY_KP_DIVIDE = ZW_KEY_FROM_SCANCODE(84),
    ZW_KEY_KP_ENTER = ZW_KEY_FROM_SCANCODE(88),
    ZW_KEY_KP_4 = ZW_KEY_FROM_SCANCODE(92),
    ZW_KEY_KP_5 = ZW_KEY_FROM_SCANCODE(93),
    ZW_KEY_KP_8 = ZW_KEY_FROM_SCANCODE(96),
    ZW_KEY_KP_PERIOD = ZW_KEY_FROM_SCANCODE(99),
    ZW_KEY_APPLICATION = ZW_KEY_FROM_SCANCODE(101),
    ZW_KEY_F13 = ZW_KEY_FROM_SCANCODE(104),
    ZW_KEY_LSHIFT = ZW_KEY_FROM_SCANCODE(225),
};

enum {
    ZW_MOD_NONE = 0x0000,
    ZW_MOD_LSHIFT = 0x0001,
    ZW_MOD_RSHIFT = 0x0002,
    ZW_MOD_SHIFT = 0x0003,
    ZW_MOD_LCTRL = 0x0040,
    ZW_MOD_RCTRL = 0x0080,
    ZW_MOD_CTRL = 0x00C0,
    ZW_MOD_LALT = 0x0100,
    ZW_MOD_RALT = 0x0200,
    ZW_MOD_ALT = 0x0300,
    ZW_MOD_LGUI = 0x0400,
    ZW_MOD_RGUI = 0x0800,
    ZW_MOD_GUI = 0x0C00,
    ZW_MOD_NUM = 0x1000,
    ZW_MOD_CAPS = 0x2000,
    ZW_MOD_MODE = 0x4000,
    ZW_MOD_SCROLL = 0x8000,
};

typedef struct zw_keysym {
    zw_scancode scancode;
    zw_keycode sym;
    uint16_t mod; /* ZW_MOD_* bits */
} zw_keysym;

enum zw_event_type {
    ZW_EVENT_NONE = 0,
    ZW_EVENT_KEY_DOWN,   /* key, repeat */
    ZW_EVENT_TEXT,       /* text: UTF-8, NUL-terminated */
    ZW_EVENT_QUIT,       /* the window was closed or destroyed, or the run was asked to end */
    ZW_EVENT_EXPOSE,     /* the window lost its picture (a new size, uncovered): show it again */
    ZW_EVENT_FOCUS_LOST, /* keys held so far are no longer ours */
};

#define ZW_TEXT_SIZE 32
#define ZW_WAIT_FOR_EVENT UINT32_MAX

typedef struct zw_event {
    int type; /* enum zw_event_type */
    zw_keysym key;
    int repeat;
    char text[ZW_TEXT_SIZE];
} zw_event;

enum zw_scaling {
    ZW_SCALING_SHARP = 0,   /* whole-number scaling, boundary rows and columns blended */
    ZW_SCALING_NEAREST = 1, /* the picture pixel under each window pixel's centre */
};

typedef struct zw_open_settings {
    size_t size; /* sizeof(zw_open_settings) */
    int fullscreen;
    int square_pixels; /* 8:5 instead of the monitor's 4:3 */
    int scaling;       /* enum zw_scaling */
    /* Saver mode: draw in a window that is not ours (foreign_window, or the root window when
     * it is 0), and leave the desktop's idle timer alone. */
    int saver;
    uint64_t foreign_window;
    /* The saver an idle daemon starts: full screen on every output, no title, never holding
     * the idle timer; any key, button or pointer motion is ZW_EVENT_QUIT. */
    int idle_saver;
    /* Called, when not NULL, once the connection to the display is lost for good and just
     * before the module ends the process: the host finishes what must not be lost (a
     * recording). It may be called from inside the window system's library, and returns. */
    void (*display_lost)(void);
} zw_open_settings;

/* A rectangle of the 320x200 picture, in its pixels. */
typedef struct zw_rect {
    int x;
    int y;
    int w;
    int h;
} zw_rect;

/* Why open found no window. */
enum zw_open_failure {
    ZW_OPEN_NO_DISPLAY = 1, /* nothing here can show a window */
    /* the foreign window named does not exist, or takes no drawing at all (input only): the
     * caller's error */
    ZW_OPEN_NO_SUCH_WINDOW = 2,
    /* a window is there, but its pixels are of a kind this backend cannot draw (a visual of
     * 8 bits): a failure of the run, not a machine without a display */
    ZW_OPEN_CANNOT_DRAW = 3,
    /* an idle daemon's saver of ours covers this desktop already: nothing is left to do, and
     * the run ends at once, as a success */
    ZW_OPEN_ALREADY_COVERED = 4,
};

typedef struct zw_window zw_window;

typedef struct zw_table {
    uint32_t version; /* ZW_TABLE_VERSION */
    size_t size;      /* sizeof(zw_table) */

    /* Opens and shows the window (in saver mode: takes over the foreign one, showing nothing
     * that is not ours). NULL when there is none; *failure then holds a zw_open_failure and
     * error the reason, one line without a line end. */
    zw_window* (*open)(const zw_open_settings* settings, int* failure, char* error,
                       size_t error_size);
    /* Shows a 320x200 picture, one byte a pixel, through 256 colours 0x00RRGGBB. changed
     * lists the count rectangles outside which the picture and the colours are those of the
     * last call; NULL shows all of it (the first picture, new colours). The window may show
     * more than asked (after an expose it shows everything). Returns 0 when the picture
     * reached the window. */
    int (*present)(zw_window* window, const uint8_t* frame, const uint32_t* colours,
                   const zw_rect* changed, size_t count);
    /* Takes the next event into *event: 1, or 0 when none is waiting. */
    int (*poll_event)(zw_window* window, zw_event* event);
    /* Blocks until an event is waiting or timeout_ms have passed; ZW_WAIT_FOR_EVENT: until an
     * event, as nothing else is due (a backend may still wake early, and a signal may end
     * the wait). */
    void (*wait_event)(zw_window* window, uint32_t timeout_ms);
    /* The time between two refreshes of the window's display, in nanoseconds. */
    uint64_t (*refresh_period_ns)(zw_window* window);
    /* Alt+Enter: full screen on or off. */
    void (*toggle_fullscreen)(zw_window* window);
    /* Closes the window and lets the window system go. */
    void (*close)(zw_window* window);
    /* Sets the title of our own window (UTF-8); a foreign or title-less window keeps its own.
     * May be NULL: the host then shows its notices nowhere but on standard error. */
    void (*set_title)(zw_window* window, const char* title);
    /* What a rectangle of changes costs the window beside the pixels it sends, in picture
     * pixels: the host's change finder joins changes into a rectangle while what that adds
     * costs less. A larger window sends more pixels for each picture pixel, and says less.
     * May be NULL: the finder's own measure. */
    uint32_t (*rect_cost)(zw_window* window);
} zw_table;

/* The module's one entry: its table for this version, or NULL. */
typedef const zw_table* (*zw_table_entry)(uint32_t version);

#ifdef __cplusplus
}
#endif

#endif
