/*
 * Checks how a door's command line and the path of its drop file are turned into start settings.
 * Most tests are tables: each row is fed to ParseCommandLine as a list of words, and the
 * StartCommand that comes back is compared field by field. BbsTypeForPath is the second source of
 * the BBS type, worked out from the path alone. The rows share no state, so they can be reordered
 * or extended freely.
 */
#include <gtest/gtest.h>

#include "door/door_start.h"

namespace {

// One row: the words given, then the value expected in each field. The irq and address strings
// keep their IRQ= and ADDR= prefixes, an empty string means the option was absent, and a locked
// rate of 0 means no usable number was given.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  std::string config, irq, address;
  bool ps2;
  int32_t locked;
  std::string type;
  bool network;
};

// The first word that is not blank is the configuration name whatever it says, so LOCAL in first
// place sets no type. The other options are found as pieces of text, not whole words:
// PS2LOCALNETWORK sets three things at once. When several types are given, a fixed ranking decides
// and not their position: DOORSYS beats LOCAL from either side, and DOOR32 beats the other kinds
// it is listed with.
TEST(ParseCommandLine, TakesOptionsOutInTheirOrder) {
  const CommandCase cases[] = {
      {"plain", {"TIDMRK.CFG"}, "TIDMRK.CFG", "", "", false, 0, "", false},
      {"small letters", {"tidmrk.cfg", "local"}, "TIDMRK.CFG", "", "", false, 0, "LOCAL", false},
      {"leading blanks", {"  ", "tidmrk.cfg"}, "TIDMRK.CFG", "", "", false, 0, "", false},
      {"the whole line as one word",
       {" tidmrk.cfg local irq=5"},
       "TIDMRK.CFG",
       "IRQ=5",
       "",
       false,
       0,
       "LOCAL",
       false},
      {"empty", {}, "", "", "", false, 0, "", false},
      {"LOCAL first is the config name", {"LOCAL", "TIDMRK.CFG"}, "LOCAL", "", "", false, 0, "", false},
      {"DOORSYS after LOCAL wins",
       {"X.CFG", "LOCAL", "DOORSYS"},
       "X.CFG",
       "",
       "",
       false,
       0,
       "DOORSYS",
       false},
      {"DOORSYS before LOCAL still wins",
       {"X.CFG", "DOORSYS", "LOCAL"},
       "X.CFG",
       "",
       "",
       false,
       0,
       "DOORSYS",
       false},
      {"WILDCAT is last in the order",
       {"X.CFG", "WILDCAT", "RBBS", "PCB121"},
       "X.CFG",
       "",
       "",
       false,
       0,
       "WILDCAT",
       false},
      {"PCB122", {"X.CFG", "pcb122"}, "X.CFG", "", "", false, 0, "PCB122", false},
      {"DOOR32", {"x.cfg", "door32"}, "X.CFG", "", "", false, 0, "DOOR32", false},
      {"DOOR32 wins over every other kind",
       {"X.CFG", "DOOR32", "WILDCAT", "RBBS", "DOORSYS", "LOCAL"},
       "X.CFG",
       "",
       "",
       false,
       0,
       "DOOR32",
       false},
      {"DOOR32 glued to DOORSYS", {"X.CFG", "DOORSYSDOOR32"}, "X.CFG", "", "", false, 0, "DOOR32", false},
      {"DOOR32 with the port options",
       {"X.CFG", "DOOR32", "LOCKED:38400", "IRQ=5"},
       "X.CFG",
       "IRQ=5",
       "",
       false,
       38400,
       "DOOR32",
       false},
      {"DOOR3 is no option", {"X.CFG", "DOOR3"}, "X.CFG", "", "", false, 0, "", false},
      {"IRQ and ADDR as typed",
       {"X.CFG", "IRQ=5", "ADDR=&H2E8"},
       "X.CFG",
       "IRQ=5",
       "ADDR=&H2E8",
       false,
       0,
       "",
       false},
      {"tokens in small letters",
       {"x.cfg", "addr=&h3e8", "irq=7"},
       "X.CFG",
       "IRQ=7",
       "ADDR=&H3E8",
       false,
       0,
       "",
       false},
      {"token at the end keeps no blank",
       {"X.CFG", "LOCAL", "IRQ=12"},
       "X.CFG",
       "IRQ=12",
       "",
       false,
       0,
       "LOCAL",
       false},
      {"locked rate", {"X.CFG", "LOCKED:19200"}, "X.CFG", "", "", false, 19200, "", false},
      {"locked without a number",
       {"X.CFG", "LOCKED:", "DOORSYS"},
       "X.CFG",
       "",
       "",
       false,
       0,
       "DOORSYS",
       false},
      {"locked with junk", {"X.CFG", "LOCKED:FAST"}, "X.CFG", "", "", false, 0, "", false},
      {"PS2 and NETWORK", {"X.CFG", "network", "ps2"}, "X.CFG", "", "", true, 0, "", true},
      {"options glued together", {"X.CFG", "PS2LOCALNETWORK"}, "X.CFG", "", "", true, 0, "LOCAL", true},
      {"everything",
       {"door.cfg", "IRQ=4", "ADDR=&H2F8", "PS2", "LOCKED:38400", "RBBS", "NETWORK"},
       "DOOR.CFG",
       "IRQ=4",
       "ADDR=&H2F8",
       true,
       38400,
       "RBBS",
       true},
  };
  for (const CommandCase& c : cases) {
    // Names the row in any failure below, since the expectations are the same lines for the whole
    // table.
    SCOPED_TRACE(c.name);
    const StartCommand got = ParseCommandLine(c.args);
    EXPECT_EQ(got.ConfigName, c.config);
    EXPECT_EQ(got.IrqToken, c.irq);
    EXPECT_EQ(got.AddressToken, c.address);
    EXPECT_EQ(got.Ps2, c.ps2);
    // A missing or unreadable number gives 0 and does not spoil what follows: with LOCKED: and
    // then DOORSYS, the rate is 0 and the type is still DOORSYS.
    EXPECT_EQ(got.LockedRate, c.locked);
    EXPECT_EQ(got.BbsType, c.type);
    EXPECT_EQ(got.Network, c.network);
  }
}

