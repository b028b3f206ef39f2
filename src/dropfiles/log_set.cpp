#include "dropfiles/log_set.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

struct Rotated {
  bool dated = false;       // NAME-YYYYMMDD rather than NAME.N
  unsigned long order = 0;  // N, or the date as a number
  bool compressed = false;
  std::string path;
};

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The part of a sibling's name after NAME: ".3", ".3.gz", "-20261225", "-20261225.gz".
std::optional<Rotated> RotatedName(std::string_view suffix) {
  Rotated r;
  if (suffix.ends_with(".gz")) {
    r.compressed = true;
    suffix.remove_suffix(3);
  }
  if (suffix.size() < 2) return std::nullopt;
  const std::string_view digits = suffix.substr(1);
  if (!AllDigits(digits)) return std::nullopt;
  if (suffix[0] == '.') {
    // logrotate counts from 1 (0 with "start 0"), never with a leading zero.
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  } else if (suffix[0] == '-') {
    if (digits.size() != 8) return std::nullopt;
    r.dated = true;
  } else {
    return std::nullopt;
  }
  r.order = std::stoul(std::string(digits));
  return r;
}

bool Older(const Rotated& a, const Rotated& b) {
  if (a.dated != b.dated) return !a.dated;  // numbered ones were left by an earlier scheme
  if (a.order != b.order) return a.dated ? a.order < b.order : a.order > b.order;
  return !a.compressed && b.compressed;  // the plain one first: it is the one kept below
}

std::vector<Rotated> Siblings(const std::filesystem::path& log) {
  std::vector<Rotated> found;
  const std::string base = log.filename().string();
  const std::filesystem::path parent = log.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent.empty() ? "." : parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= base.size() || !name.starts_with(base)) continue;
    if (auto r = RotatedName(std::string_view(name).substr(base.size()))) {
      r->path = (parent / name).string();
      found.push_back(*r);
    }
  }
  std::sort(found.begin(), found.end(), Older);
  // Of NAME.N and NAME.N.gz, the first (plain) one.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Rotated& a, const Rotated& b) {
                            return a.dated == b.dated && a.order == b.order;
                          }),
              found.end());
  return found;
}

// Compared by device and inode (stat, nothing opened): a link to a file already listed. The
// names are paths already: equivalent() would take a name given as text apart on every call.
bool AlreadyListed(const std::filesystem::path& path, const std::vector<std::filesystem::path>& listed) {
  return std::any_of(listed.begin(), listed.end(), [&](const std::filesystem::path& other) {
    std::error_code ec;
    return std::filesystem::equivalent(path, other, ec);
  });
}

}  // namespace

std::vector<std::string> RotatedLogSet(const std::string& path) {
  std::vector<std::string> set;
  const std::filesystem::path log(path);
  std::vector<std::filesystem::path> listed{log};  // the log itself, then the set so far
  for (const Rotated& r : Siblings(log)) {
    std::filesystem::path sibling(r.path);
    if (AlreadyListed(sibling, listed)) continue;
    listed.push_back(std::move(sibling));
    set.push_back(r.path);
  }
  set.push_back(path);
  return set;
}
