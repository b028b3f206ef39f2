// Every drop-file format read, then written back with nothing changed: the BBS gets back what it
// wrote, except the fields the door owns, and a file the door wrote comes back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "dropfiles/items.h"
#include "dropfiles/numbers.h"
#include "dropfiles/reader_steps.h"
#include "fakes/fakes.h"

namespace {

const std::string kData = std::string(TIDMRK_TEST_DATA) + "/";

using LoadFn = void (*)(CallerRecord&);
using WriteFn = bool (*)(const CallerRecord&, int, std::string&);

// A real in its shortest exact form, 0 and -0 alike: the records compare value for value.
template <typename Real>
std::string Exact(Real value) {
  if (value == 0) return "0";
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Every field of the record but the time allowed and the logoff minute (the minutes left are the
// door's to write), one per line, so that a value lost anywhere shows by name.
Lines Fields(const CallerRecord& c) {
  const auto text = [](const std::string& s) { return ::testing::PrintToString(s); };
  return {
      "City " + text(c.City),
      "Password " + text(c.Password),
      "DataPhone " + text(c.DataPhone),
      "HomePhone " + text(c.HomePhone),
      "LastDateOn " + text(c.LastDateOn),
      "LastTimeOn " + text(c.LastTimeOn),
      "ExpertMode " + text(c.ExpertMode),
      "Protocol " + text(c.Protocol),
      "SecurityLevel " + std::to_string(c.SecurityLevel),
      "TimesOn " + std::to_string(c.TimesOn),
      "PageLength " + std::to_string(c.PageLength),
      "Uploads " + std::to_string(c.Uploads),
      "Downloads " + std::to_string(c.Downloads),
      "BytesLeft " + Exact(c.BytesLeft),
      "ExpireDate " + text(c.ExpireDate),
      "Conferences " + text(c.Conferences),
      "DownloadKToday " + Exact(c.DownloadKToday),
      "UploadBytes " + Exact(c.UploadBytes),
      "ConferenceExited " + std::to_string(c.ConferenceExited),
      "MemorizedMessage " + std::to_string(c.MemorizedMessage),
      "DownloadLimitK " + Exact(c.DownloadLimitK),
      "Expiration " + text(c.Expiration),
      "WcLine9 " + std::to_string(c.WcLine9),
      "WcLine10 " + text(c.WcLine10),
      "WcLine13 " + std::to_string(c.WcLine13),
      "WcLine14 " + Exact(c.WcLine14),
      "WcLine21 " + text(c.WcLine21),
      "WcLine24 " + std::to_string(c.WcLine24),
      "DropFilePath " + c.DropFilePath,
      "BbsType " + c.BbsType,
      "BbsSoftware " + c.BbsSoftware,
      "UserName " + text(c.UserName),
      "FirstName " + text(c.FirstName),
      "LastName " + text(c.LastName),
      "BaudRate " + std::to_string(c.BaudRate),
      "PortNumber " + Exact(c.PortNumber),
      "PortName " + text(c.PortName),
      "CommType " + std::to_string(c.CommType),
      "RemoteLink " + std::to_string(c.RemoteLink),
      "DataBits " + Exact(c.DataBits),
      "GraphicsMode " + Exact(c.GraphicsMode),
      "EntryTime " + c.EntryTime,
      "TimeCredit " + Exact(c.TimeCredit),
      "NodeNumber " + Exact(c.NodeNumber),
      "RecordNumber " + Exact(c.RecordNumber),
      "switches " + std::to_string(c.ScreenOn) + std::to_string(c.PrinterOn) + std::to_string(c.PageBell) +
          std::to_string(c.CallerAlarm),
      "requests " + std::to_string(c.SysopNext) + std::to_string(c.ExitToDos),
  };
}

// What a text format's write-back does with one of its lines.
enum class Kind {
  kCarried,    // copied as it was
  kItem,       // an item: the value alone (padded to its field), or the line as the BBS wrote it
  kWholeLine,  // a field read from the whole line: the line, padded to the field
  kInt16,      // a number, which must read back as the same value of the field's type
  kInt32,
  kSingle,
  kDouble,
  kOwned,  // the door's to write: the minutes left, its switches, the words it spells itself
};

struct LineRule {
  Kind kind;
  std::size_t width = 0;  // the field's width for kItem and kWholeLine; 0: a text of any length
};

// The rule of a line that holds the record's field, as an item or whole.
template <typename Field>
constexpr LineRule AsItem(Field CallerRecord::*) {
  return {Kind::kItem, Field::width};
}
template <typename Field>
constexpr LineRule AsLine(Field CallerRecord::*) {
  return {Kind::kWholeLine, Field::width};
}

struct TextFormat {
  const char* name;
  const char* bbs_type;
  LoadFn load;
  WriteFn write;
  std::vector<LineRule> lines;  // the format's own lines; every further line is carried
};

using enum Kind;
using C = CallerRecord;

// Owned: lines 6 to 9 (the switches, Y or N), 18 and 19 (seconds and minutes left), 20 (GR, NG or
// 7E from the graphics mode and the data bits).
const TextFormat kDoorSys{"DOOR.SYS",
                          "DOORSYS",
                          LoadDoorSys,
                          WriteDoorSys,
                          {{kItem},
                           {kInt32},
                           {kSingle},
                           {kSingle},
                           {kItem},  // 1-5
                           {kOwned},
                           {kOwned},
                           {kOwned},
                           {kOwned},  // 6-9
                           {kItem},
                           AsLine(&C::City),
                           AsItem(&C::HomePhone),
                           AsItem(&C::DataPhone),  // 10-13
                           AsItem(&C::Password),
                           {kInt32},
                           {kInt16},
                           AsItem(&C::LastDateOn),  // 14-17
                           {kOwned},
                           {kOwned},
                           {kOwned},
                           {kInt16},
                           AsItem(&C::ExpertMode),  // 18-22
                           AsLine(&C::Conferences),
                           {kInt16},
                           AsItem(&C::Expiration),
                           {kSingle},  // 23-26
                           AsItem(&C::Protocol),
                           {kInt16},
                           {kInt16},
                           {kDouble},
                           {kDouble}}};  // 27-31

// Owned: line 5 (minutes left), 6 (COLOR or MONO), 19 (NOVICE or EXPERT), 27 (the data bits, 7 or
// 8) and 28 (LOCAL or REMOTE).
const TextFormat kCallinfo{"CALLINFO.BBS",
                           "WILDCAT",
                           LoadCallinfo,
                           WriteCallinfo,
                           {{kItem},
                            {kDouble},
                            AsLine(&C::City),
                            {kInt32},
                            {kOwned},
                            {kOwned},  // 1-6
                            AsItem(&C::Password),
                            {kSingle},
                            {kInt16},
                            AsItem(&C::WcLine10),
                            {kCarried},  // 7-11
                            AsLine(&C::Conferences),
                            {kInt16},
                            {kDouble},
                            {kDouble},
                            {kDouble},  // 12-16
                            AsItem(&C::HomePhone),
                            AsItem(&C::LastDateOn),
                            {kOwned},
                            AsItem(&C::Protocol),  // 17-20
                            AsItem(&C::WcLine21),
                            {kInt16},
                            {kInt16},
                            {kInt16},
                            {kInt16},
                            {kInt16},  // 21-26
                            {kOwned},
                            {kOwned},
                            {kCarried}}};  // 27-29

// Owned: line 12 (minutes left).
const TextFormat kDorinfo{"DORINFO",
                          "RBBS",
                          LoadDorinfo,
                          WriteDorinfo,
                          {{kCarried},
                           {kCarried},
                           {kCarried},
                           {kCarried},
                           {kCarried},
                           {kDouble},  // 1-6
                           {kCarried},
                           {kCarried},
                           AsLine(&C::City),
                           {kDouble},
                           {kInt32},
                           {kOwned}}};  // 7-12

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One line of the file written back against the line the BBS wrote, by the format's rule.
void ExpectLineKept(const LineRule& rule, const std::string& before, const std::string& after) {
  switch (rule.kind) {
    case kCarried: EXPECT_EQ(after, before); break;
    case kItem:
      // The whole item comes back, with the quotes it needs; only a field's padding may change.
      if (rule.width == 0) {
        EXPECT_EQ(ItemOf(after), ItemOf(before));
      } else {
        EXPECT_EQ(TrimmedRight(ItemOf(after)), TrimmedRight(ItemOf(before)));
      }
      EXPECT_TRUE(after == before || after == Padded(ItemOf(before), rule.width))
          << ::testing::PrintToString(after);
      break;
    case kWholeLine: EXPECT_EQ(after, Padded(before, rule.width)); break;
    case kInt16: EXPECT_EQ(ToInt16(NumberOf(after)), ToInt16(NumberOf(before))) << after; break;
    case kInt32: EXPECT_EQ(ToInt32(NumberOf(after)), ToInt32(NumberOf(before))) << after; break;
    case kSingle: EXPECT_EQ(ToSingle(NumberOf(after)), ToSingle(NumberOf(before))) << after; break;
    case kDouble: EXPECT_EQ(NumberOf(after), NumberOf(before)) << after; break;
    case kOwned: break;
  }
}

// Random drop-file lines of every kind the readers meet: numbers small, huge and tiny, quoted
// items, fields longer than the record keeps, empty lines. No CR, LF or NUL: the line structure
// itself is the scrambled-file tests' business.
class LineMaker {
 public:
  explicit LineMaker(uint32_t seed) : random_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Below(100) < percent; }

  std::string Number() {
    switch (Below(12)) {
      case 0: return std::to_string(Below(100000) - 30000);
      case 1: return Digits(1 + Below(4)) + "." + Digits(1 + Below(4));
      case 2: return "  " + std::to_string(Below(3000)) + "  ";
      case 3: return "1" + Digits(15 + Below(45));                                // 1e15 and more
      case 4: return "9" + Digits(310 + Below(90));                               // beyond the double range
      case 5: return "0." + std::string(Below(340), '0') + Digits(1 + Below(5));  // tiny
      case 6: return "-" + Number();
      case 7: return "";
      case 8: return Text(Below(12), kAnyText);
      case 9: return "&H" + Text(1 + Below(10), "0123456789ABCDEFabcdef");
      case 10: return "\"" + std::to_string(Below(500)) + "\"";
      default: return std::to_string(Below(500)) + Pick({"abc", "e5", " 2", ",3", ".5.5"});
    }
  }

  // An item for a field of `width` characters (0: a text of any length).
  std::string Item(std::size_t width) {
    const int size = static_cast<int>(width == 0 ? 20 : width);
    std::string plain = Text(1 + Below(size), kPlainText);
    switch (Below(10)) {
      case 0: return "";
      case 1: return plain;
      case 2: return "\"" + plain + ", " + Text(1 + Below(8), kPlainText) + "\"";
      case 3: return "\"" + std::string(1 + Below(3), ' ') + plain + "\"";
      case 4: return "\"" + plain + std::string(1 + Below(3), ' ') + "\"";
      case 5: return "\"" + plain;  // no closing quote: to the end of the line
      case 6: return std::string(Below(4), ' ') + plain + std::string(Below(4), ' ');
      case 7: return plain + "," + Text(Below(10), kAnyText);
      case 8: return (Chance(50) ? "\"" : "") + Text(size + 1 + Below(40), kPlainText);
      default: return Text(Below(40), kAnyText);
    }
  }

  std::string WholeLine(std::size_t width) { return Text(Below(static_cast<int>(width) + 30), kAnyText); }

  std::string For(const LineRule& rule) {
    switch (rule.kind) {
      case kItem: return Item(rule.width);
      case kWholeLine: return WholeLine(rule.width);
      case kCarried: return Chance(50) ? WholeLine(30) : Number();
      case kOwned:
        if (Chance(50)) return Number();
        if (Chance(60)) {
          return Pick({"Y", "N", "GR", "NG", "7E", "COLOR", "MONO", "NOVICE", "EXPERT", "7", "8", "LOCAL",
                       "REMOTE", " Y ", "y"});
        }
        return Item(0);
      default: return Chance(85) ? Number() : Item(0);
    }
  }

  // A whole file of the format: its lines, sometimes fewer, then a few of the BBS's own.
  std::string File(const TextFormat& format) {
    Lines lines;
    for (const LineRule& rule : format.lines) lines.push_back(For(rule));
    if (Chance(5)) lines.resize(Below(static_cast<int>(lines.size())));
    for (int n = Below(4); n > 0; --n) lines.push_back(WholeLine(20));
    const bool unix_ends = Chance(30);
    std::string bytes = unix_ends ? JoinLf(lines) : JoinCrLf(lines);
    const std::size_t end_size = unix_ends ? 1 : 2;
    // Sometimes no line end on the last line.
    if (Chance(10) && bytes.size() >= end_size) bytes.resize(bytes.size() - end_size);
    return bytes;
  }

  std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(Below(256));
    return bytes;
  }

 private:
  static constexpr const char* kPlainText = "ABCXYZabcxyz0189 .-/:()#";
  static constexpr const char* kAnyText = "ABCZaz09 ,\"\t.-/\x80\xE9\xFF";

  std::string Digits(int count) { return Text(count, "0123456789"); }
  std::string Text(int length, std::string_view alphabet) {
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[Below(static_cast<int>(alphabet.size()))];
    return text;
  }
  std::string Pick(std::initializer_list<const char*> words) {
    return *(words.begin() + Below(static_cast<int>(words.size())));
  }

  std::mt19937 random_;
};

class RoundTripTest : public DropFileTest {
 protected:
  RoundTripTest() : DropFileTest("DROPFILE") {}

