#include "dropfiles/log_set.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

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

// Read with readdir: the directory is listed for every scan, and a path object for each of its
// names costs more than the names' test.
std::vector<Rotated> Siblings(const std::filesystem::path& log) {
  std::vector<Rotated> found;
  const std::string base = log.filename().string();
  const std::string parent = log.parent_path().string();
  const std::string prefix = parent.empty() || parent.ends_with('/') ? parent : parent + "/";
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(parent.empty() ? "." : parent.c_str()), ::closedir);
  while (dir != nullptr) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name.size() <= base.size() || !name.starts_with(base)) continue;
    if (auto r = RotatedName(name.substr(base.size()))) {
      r->path = prefix + std::string(name);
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

// A file as stat() knows it: a link to a file already listed has the same device and inode.
// stat alone, not the host's IdentityOfPath, which opens /dev/tty and /dev/console to see the
// line they stand for: a name planted in a log directory must make the door open nothing.
struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// One that cannot be looked at is no duplicate.
std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

}  // namespace

std::vector<std::string> RotatedLogSet(const std::string& path) {
  std::vector<std::string> set;
  std::vector<Identity> listed;  // the log itself, then the set so far, each name looked at once
  if (auto log = IdentityOf(path)) listed.push_back(*log);
  for (const Rotated& r : Siblings(std::filesystem::path(path))) {
    if (auto sibling = IdentityOf(r.path)) {
      if (std::find(listed.begin(), listed.end(), *sibling) != listed.end()) continue;
      listed.push_back(*sibling);
    }
    set.push_back(r.path);
  }
  set.push_back(path);
  return set;
}
