#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/windows.h"
#include "host/keyboard.h"
#include "terminal/chat.h"
#include "terminal/input_door.h"

namespace {

constexpr long long kSecond = 1000;
const std::string kF10 = pc_key::Extended(pc_key::kF10);
const std::string kEsc = "\x1b";

// A door whose caller and sysop have names for the greeting.
struct ChatDoor : InputDoor {
  ChatDoor() { Names(); }
  explicit ChatDoor(int32_t baud_rate) : InputDoor(baud_rate) { Names(); }
  void Names() {
    door.caller.UserName = "JO CALLER";
    door.caller.SysopFullName = "ROBIN TIDEWELL";
  }
  // "Hello, JO CALLER. This is ROBIN TIDEWELL. " (42 characters)
  std::string Greeting() const {
    return "Hello, " + door.caller.UserName + ". This is " + door.caller.SysopFullName + ". ";
  }
};

struct CreditCase {
  const char* name;
  int start;            // seconds since midnight at F10
  long long length_ms;  // until Esc
  int credit;           // whole minutes given back
};

TEST(Chat, TheChatsWholeMinutesAreGivenBack) {
  const std::vector<CreditCase> cases = {
      {"125 s", 12 * 3600, 125 * kSecond, 2},
      {"59 s", 12 * 3600, 59 * kSecond, 0},
      {"86380 to 50 past midnight", 86380, 70 * kSecond, 1},
      {"60 s exactly", 12 * 3600, 60 * kSecond, 1},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDoor t;
    t.fake.clock.Set(c.start);
    t.door.caller.LogoffMinute = static_cast<float>(t.fake.clock.MinuteOfDay() + 120);
    const float logoff = t.door.caller.LogoffMinute;
    const long long start_ms = t.fake.clock.TotalMs();
    t.fake.keyboard.Press(kF10, start_ms);
    t.fake.keyboard.Press(kEsc, start_ms + c.length_ms);
    t.fake.keyboard.Type("\r", start_ms + c.length_ms);
    ASSERT_FALSE(t.Input("? ", 0));
    EXPECT_EQ(t.door.caller.LogoffMinute, logoff + static_cast<float>(c.credit));
    EXPECT_EQ(t.door.caller.TimeCredit, static_cast<float>(c.credit));
  }
}

TEST(Chat, StartAndEndLinesOnBothSides) {
  ChatDoor t(2400);
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("\r");
  ASSERT_FALSE(t.Input("? ", 0));
  const std::string sent = t.Sent();
  const std::string expected = "? \r\n\r\n\r\nSysop started chat at 12:00\r\n\r\n" + t.Greeting() +
                               "\r\n\r\n\r\nSysop ended chat at 12:00\r\n\r\n\r\n? \r\n";
  EXPECT_EQ(sent, expected);
  const int started = t.RowOf("Sysop started chat at 12:00");
  ASSERT_GT(started, 0);
  EXPECT_EQ(t.Attr(started, 1), ColourAttribute(15, 0));
  EXPECT_EQ(t.Text(started + 2), RightTrimmed(t.Greeting()));
  EXPECT_EQ(t.Attr(started + 2, 1), ColourAttribute(10, 0));
  const int ended = t.RowOf("Sysop ended chat at 12:00");
  EXPECT_EQ(ended, started + 5);
  EXPECT_EQ(t.Text(ended + 3), "?") << "the prompt again, after two line ends";
}

// Each side's text in its own colour, the colour sent before every echoed key.
TEST(Chat, EachSideTypesInItsOwnColour) {
  ChatDoor t(2400);
  t.door.caller.GraphicsMode = 1;
  t.uart->PeerSend("c");
  t.fake.keyboard.Press(kF10);  // a local key wins over the caller's waiting byte
  t.fake.keyboard.Type("s");
  t.fake.keyboard.Press(kEsc, t.fake.clock.TotalMs() + 5 * kSecond);
  t.fake.keyboard.Type("\r", t.fake.clock.TotalMs() + 5 * kSecond);
  ASSERT_FALSE(t.Input("? ", 0));
  const std::string sysop = "\x1b[1;32;40m", caller = "\x1b[1;36;40m";
  EXPECT_NE(t.Sent().find(t.Greeting() + sysop + "s" + caller + "c\r\n"), std::string::npos) << t.Sent();
  const int row = t.RowOf(t.Greeting());
  ASSERT_GT(row, 0);
  const int column = static_cast<int>(t.Greeting().size()) + 1;
  EXPECT_EQ(t.Char(row, column), 's');
  EXPECT_EQ(t.Attr(row, column), ColourAttribute(10, 0));
  EXPECT_EQ(t.Char(row, column + 1), 'c');
  EXPECT_EQ(t.Attr(row, column + 1), ColourAttribute(11, 0));
}

// Enter from either side starts a new chat line; the input goes on, and the paging count does
// not grow. The LF of a caller's CR LF is no line feed of its own.
TEST(Chat, EnterStartsANewLineAndTheInputGoesOn) {
  ChatDoor t(2400);
  t.door.out.PageMode = 1;
  t.uart->PeerSend("one\r\ntwo\r\n");
  t.fake.keyboard.Press(kF10);
  const long long later = t.fake.clock.TotalMs() + 5 * kSecond;
  t.fake.keyboard.Type("three\r", later);
  for (int k = 0; k < 30; ++k) t.fake.keyboard.Type("\r", later);
  t.fake.keyboard.Press(kEsc, later);
  t.fake.keyboard.Type("z\r", later);
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.door.in.InputText, "z");
  const std::string sent = t.Sent();
  EXPECT_EQ(sent.find("More ["), std::string::npos) << "chat lines never bring up the More prompt";
  EXPECT_NE(sent.find(t.Greeting() + "one\r\ntwo\r\nthree\r\n\r\n"), std::string::npos) << sent;
}