  // The file read as the door reads it, for a call that began at midnight.
  CallerRecord Read(const std::string& bytes, LoadFn load, const std::string& bbs_type) const {
    CallerRecord caller;
    caller.DataBits = 8;
    caller.BbsType = bbs_type;
    caller = LoadFile(bytes, load, caller);
    SetEntryTimes(caller, 0, "00:00:00");
    return caller;
  }

  // Read and written back at once, then the same again from what was written. The first write
  // gives back what the BBS wrote (checked by the caller of this); the second changes nothing at
  // all. Returns the bytes of the first write.
  std::string Travel(const std::string& before, LoadFn load, WriteFn write, const std::string& bbs_type,
                     float (*allowed_after)(int minutes)) {
    const CallerRecord first = Read(before, load, bbs_type);
    const int minutes = static_cast<int>(first.LogoffMinute);  // the minutes left, unspent
    std::string after = WriteFile(write, first, minutes);

    const CallerRecord second = Read(after, load, bbs_type);
    EXPECT_EQ(Fields(second), Fields(first));
    EXPECT_EQ(second.TimeAllowed, allowed_after != nullptr ? allowed_after(minutes) : first.TimeAllowed);
    EXPECT_EQ(WriteFile(write, second, static_cast<int>(second.LogoffMinute)), after)
        << "a file the door wrote does not come back as it was";
    return after;
  }