// NOSHELL is matched in any case and also when glued to another option: NOSHELLLOCAL sets the flag
// and still leaves LOCAL to be found as the type. SHELL alone must not set it.
TEST(ParseCommandLine, NoShellInAnyCaseAndPlace) {
  const struct {
    std::vector<std::string> args;
    bool no_shell;
    std::string type;
  } cases[] = {
      {{"X.CFG"}, false, ""},
      {{"X.CFG", "noshell"}, true, ""},
      {{"X.CFG", "LOCAL", "NoShell", "IRQ=5"}, true, "LOCAL"},
      {{"X.CFG", "NOSHELLLOCAL"}, true, "LOCAL"},
      {{"X.CFG", "SHELL"}, false, ""},
  };
  for (const auto& c : cases) {
    const StartCommand got = ParseCommandLine(c.args);
    // The last word labels the row in a failure. back() needs a word to return, so a row added
    // here must not have an empty argument list.
    EXPECT_EQ(got.NoShell, c.no_shell) << c.args.back();
    EXPECT_EQ(got.BbsType, c.type) << c.args.back();
  }
}

// Where the caller is, as a Linux BBS says it on the command line.
TEST(ParseCommandLine, LinkOptions) {
  const struct {
    std::vector<std::string> args;
    std::string link;
    // Three states: -1 when the line says nothing, 0 for RAW and 1 for TELNET, so that "not
    // stated" stays distinct from "off".
    int telnet;
    bool utf8;
    std::string type;
    // Rows that leave out this last value expect -1, which is the result both without CHARMODE and
    // with a word other than ON or OFF.
    int char_mode = -1;
  } cases[] = {
      {{"X.CFG"}, "", -1, false, ""},
      {{"X.CFG", "stdio"}, "stdio", -1, false, ""},
      {{"X.CFG", "SOCKET=7"}, "fd:7", -1, false, ""},
      {{"X.CFG", "socket=7", "raw"}, "fd:7", 0, false, ""},
      {{"X.CFG", "SOCKET="}, "", -1, false, ""},
      {{"X.CFG", "SOCKET=7X"}, "", -1, false, ""},
      {{"X.CFG", "CONNECT=2323"}, "tcp:127.0.0.1:2323", -1, false, ""},
      {{"X.CFG", "connect=bbs.example:2323", "telnet"}, "tcp:BBS.EXAMPLE:2323", 1, false, ""},
      {{"X.CFG", "STDIO", "UTF8", "DOOR32"}, "stdio", -1, true, "DOOR32"},
      {{"X.CFG", "UTF8", "LOCAL"}, "", -1, true, "LOCAL"},
      {{"X.CFG", "STDIO", "TELNET", "charmode=off"}, "stdio", 1, false, "", 0},
      {{"X.CFG", "CHARMODE=ON", "DOOR32"}, "", -1, false, "DOOR32", 1},
      {{"X.CFG", "CHARMODE=MAYBE"}, "", -1, false, "", -1},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& word : c.args) line += word + " ";
    SCOPED_TRACE(line);
    const StartCommand got = ParseCommandLine(c.args);
    EXPECT_EQ(got.Link, c.link);
    EXPECT_EQ(got.Telnet, c.telnet);
    EXPECT_EQ(got.Utf8, c.utf8);
    EXPECT_EQ(got.BbsType, c.type);
    EXPECT_EQ(got.CharMode, c.char_mode);
    // Blanks may stay behind where options were cut out, so the check is that nothing but blanks
    // is left. It also covers the rejected values: SOCKET=7X sets no link, yet must not linger as
    // an unknown word.
    EXPECT_EQ(got.Rest.find_first_not_of(' '), std::string::npos) << "every option taken: " << got.Rest;
  }
}

