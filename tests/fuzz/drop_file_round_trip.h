#pragma once
// The drop-file round trip every format's target runs: the input as the drop file, read, the
// sysop's switch keys pressed, written back with the minutes left, read again. The second read
// must give the first record, with the switches as pressed and the minutes as written (never
// below 0), in every field; a write-back must never fail on a file it could read, and a text file
// is written with the line ends it was read with (LF for a file saved with Unix line ends).
//
// Input: one byte of sysop keys (bit 0 F3 printer, 1 F4 page bell, 2 F7 caller alarm, 3 Alt-X,
// 4 Alt-N) and of the way the file is named (bits 5 and 6: 2 through a link to the file, 3 through
// a link to its directory and that one, else by its own name), the minutes left (signed 16 bits),
// then the file's bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/caller_record.h"
#include "dropfiles/line_reader.h"
#include "fuzz_support.h"

namespace fuzz {

// One format: its file, its reader and writer, and what its write-back carries besides the texts
// and numbers of the record.
struct DropFormat {
  const char* file_name;
  const char* bbs_type;
  bool text;  // lines of text, rather than a record of bytes
  void (*load)(CallerRecord&);
  bool (*write)(const CallerRecord&, int, std::string&);  // nullptr: read only
  // The switches the file holds at all (ScreenOn, PrinterOn, PageBell, CallerAlarm, and the
  // request with SysopNext and ExitToDos), for a file of this many bytes.
  bool (*holds_switch)(int which, std::size_t file_size);
  // TimeAllowed as the second read finds it after a write-back with minutes_left.
  float (*time_after)(const CallerRecord& first, int minutes_left, std::size_t file_size);
};

enum Switch { kScreen, kPrinter, kBell, kAlarm, kRequest };

// A text field as its characters, compared without a copy (FixedText<N> or std::string).
inline std::string_view TextOf(const std::string& text) { return text; }

#define TIDMRK_SAME_TEXT(field) FUZZ_CHECK_EQ(TextOf(second.field), TextOf(first.field))
// Numbers compare exactly: the write-back prints each with the digits it needs to come back.
#define TIDMRK_SAME(field) FUZZ_CHECK_EQ(second.field, first.field)

// Every field of the record.
inline void CheckSameRecord(const CallerRecord& first, const CallerRecord& second) {
  TIDMRK_SAME_TEXT(City);
  TIDMRK_SAME_TEXT(Password);
  TIDMRK_SAME_TEXT(DataPhone);
  TIDMRK_SAME_TEXT(HomePhone);
  TIDMRK_SAME_TEXT(LastDateOn);
  TIDMRK_SAME_TEXT(LastTimeOn);
  TIDMRK_SAME_TEXT(ExpertMode);
  TIDMRK_SAME_TEXT(Protocol);
  TIDMRK_SAME(SecurityLevel);
  TIDMRK_SAME(TimesOn);
  TIDMRK_SAME(PageLength);
  TIDMRK_SAME(Uploads);
  TIDMRK_SAME(Downloads);
  TIDMRK_SAME(BytesLeft);
  TIDMRK_SAME_TEXT(ExpireDate);
  TIDMRK_SAME_TEXT(Conferences);
  TIDMRK_SAME(DownloadKToday);
  TIDMRK_SAME(UploadBytes);
  TIDMRK_SAME(ConferenceExited);
  TIDMRK_SAME(MemorizedMessage);
  TIDMRK_SAME(DownloadLimitK);
  TIDMRK_SAME_TEXT(Expiration);
  TIDMRK_SAME(WcLine9);
  TIDMRK_SAME_TEXT(WcLine10);
  TIDMRK_SAME(WcLine13);
  TIDMRK_SAME(WcLine14);
  TIDMRK_SAME_TEXT(WcLine21);
  TIDMRK_SAME(WcLine24);
  TIDMRK_SAME_TEXT(DropFilePath);
  TIDMRK_SAME_TEXT(BoardName);
  TIDMRK_SAME_TEXT(SysopFirstName);
  TIDMRK_SAME_TEXT(SysopLastName);
  TIDMRK_SAME_TEXT(SysopFullName);
  TIDMRK_SAME_TEXT(BbsType);
  TIDMRK_SAME_TEXT(BbsSoftware);
  TIDMRK_SAME_TEXT(UserName);
  TIDMRK_SAME_TEXT(FirstName);
  TIDMRK_SAME_TEXT(LastName);
  TIDMRK_SAME(BaudRate);
  TIDMRK_SAME(PortNumber);
  TIDMRK_SAME_TEXT(PortName);
  TIDMRK_SAME(CommType);
  TIDMRK_SAME(CommHandle);
  TIDMRK_SAME(RemoteLink);
  TIDMRK_SAME(DataBits);
  TIDMRK_SAME(GraphicsMode);
  TIDMRK_SAME(TimeAllowed);
  TIDMRK_SAME(LogoffMinute);
  TIDMRK_SAME(MinutesRemaining);
  TIDMRK_SAME_TEXT(EntryTime);
  TIDMRK_SAME(TimeCredit);
  TIDMRK_SAME(NodeNumber);
  TIDMRK_SAME(RecordNumber);
  TIDMRK_SAME(ScreenOn);
  TIDMRK_SAME(PrinterOn);
  TIDMRK_SAME(PageBell);
  TIDMRK_SAME(CallerAlarm);
  TIDMRK_SAME(SysopNext);
  TIDMRK_SAME(ExitToDos);
}

#undef TIDMRK_SAME_TEXT
#undef TIDMRK_SAME

// The sysop's keys as the input line acts on them: a switch flips between on and off only (any
// other value stays), and Alt-X and Alt-N each clear the other when they flip.
inline void Press(int& flag, int* cleared = nullptr) {
  if (flag != kOn && flag != kOff) return;
  flag = flag == kOn ? kOff : kOn;
  if (cleared) *cleared = kOff;
}

inline void PressKeys(uint8_t keys, CallerRecord& caller) {
  if (keys & 1) Press(caller.PrinterOn);
  if (keys & 2) Press(caller.PageBell);
  if (keys & 4) Press(caller.CallerAlarm);
  if (keys & 8) Press(caller.ExitToDos, &caller.SysopNext);
  if (keys & 16) Press(caller.SysopNext, &caller.ExitToDos);
}

// Whether the line reader reads the file at path with LF line ends. A drop file's block is the
// file's own size: one read decides it, where a one-byte block would read a CR-less file byte by
// byte.
inline bool ReadWithUnixLineEnds(const std::string& path) {
  const auto reader = LineReader::Open(path);
  return reader != nullptr && reader->UnixLineEnds();
}

// The name the drop file is read and written back by: its own, or through a symbolic link to the
// file ("link-NAME"), or through one to its directory ("via/") and that one. The links are the
// door's user's, in the scratch directory, which is the user's own and private: every reader
// follows them, and so does the write-back, which replaces the file they lead to and leaves the
// links as they are. A link to a directory makes the safe-path walk go one name at a time.
inline const char* kDirectoryLink = "via";
inline std::string LinkName(const DropFormat& format) { return std::string("link-") + format.file_name; }

inline std::string NamedThrough(const DropFormat& format, uint8_t keys) {
  static const bool made = [&format] {
    Scratch().Link(kDirectoryLink, ".");
    Scratch().Link(LinkName(format), format.file_name);
    return true;
  }();
  (void)made;
  const int way = keys >> 5 & 3;
  std::string path = Scratch().Path() + "/";
  if (way == 3) path += std::string(kDirectoryLink) + "/";
  return path + (way >= 2 ? LinkName(format) : std::string(format.file_name));
}

inline int RoundTrip(const DropFormat& format, const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t keys = in.Byte();
  const int minutes_left = static_cast<int16_t>(in.Word());
  std::string bytes = in.Rest();
  // The line end the reader takes the file with, from the bytes the file is about to hold: the
  // same rules, without a file opened for it.
  const bool unix_ends = format.text && LineReader::OverBytes(bytes)->UnixLineEnds();
  // By the CR rules only the last line of a file can end in an LF (an LF right before a CR keeps
  // the CR inside the line), and no write-back can give such a line back: it ends in a CR LF, with a
  // blank for each LF. Those LFs (and NULs, which count for nothing) are not the file's to keep.
  // With LF line ends a last LF is the line's end, which the write-back keeps. Cutting them does
  // not change the line end: the CR that decided it stays.
  if (format.text && !unix_ends) {
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\0')) bytes.pop_back();
  }
  Scratch().Put(format.file_name, bytes);
  const std::string path = NamedThrough(format, keys);

  // The records live as long as the process, each set from a blank one for every input: an
  // assignment reuses the room their texts already have.
  static CallerRecord blank, first, again, pressed, second, expected;
  blank.DropFilePath = path;
  blank.BbsType = format.bbs_type;
  first = blank;
  format.load(first);
  // A reader that depends on nothing but the file gives the same record twice.
  again = blank;
  format.load(again);
  CheckSameRecord(first, again);
  if (!format.write) return 0;

  pressed = first;
  PressKeys(keys, pressed);
  std::string error;
  if (!format.write(pressed, minutes_left, error)) Fail(error.c_str(), __FILE__, __LINE__, nullptr, nullptr);
  FUZZ_CHECK(Scratch().IsLink(LinkName(format)));
  if (format.text) FUZZ_CHECK_EQ(ReadWithUnixLineEnds(path), unix_ends);
  second = blank;
  format.load(second);

  // What the second read should find: the first record, with the pressed switches the file
  // holds and the minutes written.
  expected = first;
  if (format.holds_switch(kPrinter, bytes.size())) expected.PrinterOn = pressed.PrinterOn;
  if (format.holds_switch(kBell, bytes.size())) expected.PageBell = pressed.PageBell;
  if (format.holds_switch(kAlarm, bytes.size())) expected.CallerAlarm = pressed.CallerAlarm;
  if (format.holds_switch(kRequest, bytes.size())) {
    expected.SysopNext = pressed.SysopNext;
    expected.ExitToDos = pressed.ExitToDos;
  }
  expected.TimeAllowed = format.time_after(first, minutes_left, bytes.size());
  CheckSameRecord(expected, second);
  return 0;
}

}  // namespace fuzz