  // Whether the line reader reads the drop file as it stands with LF line ends.
  bool ReadWithUnixLineEnds() const {
    const auto reader = LineReader::Open(path_);
    return reader != nullptr && reader->UnixLineEnds();
  }

  // A text format's file through Travel, each of the BBS's lines checked by its rule, and every
  // line ended as the BBS ended them.
  std::string TextTrip(const TextFormat& format, const std::string& before) {
    const Lines lines_before = (WriteFileBytes(path_, before), FileLines());
    const bool unix_before = ReadWithUnixLineEnds();
    std::string after = Travel(before, format.load, format.write, format.bbs_type,
                               [](int minutes) { return static_cast<float>(std::max(minutes, 0)); });
    EXPECT_EQ(ReadWithUnixLineEnds(), unix_before);
    if (unix_before) {
      EXPECT_EQ(after.find('\r'), std::string::npos) << "a CR in a file saved with LF line ends";
    }
    const Lines lines_after = FileLines();
    EXPECT_EQ(lines_after.size(), std::max(format.lines.size(), lines_before.size()));
    for (std::size_t n = 1; n <= lines_after.size(); ++n) {
      SCOPED_TRACE("line " + std::to_string(n) + ": " + ::testing::PrintToString(LineAt(lines_before, n)));
      const LineRule rule = n <= format.lines.size() ? format.lines[n - 1] : LineRule{kCarried};
      ExpectLineKept(rule, LineAt(lines_before, n), LineAt(lines_after, n));
    }
    return after;
  }

