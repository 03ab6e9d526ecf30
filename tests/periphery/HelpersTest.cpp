// Publisher and social data, the desktop extras' copies into XDG user folders and their refused
// names, the wallpaper choice, JPEG-to-BMP conversion, and the touch cursor's notification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GUI/Cursor/TouchCursorEntity.h"
#include "Main/ServiceHelpers.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/BitmapSave.h"
#include "Utilities/ExtraContent.h"
#include "support/TestSupport.h"

using namespace QOREngine;
using namespace QORTest;
namespace Extra = QOREngine::ExtraContentHelpers;

namespace {

// Sets an environment variable for the scope and restores it after.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied into a string before setenv runs, because setenv may reuse or
        // free the storage that getenv's pointer refers to.
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        // A variable that did not exist before is removed again, not left as an empty string:
        // getenv tells the two apart (null against "").
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the guard; the fixture below passes
    // string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(ServiceHelpers, MessagePartsPersonIdAndNoServices) {
    FaceBookMessage* message = new FaceBookMessage();
    message->addText("a");
    message->addURL("b");
    message->addImage("c");
    ASSERT_EQ(message->getParts().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(message->getParts()[i].second, i);
    message->destroy();
    FBPerson person;
    // The number is odd and above 2^53, so a detour through a double would show as well: it would
    // end in 568 instead of 567.
    person.facebookId = 12345678901234567LL;  // beyond 32 bits
    EXPECT_EQ(person.getFacebookID(), "12345678901234567");
    EXPECT_EQ(GetFaceBookHelpers(), nullptr);
    EXPECT_EQ(GetMessengerHelpers(), nullptr);

    // Has to exist before the calls below, whose log rows are looked up in it.
    LogBuffer log;
    EXPECT_FALSE(INSTANCE(HCRHelpers)->isInternetAvailable());
    EXPECT_EQ(INSTANCE(HCRHelpers)->getHcrSplashButton(), nullptr);
    EXPECT_FALSE(INSTANCE(HCRHelpers)->onOpenURL("x", "y"));
    EXPECT_NE(log.getContent().find("'isInternetAvailable' is not implemented"), std::string::npos);
    EXPECT_NE(log.getContent().find("'HCRHelpers::onOpenURL()' is not implemented"), std::string::npos);
}

// The choice follows the screen's shape: 1920/1200 = 1.6 and 1366/768 = 1.78 take the 16x10
// picture, 1280/1024 = 1.25 and 1024/768 = 1.33 the 4x3 one.
TEST(DesktopExtras, WallpaperChoice) {
    const std::string a = "4x3.jpg", b = "16x10.jpg";
    EXPECT_EQ(Extra::chooseWallpaper(1920, 1200, a, b), b);
    EXPECT_EQ(Extra::chooseWallpaper(1280, 1024, a, b), a);
    EXPECT_EQ(Extra::chooseWallpaper(1366, 768, a, b), b);
    EXPECT_EQ(Extra::chooseWallpaper(1024, 768, a, b), a);
    EXPECT_FALSE(Extra::setSystemWallpaper(a, b));
    EXPECT_FALSE(Extra::setSystemScreensaver("x.EXE"));
}

class DesktopCopies : public ::testing::Test {
protected:
    void SetUp() override {
        // Three cases for the folder lookup: Pictures has a folder of its own, Music names the
        // bare home folder, and Documents has no entry.
        writeFile(m_home.path() / ".config/user-dirs.dirs",
                  "# written by a test\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"$HOME\"\n");
        writeFile(m_data.path() / "Data/picture.png", "first");
        writeFile(m_storage.path() / "save.dat", "saved");
        INSTANCE(ResourceManager)->setRootDirectoryPath(m_data.str() + "/");
        INSTANCE(ResourceManager)->setStoragePath(m_storage.str() + "/");
    }
    // Runs before the members are destroyed, so the manager with its paths is gone before the
    // folders are, and the next test starts with a new one.
    void TearDown() override { ResourceManager::destroyInstance(); }

