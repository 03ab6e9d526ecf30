#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <zip.h>

#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/Package.h"
#include "ResourceManager/PackageDataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceTestSupport.h"
#include "support/faults/Faults.h"

using namespace QOREngine;
using QORTest::ZipEntrySpec;

namespace {

std::string textContent(size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of the test text\n";
    text.resize(size);
    return text;
}

std::string readCount(DataStream& stream, int32_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    int32_t done = stream.read(reinterpret_cast<uint8_t*>(&bytes[0]), count);
    bytes.resize(done < 0 ? 0 : static_cast<size_t>(done));
    return bytes;
}

}  // namespace

// The same checks over the four stream kinds: a loose file, a memory block, a stored package
// entry and a compressed one.
TEST(DataStreams, FourKindsBehaveAlike) {
    QORTest::TempFolder folder;
    const std::string content = textContent(5000);
    QORTest::writeFile(folder.path() / "file.txt", content);
    ASSERT_TRUE(QORTest::writeZip(folder.path() / "data.zip", {{"stored.txt", content, ZipEntrySpec::Stored},
                                                               {"next.txt", "NEXT ENTRY BYTES", ZipEntrySpec::Stored},
                                                               {"deflated.txt", content, ZipEntrySpec::Deflated}}));
    std::shared_ptr<Package> package = Package::open(folder.str() + "/data.zip", "");
    ASSERT_TRUE(package);

    struct Kind {
        const char* name;
        Ptr<DataStream> stream;
    };
    std::vector<Kind> kinds = {
        {"file", FileDataStream::open(folder.str() + "/file.txt")},
        {"memory", Ptr<DataStream>(new MemoryDataStream(reinterpret_cast<const uint8_t*>(content.data()),
                                                        static_cast<int64_t>(content.size())))},
        {"stored entry", package->openEntry("stored.txt", "stored.txt")},
        {"compressed entry", package->openEntry("deflated.txt", "deflated.txt")},
    };
    ASSERT_TRUE(dynamic_cast<PackageRawDataStream*>(kinds[2].stream.get()));
    ASSERT_FALSE(dynamic_cast<PackageRawDataStream*>(kinds[3].stream.get()));
    ASSERT_TRUE(dynamic_cast<PackageDataStream*>(kinds[3].stream.get()));

    const int32_t size = static_cast<int32_t>(content.size());
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.stream);
        DataStream& s = *kind.stream;
        EXPECT_TRUE(s.isOpened());
        EXPECT_EQ(s.getSize(), size);
        EXPECT_EQ(s.tell(), 0);

        EXPECT_EQ(readCount(s, 10), content.substr(0, 10));
        EXPECT_EQ(s.tell(), 10);
        EXPECT_TRUE(s.seek(100));
        EXPECT_EQ(readCount(s, 5), content.substr(100, 5));
        EXPECT_EQ(s.tell(), 105);

        EXPECT_FALSE(s.seek(-1));  // refused, position kept
        EXPECT_EQ(s.tell(), 105);
        EXPECT_FALSE(s.seek(size + 1));
        EXPECT_EQ(s.tell(), 105);

        EXPECT_TRUE(s.seek(size));  // the end is a valid target
        EXPECT_EQ(s.tell(), size);
        EXPECT_TRUE(s.isEndOfStream());
        EXPECT_EQ(readCount(s, 10), "");

        EXPECT_TRUE(s.seek(size - 3));  // a read past the end delivers what remains, never the next entry
        EXPECT_EQ(readCount(s, 10), content.substr(size - 3));
        EXPECT_EQ(s.tell(), size);

        EXPECT_TRUE(s.seek(20));  // backwards, also through inflated data
        EXPECT_EQ(readCount(s, 4), content.substr(20, 4));
        EXPECT_FALSE(s.isEndOfStream());

        EXPECT_TRUE(s.seek(size - 10));  // readAsText reads from the current position
        std::string text = s.readAsText();
        ASSERT_EQ(text.size(), content.size());
        EXPECT_EQ(text.substr(0, 10), content.substr(size - 10));
        EXPECT_EQ(text.find_first_not_of('\0', 10), std::string::npos);

        EXPECT_TRUE(s.seek(0));
        EXPECT_EQ(s.readAsText(), content);
    }
}

