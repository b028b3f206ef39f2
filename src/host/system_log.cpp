#include "host/system_log.h"

#include <syslog.h>

namespace {

int SyslogPriority(LogPriority priority) {
  switch (priority) {
    case LogPriority::kError: return LOG_ERR;
    case LogPriority::kWarning: return LOG_WARNING;
    case LogPriority::kInfo: return LOG_INFO;
  }
  return LOG_INFO;
}

}  // namespace

std::string SystemLogText(const std::string& line) {
  std::string text = line;
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

void WriteSystemLog(LogPriority priority, const std::string& line) {
  // Opened at the first line, not at start-up: a door that logs nothing holds no log socket.
  static const bool opened = [] {
    openlog("tidmrk", LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
  syslog(SyslogPriority(priority), "%s", SystemLogText(line).c_str());
}
