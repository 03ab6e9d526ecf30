#include "Core/Log/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <ctime>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define QOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOR_THREAD_SANITIZER 1
#endif
#endif
#if defined(QOR_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

#include "Core/Assert.h"
#include "Core/Log/LogFolder.h"
#include "Main/QORApplicationDescriptor.h"
#include "Main/SystemTraits.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace fs = std::filesystem;

std::atomic<Log::ErrorHook> Log::s_errorHook{nullptr};

namespace {

const char* const kRowTemplate =
    "<TR>\n"
    "\t<TD width=\"12\" height=\"8\" valign=\"TOP\">\n"
    "\t\t<FONT color=\"#999999\" size=\"2\">%s</FONT>\n"
    "\t</TD>\n"
    "\t<TD width=\"1800\" height=\"8\">\n"
    "\t\t<FONT size=\"2\">\n"
    "\t\t\t<FONT color=\"black\" size=\"2\"><STRONG><FONT color=\"%s\">%s:</FONT></STRONG></FONT>\n"
    "\t\t\t%s\t\t</FONT>\n"
    "\t</TD>\n"
    "</TR>\n";

const char* const kHeaderTemplate =
    "<HTML>\n"
    "<HEAD>\n"
    "<TITLE>Game log for %02d.%02d.%04d, %02d:%02d:%02d</title></TITLE>\n"
    "<BODY>\n"
    "<P><FONT face=\"Arial\" color=\"#999999\">\n"
    "<TABLE id=\"LogTable\" cellSpacing=\"0\" cellPadding=\"0\" border=\"0\">\n"
    "<TBODY>\n"
    "%s";

// Storage for the rows of the game's end, kept from the start: only the thread that carries the
// end out uses it (see writeRowsAtOnceFromThisThread).
char g_endText[Log::kFormatBufferSize];
char g_endBlock[8192];
// How long the end waits for a lock that another thread holds before it writes without it.
constexpr std::chrono::milliseconds kEndLockWait(1000);

std::atomic<Log::WallClockFunction> g_wallClock{nullptr};

std::chrono::system_clock::time_point wallNow() {
    const Log::WallClockFunction clock = g_wallClock.load();
    return clock ? clock() : std::chrono::system_clock::now();
}

struct tm localNow() { return LogFolder::localTime(wallNow()); }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

// "Mmm dd yyyy   hh:mm:ss" from the compiler's build stamp.
std::string buildStamp() { return std::string(__DATE__) + "   " + __TIME__; }

}  // namespace

Log::Log()
    : m_footer("</TBODY></TABLE></FONT><FONT color=\"#999999\"></P></FONT></BODY></HTML>") {
    m_formatBuffer[0] = '\0';
}

Log::~Log() {
    if (currentBuffer() != nullptr)
        reportAssertion("m_buffer == NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__);
    std::lock_guard<LogLock> lock(m_mutex);
    finishLocked();
}

void Log::finish() {
    if (endingHere()) {
        finishAtTheEnd();
        return;
    }
    std::lock_guard<LogLock> lock(m_mutex);
    finishLocked();
}

void Log::finishLocked() {
    if (m_finished) return;
    m_finished = true;
    if (loggingEnabled()) {
        // The closing rows are written past the size limit too: the counts still pending, then
        // the last row. A file that went since the last look is followed first, or the rows
        // written to it since would be in no file.
        m_lookAtFolder.store(true, std::memory_order_relaxed);
        endRepeatsLocked(true);
        writeLimitCountsLocked();
        writeOwnRowLocked("black", "Info", "Log finished.");
    }
    closeFileLocked();
}

LogBuffer*& Log::currentBuffer() {
    thread_local LogBuffer* buffer = nullptr;
    return buffer;
}

bool Log::loggingEnabled() {
    const QORApplicationDescriptor* descriptor = QORApplicationDescriptor::active();
    return descriptor == nullptr || descriptor->m_loggingEnabled;
}

std::string Log::escape(const std::string& text) {
    std::string result = text;
    replaceAll(result, "&", "&amp;");
    replaceAll(result, "<", "&lt;");
    replaceAll(result, ">", "&gt;");
    replaceAll(result, "  ", " &nbsp;");
    replaceAll(result, "\n", "<BR/>\n");
    return result;
}

std::string Log::unescape(const std::string& text) {
    std::string result;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [escaped, sign] : {std::pair<const char*, char>{"&lt;", '<'}, {"&gt;", '>'},
                                            {"&nbsp;", ' '}, {"&amp;", '&'}}) {
            const size_t length = std::strlen(escaped);
            if (text.compare(at, length, escaped) == 0) {
                result += sign;
                at += length;
                replaced = true;
                break;
            }
        }
        if (!replaced) result += text[at++];
    }
    return result;
}