TEST(ParseCommandLine, UnknownWordsStayInTheRest) {
  const StartCommand got = ParseCommandLine({"X.CFG", "IRQ=5", "FOO", "LOCAL", "BAR"});
  // The two blanks are those that stood on either side of LOCAL before it was removed. The
  // configuration name is not part of the rest, and no blank is left at either end.
  EXPECT_EQ(got.Rest, "FOO  BAR");
}

// The rules in order of strength: a DOOR32.SYS ending in any case, then DORINFO in capitals
// anywhere in the path, then the other endings in exact capitals, and PCB14 for whatever is left.
// A trailing blank defeats an ending but not DORINFO, which need not stand last. OOR32.SYS is one
// character shorter than the ending it nearly matches, which guards the length check of a suffix
// comparison.
TEST(BbsTypeForPath, EndingsAndDorinfoAnywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", "PCB14"},
      {"C:\\BBS\\DOOR.SYS", "DOORSYS"},
      {"C:\\WC\\CALLINFO.BBS", "WILDCAT"},
      {"C:\\RBBS\\DORINFO1.DEF", "RBBS"},
      {"C:\\DORINFO\\DOOR.SYS", "RBBS"},
      {"c:\\bbs\\door.sys", "PCB14"},
      {"C:\\BBS\\DOOR.SYS ", "PCB14"},
      {"C:\\RBBS\\DORINFO1.DEF ", "RBBS"},
      {"", "PCB14"},
      {"C:\\BBS\\CHAIN.TXT", "PCB14"},
      // The endings are exact; of DORINFO anywhere and an ending, DORINFO wins, whatever the
      // option order says of RBBS and WILDCAT.
      {"C:\\DORINFO\\CALLINFO.BBS", "RBBS"},
      {"C:\\DORINFO\\PCBOARD.SYS", "RBBS"},
      {"c:\\wc\\callinfo.bbs", "PCB14"},
      {"c:\\rbbs\\dorinfo1.def", "PCB14"},
      // DOOR32.SYS in any case, and over DORINFO: the file named is a door32.sys.
      {"C:\\BBS\\DOOR32.SYS", "DOOR32"},
      {"/bbs/node1/door32.sys", "DOOR32"},
      {"/bbs/node1/Door32.Sys", "DOOR32"},
      {"C:\\DORINFO\\DOOR32.SYS", "DOOR32"},
      {"/bbs/DORINFO/door32.sys", "DOOR32"},
      {"/bbs/node1/door32.sys ", "PCB14"},
      {"/bbs/node1/door32.sys.bak", "PCB14"},
      {"/bbs/node1/door3.sys", "PCB14"},
      {"DOOR32.SYS", "DOOR32"},
      {"OOR32.SYS", "PCB14"},
  };
  // The brackets make a trailing blank or an empty path visible in the failure message.
  for (const auto& [path, type] : cases) EXPECT_EQ(BbsTypeForPath(path), type) << "[" << path << "]";
}

}  // namespace
