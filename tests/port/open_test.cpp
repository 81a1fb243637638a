/*
 * Checks the steps shared by opening a window: open_prelude accepts or refuses the settings and
 * creates the record, set_error writes the reason, and look_of turns settings into a look.
 */
#include "port/open.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "port/present.h"

namespace zandrel::port {
namespace {

// The default of 7 shows that open_prelude returns a properly initialised record.
struct Record {
    int value = 7;
};

TEST(OpenPrelude, RefusesSettingsOfAnotherVersionAndSaysSo) {
    struct Case {
        const char* what;
        bool given;
        size_t size;
        bool opened;
    };
    const Case cases[] = {
        {"no settings", false, 0, false},
        {"an older, shorter record", true, sizeof(zw_open_settings) - 1, false},
        {"this version", true, sizeof(zw_open_settings), true},
    };
    for (const Case& c : cases) {
        zw_open_settings settings{};
        settings.size = c.size;
        int failure = 0;
        char error[80] = "unchanged";
        Record* r =
            open_prelude<Record>(c.given ? &settings : nullptr, &failure, error, sizeof error);
        EXPECT_EQ(r != nullptr, c.opened) << c.what;
        // Holds for the accepted settings too: the prelude stores this failure even when it
        // returns a record, so a caller must judge by the pointer.
        EXPECT_EQ(failure, ZW_OPEN_NO_DISPLAY) << c.what;
        if (r != nullptr) {
            EXPECT_EQ(r->value, 7);
            EXPECT_STREQ(error, "unchanged") << c.what;
        } else {
            EXPECT_STREQ(error, "the window was given settings of another version") << c.what;
        }
        // The caller owns the record; for a refusal this deletes null, which does nothing.
        delete r;
    }
    // No room for the reason, or no failure asked for: nothing is written there.
    EXPECT_EQ(open_prelude<Record>(nullptr, nullptr, nullptr, 0), nullptr);
}

// Eight bytes hold seven characters and the terminator, so the text ends after the space in
// "cannot ". The x filling would expose a missing terminator.
TEST(OpenPrelude, TheReasonIsCutToFit) {
    char error[8];
    std::memset(error, 'x', sizeof error);
    set_error(error, sizeof error, "cannot open a window");
    EXPECT_STREQ(error, "cannot ");
}

TEST(OpenPrelude, TheLookIsTheSettings) {
    // Zeroed settings give the default look, sharp and without square pixels; each field set below
    // flips one of them.
    zw_open_settings settings{};
    settings.size = sizeof settings;
    EXPECT_TRUE(look_of(settings).sharp);
    EXPECT_FALSE(look_of(settings).square_pixels);
    settings.square_pixels = 1;
    settings.scaling = ZW_SCALING_NEAREST;
    EXPECT_FALSE(look_of(settings).sharp);
    EXPECT_TRUE(look_of(settings).square_pixels);
}

}  // namespace
}  // namespace zandrel::port