bool Log::isLogFileName(const std::string& name) {
    const std::string prefix = "log-", suffix = ".html";
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Log::allowDebug(const std::string& category, bool allow) {
    std::lock_guard<std::mutex> lock(m_debugMutex);
    if (allow)
        m_allowedDebugCategories.insert(category);
    else
        m_allowedDebugCategories.erase(category);
}

bool Log::isDebugAllowed(const std::string& category) const {
    std::lock_guard<std::mutex> lock(m_debugMutex);
    return m_allowedDebugCategories.count(category) != 0;
}

void Log::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write("red", "Error", format, args);
    va_end(args);
}

void Log::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write("blue", "Warning", format, args);
    va_end(args);
}

void Log::info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write("black", "Info", format, args);
    va_end(args);
}

void Log::debug(const std::string& category, const char* format, ...) {
    if (!isDebugAllowed(category)) return;
    va_list args;
    va_start(args, format);
    write("green", "Debug", format, args);
    va_end(args);
}

void Log::custom(const char* colour, const char* label, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(colour, label, format, args);
    va_end(args);
}

LogRow Log::startRow(const char* colour, const char* label) {
    LogRow row;
    struct tm now = localNow();
    char time[16];
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d: ", now.tm_hour, now.tm_min, now.tm_sec);
    row.time = time;
    row.colour = colour;
    row.label = label;
    return row;
}

void Log::write(const char* colour, const char* label, const char* format, va_list args) {
    if (!loggingEnabled()) return;
    if (endingHere()) {
        std::vsnprintf(g_endText, sizeof(g_endText), format, args);
        writeRowAtTheEnd(colour, label, g_endText, nullptr);
        return;
    }
    LogRow row = startRow(colour, label);
    {
        std::lock_guard<LogLock> lock(m_mutex);
        std::vsnprintf(m_formatBuffer, sizeof(m_formatBuffer), format, args);
        row.text = m_formatBuffer;
    }
    finishRow(std::move(row));
}

void Log::errorWithMarkup(const std::string& text, const std::string& html) {
    if (!loggingEnabled()) return;
    if (endingHere()) {
        writeRowAtTheEnd("red", "Error", text.c_str(), html.c_str());
        return;
    }
    LogRow row = startRow("red", "Error");
    row.text = text;
    row.html = html;
    finishRow(std::move(row));
}

void Log::finishRow(LogRow&& row) {
    // The script host appends the Lua call stack beneath errors while it is alive.
    ErrorHook hook = s_errorHook.load();
    if (hook && row.label == "Error") {
        const size_t before = row.text.size();
        hook(row.text);
        if (!row.html.empty() && row.text.size() > before) row.html += escape(row.text.substr(before));
    }
    dispatchRow(std::move(row));
}

void Log::dispatchRow(LogRow&& row) {
    if (LogBuffer* buffer = currentBuffer()) {
        buffer->append(std::move(row));
        return;
    }
    std::lock_guard<LogLock> lock(m_mutex);
    takeRowLocked(std::move(row));
}

namespace {

bool sameRow(const LogRow& a, const LogRow& b) {
    return a.text == b.text && a.label == b.label && a.colour == b.colour && a.html == b.html;
}

size_t rowHash(const LogRow& row) {
    const size_t text = std::hash<std::string>{}(row.text);
    return text ^ (std::hash<std::string>{}(row.label) + 0x9e3779b97f4a7c15ull + (text << 6) + (text >> 2));
}

// Error, Warning, Info, Debug, then every other label.
size_t levelIndex(const std::string& label) {
    static const char* const kLabels[] = {"Error", "Warning", "Info", "Debug"};
    for (size_t i = 0; i < 4; ++i)
        if (label == kLabels[i]) return i;
    return 4;
}

// The text of the count row of `groups` copies of a run of `period` rows.
void formatRepeatCount(char* text, size_t size, uint64_t period, uint64_t groups) {
    const char* times = groups == 1 ? "time" : "times";
    if (period == 1)
        std::snprintf(text, size, "repeated %llu %s", static_cast<unsigned long long>(groups), times);
    else
        std::snprintf(text, size, "the last %llu rows repeated %llu %s", static_cast<unsigned long long>(period),
                      static_cast<unsigned long long>(groups), times);
}

// The row template cut at its four "%s": views of the literal, so they stay valid while the log
// writes its last rows at process exit.
const std::array<std::string_view, 5>& rowPieces() {
    static const std::array<std::string_view, 5> pieces = [] {
        std::array<std::string_view, 5> result;
        const std::string_view text = kRowTemplate;
        size_t start = 0;
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = text.find("%s", start);
            result[i] = text.substr(start, at - start);
            start = at + 2;
        }
        result[4] = text.substr(start);
        return result;
    }();
    return pieces;
}