// A terminal of today in a chat: its Backspace (DEL) erases, its LF alone is Enter, and its
// arrow keys move nothing on either screen.
TEST(Chat, TheCallersDelLfAndArrowKeysInAChat) {
  ChatDoor t(2400);
  t.uart->PeerSend("hellp\x7fo\nyou\x1b[D\x1b[D!\n");
  t.fake.keyboard.Press(kF10);
  const long long later = t.fake.clock.TotalMs() + 5 * kSecond;
  t.fake.keyboard.Press(kEsc, later);
  t.fake.keyboard.Type("\r", later);
  ASSERT_FALSE(t.Input("? ", 0));
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find(t.Greeting() + "hellp\b \bo\r\nyou!\r\n\r\n"), std::string::npos) << sent;
  const int row = t.RowOf(t.Greeting());
  ASSERT_GT(row, 0);
  EXPECT_EQ(t.Text(row), t.Greeting() + "hello");
  EXPECT_EQ(t.Text(row + 1), "you!");
}

TEST(Chat, AWordThatReachesColumn79MovesToTheNextLine) {
  ChatDoor t(2400);
  t.fake.keyboard.Press(kF10);
  // The greeting's 42 characters, then 34 of words: "wrapping" starts in column 77, and its
  // "wr" takes the cursor to column 79.
  const std::string words = "aaaa bbbb cccc dddd eeee ffff ggg ";
  ASSERT_EQ(t.Greeting().size() + words.size(), 76u);
  t.fake.keyboard.Type(words + "wrapping on");
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("\r");
  ASSERT_FALSE(t.Input("? ", 0));
  const int row = t.RowOf(t.Greeting());
  ASSERT_GT(row, 0);
  EXPECT_EQ(t.Text(row), RightTrimmed(t.Greeting() + words)) << "the partial word erased";
  EXPECT_EQ(t.Text(row + 1), "wrapping on");
  // The caller saw the same: the blank and "wr" erased, then the word again on a new line.
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("ggg wr\b \b\b \b\b \b\r\nwrapping on"), std::string::npos) << sent;
}