  // A PCBOARD.SYS layout through Travel: the same length, and no byte changed outside the owned.
  std::string RecordTrip(const std::string& bbs_type, const std::string& before) {
    const bool pcb14 = bbs_type == "PCB14";
    std::string after = pcb14 ? Travel(before, LoadPcboard14, WritePcboard14, bbs_type, nullptr)
                              : Travel(before, LoadPcboard12, WritePcboard12, bbs_type,
                                       [](int minutes) { return static_cast<float>(std::max(minutes, 0)); });
    EXPECT_EQ(after.size(), before.size());
    for (std::size_t at = 0; at < std::min(after.size(), before.size()); ++at) {
      if (!OwnedByte(pcb14, at)) {
        EXPECT_EQ(after[at], before[at]) << "offset " << at;
      }
    }
    return after;
  }

  // The switches (0 to 7) and the sysop's request (8, and 9 in 12.x) are written as the door holds
  // them; 12.x also gets the seconds left (76 to 79).
  static bool OwnedByte(bool pcb14, std::size_t at) {
    return pcb14 ? at <= 8 : at <= 9 || (at >= 76 && at <= 79);
  }
};

TEST_F(RoundTripTest, RealisticTextFilesComeBack) {
  struct Case {
    const TextFormat* format;
    const char* file;
    bool door_written;  // the door's own write-back: it must come back byte for byte
  };
  const Case cases[] = {
      {&kDoorSys, "door_sys/remote.sys", false},
      {&kDoorSys, "door_sys/remote.expected", true},
      {&kDoorSys, "door_sys/quoted-items.sys", false},
      {&kDoorSys, "door/local.sys", false},
      {&kDoorSys, "door/remote.sys", false},
      {&kDoorSys, "door/seven-bit-com2.sys", false},
      {&kDoorSys, "layouts/door-31-with-comments.sys", false},
      {&kDoorSys, "layouts/door-55-local.sys", false},
      {&kCallinfo, "callinfo/remote-35.bbs", false},
      {&kCallinfo, "callinfo/remote-35.expected", true},
      {&kCallinfo, "callinfo/local-29.bbs", false},
      {&kCallinfo, "callinfo/local-29.expected", true},
      {&kCallinfo, "callinfo/quoted-items.bbs", false},
      {&kDorinfo, "dorinfo/remote-com2.def", false},
      {&kDorinfo, "dorinfo/remote-com2.expected", true},
      {&kDorinfo, "layouts/dorinfo-colon-empty-lastname.def", false},
      {&kDorinfo, "layouts/dorinfo-com2-38400.def", false},
      {&kDorinfo, "layouts/dorinfo-local-graphics3.def", false},
      {&kDorinfo, "e2e/dorinfo-colon-empty-lastname.def", false},
      {&kDorinfo, "e2e/dorinfo-com2-38400.def", false},
  };
  for (const Case& c : cases) {
    const std::string crlf = ReadFileBytes(kData + c.file);
    // Each as the BBS wrote it, and as saved with Unix line ends where its lines allow.
    for (const std::string& before : {crlf, WithUnixLineEnds(crlf)}) {
      if (before.empty()) continue;
      SCOPED_TRACE(std::string(c.file) + (before == crlf ? "" : " with LF line ends"));
      const std::string after = TextTrip(*c.format, before);
      if (c.door_written) {
        EXPECT_EQ(after, before);
      }
    }
  }
}

TEST_F(RoundTripTest, RealisticRecordsComeBack) {
  struct Case {
    const char* bbs_type;
    const char* file;
    bool door_written;
  };
  const Case cases[] = {
      {"PCB14", "pcboard/pcb14.sys", false},      {"PCB14", "pcboard/pcb14.expected", true},
      {"PCB121", "pcboard/pcb12.sys", false},     {"PCB122", "pcboard/pcb12.sys", false},
      {"PCB122", "pcboard/pcb12.expected", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bbs_type) + " " + c.file);
    const std::string before = ReadFileBytes(kData + c.file);
    const std::string after = RecordTrip(c.bbs_type, before);
    if (c.door_written) {
      EXPECT_EQ(after, before);
    }
  }
}