// The template's own characters in a row.
size_t rowTemplateSize() {
    static const size_t size = [] {
        size_t total = 0;
        for (std::string_view piece : rowPieces()) total += piece.size();
        return total;
    }();
    return size;
}

}  // namespace

std::atomic<Log::ClockFunction> Log::s_clock{nullptr};

void Log::setWallClockForTests(WallClockFunction clock) { g_wallClock.store(clock); }

std::chrono::steady_clock::time_point Log::now() {
    ClockFunction clock = s_clock.load();
    return clock ? clock() : std::chrono::steady_clock::now();
}

void Log::setSizeLimit(uint64_t bytes) {
    std::lock_guard<LogLock> lock(m_mutex);
    m_sizeLimit = bytes;
}

uint64_t Log::getSizeLimit() const {
    std::lock_guard<LogLock> lock(m_mutex);
    return m_sizeLimit;
}

void Log::writeRows(std::vector<LogRow>& rows) {
    if (endingHere()) {
        for (const LogRow& row : rows)
            writeRowAtTheEnd(row.colour.c_str(), row.label.c_str(), row.text.c_str(),
                             row.html.empty() ? nullptr : row.html.c_str());
        return;
    }
    std::lock_guard<LogLock> lock(m_mutex);
    for (LogRow& row : rows) takeRowLocked(std::move(row));
}

void Log::takeRowLocked(LogRow&& row) {
    if (m_limitReached)
        ++m_unwritten[levelIndex(row.label)];
    else
        acceptRowLocked(std::move(row));
}

// Every row that comes is kept in a short history. For each group length p, m_streak counts how
// many rows in a row equalled the row p places before them; once a whole group has come twice
// (the streak reaches p) the copies that follow are folded. A count row always stands for copies
// of the rows that the file stands for just before it, its earlier counts expanded.
void Log::acceptRowLocked(LogRow&& incoming) {
    const size_t hash = rowHash(incoming);
    for (int p = 1; p <= kMaxRepeatPeriod; ++p) {
        bool same = false;
        if (m_historyEnd >= uint64_t(p)) {
            const HistoryRow& earlier = m_history[(m_historyEnd - p) % kHistorySize];
            same = earlier.hash == hash && sameRow(earlier.row, incoming);
        }
        m_streak[p - 1] = same ? m_streak[p - 1] + 1 : 0;
    }
    HistoryRow& added = m_history[m_historyEnd % kHistorySize];
    added.row = std::move(incoming);
    added.hash = hash;
    ++m_historyEnd;

    if (m_repeatPeriod > 0) {
        // A longer group that has held since before this run began takes the run over (the run
        // was a repetition inside that group): no count is written for the shorter one.
        if (m_streak[m_repeatPeriod - 1] == 0) {
            for (int p = m_repeatPeriod + 1; p <= kMaxRepeatPeriod; ++p) {
                if (m_streak[p - 1] >= uint64_t(p) + m_repeated) {
                    m_repeatPeriod = p;
                    break;
                }
            }
        }
        if (m_streak[m_repeatPeriod - 1] > 0) {
            ++m_repeated;
            const uint64_t groups = m_repeated / uint64_t(m_repeatPeriod);
            const auto time = now();
            if (groups > 0 && time - m_repeatReported >= kRepeatReportInterval) {
                writeRepeatCountLocked(groups, false, uint64_t(m_repeatPeriod), m_historyEnd);
                m_repeated -= groups * uint64_t(m_repeatPeriod);
                m_repeatReported = time;
            }
            return;
        }
        endRepeatsLocked();
        if (m_limitReached) {
            ++m_unwritten[levelIndex(added.row.label)];
            return;
        }
    }
    for (int p = 1; p <= kMaxRepeatPeriod; ++p) {
        if (m_streak[p - 1] >= uint64_t(p)) {
            m_repeatPeriod = p;
            m_repeated = 1;
            m_repeatReported = now();
            return;
        }
    }
    emitLocked(added.row);
}

void Log::endRepeatsLocked(bool force) {
    if (m_repeatPeriod == 0) return;
    const uint64_t period = uint64_t(m_repeatPeriod);
    const uint64_t groups = m_repeated / period;
    const uint64_t begun = m_repeated % period;
    // The folded rows are the newest in the history, save the row that ends the run (when one
    // does: at the end of the log there is none).
    const uint64_t newestFolded = force ? m_historyEnd : m_historyEnd - 1;
    m_repeatPeriod = 0;
    m_repeated = 0;
    if (groups > 0) writeRepeatCountLocked(groups, force, period, newestFolded);
    for (uint64_t i = newestFolded - begun; i < newestFolded; ++i) emitLocked(m_history[i % kHistorySize].row, force);
}