TEST(DataStreams, MemoryStreamOverNothingIsReported) {
    LogBuffer log;
    MemoryDataStream empty(nullptr, 0);
    std::string rows = log.getContent();
    EXPECT_NE(rows.find("m_buffer != NULL"), std::string::npos);
    EXPECT_NE(rows.find("m_bufferSize > 0"), std::string::npos);
    uint8_t byte = 0;
    EXPECT_EQ(empty.read(&byte, 1), 0);
    EXPECT_EQ(empty.getSize(), 0);

    MemoryDataStream owned(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(owned.getName(), "(memory)");
    EXPECT_EQ(owned.readRemaining(), (std::vector<uint8_t>{1, 2, 3}));
}

// A stream whose declared size is far beyond what it delivers, as a corrupt package entry's
// header can claim.
class LyingStream : public DataStream {
public:
    LyingStream(int64_t declared, std::string content)
        : DataStream("lying"), m_declared(declared), m_content(std::move(content)) {}
    bool isOpened() const override { return true; }
    int64_t getSize64() const override { return m_declared; }
    int64_t read64(void* buffer, int64_t size) override {
        const int64_t count = std::min<int64_t>(size, static_cast<int64_t>(m_content.size()) - m_position);
        if (count <= 0) return 0;
        std::memcpy(buffer, m_content.data() + m_position, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    bool seek64(int64_t position) override {
        m_position = position;
        return true;
    }
    int64_t tell64() const override { return m_position; }

private:
    int64_t m_declared;
    std::string m_content;
    int64_t m_position = 0;
};

TEST(DataStreams, ABogusDeclaredSizeCostsOnlyWhatTheStreamDelivers) {
    const std::string content = "local x = 1\n";
    const struct {
        int64_t declared;
        size_t expectedText;  // the tail up to the declared size reads as zeros
    } cases[] = {
        {int64_t(1) << 40, 0},  // a terabyte claimed: above the text limit, not read as text
        {DataStream::kTextSizeLimit + 1, 0},
        {64, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        LogBuffer quiet;
        LyingStream text(c.declared, content);
        std::string read;
        EXPECT_EQ(text.readAsText(read), c.expectedText != 0);
        ASSERT_EQ(read.size(), c.expectedText);
        if (c.expectedText) {
            EXPECT_EQ(read.substr(0, content.size()), content);
            EXPECT_EQ(read.find_first_not_of('\0', content.size()), std::string::npos);
        } else {
            EXPECT_NE(quiet.getContent().find("more than the 10485760 bytes a text may have"), std::string::npos);
        }
        LyingStream bytes(c.declared, content);
        const std::vector<uint8_t> remaining = bytes.readRemaining();
        EXPECT_EQ(std::string(remaining.begin(), remaining.end()), content);
        quiet.getContent();
    }
}

TEST(DataStreams, OpenFileRefusesFoldersAndMissingFiles) {
    QORTest::TempFolder folder;
    EXPECT_FALSE(FileDataStream::open(folder.str()));
    EXPECT_FALSE(FileDataStream::open(folder.str() + "/missing.txt"));
}

// Several threads read entries of one package at once; each gets its own bytes.
TEST(DataStreams, ThreadsReadPackageEntriesAtOnce) {
    QORTest::TempFolder folder;
    const std::string a = QORTest::patternBytes(1 << 20, 1);
    const std::string b = QORTest::patternBytes(1 << 20, 2);
    const std::string c = textContent(1 << 20);
    ASSERT_TRUE(QORTest::writeZip(folder.path() / "data.zip", {{"a.bin", a, ZipEntrySpec::Stored},
                                                               {"b.bin", b, ZipEntrySpec::Stored},
                                                               {"c.txt", c, ZipEntrySpec::Deflated}}));
    std::shared_ptr<Package> package = Package::open(folder.str() + "/data.zip", "");
    ASSERT_TRUE(package);

    struct Job {
        const char* entry;
        const std::string* expected;
        bool ok = false;
    };
    std::vector<Job> jobs = {{"a.bin", &a}, {"b.bin", &b}, {"c.txt", &c}, {"a.bin", &a}};
    std::vector<std::thread> threads;
    for (Job& job : jobs) {
        threads.emplace_back([&package, &job] {
            Ptr<DataStream> stream = package->openEntry(job.entry, job.entry);
            if (!stream) return;
            std::string got;
            std::vector<uint8_t> chunk(3001);
            for (;;) {
                int32_t n = stream->read(chunk.data(), static_cast<int32_t>(chunk.size()));
                if (n <= 0) break;
                got.append(reinterpret_cast<char*>(chunk.data()), static_cast<size_t>(n));
            }
            bool whole = got == *job.expected;
            // A seek in the middle and a short read, interleaved with the other threads.
            bool seeked = stream->seek(12345) && readCount(*stream, 100) == job.expected->substr(12345, 100);
            job.ok = whole && seeked;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Job& job : jobs) EXPECT_TRUE(job.ok) << job.entry;
}

TEST(DataStreams, BadPackagesFailCleanly) {
    QORTest::TempFolder folder;
    const std::string content = textContent(20000);
    const auto zipPath = folder.path() / "data.zip";
    ASSERT_TRUE(QORTest::writeZip(zipPath, {{"Data/a.txt", content, ZipEntrySpec::Deflated}}));
    const std::string bytes = QORTest::readFile(zipPath);

    // Truncated, and not a ZIP at all.
    QORTest::writeFile(folder.path() / "truncated.zip", bytes.substr(0, bytes.size() / 2));
    QORTest::writeFile(folder.path() / "garbage.zip", "this is not a zip file at all");
    QORTest::writeFile(folder.path() / "empty.zip", "");
    std::filesystem::create_directories(folder.path() / "folder.zip");
    // Each named with libzip's reason (or what libzip leaves unsaid).
    for (const auto& bad : {std::make_pair("truncated.zip", "Not a zip archive"),
                            std::make_pair("garbage.zip", "Not a zip archive"),
                            std::make_pair("missing.zip", "No such file"),
                            std::make_pair("empty.zip", "Not a zip archive (the file is empty)"),
                            std::make_pair("folder.zip", "it is a folder, not a file")}) {
        const std::string name = bad.first;
        SCOPED_TRACE(name);
        LogBuffer log;
        ResourceManager* manager = INSTANCE(ResourceManager);
        EXPECT_FALSE(manager->setPackageFilePath(folder.str() + "/" + name, ""));
        EXPECT_FALSE(manager->hasPackage());
        EXPECT_EQ(manager->getPackageProblem(), bad.second);
        EXPECT_NE(log.getContent().find("Data package '" + folder.str() + "/" + name + "' is not found or is invalid: " +
                                        bad.second + "."),
                  std::string::npos)
            << log.getContent();
        Singleton<ResourceManager>::destroyInstance();
    }

    // Damaged compressed data: the read fails with an error row, no crash.
    std::string damaged = bytes;
    size_t local = damaged.find("Data/a.txt");
    ASSERT_NE(local, std::string::npos);
    const size_t extra = static_cast<uint8_t>(damaged[local - 30 + 28]) | (static_cast<uint8_t>(damaged[local - 30 + 29]) << 8);
    const size_t dataStart = local + std::string("Data/a.txt").size() + extra;
    for (size_t i = dataStart + 20; i < dataStart + 200; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    QORTest::writeFile(folder.path() / "damaged.zip", damaged);
    std::shared_ptr<Package> package = Package::open(folder.str() + "/damaged.zip", "");
    ASSERT_TRUE(package);
    LogBuffer log;
    Ptr<DataStream> stream = package->openEntry("Data/a.txt", "Data/a.txt");
    ASSERT_TRUE(stream);
    std::vector<uint8_t> buffer(content.size());
    int32_t total = 0;
    int32_t result = 0;
    while ((result = stream->read(buffer.data(), 4096)) > 0) total += result;
    EXPECT_EQ(result, -1);
    EXPECT_LT(total, static_cast<int32_t>(content.size()));
    EXPECT_NE(log.getContent().find("Error reading file 'Data/a.txt' in package:"), std::string::npos);
    EXPECT_EQ(stream->read(buffer.data(), 10), -1);  // stays failed

    // A missing entry: empty, silently.
    EXPECT_FALSE(package->openEntry("Data/b.txt", "Data/b.txt"));
}

TEST(DataStreams, EncryptedEntriesNeedTheRightPassword) {
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip without AES";
    QORTest::TempFolder folder;
    const std::string content = textContent(3000);
    ASSERT_TRUE(QORTest::writeZip(folder.path() / "secret.zip",
                                  {{"Data/secret.txt", content, ZipEntrySpec::Encrypted},
                                   {"Data/plain.txt", "plain", ZipEntrySpec::Stored}},
                                  "right horse"));
    const std::string path = folder.str() + "/secret.zip";

    struct Case {
        const char* password;
        bool opens;
    };
    for (const Case& c : {Case{"right horse", true}, Case{"wrong battery", false}, Case{"", false}}) {
        SCOPED_TRACE(c.password);
        std::shared_ptr<Package> package = Package::open(path, c.password);
        ASSERT_TRUE(package);
        LogBuffer log;
        Ptr<DataStream> stream = package->openEntry("Data/secret.txt", "Data/secret.txt");
        std::string rows = log.getContent();
        EXPECT_EQ(bool(stream), c.opens);
        if (stream) {
            EXPECT_EQ(stream->readAsText(), content);
            EXPECT_TRUE(stream->seek(7));  // encrypted entries seek by reopening and skipping
            EXPECT_EQ(readCount(*stream, 5), content.substr(7, 5));
        } else {
            EXPECT_NE(rows.find("Error opening file 'Data/secret.txt' in package:"), std::string::npos);
        }
        if (*c.password) EXPECT_EQ(rows.find(c.password), std::string::npos);  // never logged
        Ptr<DataStream> plain = package->openEntry("Data/plain.txt", "Data/plain.txt");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->readAsText(), "plain");
    }
}

namespace {

// Where an entry's data lies in the package (past its local header), and its stored size.
std::pair<size_t, size_t> entryData(const std::string& bytes, const std::string& name, size_t storedSize) {
    const size_t local = bytes.find("PK\x03\x04");
    for (size_t at = local; at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
        const size_t nameLength = static_cast<uint8_t>(bytes[at + 26]) | (static_cast<uint8_t>(bytes[at + 27]) << 8);
        const size_t extraLength = static_cast<uint8_t>(bytes[at + 28]) | (static_cast<uint8_t>(bytes[at + 29]) << 8);
        if (bytes.compare(at + 30, nameLength, name) == 0) return {at + 30 + nameLength + extraLength, storedSize};
    }
    return {std::string::npos, 0};
}

}  // namespace

// Packages encrypted with AES as 7-Zip writes them: 128, 192 and 256 bits, stored and deflated,
// read whole with the right password (the checksum libzip looks for at the end is not in them;
// their authentication code is checked instead). A changed byte of the data or of the code is a
// failed read with a row, and so is a seek to the entry's end; a wrong or missing password is
// refused at the open.
TEST(DataStreams, AesPackagesAsSevenZipMakesThem) {
    ASSERT_EQ(std::system("command -v 7z > /dev/null"), 0) << "7z is missing: bash tools/install-deps.sh";
    QORTest::TempFolder folder;
    const std::string big = textContent(70000);
    const std::string script = "x = 1\nprint('a script of the game')\n" + textContent(300);
    const std::string tiny = "tiny";  // under 20 bytes, where libzip checks no checksum
    for (const char* method : {"AES128", "AES192", "AES256"}) {
        for (const bool stored : {false, true}) {
            const std::string label = std::string(method) + (stored ? " stored" : " deflated");
            SCOPED_TRACE(label);
            const auto zip = folder.path() / (std::string(method) + (stored ? "-stored" : "-deflated") + ".zip");
            // As 7-Zip makes them: its AE-2 entries carry no checksum of their data.
            ASSERT_TRUE(QORTest::make7zPackage(
                zip, {{"Data/big.txt", big}, {"Data/Scripts/Init.lua", script}, {"Data/tiny.txt", tiny}},
                std::string("-mem=") + method + " '-pright horse' " + (stored ? "-mx0" : "-mx5")));
            // The right password: each entry whole, with no row; a seek back and a second reading too.
            {
                std::shared_ptr<Package> package = Package::open(zip.string(), "right horse");
                ASSERT_TRUE(package);
                LogBuffer log;
                for (const auto& entry : {std::make_pair("Data/big.txt", &big), std::make_pair("Data/Scripts/Init.lua", &script),
                                          std::make_pair("Data/tiny.txt", &tiny)}) {
                    Ptr<DataStream> stream = package->openEntry(entry.first, entry.first);
                    ASSERT_TRUE(stream) << entry.first;
                    std::string text;
                    EXPECT_TRUE(stream->readAsText(text)) << entry.first;
                    EXPECT_TRUE(text == *entry.second) << entry.first << ": " << text.size() << " bytes read";
                    EXPECT_TRUE(stream->seek(3));
                    EXPECT_EQ(stream->readRemaining().size(), entry.second->size() - 3);
                    // A seek straight to the end, as a reader that asks for the size that way.
                    Ptr<DataStream> seeker = package->openEntry(entry.first, entry.first);
                    ASSERT_TRUE(seeker) << entry.first;
                    EXPECT_TRUE(seeker->seek(static_cast<int32_t>(entry.second->size()))) << entry.first;
                    EXPECT_EQ(seeker->tell(), static_cast<int32_t>(entry.second->size())) << entry.first;
                    EXPECT_EQ(seeker->readRemaining().size(), 0u) << entry.first;
                }
                EXPECT_EQ(log.getContent(), "") << "no row for whole entries";
            }
            // Wrong and missing passwords: refused at the open, with libzip's reason.
            for (const auto& password : {std::make_pair("wrong battery", "Wrong password provided"),
                                         std::make_pair("", "No password provided")}) {
                std::shared_ptr<Package> package = Package::open(zip.string(), password.first);
                ASSERT_TRUE(package);
                LogBuffer log;
                EXPECT_FALSE(package->openEntry("Data/big.txt", "Data/big.txt"));
                EXPECT_NE(log.getContent().find(std::string("Error opening file 'Data/big.txt' in package: ") +
                                                password.second),
                          std::string::npos)
                    << log.getContent();
            }
            // A byte changed in the middle of the data, or in the authentication code at its end.
            const std::string bytes = QORTest::readFile(zip);
            std::shared_ptr<Package> whole = Package::open(zip.string(), "right horse");
            ASSERT_TRUE(whole);
            const Package::Entry* entry = whole->findEntry("Data/big.txt");
            ASSERT_TRUE(entry);
            const auto data = entryData(bytes, "Data/big.txt", static_cast<size_t>(entry->compressedSize));
            ASSERT_NE(data.first, std::string::npos);
            for (const size_t offset : {data.second / 2, data.second - 4}) {
                SCOPED_TRACE(offset == data.second / 2 ? "data changed" : "code changed");
                std::string changed = bytes;
                changed[data.first + offset] = static_cast<char>(changed[data.first + offset] ^ 0x01);
                const auto changedZip = folder.path() / "changed.zip";
                QORTest::writeFile(changedZip, changed);
                // Read to the end, or a seek straight to it (which reads it through all the same):
                // each in a package of its own, so that nothing is known of the entry yet.
                for (const bool seeks : {false, true}) {
                    SCOPED_TRACE(seeks ? "a seek to the end" : "read to the end");
                    std::shared_ptr<Package> package = Package::open(changedZip.string(), "right horse");
                    ASSERT_TRUE(package);
                    LogBuffer log;
                    Ptr<DataStream> stream = package->openEntry("Data/big.txt", "Data/big.txt");
                    ASSERT_TRUE(stream);
                    std::vector<uint8_t> buffer(4096);
                    if (seeks) {
                        EXPECT_FALSE(stream->seek(static_cast<int32_t>(big.size()))) << "the seek to the end fails";
                    } else {
                        int32_t result = 0;
                        int reads = 0;
                        while ((result = stream->read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0 &&
                               ++reads < 100) {
                        }
                        EXPECT_EQ(result, -1) << "the last read fails";
                    }
                    EXPECT_NE(log.getContent().find("Error reading file 'Data/big.txt' in package: "),
                              std::string::npos)
                        << log.getContent();
                    EXPECT_EQ(stream->read(buffer.data(), 10), -1) << "stays failed";
                    // The other entries are whole.
                    Ptr<DataStream> other = package->openEntry("Data/Scripts/Init.lua", "Data/Scripts/Init.lua");
                    ASSERT_TRUE(other);
                    EXPECT_EQ(other->readAsText(), script);
                }
            }
        }
    }
}

// An AES entry found whole is not decrypted a second time for its check at every end it reaches
// (a looping sound's), but only while the package file is as the game opened it: one written
// over in place with a changed byte is checked again and refused.
TEST(DataStreams, AnAesEntryFoundWholeIsCheckedAgainOnceThePackageChanged) {
    ASSERT_EQ(std::system("command -v 7z > /dev/null"), 0) << "7z is missing: bash tools/install-deps.sh";
    QORTest::TempFolder folder;
    const std::string content = textContent(50000);
    const auto zip = folder.path() / "loop.zip";
    ASSERT_TRUE(QORTest::make7zPackage(zip, {{"Data/loop.txt", content}}, "-mem=AES256 '-pright horse' -mx0"));
    std::shared_ptr<Package> package = Package::open(zip.string(), "right horse");
    ASSERT_TRUE(package);
    LogBuffer log;
    // The passes over the entry's encrypted data for its authentication code.
    ASSERT_EQ(qor_faults_plan("zip_source_zip:nth=0"), 1);
    Ptr<DataStream> stream = package->openEntry("Data/loop.txt", "Data/loop.txt");
    ASSERT_TRUE(stream);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(stream->seek(0));
        EXPECT_EQ(stream->readRemaining().size(), content.size()) << "round " << round;
    }
    // Another stream over the same entry, and a seek to its end.
    Ptr<DataStream> second = package->openEntry("Data/loop.txt", "Data/loop.txt");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->seek(static_cast<int32_t>(content.size())));
    EXPECT_EQ(qor_faults_seen(0), 1) << "the code is compared once";
    EXPECT_EQ(log.getContent(), "");
    // Written over in place (the same file) with one byte of the data changed.
    std::string bytes = QORTest::readFile(zip);
    const auto data = entryData(bytes, "Data/loop.txt", 0);
    ASSERT_NE(data.first, std::string::npos);
    bytes[data.first + 20000] = static_cast<char>(bytes[data.first + 20000] ^ 0x01);
    const auto opened = std::filesystem::last_write_time(zip);
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
    // A modification time of its own, even within the file system's clock step.
    std::filesystem::last_write_time(zip, opened + std::chrono::seconds(1));
    ASSERT_TRUE(stream->seek(0));
    std::vector<uint8_t> buffer(4096);
    int32_t result = 0;
    int reads = 0;
    while ((result = stream->read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0 && ++reads < 100) {
    }
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.getContent().find("Error reading file 'Data/loop.txt' in package: "), std::string::npos)
        << log.getContent();
    EXPECT_EQ(qor_faults_seen(0), 2) << "compared again once the package changed";
    ASSERT_EQ(qor_faults_plan(""), 1);
}

// A package stream keeps its archive: it still reads after the manager is gone, and nothing
// re-creates the manager.
TEST(DataStreams, PackageStreamOutlivesTheManager) {
    QORTest::TempFolder folder;
    const std::string content = textContent(4000);
    ASSERT_TRUE(QORTest::writeZip(folder.path() / "data.zip", {{"Data/a.txt", content, ZipEntrySpec::Deflated},
                                                               {"Data/b.txt", content, ZipEntrySpec::Stored}}));
    ResourceManager* manager = INSTANCE(ResourceManager);
    manager->setRootDirectoryPath(folder.str() + "/");
    ASSERT_TRUE(manager->setPackageFilePath(folder.str() + "/data.zip", ""));
    Ptr<DataStream> a = manager->openDataStream("Data/a.txt");
    Ptr<DataStream> b = manager->openDataStream("Data/b.txt");
    ASSERT_TRUE(a && b);
    Singleton<ResourceManager>::destroyInstance();
    EXPECT_EQ(a->readAsText(), content);
    EXPECT_EQ(b->readAsText(), content);
    a.reset();
    b.reset();
    EXPECT_FALSE(Singleton<ResourceManager>::exists());
    EXPECT_EQ(ResourceManager::existingInstance(), nullptr);
}

// An empty stored entry seeks and reads like any empty stream; a damaged entry (its checksum does
// not match) is a failed read with a log row, not bytes delivered as if whole.
TEST(DataStreams, EmptyAndDamagedPackageEntries) {
    QORTest::TempFolder folder;
    const std::string content = textContent(5000);
    const auto zipPath = folder.path() / "data.zip";
    ASSERT_TRUE(QORTest::writeZip(zipPath, {{"Data/empty.txt", "", ZipEntrySpec::Stored},
                                            {"Data/empty2.txt", "", ZipEntrySpec::Deflated},
                                            {"Data/stored.txt", content, ZipEntrySpec::Stored}}));
    std::string bytes = QORTest::readFile(zipPath);
    const size_t at = bytes.find(content.substr(1000, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    QORTest::writeFile(folder.path() / "damaged.zip", bytes);

    std::shared_ptr<Package> package = Package::open(folder.str() + "/damaged.zip", "");
    ASSERT_TRUE(package);
    for (const char* name : {"Data/empty.txt", "Data/empty2.txt"}) {
        SCOPED_TRACE(name);
        Ptr<DataStream> empty = package->openEntry(name, name);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->seek(0));
        EXPECT_FALSE(empty->seek(1));
        uint8_t byte = 0;
        EXPECT_EQ(empty->read(&byte, 1), 0);
        EXPECT_TRUE(empty->seek(0));
        std::string text = "x";
        EXPECT_TRUE(empty->readAsText(text));
        EXPECT_EQ(text, "");
    }

    LogBuffer log;
    Ptr<DataStream> stream = package->openEntry("Data/stored.txt", "Data/stored.txt");
    ASSERT_TRUE(stream);
    std::string text;
    EXPECT_FALSE(stream->readAsText(text));
    EXPECT_EQ(text, "");
    EXPECT_NE(log.getContent().find("Error reading file 'Data/stored.txt' in package:"), std::string::npos);
    // Read piece by piece the last read fails; a seek back and a second reading fail the same way.
    ASSERT_TRUE(stream->seek(0));
    std::vector<uint8_t> buffer(1000);
    int32_t result = 0;
    while ((result = stream->read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0) {
    }
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(stream->seek(0));
    EXPECT_TRUE(stream->readRemaining().empty());
}

// A small package entry that inflates past the text limit is not read at all.
TEST(DataStreams, TextReadsStopAtTheSizeLimit) {
    QORTest::TempFolder folder;
    const std::string bomb(static_cast<size_t>(DataStream::kTextSizeLimit) + 4096, ' ');
    const std::string atLimit(static_cast<size_t>(DataStream::kTextSizeLimit), '-');
    ASSERT_TRUE(QORTest::writeZip(folder.path() / "data.zip", {{"Data/bomb.lua", bomb, ZipEntrySpec::Deflated},
                                                               {"Data/limit.txt", atLimit, ZipEntrySpec::Deflated}}));
    EXPECT_LT(std::filesystem::file_size(folder.path() / "data.zip"), 100000u);
    std::shared_ptr<Package> package = Package::open(folder.str() + "/data.zip", "");
    ASSERT_TRUE(package);
    LogBuffer log;
    Ptr<DataStream> stream = package->openEntry("Data/bomb.lua", "Data/bomb.lua");
    ASSERT_TRUE(stream);
    std::string text;
    EXPECT_FALSE(stream->readAsText(text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(stream->tell(), 0) << "nothing was inflated";
    EXPECT_NE(log.getContent().find("File 'Data/bomb.lua' is not read: 10489856 bytes"), std::string::npos);
    Ptr<DataStream> limit = package->openEntry("Data/limit.txt", "Data/limit.txt");
    ASSERT_TRUE(limit);
    EXPECT_TRUE(limit->readAsText(text));
    EXPECT_EQ(text.size(), atLimit.size());
}

// A file cut short while a stream reads it (an updater rewriting it in place, a sync tool): the
// stream does not take the cut for its end. Reads answer what was really there, then fail for
// good with one row naming the file and where it ended, so that a reader that seeks about (a
// decoder looking for its last page) cannot go round on that end for ever. A package entry whose
// archive is cut ends the same way: its seeks are refused too, and no entry is read again from
// a package that changed.
TEST(DataStreams, AFileCutShortWhileOpenIsAnErrorNotAnEnd) {
    QORTest::TempFolder folder;
    // Noise: a compressed entry is as large as the entry, so the cut lands in its data.
    const std::string content = QORTest::patternBytes(200000, 5);
    const auto filePath = folder.path() / "music.ogg";
    const auto zipPath = folder.path() / "data.zip";
    struct Case {
        const char* name;
        std::filesystem::path cut;  // the file that is cut short
        std::function<Ptr<DataStream>()> open;
        std::string row;
    };
    std::shared_ptr<Package> package;
    const Case cases[] = {
        {"file", filePath, [&] { return FileDataStream::open(filePath.string()); },
         "File '" + filePath.string() + "' ends at byte "},
        {"stored entry", zipPath, [&] { return package->openEntry("Data/music.ogg", "Data/music.ogg"); },
         "File 'Data/music.ogg' ends at byte "},
        {"compressed entry", zipPath, [&] { return package->openEntry("Data/packed.ogg", "Data/packed.ogg"); },
         "File 'Data/packed.ogg' ends at byte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QORTest::writeFile(filePath, content);
        ASSERT_TRUE(QORTest::writeZip(zipPath, {{"Data/music.ogg", content, ZipEntrySpec::Stored},
                                                {"Data/packed.ogg", content, ZipEntrySpec::Deflated}}));
        package = Package::open(zipPath.string(), "");
        ASSERT_TRUE(package);
        LogBuffer log;
        Ptr<DataStream> stream = c.open();
        ASSERT_TRUE(stream);
        EXPECT_EQ(readCount(*stream, 100), content.substr(0, 100));
        // Cut in the middle of the data (a stored entry's data begins past its local header).
        std::filesystem::resize_file(c.cut, 60000);
        std::vector<uint8_t> buffer(4096);
        int64_t total = 100, result = 0;
        int reads = 0;
        while ((result = stream->read64(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0 && ++reads < 1000)
            total += result;
        EXPECT_EQ(result, -1);
        EXPECT_LE(total, 60000);
        const std::string rows = log.getContent();
        const size_t row = rows.find(c.row);
        ASSERT_NE(row, std::string::npos) << rows;
        // Where it ended: every byte delivered before the row, and not one more.
        const std::string where = std::to_string(total);
        EXPECT_EQ(rows.compare(row + c.row.size(), where.size() + 1, where + (c.cut == filePath ? "," : " ")), 0)
            << rows;
        // The stream goes nowhere else: later reads fail, seeks are refused, and nothing more is said.
        EXPECT_EQ(stream->read64(buffer.data(), 10), -1) << "stays failed";
        EXPECT_FALSE(stream->seek64(0));
        EXPECT_FALSE(stream->seek64(100));
        EXPECT_EQ(stream->read64(buffer.data(), 10), -1) << "stays failed after the refused seeks";
        EXPECT_EQ(stream->tell64(), total);
        if (c.cut == filePath) {
            // What is really there: the size is the cut.
            EXPECT_EQ(stream->getSize64(), 60000);
        }
        EXPECT_EQ(log.getContent(), rows) << "one row for the early end";
        stream = nullptr;
        package.reset();
    }
}

namespace {

struct CutEntryCase {
    const char* name;
    ZipEntrySpec::Mode mode;  // Stored or Deflated
    bool aes;                 // encrypted with AES-256 by 7-Zip (stored), else written by libzip
    size_t dataHeader;        // bytes before the entry's data proper (the salt and the password check)
    bool exact;               // not compressed: byte for byte in the package, so it ends where the cut is
    // Not cut: the entry's headers declare this many bytes more than its data gives (the inflated
    // data ends there, and libzip's read there answers nothing, without an error).
    uint32_t declaredMore = 0;
};

// The entry's uncompressed size as its local header and the central directory give it, made
// `more` bytes larger.
void declareMore(std::string& bytes, const std::string& name, uint32_t more) {
    const auto add = [&](size_t at) {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= uint32_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        size += more;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (8 * i));
    };
    size_t patched = 0;
    for (const char* header : {"PK\x03\x04", "PK\x01\x02"}) {
        const bool central = header[2] == '\x01';
        for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 4)) {
            const size_t nameAt = at + (central ? 46 : 30);
            const size_t nameLength = static_cast<uint8_t>(bytes[at + (central ? 28 : 26)]) |
                                      (static_cast<uint8_t>(bytes[at + (central ? 29 : 27)]) << 8);
            if (nameLength != name.size() || bytes.compare(nameAt, nameLength, name) != 0) continue;
            add(at + (central ? 24 : 22));
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2u) << "the entry's two headers";
}

void PrintTo(const CutEntryCase& c, std::ostream* out) { *out << c.name; }

class APackageCutWhileAnEntryIsRead : public ::testing::TestWithParam<CutEntryCase> {};

}  // namespace

// A package cut short on disk while one of its entries is read, the cut in the middle of the
// entry's data. libzip answers the read that crosses the cut with the bytes before it and no
// error: that read is where the entry ends, and the rows for the entry and for the package come
// with it, not at a read the caller may never make (a video decoder that asked for a whole frame
// and got part of one stops there). The bytes before the cut are the entry's and are handed
// over; every later read fails and nothing more is said. A compressed entry whose data inflates
// to less than its headers declare ends the same way where its data ends, though libzip's read
// there answers nothing and no error.
TEST_P(APackageCutWhileAnEntryIsRead, TheReadThatMeetsTheCutSaysSo) {
    const CutEntryCase& c = GetParam();
    if (c.aes) ASSERT_EQ(std::system("command -v 7z > /dev/null"), 0) << "7z is missing: bash tools/install-deps.sh";
    QORTest::TempFolder folder;
    const std::string content = QORTest::patternBytes(200000, 9);
    const std::string name = "Data/Videos/Long.webm";
    const auto zip = folder.path() / "Game.dat";
    if (c.aes)
        ASSERT_TRUE(QORTest::make7zPackage(zip, {{name, content}}, "-mem=AES256 '-pright horse' -mx0"));
    else
        ASSERT_TRUE(QORTest::writeZip(zip, {{name, content, c.mode}}));
    const bool cutOnDisk = c.declaredMore == 0;
    if (!cutOnDisk) {
        std::string bytes = QORTest::readFile(zip);
        ASSERT_NO_FATAL_FAILURE(declareMore(bytes, name, c.declaredMore));
        QORTest::writeFile(zip, bytes);
    }
    const std::string bytes = QORTest::readFile(zip);
    const size_t data = entryData(bytes, name, 0).first;
    ASSERT_NE(data, std::string::npos);
    const size_t cutInData = 60123;  // not on a 4096-byte read's edge
    const size_t cut = data + c.dataHeader + cutInData;
    const size_t endsAt = cutOnDisk ? cutInData : content.size();  // where the entry's data ends
    std::shared_ptr<Package> package = Package::open(zip.string(), c.aes ? "right horse" : "");
    ASSERT_TRUE(package);
    Ptr<DataStream> stream = package->openEntry(name, name);
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.mode == ZipEntrySpec::Stored && !c.aes, dynamic_cast<PackageRawDataStream*>(stream.get()) != nullptr);
    LogBuffer log;
    EXPECT_EQ(readCount(*stream, 100), content.substr(0, 100));
    if (cutOnDisk) std::filesystem::resize_file(zip, cut);

    const std::string entryRow = "File '" + name + "' ends at byte ";
    const std::string packageRow = "The data package '" + zip.string() + "' was cut short on disk since the game opened "
                                   "it (" + std::to_string(bytes.size()) + " bytes then, " + std::to_string(cut) +
                                   " now)";
    std::vector<uint8_t> buffer(4096);
    int64_t total = 100, result = 0;
    for (int reads = 0; reads < 100; ++reads) {
        ASSERT_EQ(log.getContent().find(entryRow), std::string::npos) << "a row before the read that met the cut";
        result = stream->read64(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (result != static_cast<int64_t>(buffer.size())) break;
        ASSERT_EQ(std::memcmp(buffer.data(), content.data() + total, buffer.size()), 0) << "at byte " << total;
        total += result;
    }
    ASSERT_LT(result, static_cast<int64_t>(buffer.size())) << "read past the cut";
    if (c.exact) {
        EXPECT_EQ(total + result, static_cast<int64_t>(endsAt)) << "every byte before the cut, and not one more";
    }
    if (result > 0) {
        EXPECT_EQ(std::memcmp(buffer.data(), content.data() + total, static_cast<size_t>(result)), 0);
        total += result;
    }
    // The rows came with that read: where the entry ended (every byte handed over, no more), and
    // the package cut short.
    const std::string rows = log.getContent();
    const size_t row = rows.find(entryRow);
    ASSERT_NE(row, std::string::npos) << "the read that met the cut (" << result << " bytes) said nothing\n" << rows;
    EXPECT_EQ(rows.compare(row + entryRow.size(), std::to_string(total).size() + 1, std::to_string(total) + " "), 0)
        << rows;
    if (cutOnDisk)
        EXPECT_NE(rows.find(packageRow), std::string::npos) << rows;
    else
        EXPECT_EQ(rows.find("The data package '"), std::string::npos) << "the package did not change\n" << rows;
    EXPECT_EQ(stream->tell64(), total);
    // Later reads fail, seeks are refused, with nothing more said.
    EXPECT_EQ(stream->read64(buffer.data(), 10), -1);
    EXPECT_FALSE(stream->seek64(0));
    EXPECT_EQ(stream->read64(buffer.data(), 10), -1);
    EXPECT_EQ(log.getContent(), rows);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, APackageCutWhileAnEntryIsRead,
    ::testing::Values(CutEntryCase{"Stored", ZipEntrySpec::Stored, false, 0, true},
                      CutEntryCase{"Deflated", ZipEntrySpec::Deflated, false, 0, false},
                      // 16 bytes of salt and 2 of the password check come before the data.
                      CutEntryCase{"Aes256Stored", ZipEntrySpec::Stored, true, 18, true},
                      // Whole on disk, but its headers declare more than its data inflates to.
                      CutEntryCase{"DeflatedEndingBeforeItsDeclaredSize", ZipEntrySpec::Deflated, false, 0, true, 5000}),
    QORTest::caseName);

// The other way round: a file that grows while open is read up to the length it had, as the
// stream's size says.
TEST(DataStreams, AFileThatGrowsWhileOpenIsReadToItsMeasuredLength) {
    QORTest::TempFolder folder;
    const auto path = folder.path() / "grows.txt";
    QORTest::writeFile(path, "0123456789");
    Ptr<DataStream> stream = FileDataStream::open(path.string());
    ASSERT_TRUE(stream);
    std::ofstream(path, std::ios::app) << "ABCDEF";
    EXPECT_EQ(std::filesystem::file_size(path), 16u);
    EXPECT_EQ(stream->getSize(), 10);
    EXPECT_EQ(readCount(*stream, 100), "0123456789");
    EXPECT_EQ(readCount(*stream, 100), "");
    EXPECT_EQ(stream->tell(), 10);
    EXPECT_TRUE(stream->seek(4));
    EXPECT_EQ(readCount(*stream, 3), "456");
}