// What callers of the door found lost on the way back, each in a file that is otherwise ordinary.
TEST_F(RoundTripTest, ValuesOnceLostComeBack) {
  const std::string conferences = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24";
  const std::string tiny = "0." + std::string(323, '0') + "1";
  struct Case {
    const TextFormat* format;
    const char* fixture;
    std::size_t line;
    std::string text;
  };
  const Case cases[] = {
      {&kDoorSys, "door_sys/remote.sys", 10, "\"SMITH, JOHN\""},
      {&kDoorSys, "door_sys/remote.sys", 11, "LLANFAIRPWLLGWYNGYLL, WALES"},
      {&kDoorSys, "door_sys/remote.sys", 23, conferences},
      {&kDoorSys, "door_sys/remote.sys", 4, tiny},
      {&kDoorSys, "door_sys/remote.sys", 26, "1234567890123456789"},
      {&kDoorSys, "door_sys/remote.sys", 30, "1234567890123456789"},
      {&kDoorSys, "door_sys/remote.sys", 27, "\"Z,MODEM\""},
      {&kCallinfo, "callinfo/remote-35.bbs", 1, "\"SMITH, JOHN\""},
      {&kCallinfo, "callinfo/remote-35.bbs", 2, "1" + std::string(44, '7')},
      {&kCallinfo, "callinfo/remote-35.bbs", 7, "\" SECRET\""},
      {&kCallinfo, "callinfo/remote-35.bbs", 14, "1" + std::string(20, '0')},
      {&kDorinfo, "dorinfo/remote-com2.def", 6, "1" + std::string(30, '3')},
      {&kDorinfo, "dorinfo/remote-com2.def", 10, tiny},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format->name) + " line " + std::to_string(c.line) + " " +
                 c.text.substr(0, 30));
    Lines lines = SplitCrLf(ReadFileBytes(kData + c.fixture));
    lines.at(c.line - 1) = c.text;
    TextTrip(*c.format, JoinCrLf(lines));
    TextTrip(*c.format, JoinLf(lines));
  }
}

