/*
 * Holds the script reader to exact results at three levels: one key name, one line, and a whole
 * script. The line tests go through two helpers that turn the either-a-command-or-a-reason result
 * into a plain value, and report a test failure when the wrong one of the two comes back. The
 * whole-script tests then check what no single line can show: line numbering, the limits on errors
 * and commands, and whether recordings are started and stopped in order. Refusals are mostly
 * compared as full text, so a change of wording in the reader has to be made here as well.
 */
#include "scripted/script.h"

#include <gtest/gtest.h>

#include "realtime/keymap.h"

namespace zandrel {
namespace {

// A refusal is recorded with ADD_FAILURE, which does not end the test, and a default command is
// handed back. A table loop therefore goes on to its remaining cases, but a caller must check the
// size of keys before indexing into it.
ScriptCommand read_good(std::string_view line) {
    auto read = read_script_line(line);
    if (auto* reason = std::get_if<std::string>(&read)) {
        ADD_FAILURE() << "'" << line << "' was refused: " << *reason;
        return {};
    }
    return std::get<ScriptCommand>(read);
}

std::string read_bad(std::string_view line) {
    auto read = read_script_line(line);
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    ADD_FAILURE() << "'" << line << "' was accepted";
    return {};
}

// Takes an int so that loop counters and bytes above 0x7F can be passed without a cast at each
// use. Where char is signed, 0x82 becomes a negative char here, so both sides of a comparison must
// come through the same conversion.
KeyText ch(int c) {
    return KeyText::character(static_cast<char>(c));
}

TEST(ScriptLine, ReadsEveryCommand) {
    struct Case {
        std::string_view line;
        ScriptVerb verb;
        uint64_t count;
        std::string path;
    };
    // Besides the plain forms, these fix that blanks and tabs around the words are dropped while
    // those inside a file name stay, that command words and file endings ignore case, that leading
    // zeros are decimal (007 is 7), and that both upper limits are themselves allowed. Blank lines
    // and comments are accepted as the verb none, not refused.
    const Case cases[] = {
        {"wait 1", ScriptVerb::wait, 1, ""},
        {" \twait   514\t ", ScriptVerb::wait, 514, ""},
        {"wait 1000000000", ScriptVerb::wait, 1'000'000'000, ""},
        {"Wait 007", ScriptVerb::wait, 7, ""},
        {"tick 18", ScriptVerb::tick, 18, ""},
        {"tick 4294967295", ScriptVerb::tick, 4294967295u, ""},
        {"snap title.png", ScriptVerb::snap, 0, "title.png"},
        {"snap  out/my picture.raw ", ScriptVerb::snap, 0, "out/my picture.raw"},
        {"snap A.PNG", ScriptVerb::snap, 0, "A.PNG"},
        {"end", ScriptVerb::end, 0, ""},
        {"", ScriptVerb::none, 0, ""},
        {" \t ", ScriptVerb::none, 0, ""},
        {"# wait x", ScriptVerb::none, 0, ""},
        {"   #indented", ScriptVerb::none, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptCommand command = read_good(c.line);
        EXPECT_EQ(command.verb, c.verb);
        EXPECT_EQ(command.count, c.count);
        EXPECT_EQ(command.path, c.path);
        EXPECT_TRUE(command.keys.empty());
    }
}

TEST(ScriptLine, ReadsTheTimeOfDay) {
    struct Case {
        std::string_view line;
        TimeOfDay time;
    };
    // The last case shows that single digits will do and that the hundredths may be left out, in
    // which case they read as 0.
    const Case cases[] = {
        {"time 00:00:00.00", {0, 0, 0, 0}},
        {"time 13:05:09.42", {13, 5, 9, 42}},
        {"time 23:59:59.99", {23, 59, 59, 99}},
        {"time 7:3:2", {7, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptCommand command = read_good(c.line);
        EXPECT_EQ(command.verb, ScriptVerb::time);
        EXPECT_EQ(command.time.hours, c.time.hours);
        EXPECT_EQ(command.time.minutes, c.time.minutes);
        EXPECT_EQ(command.time.seconds, c.time.seconds);
        EXPECT_EQ(command.time.hundredths, c.time.hundredths);
    }
}

TEST(ScriptLine, EveryPrintableCharacterIsItsOwnKey) {
    // From '!' to '~'. The space is left out because it separates keys and has a name of its own.
    // The range takes in '#', so a '#' after a command is a key and does not start a comment.
    for (int c = 0x21; c < 0x7F; ++c) {
        std::string line = "key ";
        line += static_cast<char>(c);
        SCOPED_TRACE(line);
        ScriptCommand command = read_good(line);
        EXPECT_EQ(command.verb, ScriptVerb::key);
        // Must stop the test on a mismatch, since the next line indexes the first key.
        ASSERT_EQ(command.keys.size(), 1u);
        EXPECT_EQ(command.keys[0], ch(c));
    }
}

TEST(ScriptLine, KeyNames) {
    struct Case {
        std::string_view name;
        KeyText key;
    };
    // A vector, not an array, because the ctrl names are added below. The codes of f1 to f10 run
    // on from 59 to 68, but f11 and f12 are 133 and 134, so one formula cannot cover all twelve.
    std::vector<Case> cases = {
        {"space", ch(' ')},
        {"enter", ch(13)},
        {"esc", ch(27)},
        {"tab", ch(9)},
        {"backspace", ch(8)},
        {"ESC", ch(27)},
        {"Space", ch(' ')},
        {"f1", KeyText::extended(59)},
        {"f2", KeyText::extended(60)},
        {"f3", KeyText::extended(61)},
        {"f4", KeyText::extended(62)},
        {"f5", KeyText::extended(63)},
        {"f6", KeyText::extended(64)},
        {"f7", KeyText::extended(65)},
        {"f8", KeyText::extended(66)},
        {"f9", KeyText::extended(67)},
        {"f10", KeyText::extended(68)},
        {"f11", KeyText::extended(133)},
        {"F12", KeyText::extended(134)},
        {"scan:0", KeyText::extended(0)},
        {"scan:72", KeyText::extended(72)},
        {"scan:255", KeyText::extended(255)},
        {"SCAN:1", KeyText::extended(1)},
        {"CTRL-Z", ch(26)},
    };
    // Owns the text that the cases only view, so it has to outlive them. It is also filled
    // completely before the first view is taken: a push_back that reallocates moves the strings,
    // and a short string kept inside its object would leave earlier views dangling.
    std::vector<std::string> ctrl_names;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        ctrl_names.push_back(std::string("ctrl-") + letter);
    // Index 0 is ctrl-a and gives code 1; index 25 is ctrl-z and gives 26. Some codes coincide
    // with named keys: ctrl-h is 8 like backspace, ctrl-i is 9 like tab, and ctrl-m is 13 like
    // enter.
    for (size_t i = 0; i < ctrl_names.size(); ++i)
        cases.push_back({ctrl_names[i], ch(int(i) + 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = read_key_name(c.name);
        // The message is evaluated only when the assertion fails, so std::get never asks for a
        // string while the variant holds a key.
        ASSERT_TRUE(std::holds_alternative<KeyText>(key)) << std::get<std::string>(key);
        EXPECT_EQ(std::get<KeyText>(key), c.key);
    }
}

// A national keyboard's character is the byte the window types for it: its byte in the PC's
// code page.
TEST(ScriptLine, NationalCharactersAreTheirCodePageBytes) {
    // The words are UTF-8, two or three bytes each, and each must come down to a single byte. The
    // last is written as escapes because a no-break space cannot be told from a plain one in the
    // source.
    const struct {
        std::string_view word;
        uint8_t byte;
    } cases[] = {
        {"Ç", 0x80}, {"ü", 0x81}, {"é", 0x82},        {"Ä", 0x8E}, {"£", 0x9C},
        {"ñ", 0xA4}, {"½", 0xAB}, {"░", 0xB0},        {"╬", 0xCE}, {"ß", 0xE1},
        {"π", 0xE3}, {"■", 0xFE}, {"\xc2\xa0", 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto key = read_key_name(c.word);
        ASSERT_TRUE(std::holds_alternative<KeyText>(key)) << std::get<std::string>(key);
        EXPECT_EQ(std::get<KeyText>(key), ch(c.byte));
        // A new pairing for each word, so nothing from the previous character can affect this one.
        KeyPairing pairing;
        KeyText typed[2];
        // A string_view does not promise a terminating zero, so the word is copied to get a proper
        // C string.
        const std::string text(c.word);
        ASSERT_EQ(text_input(pairing, text.c_str(), typed, 2), 1u);
        EXPECT_EQ(typed[0], std::get<KeyText>(key)) << "the window types it otherwise";
    }
    EXPECT_EQ(read_good("key é h ß").keys, (std::vector<KeyText>{ch(0x82), ch('h'), ch(0xE1)}));
}

TEST(ScriptLine, KeyTakesSeveralKeysInOrder) {
    // Runs of blanks and tabs separate keys alike. Names ignore case, but single characters do
    // not: h and H stay different keys.
    ScriptCommand command = read_good("key h  H\t5 ; space f1 ctrl-c");
    EXPECT_EQ(command.verb, ScriptVerb::key);
    const std::vector<KeyText> expected = {
        ch('h'), ch('H'), ch('5'), ch(';'), ch(' '), KeyText::extended(59), ch(3)};
    EXPECT_EQ(command.keys, expected);
}

TEST(ScriptLine, BadLinesSayWhatIsWrong) {
    // The parts shared by many messages. A missing number has its own wording in the table,
    // without "whole" and without the quoted text, so these prefixes serve only the cases where
    // something was given.
    const std::string polls = "wait needs a whole number of polls from 1 to 1000000000, not ";
    const std::string ticks = "tick needs a whole number of clock ticks from 1 to 4294967295, not ";
    const std::string time_form = "time needs H:M:S or H:M:S.hh (00:00:00.00 to 23:59:59.99)";
    const std::string keys =
        " (a printable character such as h or é, space, enter, esc, tab, backspace, ctrl-a to "
        "ctrl-z, f1 to f12 or scan:N)";
    struct Case {
        std::string_view line;
        std::string reason;
    };
    // Some numbers sit just past a limit: 4294967296 would wrap to 0 in 32 bits, and the 23-digit
    // number does not fit in 64. Of the UTF-8 cases, \xc3 alone is a cut-off character and
    // \xc3\xa9\xa9 has a byte left over. The line with a zero byte is given its length, 7, because
    // otherwise the view would end at the zero and read as a good "wait 1". Control characters are
    // refused even inside a comment.
    const Case cases[] = {
        {"wiat 5", "unknown command 'wiat' (wait, key, tick, time, snap, record or end)"},
        {"snap", "snap needs a file name ending in .raw or .png"},
        {"wait", "wait needs a number of polls from 1 to 1000000000"},
        {"wait 0", polls + "'0'"},
        {"wait -1", polls + "'-1'"},
        {"wait 1.5", polls + "'1.5'"},
        {"wait 5 6", polls + "'5 6'"},
        {"wait 1000000001", polls + "'1000000001'"},
        {"wait 99999999999999999999999", polls + "'99999999999999999999999'"},
        {"tick", "tick needs a number of clock ticks from 1 to 4294967295"},
        {"tick 0", ticks + "'0'"},
        {"tick 4294967296", ticks + "'4294967296'"},
        {"time", time_form},
        {"time 12:00", time_form + ", not '12:00'"},
        {"time 1:2:3.5", time_form + ", not '1:2:3.5'"},
        {"time 1:2:3.100", time_form + ", not '1:2:3.100'"},
        {"time 123:00:00", time_form + ", not '123:00:00'"},
        {"time 1:2:3:4", time_form + ", not '1:2:3:4'"},
        {"time 12:00:00 pm", time_form + ", not '12:00:00 pm'"},
        {"time 24:00:00.00", "time: the hours must be 0 to 23, not 24"},
        {"time 12:60:00", "time: the minutes must be 0 to 59, not 60"},
        {"time 12:00:60.00", "time: the seconds must be 0 to 59, not 60"},
        {"key", "key needs at least one key"},
        {"key a bogus", "unknown key 'bogus'" + keys},
        {"key f0", "unknown key 'f0'" + keys},
        {"key f13", "unknown key 'f13'" + keys},
        {"key f01", "unknown key 'f01'" + keys},
        {"key ctrl-1", "unknown key 'ctrl-1'" + keys},
        {"key \xc3\xa9x", "key '\xc3\xa9x' is not one character in UTF-8"},
        {"key \xc3", "key '\xc3' is not a printable character; use a name such as space"},
        {"key \xc3\xa9\xa9", "key '\xc3\xa9\xa9' is not one character in UTF-8"},
        {"key \xc2\x85", "key '\\xc2\\x85' is a control character; use a name such as esc"},
        {"key €",
         "key '€' is not in the PC's code page; the window types such a character as ■ "
         "(0xFE)"},
        {"key \xe9", "key '\xe9' is not a printable character; use a name such as space"},
        {"key scan:256", "a scan code must be a whole number from 0 to 255, not 'scan:256'"},
        {"key scan:", "a scan code must be a whole number from 0 to 255, not 'scan:'"},
        {"snap picture.jpg", "snap writes .raw or .png files, not 'picture.jpg'"},
        {"snap png", "snap writes .raw or .png files, not 'png'"},
        {"end now", "end takes nothing after it, not 'now'"},
        {std::string_view("wait 1\0", 7), "control character (code 0) in the line"},
        {"key a\rb", "control character (code 13) in the line"},
        {"# \x1b[2J", "control character (code 27) in the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read_bad(c.line), c.reason);
    }
}

TEST(Script, KeepsCommandsWithTheirLineNumbersAndReportsEveryBadLine) {
    const Script good = read_script("# a tour\r\n\r\nwait 1\r\nsnap title.png\n\nkey q\nend");
    ASSERT_TRUE(good.errors.empty()) << good.errors[0];
    ASSERT_EQ(good.lines.size(), 4u);
    const size_t numbers[] = {3, 4, 6, 7};
    const ScriptVerb verbs[] = {ScriptVerb::wait, ScriptVerb::snap, ScriptVerb::key,
                                ScriptVerb::end};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(good.lines[i].number, numbers[i]);
        EXPECT_EQ(good.lines[i].command.verb, verbs[i]);
    }
    EXPECT_EQ(good.lines[1].command.path, "title.png");  // no carriage return left over

    // The good line between the two bad ones shows that reading goes on after an error.
    const Script bad = read_script("wait 1\n\nwait\nkey q\njump\n");
    EXPECT_EQ(bad.errors,
              (std::vector<std::string>{
                  "line 3: wait needs a number of polls from 1 to 1000000000",
                  "line 5: unknown command 'jump' (wait, key, tick, time, snap, record or end)",
              }));

    const Script marked = read_script("\xEF\xBB\xBFwait 1\n\xEF\xBB\xBFwait 1\n");
    ASSERT_EQ(marked.errors.size(), 1u) << "only the mark at the very start is skipped";
    // Only the start of the message is compared, because the rest quotes the unknown word with the
    // mark in it. rfind from position 0 can match nowhere but at the start.
    EXPECT_EQ(marked.errors[0].rfind("line 2: unknown command", 0), 0u) << marked.errors[0];

    EXPECT_TRUE(bad.lines.empty());  // nothing of a script with errors is run
    EXPECT_EQ(bad.more_errors, 0u);

    std::string flood = "wait 1\n";
    for (size_t i = 0; i < max_script_errors + 3; ++i)
        flood += "jump\nkey q\n";
    const Script many = read_script(flood);
    EXPECT_EQ(many.errors.size(), max_script_errors);
    EXPECT_EQ(many.errors.back().rfind("line " + std::to_string(2 * max_script_errors) + ": ", 0),
              0u);
    EXPECT_EQ(many.more_errors, 3u);
    EXPECT_TRUE(many.lines.empty());

    std::string longest;
    for (size_t i = 0; i < max_script_commands; ++i)
        longest += "wait 1\n";
    // Exactly the limit is accepted, and the trailing comment does not count towards it.
    EXPECT_EQ(read_script(longest + "# and a comment\n").lines.size(), max_script_commands);
    const Script beyond = read_script(longest + "\nkey a\njump\n");
    const std::string number = std::to_string(max_script_commands);
    EXPECT_EQ(beyond.errors,
              (std::vector<std::string>{
                  "line " + std::to_string(max_script_commands + 2) + ": more than " + number +
                      " commands; a script holds at most that many",
                  "line " + std::to_string(max_script_commands + 3) +
                      ": unknown command 'jump' (wait, key, tick, time, snap, record or end)"}));
    EXPECT_TRUE(beyond.lines.empty());

    // An empty script is valid and simply has no commands.
    EXPECT_TRUE(read_script("").lines.empty());
    EXPECT_TRUE(read_script("").errors.empty());
}

TEST(ScriptRecord, RecordNeedsAGifNameAndAPairedStop) {
    struct Case {
        const char* script;
        const char* error;  // empty: the script reads
    };
    // A recording need not be stopped: the second script ends with one still going and is
    // accepted. A second start is refused on its own line, but the message also names the line of
    // the recording that is still open.
    const Case cases[] = {
        {"record a.gif\nwait 1\nrecord stop\n", ""},
        {"record A.GIF\n", ""},
        {"record\n", "line 1: record needs a file name ending in .gif, or stop"},
        {"record a.png\n", "line 1: record writes .gif files, not 'a.png'"},
        {"record stop\n", "line 1: record stop without a recording going"},
        {"record a.gif\nrecord b.gif\n",
         "line 2: record: the recording of line 1 is still going; record stop first"},
    };
    for (const Case& c : cases) {
        const Script script = read_script(c.script);
        if (*c.error == 0) {
            EXPECT_TRUE(script.errors.empty()) << c.script << script.errors.front();
        } else {
            // Exactly one error, so a refused record line must not set off a further complaint. It
            // also guards the call to front() below.
            ASSERT_EQ(script.errors.size(), 1u) << c.script;
            EXPECT_EQ(script.errors.front(), c.error);
        }
    }
}

}  // namespace
}  // namespace zandrel