    // The order of these members matters: the guards read m_home when they are built, before SetUp
    // runs, and on destruction the environment is restored before the folders go.
    TempFolder m_home, m_data, m_storage;
    EnvGuard m_homeEnv{"HOME", m_home.str()};
    EnvGuard m_configEnv{"XDG_CONFIG_HOME", m_home.str() + "/.config"};
};

TEST_F(DesktopCopies, UserFoldersCopiesAndRefusedNames) {
    EXPECT_EQ(Extra::getUserFolderPath(Extra::Pictures), m_home.str() + "/Bilder/");
    EXPECT_EQ(Extra::getUserFolderPath(Extra::Music), m_home.str() + "/Music/");  // $HOME alone: the fall-back
    EXPECT_EQ(Extra::getUserFolderPath(Extra::Documents), m_home.str() + "/Documents/");

    // The test never creates Bilder, so the copy has to make the target folder itself.
    ASSERT_TRUE(Extra::copyResourceInto(Extra::Pictures, "Data/picture.png", "picture.png"));
    EXPECT_EQ(readFile(m_home.path() / "Bilder/picture.png"), "first");
    // New contents under the same name tell a replaced copy from one that was skipped because the
    // target existed.
    writeFile(m_data.path() / "Data/picture.png", "second");
    ASSERT_TRUE(Extra::copyResourceInto(Extra::Pictures, "Data/picture.png", "picture.png"));
    EXPECT_EQ(readFile(m_home.path() / "Bilder/picture.png"), "second");  // replaced
    ASSERT_TRUE(Extra::copySavedFileInto(Extra::Documents, "save.dat", "copy.dat"));
    EXPECT_EQ(readFile(m_home.path() / "Documents/copy.dat"), "saved");

    for (const char* name : {"../x", "a/b", "", ".."})
        EXPECT_FALSE(Extra::copyResourceInto(Extra::Music, "Data/picture.png", name)) << name;
    EXPECT_FALSE(Extra::copyResourceInto(Extra::Music, "../secret", "x"));
    EXPECT_FALSE(Extra::copySavedFileInto(Extra::Music, "../secret", "x"));
    EXPECT_FALSE(Extra::copyResourceInto(Extra::Music, "Data/missing.png", "x"));
    // "../x" under Music would have landed here, directly in the home folder.
    EXPECT_FALSE(std::filesystem::exists(m_home.path() / "x"));
}

TEST_F(DesktopCopies, JpegToBmpAndRefusedSources) {
    std::vector<uint8_t> rgb(5 * 3 * 3, 200);
    ASSERT_TRUE(BitmapSave_JPG(rgb.data(), Vector2<int>(5, 3), (m_data.path() / "Data/wall.jpg").string()));
    const std::string bmp = (m_storage.path() / "wall.bmp").string();
    ASSERT_TRUE(CopyTextureToBMP("Data/wall.jpg", bmp));
    const std::string bytes = readFile(bmp);
    // A BMP has a 14-byte file header, then a 4-byte header size, the width at 18 and the height
    // at 22, four bytes each and lowest byte first. More than 26 bytes keeps both reads in range.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 5);  // width, never padded to 8
    EXPECT_EQ(static_cast<uint8_t>(bytes[22]), 3);
    EXPECT_FALSE(CopyTextureToBMP("Data/picture.png", bmp));  // not a JPEG name
    writeFile(m_data.path() / "Data/broken.jpg", "not a jpeg at all");
    EXPECT_FALSE(CopyTextureToBMP("Data/broken.jpg", bmp));
}

TEST(TouchCursor, StateChangesReachScriptsOnce) {
    INSTANCE(EntityManager);
    TouchCursorEntity* cursor = new TouchCursorEntity();
    EXPECT_EQ(cursor->getName(), "TouchCursorEntity");
    // The states are added before the handler is, so setting them up cannot count as a change.
    cursor->ensureState("CursorActive");
    cursor->ensureState("CursorHelp");
    cursor->ensureState(CursorEntity::kDefaultStateName);
    int changes = 0;
    cursor->onStateChange.add([&](RenderedObject*, RenderedObject*) { ++changes; });
    EXPECT_TRUE(cursor->setState("CursorActive"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(cursor->setState("CursorActive"));  // the same state: nothing fires
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(cursor->setState("CursorHelp"));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(cursor->setDefaultState());
    EXPECT_EQ(changes, 3);
    // Without a fixture the test has to clean up itself. It uses only EXPECT checks, since a
    // failed ASSERT would return before this line and leave the manager to the next test.
    EntityManager::destroyInstance();
}
