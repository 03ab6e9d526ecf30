#pragma once
// The bonus content's desktop extras: copies of game files into the user's Pictures, Music and
// Documents folders (the XDG user folders), and the wallpaper and screensaver settings, which
// this platform cannot make (they log that and answer false). Nothing is ever run.
#include <string>

namespace QOREngine {
namespace ExtraContentHelpers {

enum UserFolder { Pictures, Music, Documents };

// The folder from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Pictures,
// ~/Music or ~/Documents; ends in "/" (empty without a home folder).
std::string getUserFolderPath(UserFolder folder);

// The picture for a screen: the 16:10 one when the ratio is at least as near 1.6 as 4:3.
const std::string& chooseWallpaper(int screenWidth, int screenHeight, const std::string& picture4x3,
                                   const std::string& picture16x10);

// Copies into the user folder (created when missing) under a plain file name, replacing a file
// of that name; the source is a resource (data root or package) or a saved file (inside the
// storage folder). False, with a log row, for a refused name or a failed copy.
bool copyResourceInto(UserFolder folder, const std::string& resourcePath, const std::string& targetName);
bool copySavedFileInto(UserFolder folder, const std::string& savedName, const std::string& targetName);

// Not possible on this platform: logged, false.
bool setSystemWallpaper(const std::string& picture4x3, const std::string& picture16x10);
bool setSystemScreensaver(const std::string& fileName);

}  // namespace ExtraContentHelpers

// A JPEG resource written as an uncompressed BMP at its own size (never padded). False for a
// source that is not a JPEG or does not decode, and when the file cannot be written.
bool CopyTextureToBMP(const std::string& sourceResourcePath, const std::string& destinationPath);

}  // namespace QOREngine
