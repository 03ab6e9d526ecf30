/*
 * Checks where a resource path leads: which copy of a file is opened, what the existence and
 * listing queries answer, which paths and tags are refused, and how the caches treat live and
 * dropped resources. Lookup tests put files on disk and entries in zip packages, set the root, tag
 * or package on the shared m_manager, then compare the text read from the streams it returns.
 * Those settings stay on the manager, so a tag or package set early in a test decides the later
 * answers until it is replaced or cleared. Cache tests instead hold and reset Ptr handles, then
 * look at what the cache still finds or how many objects are alive.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceFunctions.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"

using namespace QOREngine;
using QORTest::ZipEntrySpec;
using QORTest::TestResource;

namespace {
// Takes its argument by value, so a returned listing can be passed straight in and compared
// without depending on the order it came in.
std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}
}  // namespace

class ResourceLookup : public QORTest::ResourceManagerTest {};

// Which of the four places hold Data/Text/a.txt decides the one opened: the localized file on
// disk, the plain file on disk, the localized entry in the package, the plain entry.
TEST_F(ResourceLookup, LocalizedFourStepOrder) {
    // Listed in order of precedence. The index of a place is also its bit in the mask, and the
    // text doubles as the file's content, so the text read back names the place that was opened.
    const char* places[] = {"disk a_en", "disk a", "package a_en", "package a"};
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE("places present: " + std::to_string(mask));
        QORTest::TempFolder folder("qor-lookup");
        // The unrelated entry keeps the archive from being empty for masks 0 to 3, where neither
        // package copy of a.txt is present.
        std::vector<ZipEntrySpec> entries = {{"Data/Text/other.txt", "other", ZipEntrySpec::Stored}};
        if (mask & 1) QORTest::writeFile(folder.path() / "Data/Text/a_en.txt", places[0]);
        if (mask & 2) QORTest::writeFile(folder.path() / "Data/Text/a.txt", places[1]);
        if (mask & 4) entries.push_back({"Data/Text/a_en.txt", places[2], ZipEntrySpec::Deflated});
        if (mask & 8) entries.push_back({"Data/Text/a.txt", places[3], ZipEntrySpec::Stored});
        ASSERT_TRUE(QORTest::writeZip(folder.path() / "data.zip", entries));
        m_manager->setRootDirectoryPath(folder.str() + "/");
        ASSERT_TRUE(m_manager->setPackageFilePath(folder.str() + "/data.zip", ""));
        m_manager->setLocalizationTag("en");

        std::string expected;
        // Stops at the lowest set bit. Mask 12 has only the two package copies, so "package a_en"
        // is expected; mask 5 has both localized copies, and the one on disk wins.
        for (int place = 0; place < 4 && expected.empty(); ++place)
            if (mask & (1 << place)) expected = places[place];
        Ptr<DataStream> stream = m_manager->openDataStream("Data/Text/a.txt");
        // A null stream is read as empty text, which is what mask 0 expects, with no copy
        // anywhere.
        EXPECT_EQ(stream ? stream->readAsText() : std::string(), expected);

        // Without a tag only the plain places count.
        m_manager->setLocalizationTag("");
        // Skips the two localized places. Mask 12 now gives "package a", while mask 5 gives
        // nothing at all, because a localized copy does not stand in for a plain one.
        std::string plain = (mask & 2) ? places[1] : (mask & 8) ? places[3] : "";
        stream = m_manager->openDataStream("Data/Text/a.txt");
        EXPECT_EQ(stream ? stream->readAsText() : std::string(), plain);
        // Closes the archive while the folder that holds it is still in scope; the next round
        // makes its own folder and data.zip.
        m_manager->closePackage();
    }
}

// The tag goes into the file name before the last dot, or at the end of a name without one.
TEST_F(ResourceLookup, LocalizedNameOfAFileWithoutAnExtension) {
    writeData("Data/Text/readme", "plain");
    writeData("Data/Text/readme_de", "localized");
    m_manager->setLocalizationTag("de");
    Ptr<DataStream> stream = m_manager->openDataStream("Data/Text/readme");
    EXPECT_EQ(stream ? stream->readAsText() : std::string(), "localized");
    m_manager->setLocalizationTag("");
    // The same path is opened again with only the tag changed, so the tag has to be applied at
    // each open and not remembered with the path.
    stream = m_manager->openDataStream("Data/Text/readme");
    EXPECT_EQ(stream ? stream->readAsText() : std::string(), "plain");
}

// A tag that would make a localized name reach outside the data folder is refused.
TEST_F(ResourceLookup, TagsThatNameOtherFoldersAreRefused) {
    QORTest::TempFolder outside("qor-outside");
    QORTest::writeFile(outside.path() / "secret_x", "outside");
    writeData("Data/a.txt", "inside");
    // A valid tag is set first so that the loop can tell "refused, old tag kept" from "refused,
    // tag cleared".
    m_manager->setLocalizationTag("fr");
    const std::string escape = "x/../../../.." + outside.str();
    // The last tag needs the explicit length 4. Without it the string would end at the zero byte
    // and become "de", which is a valid tag.
    for (const std::string& tag : {escape, std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("a\\b"), std::string("de\0x", 4)}) {
        SCOPED_TRACE(tag);
        // A new buffer for each tag, so the row looked for below has to come from this tag and not
        // from an earlier one.
        LogBuffer log;
        ResourceFunctions::setResourceLocalizationTag(tag);
        EXPECT_EQ(m_manager->getLocalizationTag(), "fr");
        EXPECT_NE(log.getContent().find("is refused"), std::string::npos);
    }
    // There is no a_fr.txt, so the tag still in force falls through to the plain file.
    Ptr<DataStream> stream = m_manager->openDataStream("Data/a.txt");
    EXPECT_EQ(stream ? stream->readAsText() : std::string(), "inside");
    // Underscore, hyphen, capitals and digits are accepted in a tag, so the check must not be
    // narrowed to lower-case letters.
    m_manager->setLocalizationTag("de_CH-1");
    EXPECT_EQ(m_manager->getLocalizationTag(), "de_CH-1");
}

TEST_F(ResourceLookup, ExistsAndListingsWithAPackageOpen) {
    writeData("Data/Sounds/disk_only.ogg", "disk");
    writeData("Data/Sounds/Music/theme.ogg", "disk");
    // Only Data/Sounds/ has a folder entry; Voices/ and Music/ exist just through the files below
    // them. Data/Soundsextra.txt shares the prefix without the slash, so it catches a listing that
    // compares the bare folder name.
    ASSERT_TRUE(QORTest::writeZip(m_folder.path() / "data.zip",
                                  {{"Data/Sounds/", "", ZipEntrySpec::Folder},
                                   {"Data/Sounds/click.ogg", "click", ZipEntrySpec::Stored},
                                   {"Data/Sounds/Voices/a.ogg", "a", ZipEntrySpec::Deflated},
                                   {"Data/Sounds/Voices/b.ogg", "b", ZipEntrySpec::Deflated},
                                   {"Data/Sounds/Music/x.ogg", "x", ZipEntrySpec::Stored},
                                   {"Data/Soundsextra.txt", "not in the folder", ZipEntrySpec::Stored}}));

    // From disk first.
    for (const char* folder : {"Data/Sounds", "Data/Sounds/", "Data//Sounds"}) {
        SCOPED_TRACE(folder);
        // However the folder is spelled, the returned paths have single slashes, and subfolders
        // end in one. Files deeper down, such as Music/theme.ogg, are not listed.
        EXPECT_EQ(ResourceFunctions::getResourceFolderFiles(folder),
                  std::vector<std::string>{"Data/Sounds/disk_only.ogg"});
        EXPECT_EQ(ResourceFunctions::getResourceFolderSubfolders(folder),
                  std::vector<std::string>{"Data/Sounds/Music/"});
    }
    EXPECT_TRUE(ResourceFunctions::resourceExists("Data/Sounds/disk_only.ogg"));
    EXPECT_TRUE(ResourceFunctions::resourceExists("Data/Sounds/"));
    EXPECT_FALSE(ResourceFunctions::resourceExists("Data/Sounds/click.ogg"));

    ASSERT_TRUE(m_manager->setPackageFilePath(root() + "data.zip", ""));
    // With the package open, the questions consult the package only...
    EXPECT_FALSE(ResourceFunctions::resourceExists("Data/Sounds/disk_only.ogg"));
    EXPECT_TRUE(ResourceFunctions::resourceExists("Data/Sounds/click.ogg"));
    EXPECT_TRUE(ResourceFunctions::resourceExists("Data//Sounds/click.ogg"));
    EXPECT_TRUE(ResourceFunctions::resourceExists("Data/Sounds/"));     // it has an entry of its own
    EXPECT_FALSE(ResourceFunctions::resourceExists("Data/Sounds/Voices/"));  // no entry of its own
    EXPECT_FALSE(ResourceFunctions::resourceExists("data/sounds/click.ogg"));  // exact names in the package
    for (const char* folder : {"Data/Sounds", "Data/Sounds/"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(ResourceFunctions::getResourceFolderFiles(folder), std::vector<std::string>{"Data/Sounds/click.ogg"});
        // Voices/ comes before Music/ because that is the order in which the archive first
        // mentions them. Each appears once, although Voices/ holds two files.
        EXPECT_EQ(ResourceFunctions::getResourceFolderSubfolders(folder),
                  (std::vector<std::string>{"Data/Sounds/Voices/", "Data/Sounds/Music/"}));
        EXPECT_EQ(sorted(m_manager->getResourceFolderItems(folder, true, true)),
                  (std::vector<std::string>{"Data/Sounds/Music/", "Data/Sounds/Voices/", "Data/Sounds/click.ogg"}));
    }
    // ...while streams still find loose files first.
    Ptr<DataStream> stream = m_manager->openDataStream("Data/Sounds/disk_only.ogg");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAsText(), "disk");
    stream = m_manager->openDataStream("Data/Sounds/Voices/b.ogg");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->readAsText(), "b");
    EXPECT_FALSE(m_manager->openDataStream("Data/Sounds/none.ogg"));
}

// Data made on a case-insensitive file system still opens; paths leaving the root do not.
TEST_F(ResourceLookup, CaseInsensitiveFallbackAndRefusedPaths) {
    writeData("Data/Textures/Logo.png", "logo");
    writeData("Data/Textures/Menu/Button.png", "button");
    writeData("secret.txt", "outside the data folder");
    struct Case {
        const char* path;
        const char* content;
    };
    // Empty content means that no stream is expected, since the loop reads a null stream as empty
    // text. The slash after Logo.png makes it such a case.
    const Case cases[] = {
        {"Data/Textures/Logo.png", "logo"},
        {"data/textures/logo.PNG", "logo"},
        {"DATA\\Textures\\menu\\BUTTON.png", "button"},
        {"/Data//Textures/Logo.png", "logo"},
        {"Data/Textures/Logo.png/", ""},
        {"Data/Textures/Missing.png", ""},
        {"Data/Textures/Menu", ""},  // a folder is no stream
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ptr<DataStream> stream = m_manager->openDataStream(c.path);
        EXPECT_EQ(stream ? stream->readAsText() : std::string(), c.content);
    }
    EXPECT_TRUE(m_manager->resourceItemExists("data/TEXTURES/"));
    EXPECT_TRUE(m_manager->resourceItemExists("data/TEXTURES/logo.png"));
    // The two items are Logo.png and the folder Menu/; Button.png lies one level deeper and does
    // not count.
    EXPECT_EQ(m_manager->getResourceFolderItems("data/textures", true, true).size(), 2u);

    // A file added later is found through the case-insensitive path too.
    writeData("Data/Textures/Late.png", "late");
    // The lookups above have already been through this folder, so anything remembered from them
    // must not hide a file that was added since.
    Ptr<DataStream> late = m_manager->openDataStream("data/textures/LATE.png");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->readAsText(), "late");

    // secret.txt does exist in the root, so the first path fails because it is refused, not
    // because the file is missing. One leading slash was accepted above; two are not.
    for (const char* refused : {"Data/../secret.txt", "../secret.txt", "//etc/passwd", "Data\\..\\secret.txt"}) {
        SCOPED_TRACE(refused);
        LogBuffer log;
        EXPECT_FALSE(m_manager->openDataStream(refused));
        EXPECT_FALSE(m_manager->resourceItemExists(refused));
        EXPECT_FALSE(request(refused));
        EXPECT_NE(log.getContent().find("is refused"), std::string::npos);
    }
}

TEST_F(ResourceLookup, SavedFilesAndScriptFunctions) {
    QORTest::TempFolder storage("qor-storage");
    QORTest::writeFile(storage.path() / "data/users.", "x");
    QORTest::writeFile(storage.path() / "../qor-outside.txt", "x");
    m_manager->setStoragePath(storage.str() + "/");
    EXPECT_EQ(ResourceFunctions::getStoragePath(), storage.str() + "/");
    EXPECT_TRUE(ResourceFunctions::savedFileExists("data/users."));
    EXPECT_FALSE(ResourceFunctions::savedFileExists("data/"));
    EXPECT_FALSE(ResourceFunctions::savedFileExists("data/missing"));
    {
        LogBuffer log;
        EXPECT_FALSE(ResourceFunctions::savedFileExists("../qor-outside.txt"));
        // An absolute path is turned down even though it names a file inside the storage folder
        // that was found by its relative name.
        EXPECT_FALSE(ResourceFunctions::savedFileExists(storage.str() + "/data/users."));
        EXPECT_NE(log.getContent().find("is refused"), std::string::npos);
    }
    // The file lies beside the storage folder, not in it, so it is removed by hand. The path goes
    // through the storage folder, which has to exist at this point.
    std::filesystem::remove(storage.path() / "../qor-outside.txt");

    EXPECT_EQ(ResourceFunctions::getRootDirectoryPath(), root());
    EXPECT_EQ(ResourceFunctions::getResourceLocalizationTag(), "");
    ResourceFunctions::setResourceLocalizationTag("de");
    EXPECT_EQ(m_manager->getLocalizationTag(), "de");

    m_manager->increaseTextureMemoryUsage(3000);
    // The total is now 5 * 2^32 + 3000, whose low 32 bits are exactly 3000. Plain truncation would
    // therefore report 3000 instead of the maximum.
    m_manager->increaseTextureMemoryUsage(5ull << 32);
    EXPECT_EQ(ResourceFunctions::getTextureMemoryUsage(), 0xFFFFFFFFu);  // the 32-bit face saturates
    m_manager->decreaseTextureMemoryUsage(5ull << 32);
    // Getting 3000 back shows that the full total was kept and only the reported value was capped.
    EXPECT_EQ(ResourceFunctions::getTextureMemoryUsage(), 3000u);
    LogBuffer log;
    // Taking 4000 from 3000 is reported and leaves zero; the counter must not wrap around to a
    // huge value.
    m_manager->decreaseTextureMemoryUsage(4000);
    EXPECT_NE(log.getContent().find("size <= current"), std::string::npos);
    EXPECT_EQ(ResourceFunctions::getTextureMemoryUsage(), 0u);
}

// Caches hold no references: the same path gives the same object while somebody holds it, a
// doubled slash is another key, and a dropped resource is never revived.
TEST_F(ResourceLookup, CacheKeysAndNoRevival) {
    writeData("Data/a.txt", "a");
    Ptr<TestResource> first = request("Data/a.txt", true);
    ASSERT_TRUE(first && first->isReady());
    EXPECT_EQ(first->m_content, "a");
    EXPECT_EQ(request("Data/a.txt"), first);
    Ptr<TestResource> doubled = request("Data//a.txt", true);
    EXPECT_NE(doubled, first);
    EXPECT_EQ(doubled->m_content, "a");
    EXPECT_EQ(m_manager->m_textures->size(), 2u);

    // The id is kept because a new object may be given the address of the freed one, so comparing
    // pointers would not prove that it is new.
    const uint64_t firstId = first->getValId();
    first.reset();
    EXPECT_FALSE(m_manager->m_textures->find(root() + "Data/a.txt"));
    Ptr<TestResource> again = request("Data/a.txt", true);
    EXPECT_NE(again->getValId(), firstId);
    EXPECT_TRUE(again->isReady());
    doubled.reset();
    again.reset();
    // Entries go away together with their resources, so nothing has to clear the cache by hand.
    EXPECT_EQ(m_manager->m_textures->size(), 0u);
}

// Other resource kinds in the same cache: another kind under the same key is reported and
// replaced, and the replaced one does not remove the new entry when it dies.
class OtherResource : public Resource {
public:
    using Resource::Resource;
    // Loads nothing; the test only needs a second kind of resource that becomes ready.
    void load() override {}
};

TEST_F(ResourceLookup, AnotherKindUnderTheSameKey) {
    writeData("Fonts/f.fnt", "font");
    Ptr<TestResource> first = m_manager->getResource<TestResource>(m_manager->m_fonts, "Fonts/f.fnt", true);
    LogBuffer log;
    // The first resource is still held, so its entry is live when the other kind is requested
    // under the same key.
    Ptr<OtherResource> other = m_manager->getResource<OtherResource>(m_manager->m_fonts, "Fonts/f.fnt", true);
    EXPECT_NE(log.getContent().find("*resource != NULL"), std::string::npos);
    ASSERT_TRUE(other && other->isReady());
    first.reset();  // must not erase the other kind's entry
    Ptr<Resource> cached = m_manager->m_fonts->find(root() + "Fonts/f.fnt");
    EXPECT_EQ(cached.get(), other.get());
}

// Many threads request and drop the same few resources while the main thread post-loads:
// every request gets a live object of its path (run under ThreadSanitizer too).
TEST_F(ResourceLookup, ConcurrentRequestsAndDrops) {
    for (int i = 0; i < 4; ++i) writeData("Data/r" + std::to_string(i) + ".txt", std::to_string(i));
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while earlier threads run. The rest
        // is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 300; ++n) {
                std::string path = "Data/r" + std::to_string((n + t) % 4) + ".txt";
                // A deferred request, dropped at the end of each pass, so the last reference on
                // one thread can go while another thread asks for the same path.
                Ptr<TestResource> resource = request(path);
                if (!resource || resource->getRelativePath() != path || !resource->isValid()) ++wrong;
            }
            ++finished;
        });
    }
    while (finished < 3) m_manager->processPostLoadingList();
    for (std::thread& thread : threads) thread.join();
    // A dropped resource can stay alive through its queued task, so the queue is drained before
    // the objects are counted. Joining first ensures that no new requests arrive meanwhile.
    EXPECT_TRUE(pumpUntil([&] { return !m_manager->hasPendingWork(); }));
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(TestResource::s_alive.load(), 0);
}