TEST(Chat, A78CharacterLineWithoutABlankBreaksAtColumn79) {
  ChatDoor t;
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("\r" + std::string(80, 'x'));
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("\r");
  ASSERT_FALSE(t.Input("? ", 0));
  const int row = t.RowOf(t.Greeting());
  ASSERT_GT(row, 0);
  EXPECT_EQ(t.Text(row + 1), std::string(78, 'x'));
  EXPECT_EQ(t.Text(row + 2), "xx");
}

TEST(Chat, TheHalfTypedAnswerComesBackAfterTheChat) {
  ChatDoor t;
  t.fake.keyboard.Type("12/0");
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("hi there");
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("1\r");
  ASSERT_FALSE(t.Input("Date? ", 8));
  EXPECT_EQ(t.door.in.InputText, "12/01");
  const int ended = t.RowOf("Sysop ended chat");
  ASSERT_GT(ended, 0);
  EXPECT_EQ(t.Text(ended + 3), "Date? 12/01");
  EXPECT_EQ(t.Attr(ended + 3, 7), ColourAttribute(11, 0)) << "the answer in InputColour";
}

// The chat has no length limit and takes every byte; the prompt's own limits come back after it.
TEST(Chat, LimitsAreLiftedAndPutBack) {
  ChatDoor t;
  t.door.settings.AllowedKeys = "0123456789";
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("hello!");
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("x12345\r");
  ASSERT_FALSE(t.Input("? ", 3));
  EXPECT_EQ(t.door.in.InputText, "123");
  EXPECT_TRUE(t.ScreenHas(t.Greeting() + "hello!"));
  EXPECT_EQ(t.door.settings.AllowedKeys, "0123456789");
}

TEST(Chat, AChatStartsFromASingleKeyPromptAndF10InAChatDoesNothing) {
  ChatDoor t;
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("ab");
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("c");
  t.fake.keyboard.Press(kEsc);
  t.fake.keyboard.Type("Y");
  ASSERT_FALSE(t.Input("More? ", -1));
  EXPECT_EQ(t.door.in.InputText, "Y");
  EXPECT_TRUE(t.ScreenHas(t.Greeting() + "abc"));
  EXPECT_EQ(t.RowOf("Sysop started chat"), t.RowOf("Sysop started chat at 12:00"));
  int starts = 0;
  for (int row = 1; row <= 23; ++row) starts += t.Row(row).find("Sysop started chat") != std::string::npos;
  EXPECT_EQ(starts, 1);
}

TEST(Chat, F8DuringAChatEndsTheCallThroughDoorClose) {
  ChatDoor t(2400);
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("bye");
  t.fake.keyboard.Press(pc_key::Extended(pc_key::kF8));
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.door.time.Closing);
  EXPECT_NE(t.Sent().find("Sysop requested you return to TIDEWATER BBS..."), std::string::npos);
  EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
}

// Each added character restarts the keyboard deadline; a chat in which nobody types ends the call
// with the keyboard time-out, Enter and Backspace restarting nothing.
TEST(Chat, TheKeyboardTimeOutGoesOnInAChat) {
  ChatDoor t;
  const long long start = t.fake.clock.TotalMs();
  t.fake.keyboard.Press(kF10, start);
  t.fake.keyboard.Type("a", start + 200 * kSecond);
  t.fake.keyboard.Type("\r\b", start + 450 * kSecond);
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.ScreenHas("Sorry, but your keyboard time has expired!"));
  EXPECT_EQ((t.fake.clock.TotalMs() - start) / kSecond, 500 + 3) << "the closing lines take three seconds";
}

// A caller's time running out during a chat ends the call as at any prompt.
TEST(Chat, TheTimeLimitGoesOnInAChat) {
  ChatDoor t;
  t.door.caller.LogoffMinute = static_cast<float>(t.fake.clock.MinuteOfDay() + 2);
  t.fake.keyboard.Press(kF10);
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.ScreenHas("You have 1 minute remaining."));
  EXPECT_TRUE(t.door.time.Closing);
}

}  // namespace
