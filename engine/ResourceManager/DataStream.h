#pragma once
// The engine's byte sources: loose files, package entries and memory blocks read alike.
//
// Sizes and positions are 64-bit inside (the virtual operations a stream kind implements);
// the 32-bit face (getSize, read, seek, tell) is what scripts and older callers use, and
// clamps to the 32-bit range. Positions are absolute. A seek to any position from 0 to the
// size (the end) is accepted; a negative position or one past the end is refused (false,
// position unchanged). A read delivers what remains at most; 0 at the end; -1 on an error.
// A read that finds nothing before the size (a file cut short or rewritten while it is open) is
// an error too, never an end: a reader that seeks about (a decoder looking for its last page)
// would otherwise meet that end again and again.
// One stream is used by one thread at a time; streams of one package may be used by
// several threads at once.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Pointers/RefCounted.h"

namespace QOREngine {

class DataStream : public RefCounted {
public:
    static constexpr int64_t kTextSizeLimit = 10 * 1024 * 1024;

    explicit DataStream(std::string name) : m_name(std::move(name)) {}
    ~DataStream() override = default;

    virtual bool isOpened() const = 0;
    virtual int64_t getSize64() const = 0;
    // Up to size bytes into buffer; the count delivered, 0 at the end, -1 on an error.
    virtual int64_t read64(void* buffer, int64_t size) = 0;
    virtual bool seek64(int64_t position) = 0;
    virtual int64_t tell64() const = 0;

    // The 32-bit face.
    int32_t getSize() const;
    int32_t read(uint8_t* buffer, int32_t size);
    bool seek(int32_t position);
    int32_t tell() const;

    bool isEndOfStream() const { return tell64() >= getSize64(); }

    // getSize() bytes read from the current position into a zero-filled string (not rewound
    // first; bytes not delivered stay zero characters). A stream larger than the limit
    // (kTextSizeLimit unless a reader has a bound of its own) is not read at all, and a read error
    // (a damaged entry) gives no text: both false with a log row, and the text empty.
    bool readAsText(std::string& text, int64_t limit = kTextSizeLimit);
    // The same, the text alone (empty when the read failed).
    std::string readAsText();
    // Everything from the current position to the end; empty with a log row on a read error.
    std::vector<uint8_t> readRemaining();

    const std::string& getName() const { return m_name; }

protected:
    std::string m_name;
};

// A loose file on disk, opened for binary reading. Its size is the length measured at opening,
// and reads never go past it. A file that gives out before that length was cut short or changed
// while open: the read that finds it out says so in a log row naming the file, the size becomes
// what was really there, and from then on every read fails (-1) and every seek is refused.
class FileDataStream : public DataStream {
public:
    // Takes ownership of the handle; measures the file's length.
    FileDataStream(FILE* file, const std::string& name);
    ~FileDataStream() override;

    // Opens a disk path as is; empty when it is not a regular file or cannot be opened.
    static Ptr<DataStream> open(const std::string& path);

    bool isOpened() const override { return m_file != nullptr; }
    int64_t getSize64() const override { return m_size; }
    int64_t read64(void* buffer, int64_t size) override;
    bool seek64(int64_t position) override;
    int64_t tell64() const override;

private:
    FILE* m_file;
    int64_t m_size = 0;
    int64_t m_position = 0;
    bool m_changed = false;  // the file ended before its measured length
};

// A block of bytes. The plain form does not own the block, which must outlive the stream;
// the vector form keeps its own copy.
class MemoryDataStream : public DataStream {
public:
    MemoryDataStream(const uint8_t* buffer, int64_t size);
    // `name` names the bytes in log rows (the file they were read from, say).
    explicit MemoryDataStream(std::vector<uint8_t> ownedBytes, std::string name = "(memory)");

    bool isOpened() const override { return true; }
    int64_t getSize64() const override { return m_bufferSize; }
    int64_t read64(void* buffer, int64_t size) override;
    bool seek64(int64_t position) override;
    int64_t tell64() const override { return m_currentPos; }

private:
    std::vector<uint8_t> m_owned;
    const uint8_t* m_buffer;
    int64_t m_bufferSize;
    int64_t m_currentPos = 0;
};

}  // namespace QOREngine
