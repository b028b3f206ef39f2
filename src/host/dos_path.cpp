#include "host/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of directory `dir` whose name equals `name` ignoring case; the smallest such name
// when several differ only in case, so the choice does not depend on directory order.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(handle)) {
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (!any || found > entry->d_name) found = entry->d_name;
    any = true;
  }
  ::closedir(handle);
  return any;
}

// Backslashes to slashes, the drive prefix replaced or dropped.
std::string Converted(const std::string& path) {
  std::string text = path;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::string variable =
        std::string("DOOR_DRIVE_") + static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char* root = std::getenv(variable.c_str());
    text.erase(0, 2);
    if (root != nullptr && *root != '\0') {
      std::string base = root;
      if (!text.empty() && text[0] != '/' && base.back() != '/') base += '/';
      if (!text.empty() && text[0] == '/' && base.back() == '/') base.pop_back();
      text = base + text;
    }
  }
  return text;
}

}  // namespace

std::string ResolveDosPath(const std::string& path) {
  std::string converted = Converted(path);
  if (converted.empty() || Exists(converted)) return converted;

  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < converted.size()) {
    std::size_t slash = converted.find('/', start);
    if (slash == std::string::npos) slash = converted.size();
    if (slash > start) parts.push_back(converted.substr(start, slash - start));
    start = slash + 1;
  }

  // `resolved` is empty (relative) or ends with a slash while the components are walked.
  std::string resolved = converted[0] == '/' ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = resolved + part;
    if (part != "." && part != ".." && !Exists(candidate)) {
      std::string match;
      if (!FindIgnoringCase(resolved.empty() ? "." : resolved, part, match)) return converted;
      candidate = resolved + match;
    }
    resolved = i + 1 < parts.size() ? candidate + "/" : candidate;
  }
  return resolved;
}

bool DosFileExists(const std::string& path) {
  if (path.empty()) return false;
  const std::string resolved = ResolveDosPath(path);
  if (resolved.empty()) return false;
  struct stat info;
  return ::stat(resolved.c_str(), &info) == 0;
}
