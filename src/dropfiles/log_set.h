#pragma once
#include <string>
#include <vector>

// The files of one mail log as logrotate keeps them beside it, oldest first, the log itself last:
// NAME.N and NAME.N.gz (the higher N the older), then NAME-YYYYMMDD and NAME-YYYYMMDD.gz (by
// date), then NAME. Where NAME.N and NAME.N.gz both exist (a compression under way) the plain
// one is taken; a name that is the same file as one already listed (a link) is left out. `path`
// is the log's path as it is to be opened; it is listed whether or not it exists.
std::vector<std::string> RotatedLogSet(const std::string& path);
