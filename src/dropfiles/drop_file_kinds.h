#pragma once
#include <span>
#include <string>
#include <string_view>

#include "dropfiles/caller_record.h"

// How configuration line 1 names a kind of drop file.
enum class LineOneTest {
  kNone,           // never: only an option chooses the kind
  kEnding,         // the line ends in the name, exactly as written (DOS paths are in capitals)
  kAnywhere,       // the name is somewhere in the line, exactly as written
  kEndingAnyCase,  // the line ends in the name, in any case (Linux BBSes write small letters)
};

// One kind of drop file: its BbsType, how line 1 and the command line choose it, how it is read
// and how it is written back at shutdown.
struct DropFileKind {
  std::string_view BbsType;
  LineOneTest LineOne;
  std::string_view LineOneName;  // what LineOne looks for
  // Of two kinds line 1 names ("C:\DORINFO\DOOR.SYS"), the higher rank wins. The endings cannot
  // meet one another, so only a name found anywhere needs a rank above them.
  int LineOneRank;
  std::string_view Option;      // the command-line word that chooses it; empty: none
  void (*Load)(CallerRecord&);  // nullptr: no drop file (LOCAL: the sysop logs the caller in)
  // nullptr: the door gives nothing back, and the file stays as the BBS wrote it.
  bool (*Write)(const CallerRecord& caller, int minutes_left, std::string& error);
};

// Every kind, in the order the command line's option words are looked for: of several options
// given, the later in this order wins.
std::span<const DropFileKind> DropFileKinds();

// The kind whose BbsType this is; nullptr for a name no kind has.
const DropFileKind* FindDropFileKind(std::string_view bbs_type);

// The kind configuration line 1 names; PCB14 when it names none.
const DropFileKind& DropFileKindForLineOne(std::string_view line);