const LogRow& Log::mostSevereLocked(uint64_t period, uint64_t groupEnd) const {
    size_t level = 5;
    const LogRow* labelled = nullptr;
    for (uint64_t i = groupEnd - period; i < groupEnd; ++i) {
        const LogRow& row = m_history[i % kHistorySize].row;
        const size_t index = levelIndex(row.label);
        if (!labelled || index < level) {
            level = index;
            labelled = &row;
        }
    }
    return *labelled;
}

void Log::writeRepeatCountLocked(uint64_t groups, bool force, uint64_t period, uint64_t groupEnd) {
    const LogRow& labelled = mostSevereLocked(period, groupEnd);
    LogRow summary = startRow(labelled.colour.c_str(), labelled.label.c_str());
    char text[96];
    formatRepeatCount(text, sizeof(text), period, groups);
    summary.text = text;
    const std::string fileText = fileTextLocked(summary);
    if (!force && !fitsLocked(summary, fileText)) {
        // Past the limit the copies are counted like any other rows.
        for (uint64_t i = groupEnd - period; i < groupEnd; ++i)
            m_unwritten[levelIndex(m_history[i % kHistorySize].row.label)] += groups;
        return;
    }
    writeRowLocked(summary, fileText);
}

uint64_t Log::rowSizeLocked(const LogRow& row, const std::string& fileText) const {
    if (!hasFile()) return row.text.size() + 1;
    return rowTemplateSize() + row.time.size() + row.colour.size() + row.label.size() + fileText.size();
}

std::string Log::fileTextLocked(const LogRow& row) const {
    if (!hasFile()) return std::string();
    return row.html.empty() ? escape(row.text) : row.html;
}

bool Log::fitsLocked(const LogRow& row, const std::string& fileText) {
    if (!m_limitReached && m_writtenBytes + rowSizeLocked(row, fileText) <= m_sizeLimit) return true;
    reachLimitLocked();
    return false;
}

void Log::emitLocked(const LogRow& row, bool force) {
    if (m_limitReached && !force) {
        // Counted without being put together for the file.
        ++m_unwritten[levelIndex(row.label)];
        return;
    }
    const std::string fileText = fileTextLocked(row);
    if (force || fitsLocked(row, fileText))
        writeRowLocked(row, fileText);
    else
        ++m_unwritten[levelIndex(row.label)];
}

void Log::writeOwnRowLocked(const char* colour, const char* label, std::string text) {
    LogRow row = startRow(colour, label);
    row.text = std::move(text);
    writeRowLocked(row, fileTextLocked(row));
}

void Log::reachLimitLocked() {
    if (m_limitReached) return;
    m_limitReached = true;
    writeOwnRowLocked("red", "Error",
                      "The log reached its size limit of " + std::to_string(m_sizeLimit) +
                          " bytes: the rows that follow are only counted, and the counts are written when the game "
                          "closes.");
}

bool Log::takeLimitCountsLocked(char* text, size_t size) {
    uint64_t total = 0;
    for (uint64_t count : m_unwritten) total += count;
    if (total == 0) return false;
    std::snprintf(text, size,
                  "%llu %s past the log's size limit not written: %llu Error, %llu Warning, %llu Info, %llu Debug, "
                  "%llu other.",
                  static_cast<unsigned long long>(total), total == 1 ? "row" : "rows",
                  static_cast<unsigned long long>(m_unwritten[0]), static_cast<unsigned long long>(m_unwritten[1]),
                  static_cast<unsigned long long>(m_unwritten[2]), static_cast<unsigned long long>(m_unwritten[3]),
                  static_cast<unsigned long long>(m_unwritten[4]));
    m_unwritten.fill(0);
    return true;
}

void Log::writeLimitCountsLocked() {
    char text[256];
    if (takeLimitCountsLocked(text, sizeof(text))) writeOwnRowLocked("red", "Error", text);
}

void Log::writeStdoutLocked(std::string_view line) {
    if (m_stdoutError != 0) return;
    errno = 0;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    // An output that is only busy now (non-blocking, interrupted) loses this row, not the rest.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
    m_stdoutError = error;
    reportStdoutErrorLocked();
}

