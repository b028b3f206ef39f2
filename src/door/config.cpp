/*
 * Takes the configuration's leading lines in file order; a line past the end reads as empty and
 * sets a flag that later reads leave set.
 */
#include "door/config.h"

std::string ReadConfigLine(LineReader& file, bool& short_file) {
  std::string line;
  if (!file.ReadLine(line)) {
    short_file = true;
    line.clear();
  }
  return line;
}

ConfigHead ReadConfigHead(LineReader& file) {
  ConfigHead head;
  head.DropFilePath = ReadConfigLine(file, head.Short);
  head.BoardName = ReadConfigLine(file, head.Short);
  head.SysopFirstName = ReadConfigLine(file, head.Short);
  head.SysopLastName = ReadConfigLine(file, head.Short);
  return head;
}
