#pragma once
// The log's folder: the clean-up of the old logs at a start, the dates of the logs set back when
// the clock went back, and the name of a new log file. The log's members that make its file, and
// make it again when it went with its folder, are defined beside these (LogFolder.cpp).
#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>

namespace QOREngine {
namespace LogFolder {

// All but the `kept` log files of the folder written last are removed (by their files' times, not
// their names); of those kept, the ones dated after `now` are dated back before it.
void removeOldLogs(const std::string& folder, size_t kept, std::chrono::system_clock::time_point now);
// The log files of the folder other than `except` (a file name) that are dated after `now`, dated
// back to the whole seconds just before it, in their order.
void dateBackLogsAfter(const std::string& folder, const std::string& except, std::chrono::system_clock::time_point now);
// The path of a new log file in the folder for a file begun at the local time `begun`:
// "log-YYYY-MM-DD-hh-mm-ss.html", with "_02" and on before ".html" while that name is taken.
std::string newFilePath(const std::string& folder, const struct tm& begun);
// The local time of a moment, to the second.
struct tm localTime(std::chrono::system_clock::time_point time);

}  // namespace LogFolder
}  // namespace QOREngine