void Log::reportNoFileLocked(const std::string& text) {
    writeOwnRowLocked("red", "Error", text);
    // Standard errors too, unless they are standard output (a terminal, one file for both).
    struct stat out {}, errors {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &errors) == 0 && out.st_dev == errors.st_dev &&
        out.st_ino == errors.st_ino && m_stdoutError == 0)
        return;
    const std::string line = text + "\n";
    WriteAllText(STDERR_FILENO, line.data(), line.size());
}

void Log::reportStdoutErrorLocked() {
    if (m_stdoutError == 0 || m_stdoutErrorReported || !hasFile()) return;
    m_stdoutErrorReported = true;
    char text[160];
    std::snprintf(text, sizeof(text), "Standard output cannot be written (%s): the log goes on in its file only.",
                  std::strerror(m_stdoutError));
    if (endingHere())
        writeEndRowLocked(nullptr, "red", "Error", text, nullptr);
    else
        writeOwnRowLocked("red", "Error", text);
}

void Log::writeRowLocked(const LogRow& row, const std::string& fileText) {
    // A file that went (removed, or moved away with its folder) is followed by a new one first,
    // whose row saying why comes before this one.
    const bool hadFile = hasFile();
    std::chrono::system_clock::time_point now;
    if (hadFile || m_fileLost) {
        now = wallNow();
        followFileLocked(now);
    }
    writeStdoutLocked(row.text);
    if (!hasFile()) {
        m_writtenBytes += row.text.size() + 1;
        return;
    }
    keepEarlierLogsBeforeLocked(now);
    // A file made again where there was none: the row's text as the file holds it.
    std::string madeText;
    if (!hadFile) madeText = fileTextLocked(row);
    // The row replaces the footer, which follows it again: the file is whole HTML after every
    // row. One write at the known end of the rows, so that a failed one leaves nothing behind.
    std::string& block = m_writeBuffer;
    block = m_pendingHeader;
    const std::array<std::string_view, 5>& pieces = rowPieces();
    const std::string* parts[] = {&row.time, &row.colour, &row.label, hadFile ? &fileText : &madeText};
    for (size_t i = 0; i < 4; ++i) {
        block += pieces[i];
        block += *parts[i];
    }
    block += pieces[4];
    const size_t rowSize = block.size();
    block += m_footer;
    if (writeAtEndLocked(block)) {
        m_bodyEnd += rowSize;
        m_writtenBytes += rowSize - m_pendingHeader.size();
        m_pendingHeader.clear();
    }
}

