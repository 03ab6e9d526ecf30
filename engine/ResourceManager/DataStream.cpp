/*
 * Serves bytes from disk files and memory blocks through one interface, with the 32-bit calls and
 * the whole-content readers built on the 64-bit virtual ones. The whole-content readers start at
 * the current position and pull data in steps until the stream ends or fails. A file stream keeps
 * its own position and measured length beside the C handle, and a handle that no longer matches
 * them makes the stream fail for good.
 */
#include "ResourceManager/DataStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {
// Saturates instead of wrapping: a size of 3221225472 becomes 2147483647, where a plain cast would
// turn negative.
int32_t clamp32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
}  // namespace

int32_t DataStream::getSize() const { return clamp32(getSize64()); }

// The cast back is lossless, since read64() delivers at most size bytes or -1.
int32_t DataStream::read(uint8_t* buffer, int32_t size) {
    if (size <= 0) return 0;
    return static_cast<int32_t>(read64(buffer, size));
}

bool DataStream::seek(int32_t position) { return seek64(position); }

// Beyond the 32-bit range the result is clamped, so seek(tell()) does not return to the same place
// there.
int32_t DataStream::tell() const { return clamp32(tell64()); }

namespace {
// Reads up to wanted bytes into out (empty on entry), growing it as bytes actually arrive: a
// stream whose declared size is bogus (a corrupt package entry) costs only what it delivers.
// False when the stream reported an error (a damaged file or package entry).
template <class Buffer>
bool readGrowing(DataStream& stream, Buffer& out, int64_t wanted) {
    // Ten MiB arrive as steps of 4, 4 and 2 MiB, so memory grows at most one step ahead of the
    // data.
    constexpr int64_t kStep = 4 * 1024 * 1024;
    size_t done = 0;
    while (wanted > 0) {
        const int64_t step = wanted < kStep ? wanted : kStep;
        out.resize(done + static_cast<size_t>(step));
        // The address is taken after the resize, which may have moved the buffer. A short count is
        // fine, as the next step continues at done.
        const int64_t count = stream.read64(&out[done], step);
        if (count < 0) {
            out.clear();
            return false;
        }
        // The stream ended early; without this exit the loop would never finish.
        if (count == 0) break;
        done += static_cast<size_t>(count);
        wanted -= count;
    }
    // Cuts off the part of the last step that was not filled.
    out.resize(done);
    return true;
}
}  // namespace

bool DataStream::readAsText(std::string& text, int64_t limit) {
    text.clear();
    // The limit is held against the whole size, even when the position is already further on.
    const int64_t streamSize = getSize64();
    if (streamSize > limit) {
        QOR_LOG_ERROR("File '%s' is not read: %lld bytes, more than the %lld bytes a text may have.", m_name.c_str(),
                      static_cast<long long>(streamSize), static_cast<long long>(limit));
        return false;
    }
    // An empty stream is a success with empty text, not an error.
    if (streamSize <= 0) return true;
    if (!readGrowing(*this, text, streamSize)) {
        QOR_LOG_ERROR("File '%s' could not be read whole.", m_name.c_str());
        return false;
    }
    // Bytes not delivered read as zero characters.
    if (static_cast<int64_t>(text.size()) < streamSize) text.resize(static_cast<size_t>(streamSize), '\0');
    return true;
}

std::string DataStream::readAsText() {
    std::string text;
    readAsText(text);
    return text;
}

// Unlike readAsText(), this has no size limit and does not pad: an early end gives a shorter
// vector.
std::vector<uint8_t> DataStream::readRemaining() {
    std::vector<uint8_t> bytes;
    const int64_t remaining = getSize64() - tell64();
    if (remaining > 0 && !readGrowing(*this, bytes, remaining))
        QOR_LOG_ERROR("File '%s' could not be read whole.", m_name.c_str());
    return bytes;
}

// ---------------------------------------------------------------------------------------------

FileDataStream::FileDataStream(FILE* file, const std::string& name) : DataStream(name), m_file(file) {
    QOR_ASSERT(file != NULL);
    if (!m_file) return;
    // If measuring fails, the size stays 0 and reads report the end at once.
    if (fseeko(m_file, 0, SEEK_END) == 0) {
        off_t end = ftello(m_file);
        m_size = end > 0 ? static_cast<int64_t>(end) : 0;
    }
    fseeko(m_file, 0, SEEK_SET);
}

