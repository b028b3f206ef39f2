/*
 * Exercises the @NAME@ macros by two routes: a direct MacroValue call, and text that DoorOutput or
 * DoorPrint expands as it writes. Value macros are judged by the string that comes back. Action
 * macros come back empty, so their tests look at what changed in the fakes, such as screen text,
 * bell count or bytes sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes/test_door.h"
#include "terminal/macros.h"
#include "terminal/output.h"

namespace {

struct MacroDoor : TestDoor {
  MacroDoor() {
    CallerRecord& c = door.caller;
    c.UserName = "JOHN SMITH";
    c.FirstName = "JOHN ";  // as DOOR.SYS leaves it
    c.BoardName = "The Harbour BBS";
    c.City = "Springfield";
    c.DataPhone = "555-0100";
    c.NodeNumber = 1;
    c.SecurityLevel = 100;
    // With a negative number the sign takes the place of the leading blank: -2 gives "-2" where 7
    // gives " 7".
    c.TimesOn = -2;
    c.Downloads = 7;
    c.Uploads = 3;
    c.DownloadLimitK = 2048;
    c.DownloadKToday = 12.5;
    c.UploadBytes = 123456789;
  }
};

// Some text values have a fixed width: the city's 11 letters plus 13 blanks make 24, and the
// phone's 8 characters plus 5 blanks make 13, as wide as the unset home phone.
TEST(MacroValue, FieldsNumbersDateAndTime) {
  MacroDoor t;
  struct Case {
    std::string token, value;
  } cases[] = {
      {"@USER@", "JOHN SMITH"},
      {"@FIRSTU@", "JOHN "},
      {"@FIRST@", "John"},
      {"@BOARDNAME@", "The Harbour BBS"},
      {"@CITY@", "Springfield" + std::string(13, ' ')},
      {"@DATAPHONE@", "555-0100     "},
      {"@HOMEPHONE@", std::string(13, '\0')},  // never filled: the field's initial characters
      {"@EXPDATE@", std::string(20, '\0')},
      {"@LASTTIMEON@", std::string(5, '\0')},
      {"@NODE@", " 1"},
      {"@SECURITY@", " 100"},
      {"@NUMTIMESON@", "-2"},
      {"@DLFILES@", " 7"},
      {"@UPFILES@", " 3"},
      {"@BYTELIMIT@", " 2048"},
      {"@DLBYTES@", " 12.5"},
      {"@UPBYTES@", " 123456789"},
      {"@BYTESLEFT@", " 0"},
      {"@KBLEFT@", " 0"},
      {"@MINLEFT@", " 60"},
      {"@TIMELEFT@", " 60"},
      {"@SYSDATE@", "01-15-1996"},
      {"@SYSTIME@", "12:00"},
      {"@user@", ""},  // names are compared exactly
      {"@ USER@", ""},
      {"@NOSUCH@", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MacroValue(t.door, c.token), c.value) << c.token;
}

// 5000 / 1024 is about 4.88, so 4 rules out both rounding to nearest and dividing by 1000, which
// would give 5.
TEST(MacroValue, KilobytesLeftRoundDown) {
  MacroDoor t;
  t.door.caller.BytesLeft = 5000;
  EXPECT_EQ(MacroValue(t.door, "@KBLEFT@"), " 4");
  EXPECT_EQ(MacroValue(t.door, "@BYTESLEFT@"), " 5000");
}

TEST(MacroValue, FirstNameInNameCase) {
  struct Case {
    std::string first, named;
  } cases[] = {
      {"O'BRIEN", "O'Brien"},   {"MARY-ANN", "Mary-ann"},
      {"J. SMITH", "J. smith"}, {"J.", "J."},
      {"  anne  ", "Anne"},     {"", ""},
      {"jean luc", "Jean Luc"},
  };
  for (const auto& c : cases) {
    MacroDoor t;
    t.door.caller.FirstName = c.first;
    EXPECT_EQ(MacroValue(t.door, "@FIRST@"), c.named) << c.first;
    EXPECT_EQ(t.door.caller.FirstName, c.first);  // the field itself is left as held
  }
}

TEST(MacroValue, ActionsActAndGiveNoText) {
  MacroDoor t;
  DoorOutput(t.door, "to be cleared");
  EXPECT_EQ(MacroValue(t.door, "@CLS@"), "");
  EXPECT_EQ(t.Text(1), "");

  EXPECT_EQ(MacroValue(t.door, "@BEEP@"), "");
  EXPECT_EQ(t.fake.video.Bells(), 0u);  // PageBell 0: the caller's bell only
  t.door.caller.PageBell = -1;
  MacroValue(t.door, "@BEEP@");
  EXPECT_EQ(t.fake.video.Bells(), 1u);
}

TEST(MacroValue, BeepSendsTheBellToTheCallerWithoutALocalSound) {
  TestDoor t(2400);
  DoorOutput(t.door, "a@BEEP@b");
  EXPECT_EQ(t.Sent(), "a\ab");
  EXPECT_EQ(t.fake.video.Bells(), 0u);
  EXPECT_EQ(t.Text(1), "ab");
}

TEST(MacroValue, PausesInsideALine) {
  for (std::string macro : {"@WAIT@", "@MORE@"}) {
    MacroDoor t;
    // One key is waiting, so an empty keyboard afterwards shows that the macro stopped and took
    // it.
    t.fake.keyboard.Type("x");
    DoorOutput(t.door, "abc" + macro + "def");
    EXPECT_TRUE(t.fake.keyboard.Empty()) << macro;
    // The erase after the key takes the start of the line with it.
    EXPECT_EQ(t.Text(1), "def") << macro;
  }
}

TEST(MacroValue, MacrosInPrintedText) {
  MacroDoor t;
  DoorPrint(t.door, "@X0EReturning you to @BOARDNAME@ @X0D. . .", 0, 0, KeepColour);
  EXPECT_EQ(t.Text(1), "Returning you to The Harbour BBS . . .");
  // "Returning you to " fills 17 columns, so the board name starts at 18; its 15 characters and a
  // blank end at 33, which puts the first stop at 34.
  EXPECT_EQ(t.Attr(1, 18), 0x0E);  // the macro's value in the colour in force
  EXPECT_EQ(t.Attr(1, 34), 0x0D);
}

}  // namespace
