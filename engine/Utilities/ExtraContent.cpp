/*
 * Copies game resources and saved files into the user's desktop folders, and converts JPEG
 * resources to BMP. Both copy functions start with prepareTarget, which checks the target name,
 * finds the folder through getUserFolderPath and creates it; only then do they turn to the source.
 * The folder is worked out afresh on each call from the environment and user-dirs.dirs. The
 * wallpaper and screensaver calls only log and return false. CopyTextureToBMP stands apart: it
 * decodes in memory, closes up the rows and leaves the writing to BitmapSave_BMP.
 */
#include "Utilities/ExtraContent.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "Core/Log/Log.h"
#include "Main/IWindow.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/BitmapSave.h"
#include "Utilities/SafePath.h"

namespace QOREngine {
namespace ExtraContentHelpers {

namespace {

const char* const kNotImplemented = "'%s' is not implemented";

// An empty HOME is treated like an unset one, so callers need only test for an empty string.
std::string home() {
    const char* value = std::getenv("HOME");
    return value && *value ? std::string(value) : std::string();
}

// The value of KEY="..." in user-dirs.dirs, with $HOME expanded; empty when absent.
std::string userDirsEntry(const std::string& key) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && *configHome ? std::string(configHome) : home() + "/.config";
    // A file that cannot be opened yields no lines, which ends in the same empty result as a
    // missing key.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // The '=' is part of the comparison, so a longer key with the same beginning does not
        // match; neither does a commented line. The first match decides.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, "$HOME/Bilder" has lost its quotes by now and becomes /home/u/Bilder.
        // Only a leading $HOME is expanded.
        if (value.compare(0, 5, "$HOME") == 0) value = home() + value.substr(5);
        // Only absolute folders; the home folder itself means "not set".
        if (value.empty() || value.front() != '/' || value == home() || value == home() + "/") return std::string();
        return value;
    }
    return std::string();
}

const char* folderName(UserFolder folder) {
    switch (folder) {
    case Pictures: return "Pictures";
    case Music: return "Music";
    default: return "Documents";
    }
}

// Gives the checked full path in target, to be used only when the result is true. The text in what
// names the calling function in the log rows.
bool prepareTarget(UserFolder folder, const std::string& targetName, const char* what, std::string& target) {
    if (!IsPlainFileName(targetName)) {
        QOR_LOG_ERROR("%s: the target name '%s' must be a plain file name; refused.", what, targetName.c_str());
        return false;
    }
    const std::string dir = getUserFolderPath(folder);
    if (dir.empty()) {
        QOR_LOG_ERROR("%s: no %s folder (no home folder).", what, folderName(folder));
        return false;
    }
    std::error_code error;
    // Its result is also false for a folder that already exists, so success is judged by the error
    // code alone.
    std::filesystem::create_directories(dir, error);
    if (error) {
        QOR_LOG_ERROR("%s: cannot create '%s': %s", what, dir.c_str(), error.message().c_str());
        return false;
    }
    return ResolvePathInside(dir, targetName, target, what, false);
}

}  // namespace

std::string getUserFolderPath(UserFolder folder) {
    // Indexed by the enum value, so the order must match UserFolder: Pictures, Music, Documents.
    static const char* const keys[] = {"XDG_PICTURES_DIR", "XDG_MUSIC_DIR", "XDG_DOCUMENTS_DIR"};
    std::string path = userDirsEntry(keys[folder]);
    if (path.empty()) {
        if (home().empty()) return std::string();
        path = home() + "/" + folderName(folder);
    }
    // path cannot be empty here: it is either a non-empty entry or the home folder with a name
    // added, so back() is valid.
    if (path.back() != '/') path += '/';
    return path;
}

// Returns a reference to one of the two arguments, so the result must not outlive the strings
// passed in.
const std::string& chooseWallpaper(int screenWidth, int screenHeight, const std::string& picture4x3,
                                   const std::string& picture16x10) {
    // At 1920x1080 the ratio 1.778 is 0.178 from 1.6 and 0.444 from 4:3, so the 16:10 picture
    // wins; 1024x768 takes the 4:3 one. A height of 0 counts as 1.6, which avoids the division.
    const float ratio = screenHeight > 0 ? static_cast<float>(screenWidth) / static_cast<float>(screenHeight) : 1.6f;
    return std::fabs(ratio - 1.6f) <= std::fabs(ratio - 1.3333334f) ? picture16x10 : picture4x3;
}