// A call that outlived its time (a sysop shell held past the last minute) leaves no negative time
// on any line that holds the time left, in seconds or minutes.
TEST_F(RoundTripTest, ATimeAlreadyPastIsWrittenAsZero) {
  struct Case {
    const TextFormat* format;
    const char* fixture;
    std::vector<std::size_t> time_lines;
  };
  const Case cases[] = {
      {&kDoorSys, "door_sys/remote.sys", {18, 19}},
      {&kCallinfo, "callinfo/remote-35.bbs", {5}},
      {&kDorinfo, "dorinfo/remote-com2.def", {12}},
  };
  for (const Case& c : cases) {
    for (const int minutes_left : {-1, -60, -1441}) {
      SCOPED_TRACE(std::string(c.format->name) + ", " + std::to_string(minutes_left) + " left");
      const CallerRecord caller = Read(ReadFileBytes(kData + c.fixture), c.format->load, c.format->bbs_type);
      WriteFile(c.format->write, caller, minutes_left);
      const Lines lines = FileLines();
      for (const std::size_t n : c.time_lines) {
        EXPECT_EQ(LineAt(lines, n), " 0 ") << "line " << n;
      }
    }
  }
}

TEST_F(RoundTripTest, GeneratedTextFilesComeBack) {
  LineMaker maker(31029);
  for (const TextFormat* format : {&kDoorSys, &kCallinfo, &kDorinfo}) {
    for (int round = 0; round < 300; ++round) {
      const std::string before = maker.File(*format);
      SCOPED_TRACE(std::string(format->name) + " round " + std::to_string(round) + ": " +
                   ::testing::PrintToString(before));
      TextTrip(*format, before);
      if (HasFailure()) return;  // one file's story is enough to read
    }
  }
}

TEST_F(RoundTripTest, GeneratedRecordsComeBack) {
  LineMaker maker(1281);
  for (const char* bbs_type : {"PCB14", "PCB121", "PCB122"}) {
    for (int round = 0; round < 300; ++round) {
      // Mostly a whole record, some with more after it, some cut short.
      const std::size_t size = maker.Chance(80) ? 128 + maker.Below(40) : maker.Below(128);
      const std::string before = maker.Bytes(size);
      SCOPED_TRACE(std::string(bbs_type) + " round " + std::to_string(round) + ": " +
                   ::testing::PrintToString(before));
      RecordTrip(bbs_type, before);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
