#pragma once
#include <string>

// How much a system-log line matters to the sysop reading it.
enum class LogPriority { kError, kWarning, kInfo };

// One line in the system log (syslog(3), so journald or a syslog daemon keeps it), under the
// program's name "tidmrk" with the process id. Control bytes (a caller's name may hold any) are
// written as '?', so no line can pose as another. Never blocks the call for long and never fails:
// without a log daemon the line is lost.
void WriteSystemLog(LogPriority priority, const std::string& line);

// The line as it is handed to syslog: control bytes and DEL as '?'.
std::string SystemLogText(const std::string& line);