bool copyResourceInto(UserFolder folder, const std::string& resourcePath, const std::string& targetName) {
    std::string target;
    // The target comes first, so the user folder may be created even if the resource then turns
    // out to be missing.
    if (!prepareTarget(folder, targetName, "copyResourceInto", target)) return false;
    if (!ResourceManager::isSafeResourcePath(resourcePath)) return false;
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(resourcePath);
    if (!stream || !stream->isOpened()) {
        QOR_LOG_ERROR("copyResourceInto: no resource '%s'.", resourcePath.c_str());
        return false;
    }
    return WriteFileReplacing(target, stream->readRemaining());
}

bool copySavedFileInto(UserFolder folder, const std::string& savedName, const std::string& targetName) {
    std::string target, source;
    if (!prepareTarget(folder, targetName, "copySavedFileInto", target)) return false;
    // The saved name is resolved against the storage folder, and a refusal here comes before
    // anything is copied.
    if (!ResolvePathInside(INSTANCE(ResourceManager)->getStoragePath(), savedName, source, "copySavedFileInto", false))
        return false;
    return CopyFileReplacing(source, target);
}

bool setSystemWallpaper(const std::string& picture4x3, const std::string& picture16x10) {
    // Without a window both stay 0, and chooseWallpaper then falls back to the 16:10 picture.
    int width = 0, height = 0;
    if (IWindow* window = IWindow::m_instance) {
        const Vector2<float> size = window->getWindowSize();
        width = static_cast<int>(size.x);
        height = static_cast<int>(size.y);
    }
    QOR_LOG_INFO(kNotImplemented, "setSystemWallpaper");
    QOR_LOG_INFO("setSystemWallpaper: this screen would take '%s'.",
                 chooseWallpaper(width, height, picture4x3, picture16x10).c_str());
    return false;
}

bool setSystemScreensaver(const std::string& fileName) {
    QOR_LOG_INFO(kNotImplemented, "setSystemScreensaver");
    QOR_LOG_INFO("setSystemScreensaver: '%s' is not installed.", fileName.c_str());
    return false;
}

}  // namespace ExtraContentHelpers

bool CopyTextureToBMP(const std::string& sourceResourcePath, const std::string& destinationPath) {
    // This looks at the name only, ignoring case; whether the content really is a JPEG is settled
    // by DecodeJpeg below.
    if (!boost::algorithm::iends_with(sourceResourcePath, ".jpg") && !boost::algorithm::iends_with(sourceResourcePath, ".jpeg")) {
        QOR_LOG_ERROR("CopyTextureToBMP: '%s' is not a JPEG file; refused.", sourceResourcePath.c_str());
        return false;
    }
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(sourceResourcePath);
    if (!stream || !stream->isOpened()) {
        QOR_LOG_ERROR("CopyTextureToBMP: no resource '%s'.", sourceResourcePath.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = stream->readRemaining();
    // The decoder is told not to pad, whatever the render system's setting.
    TextureSizeRules rules;
    rules.nonPowerOfTwo = true;
    DecodedImage image;
    // A textureWidth below the width would make the row copies run past the end of their source
    // row, so it counts as a failed decode.
    if (!DecodeJpeg(bytes.data(), bytes.size(), sourceResourcePath, PixelFormatRGB888, rules, image) || !image ||
        image.width <= 0 || image.height <= 0 || image.textureWidth < image.width) {
        QOR_LOG_ERROR("CopyTextureToBMP: '%s' did not decode.", sourceResourcePath.c_str());
        return false;
    }
    // BitmapSave_BMP expects rows of exactly width * 3 bytes, while the decoded rows lie
    // textureWidth * 3 apart. With a width of 5 and a textureWidth of 8, row 1 moves from byte 24
    // to byte 15.
    std::vector<uint8_t> rows(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&image.pixels[static_cast<size_t>(y) * image.textureWidth * 3], static_cast<size_t>(image.width) * 3,
                    &rows[static_cast<size_t>(y) * image.width * 3]);
    return BitmapSave_BMP(rows.data(), Vector2<int>(image.width, image.height), destinationPath);
}

}  // namespace QOREngine