bool Log::writeAtEndLocked(const std::string& block) {
    size_t done = 0;
    int error = 0;
    while (done < block.size()) {
        const ssize_t written = ::pwrite(m_fd, block.data() + done, block.size() - done, off_t(m_bodyEnd + done));
        if (written > 0) {
            done += size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            error = written < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (done == block.size()) {
        m_writeFailing = false;
        return true;
    }
    // A full disk, say: the footer goes back where the row began (its blocks were written
    // before) and what part of the row got in is cut off, so the file stays whole; the row is
    // only on stdout. The next row tries again.
    if (::pwrite(m_fd, m_footer.data(), m_footer.size(), off_t(m_bodyEnd)) == ssize_t(m_footer.size()))
        (void)::ftruncate(m_fd, off_t(m_bodyEnd + m_footer.size()));
    if (!m_writeFailing) writeStdoutLocked("LOG WRITING ERROR:  " + std::to_string(error));
    m_writeFailing = true;
    return false;
}

void Log::closeFileLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// --- the game's end ----------------------------------------------------------------------------

namespace {

// A row of the end put together in g_endBlock and written at the end of the rows, in as many
// writes as it takes, the footer after it; nothing is allocated. Its text is escaped as escape()
// does it.
class EndRowWriter {
public:
    EndRowWriter(int fd, uint64_t at) : m_fd(fd), m_at(at) {}

    void put(const char* data, size_t size) {
        while (size > 0 && m_error == 0) {
            if (m_used == sizeof(g_endBlock)) flush();
            const size_t part = std::min(size, sizeof(g_endBlock) - m_used);
            std::memcpy(g_endBlock + m_used, data, part);
            m_used += part;
            data += part;
            size -= part;
        }
    }
    void put(std::string_view text) { put(text.data(), text.size()); }
    void putEscaped(const char* text) {
        bool pairBegun = false;  // a blank that a second one turns into " &nbsp;"
        for (const char* c = text; *c; ++c) {
            const bool blank = *c == ' ';
            switch (*c) {
            case '&': put("&amp;"); break;
            case '<': put("&lt;"); break;
            case '>': put("&gt;"); break;
            case '\n': put("<BR/>\n"); break;
            case ' ': put(pairBegun ? "&nbsp;" : " "); break;
            default: put(c, 1);
            }
            pairBegun = blank && !pairBegun;
        }
    }
    // Writes what is left; the bytes put so far, or 0 with the error number on a failure.
    uint64_t finish(int& error) {
        flush();
        error = m_error;
        return m_error == 0 ? m_written : 0;
    }

private:
    void flush() {
        size_t done = 0;
        while (done < m_used && m_error == 0) {
            const ssize_t n = ::pwrite(m_fd, g_endBlock + done, m_used - done, off_t(m_at + m_written + done));
            if (n > 0)
                done += size_t(n);
            else if (!(n < 0 && errno == EINTR))
                m_error = n < 0 ? errno : ENOSPC;
        }
        m_written += done;
        m_used = 0;
    }

    int m_fd;
    uint64_t m_at;
    uint64_t m_written = 0;
    size_t m_used = 0;
    int m_error = 0;
};

}  // namespace

bool LogLock::tryLockFor(std::chrono::milliseconds wait) {
#if defined(QOR_THREAD_SANITIZER)
    // The C library's timed wait behind try_lock_for (pthread_mutex_clocklock) is one that
    // ThreadSanitizer does not see: told of the lock here, it neither takes the unlock that
    // follows for one of a mutex no one holds nor misses the order the lock gives the rows.
    __tsan_mutex_pre_lock(m_mutex.native_handle(), __tsan_mutex_try_lock);
    const bool locked = m_mutex.try_lock_for(wait);
    __tsan_mutex_post_lock(m_mutex.native_handle(), __tsan_mutex_try_lock | (locked ? 0u : __tsan_mutex_try_lock_failed),
                           0);
#else
    const bool locked = m_mutex.try_lock_for(wait);
#endif
    if (!locked) return false;
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void Log::writeRowsAtOnceFromThisThread() {
    if (endingHere()) return;
    // A lock this thread holds belongs to a row it will never finish: let go, so that the
    // end's rows (and the other threads' rows while the end runs) can take it.
    if (m_mutex.heldByThisThread()) m_mutex.unlock();
    m_endingThread.store(std::this_thread::get_id());
    if (!loggingEnabled()) return;
    const bool locked = lockForTheEnd();
    // What came before the end comes first: a run of folded rows, then the rows this thread's
    // open buffers hold (a buffer that the end cut short never flushes).
    endRepeatsAtTheEndLocked();
    writeBufferedRowsAtTheEndLocked(currentBuffer());
    if (locked) m_mutex.unlock();
}

bool Log::lockForTheEnd() {
    if (m_endWithoutLock) return false;
    if (m_mutex.tryLockFor(kEndLockWait)) return true;
    m_endWithoutLock = true;
    return false;
}

void Log::writeRowAtTheEnd(const char* colour, const char* label, const char* text, const char* html) {
    const bool locked = lockForTheEnd();
    writeEndRowLocked(nullptr, colour, label, text, html);
    if (locked) m_mutex.unlock();
}

void Log::writeEndRowLocked(const char* time, const char* colour, const char* label, const char* text,
                            const char* html) {
    char now[16];
    if (!time) {
        struct tm parts = localNow();
        std::snprintf(now, sizeof(now), "%02d:%02d:%02d: ", parts.tm_hour, parts.tm_min, parts.tm_sec);
        time = now;
    }
    writeStdoutLocked(text);
    const size_t textSize = std::strlen(text);
    if (!hasFile()) {
        m_writtenBytes += textSize + 1;
        return;
    }
    // As writeRowLocked: the row where the footer was, the footer after it.
    EndRowWriter row(m_fd, m_bodyEnd);
    row.put(m_pendingHeader);
    const std::array<std::string_view, 5>& pieces = rowPieces();
    row.put(pieces[0]);
    row.put(time, std::strlen(time));
    row.put(pieces[1]);
    row.put(colour, std::strlen(colour));
    row.put(pieces[2]);
    row.put(label, std::strlen(label));
    row.put(pieces[3]);
    if (html)
        row.put(html, std::strlen(html));
    else
        row.putEscaped(text);
    row.put(pieces[4]);
    int error = 0;
    const uint64_t rowSize = row.finish(error);
    EndRowWriter footer(m_fd, m_bodyEnd + rowSize);
    if (error == 0) {
        footer.put(m_footer);
        footer.finish(error);
    }
    if (error == 0) {
        m_bodyEnd += rowSize;
        m_writtenBytes += rowSize - m_pendingHeader.size();
        m_pendingHeader.clear();
        m_writeFailing = false;
        return;
    }
    // As writeAtEndLocked: the file left as it was.
    if (::pwrite(m_fd, m_footer.data(), m_footer.size(), off_t(m_bodyEnd)) == ssize_t(m_footer.size()))
        (void)::ftruncate(m_fd, off_t(m_bodyEnd + m_footer.size()));
    if (!m_writeFailing) {
        char line[48];
        std::snprintf(line, sizeof(line), "LOG WRITING ERROR:  %d", error);
        writeStdoutLocked(line);
    }
    m_writeFailing = true;
}

void Log::endRepeatsAtTheEndLocked() {
    if (m_repeatPeriod == 0) return;
    // As endRepeatsLocked at the log's end: the folded rows are the newest in the history.
    const uint64_t period = uint64_t(m_repeatPeriod);
    const uint64_t groups = m_repeated / period;
    const uint64_t begun = m_repeated % period;
    m_repeatPeriod = 0;
    m_repeated = 0;
    if (groups > 0) {
        const LogRow& labelled = mostSevereLocked(period, m_historyEnd);
        char text[96];
        formatRepeatCount(text, sizeof(text), period, groups);
        writeEndRowLocked(nullptr, labelled.colour.c_str(), labelled.label.c_str(), text, nullptr);
    }
    for (uint64_t i = m_historyEnd - begun; i < m_historyEnd; ++i) {
        const LogRow& row = m_history[i % kHistorySize].row;
        writeEndRowLocked(row.time.c_str(), row.colour.c_str(), row.label.c_str(), row.text.c_str(),
                          row.html.empty() ? nullptr : row.html.c_str());
    }
}

void Log::writeBufferedRowsAtTheEndLocked(LogBuffer* buffer) {
    if (!buffer) return;
    // The outer buffers' rows came first.
    writeBufferedRowsAtTheEndLocked(buffer->m_previous);
    if (buffer->m_taken) return;
    buffer->m_taken = true;
    for (const LogRow& row : buffer->m_rows)
        writeEndRowLocked(row.time.c_str(), row.colour.c_str(), row.label.c_str(), row.text.c_str(),
                          row.html.empty() ? nullptr : row.html.c_str());
}

void Log::finishAtTheEnd() {
    const bool locked = lockForTheEnd();
    if (!m_finished) {
        m_finished = true;
        if (loggingEnabled()) {
            // As finishLocked: rows folded since, the counts past the size limit, the last row.
            endRepeatsAtTheEndLocked();
            char text[256];
            if (takeLimitCountsLocked(text, sizeof(text))) writeEndRowLocked(nullptr, "red", "Error", text, nullptr);
            writeEndRowLocked(nullptr, "black", "Info", "Log finished.", nullptr);
        }
        closeFileLocked();
    }
    if (locked) m_mutex.unlock();
}

void Log::init(const std::string& folder) { init(FolderPlace::at(folder)); }

std::string Log::getFileName() const {
    // A folder in the game's folder goes where that folder goes.
    if (m_place.isInGameFolder() && !m_fileName.empty()) {
        const std::string folder = m_place.path();
        if (!folder.empty()) return (fs::path(folder) / fs::path(m_fileName).filename()).string();
    }
    return m_fileName;
}

int Log::openFileLocked(const std::string& folder, const std::string& path, const struct tm& begun) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) return errno != 0 ? errno : EIO;
    char header[512];
    const int length = std::snprintf(header, sizeof(header), kHeaderTemplate, begun.tm_mday, begun.tm_mon + 1,
                                     begun.tm_year + 1900, begun.tm_hour, begun.tm_min, begun.tm_sec, "");
    m_bodyEnd = 0;
    m_writeFailing = false;
    // Without room for it now, the header goes with the first row that fits.
    m_pendingHeader.assign(header, std::min(size_t(std::max(length, 0)), sizeof(header) - 1));
    if (writeAtEndLocked(m_pendingHeader + m_footer)) {
        m_bodyEnd = m_pendingHeader.size();
        m_pendingHeader.clear();
    }
    m_writtenBytes += m_bodyEnd + m_footer.size();
    noteFolderLocked(folder);
    return 0;
}

void Log::init(const FolderPlace& place) {
    if (!loggingEnabled()) return;
    std::string unreachable;
    const std::string folder = place.path(&unreachable);
    info("Log.init('%s')", folder.c_str());
    std::error_code ec;
    // Why the folder could not be made: the file's open would only say that it is not there.
    int folderError = 0;
    if (folder.empty()) {
        folderError = ENOENT;
    } else if (fs::exists(folder, ec)) {
        info("Storage folder '%s' exists.", folder.c_str());
    } else {
        info("Creating storage folder '%s'.", folder.c_str());
        folderError = MakeFolderFor(folder);
    }
    const std::chrono::system_clock::time_point start = wallNow();
    if (!folder.empty()) LogFolder::removeOldLogs(folder, kKeptOldLogs, start);

    const struct tm now = LogFolder::localTime(start);
    const std::string path = folder.empty() ? std::string() : LogFolder::newFilePath(folder, now);
    if (!path.empty()) info("Creating log file '%s'", path.c_str());

    {
        std::lock_guard<LogLock> lock(m_mutex);
        endRepeatsLocked(true);
        writeLimitCountsLocked();
        closeFileLocked();
        // A new file: repetition is spotted afresh and the size limit counts from its header.
        m_historyEnd = 0;
        m_streak.fill(0);
        m_limitReached = false;
        m_writtenBytes = 0;
        m_place = place;
        m_fileName = path;
        m_fileLost = false;
        m_lookAtFolder.store(false);
        m_lastWritten = start;
        m_folderLooked = start;
        const int openError = path.empty() ? ENOENT : openFileLocked(folder, path, now);
        if (openError == 0) {
            // Standard output that failed before there was a file.
            m_stdoutErrorReported = false;
            reportStdoutErrorLocked();
        } else {
            // The rows that follow stay on stdout.
            writeStdoutLocked("LOG OPENING ERROR:  " + std::to_string(openError));
            const std::string why =
                folder.empty() ? unreachable
                : folderError != 0 && (openError == ENOENT || openError == ENOTDIR)
                    ? "its folder cannot be made (" + std::string(std::strerror(folderError)) + ")"
                    : std::string(std::strerror(openError));
            reportNoFileLocked("The log file '" + (path.empty() ? folder : path) + "' cannot be made: " + why +
                               ". The log goes to standard output only.");
        }
    }

    const SystemTraits& traits = SystemTraits::current();
    const std::string line(118, '-');
    {
        LogBuffer block;
        custom("orange", line.c_str(), "%s", "");
        custom("orange", "OS Version", "%s", traits.m_osVersion.c_str());
        custom("orange", "OS", "%s", traits.m_osName.c_str());
        custom("orange", "Computer", "%s", traits.m_computerName.c_str());
        custom("orange", "Language", "%s", traits.m_language.c_str());
        custom("orange", "Processor", "%s", traits.m_processor.c_str());
        custom("orange", "Memory", "%s", traits.m_memory.c_str());
        custom("orange", "Video", "%s", traits.m_video.c_str());
        custom("orange", line.c_str(), "%s", "");
    }
    info("Version build:%s", buildStamp().c_str());
}

LogBuffer::LogBuffer() {
    LogBuffer*& innermost = Log::currentBuffer();
    m_previous = innermost;
    innermost = this;
}

LogBuffer::~LogBuffer() {
    LogBuffer*& innermost = Log::currentBuffer();
    if (innermost != this) {
        reportAssertion("INSTANCE(Log)->m_buffer == this", __FILE__, __LINE__, __PRETTY_FUNCTION__);
        // Destroyed out of order: unlink this buffer so that no newer buffer keeps pointing at it.
        for (LogBuffer* newer = innermost; newer != nullptr; newer = newer->m_previous) {
            if (newer->m_previous == this) {
                newer->m_previous = m_previous;
                break;
            }
        }
    }
    innermost = m_previous;
    if (!m_taken && !m_rows.empty()) {
        if (innermost) {
            for (LogRow& row : m_rows) innermost->append(std::move(row));
        } else {
            INSTANCE(Log)->writeRows(m_rows);
        }
    }
}

std::string LogBuffer::getContent() {
    m_taken = true;
    std::string content;
    for (const LogRow& row : m_rows) {
        content += row.text;
        content += "\n";
    }
    return content;
}

void scriptAllowDebug(const std::string& category, bool allow) { INSTANCE(Log)->allowDebug(category, allow); }
void scriptWriteDebug(const std::string& category, const std::string& text) {
    INSTANCE(Log)->debug(category, "%s", text.c_str());
}
void scriptWriteInfo(const std::string& text) { INSTANCE(Log)->info("%s", text.c_str()); }
void scriptWriteWarning(const std::string& text) { INSTANCE(Log)->warning("%s", text.c_str()); }
void scriptWriteError(const std::string& text) { INSTANCE(Log)->error("%s", text.c_str()); }

void reportAssertion(const char* expression, const char* file, int line, const char* function) {
    const std::string head = std::string("ASSERTION FAILED - (") + expression + ")";
    const std::string place = std::string(file) + " (" + std::to_string(line) + ") " + function;
    INSTANCE(Log)->errorWithMarkup(head + "\n<br>" + place, Log::escape(head) + "\n<br>" + Log::escape(place));
}

}  // namespace QOREngine
