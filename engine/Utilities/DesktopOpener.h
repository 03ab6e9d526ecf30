#pragma once
// Opening a file with the desktop's default program ("xdg-open <path>"), always through an
// argument vector and never a shell line, so a path with blanks, quotes or shell characters stays
// one argument. The opener itself can be replaced (tests record the argument vector).
#include <functional>
#include <string>
#include <vector>

namespace QOREngine {

// Runs argv (argv[0] is the program, looked up in PATH); true when it was started.
using DesktopOpener = std::function<bool(const std::vector<std::string>& argv)>;

// Replaces the opener; an empty function restores the default (posix_spawnp, child reaped).
void setDesktopOpener(DesktopOpener opener);
// Opens the path with "xdg-open"; false when the path is empty or the opener failed.
bool openWithDesktop(const std::string& path);

}  // namespace QOREngine