FileDataStream::~FileDataStream() {
    if (m_file) fclose(m_file);
}

Ptr<DataStream> FileDataStream::open(const std::string& path) {
    // Checked first because on some systems fopen() succeeds on a directory. This case is silent,
    // while a failed open is logged.
    if (!IsRegularFile(path)) return Ptr<DataStream>();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        QOR_LOG_ERROR("File '%s' can't be opened.", path.c_str());
        return Ptr<DataStream>();
    }
    return Ptr<DataStream>(new FileDataStream(file, path));
}

int64_t FileDataStream::read64(void* buffer, int64_t size) {
    if (!QOR_CHECK(m_file != NULL)) return -1;
    // Comes before the size checks, so a changed file reports an error and never an end.
    if (m_changed) return -1;
    if (size <= 0 || !buffer) return 0;
    const int64_t remaining = m_size - m_position;
    if (remaining <= 0) return 0;
    const int64_t wanted = size < remaining ? size : remaining;
    // fread() does not reset errno, and a stale value would look like a read error below.
    errno = 0;
    const size_t count = fread(buffer, 1, static_cast<size_t>(wanted), m_file);
    // Counted before any error handling, because the recovery seek goes to this position.
    m_position += static_cast<int64_t>(count);
    if (static_cast<int64_t>(count) == wanted) return wanted;
    // Short of what the measured length promised: a failing read, or the file's end.
    const int error = errno;
    if (ferror(m_file) || (!feof(m_file) && error != 0)) {
        QOR_LOG_ERROR("Error reading file '%s': %s.", m_name.c_str(), std::strerror(error != 0 ? error : EIO));
        clearerr(m_file);
        // Where the handle stands after a failed read is its own affair: the next read starts
        // where this one would have.
        if (fseeko(m_file, static_cast<off_t>(m_position), SEEK_SET) != 0) m_changed = true;
        return count > 0 ? static_cast<int64_t>(count) : -1;
    }
    QOR_LOG_ERROR("File '%s' ends at byte %lld, before the %lld bytes it had when it was opened: it was cut short or "
                  "changed while the game reads it, and is not read further.",
                  m_name.c_str(), static_cast<long long>(m_position), static_cast<long long>(m_size));
    // Example: 100 bytes measured but only 60 present. This read returns 60, the next one -1, and
    // readGrowing() then discards the text.
    m_changed = true;
    m_size = m_position;
    return count > 0 ? static_cast<int64_t>(count) : -1;
}

// The position changes only after the handle has really moved, so the two stay in step on failure.
bool FileDataStream::seek64(int64_t position) {
    if (!QOR_CHECK(m_file != NULL)) return false;
    if (m_changed || position < 0 || position > m_size) return false;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    m_position = position;
    return true;
}

int64_t FileDataStream::tell64() const { return m_position; }

// ---------------------------------------------------------------------------------------------

MemoryDataStream::MemoryDataStream(const uint8_t* buffer, int64_t size)
    : DataStream("(memory)"), m_buffer(buffer), m_bufferSize(size < 0 ? 0 : size) {
    QOR_ASSERT(m_buffer != NULL);
    QOR_ASSERT(m_bufferSize > 0);
    // With the size at 0, read64() returns before it would touch the null pointer.
    if (!m_buffer) m_bufferSize = 0;
}

MemoryDataStream::MemoryDataStream(std::vector<uint8_t> ownedBytes, std::string name)
    : DataStream(std::move(name)), m_owned(std::move(ownedBytes)) {
    // Points into m_owned, which therefore must not be resized or replaced while the stream lives.
    m_buffer = m_owned.data();
    m_bufferSize = static_cast<int64_t>(m_owned.size());
}

int64_t MemoryDataStream::read64(void* buffer, int64_t size) {
    if (size <= 0 || !buffer) return 0;
    int64_t remaining = m_bufferSize - m_currentPos;
    int64_t count = size < remaining ? size : remaining;
    if (count <= 0) return 0;
    std::memcpy(buffer, m_buffer + m_currentPos, static_cast<size_t>(count));
    m_currentPos += count;
    return count;
}

bool MemoryDataStream::seek64(int64_t position) {
    if (position < 0 || position > m_bufferSize) return false;
    m_currentPos = position;
    return true;
}

}  // namespace QOREngine
