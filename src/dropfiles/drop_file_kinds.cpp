#include "dropfiles/drop_file_kinds.h"

#include "dropfiles/formats.h"

namespace {

using enum LineOneTest;

constexpr DropFileKind kKinds[] = {
    // BbsType   line 1 test     line 1 name   rank option    read           written back
    {"PCB14", kEnding, "PCBOARD.SYS", 0, "", LoadPcboard14, WritePcboard14},
    {"LOCAL", kNone, "", 0, "LOCAL", nullptr, nullptr},
    {"PCB121", kNone, "", 0, "PCB121", LoadPcboard12, WritePcboard12},
    {"PCB122", kNone, "", 0, "PCB122", LoadPcboard12, WritePcboard12},
    {"DOORSYS", kEnding, "DOOR.SYS", 0, "DOORSYS", LoadDoorSys, WriteDoorSys},
    {"RBBS", kAnywhere, "DORINFO", 1, "RBBS", LoadDorinfo, WriteDorinfo},
    {"WILDCAT", kEnding, "CALLINFO.BBS", 0, "WILDCAT", LoadCallinfo, WriteCallinfo},
    // The file describes a link the BBS keeps: nothing in it is the door's to give back. Ranked
    // above DORINFO, so a door32.sys in a directory called DORINFO is still read as what it is.
    {"DOOR32", kEndingAnyCase, "DOOR32.SYS", 2, "DOOR32", LoadDoor32Sys, nullptr},
};

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithAnyCase(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  line.remove_prefix(line.size() - name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Capital(line[i]) != Capital(name[i])) return false;
  }
  return true;
}

bool NamesKind(std::string_view line, const DropFileKind& kind) {
  switch (kind.LineOne) {
    case kNone: return false;
    case kEnding: return line.ends_with(kind.LineOneName);
    case kAnywhere: return line.find(kind.LineOneName) != std::string_view::npos;
    case kEndingAnyCase: return EndsWithAnyCase(line, kind.LineOneName);
  }
  return false;
}

}  // namespace

std::span<const DropFileKind> DropFileKinds() { return kKinds; }

const DropFileKind* FindDropFileKind(std::string_view bbs_type) {
  for (const DropFileKind& kind : kKinds) {
    if (kind.BbsType == bbs_type) return &kind;
  }
  return nullptr;
}

const DropFileKind& DropFileKindForLineOne(std::string_view line) {
  const DropFileKind* named = FindDropFileKind("PCB14");
  for (const DropFileKind& kind : kKinds) {
    if (NamesKind(line, kind) && kind.LineOneRank >= named->LineOneRank) named = &kind;
  }
  return *named;
}
