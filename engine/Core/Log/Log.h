#pragma once
// The HTML log: one file per run, valid HTML after every row, four levels and debug categories.
#include <cstdarg>
#include <cstdio>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Core/Singleton.h"
#include "Utilities/StorageFolder.h"

#if defined(__GNUC__)
#define QOR_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QOR_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

namespace QOREngine {

struct LogRow {
    std::string time;
    std::string colour;
    std::string label;
    std::string text;
    // The row as HTML when the engine added markup of its own (bold, line breaks) to an escaped
    // message; empty: the text is escaped whole.
    std::string html;
};

class LogBuffer;

// The log's lock, which knows the thread holding it: the game's end may come on a thread that
// was stopped inside a row (an allocation that failed where nothing could catch it).
class LogLock {
public:
    void lock() {
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool tryLockFor(std::chrono::milliseconds wait);
    bool heldByThisThread() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::timed_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};

class Log : public Singleton<Log> {
public:
    static constexpr size_t kFormatBufferSize = 16384;
    static constexpr size_t kKeptOldLogs = 4;
    // What one run may write to its file (and to stdout): past it rows are only counted.
    static constexpr uint64_t kDefaultSizeLimit = uint64_t(64) << 20;
    // The longest group of rows whose repetition is folded into a count.
    static constexpr int kMaxRepeatPeriod = 16;
    // While a group keeps repeating, its count is written at least this often.
    static constexpr std::chrono::seconds kRepeatReportInterval{60};

    // Creates this run's file in the folder. First the log files there are put in the order they
    // were last written (by their files' times, not their names) and all but the kept number of
    // the last ones are removed. A log file that goes while the game runs (removed, or moved away
    // with its folder) is followed by a new one at the folder's place holding the run's rows so
    // far, a row saying why; a folder inside the game's folder is wherever the game's folder is now.
    void init(const std::string& folder);
    void init(const FolderPlace& folder);
    // The log's closing rows ("Log finished.") and its file closed, the object left in place: for
    // a process that ends at once while other threads may still be writing rows (those go to
    // stdout only then). The destructor finishes a log that was not finished.
    void finish();
    // For the game's immediate end, on the thread that carries it out: from here on that thread's
    // rows (and the log's closing rows, when it finishes the log) need no memory. Each is put
    // together in storage the log keeps for it and written at once, in the order it comes: past
    // any row buffer, the repetition folding (a run of folded rows is counted first) and the size
    // limit. The rows that thread's open buffers hold are written first. The lock that thread
    // holds (the end came from inside a row) is let go; one that another thread does not let go
    // within a second (it stopped for good while holding it) is not waited for again.
    void writeRowsAtOnceFromThisThread();

    void error(const char* format, ...) QOR_PRINTF_FORMAT(2, 3);
    void warning(const char* format, ...) QOR_PRINTF_FORMAT(2, 3);
    void info(const char* format, ...) QOR_PRINTF_FORMAT(2, 3);
    void debug(const std::string& category, const char* format, ...) QOR_PRINTF_FORMAT(3, 4);
    // A row with its own colour and label (the system block at the top of the file).
    void custom(const char* colour, const char* label, const char* format, ...) QOR_PRINTF_FORMAT(4, 5);
    // An error row whose file form is given as HTML: the message parts escaped by the caller, the
    // engine's own markup kept. text is what buffers and stdout see.
    void errorWithMarkup(const std::string& text, const std::string& html);

    void allowDebug(const std::string& category, bool allow);
    bool isDebugAllowed(const std::string& category) const;

    // This run's file where it is now ("" before init).
    std::string getFileName() const;
    std::string getFolder() const { return m_place.path(); }
    // Something else saw the folders around the log's go (the storage folder): the next row looks
    // at the log's own folder at once.
    void lookAtFolderAtNextRow() { m_lookAtFolder.store(true, std::memory_order_relaxed); }
    const std::string& getFooter() const { return m_footer; }

    // Escapes a row's text for the HTML file.
    static std::string escape(const std::string& text);
    // A one-line text as it was before escape (its signs; line breaks are not undone).
    static std::string unescape(const std::string& text);
    // Whether a file name looks like one of the engine's own log files ("log-*.html").
    static bool isLogFileName(const std::string& name);
    // Whether rows are written at all (the descriptor's logging switch; on without an application).
    static bool loggingEnabled();

    // The innermost active buffer of the calling thread.
    static LogBuffer*& currentBuffer();

    // Writes rows to the file (and stdout); used by buffer flushes. Repetition is folded: a row
    // equal to the one before it (level and text, the script stack included), or a group of up to
    // kMaxRepeatPeriod rows that repeats the group before it, is counted, not written; one
    // "repeated N times" row stands for the copies when something else comes, when the log ends,
    // and at least once every kRepeatReportInterval while the copies go on. Past the size limit
    // one row says so and later rows are only counted by level, the counts written at the end.
    void writeRows(std::vector<LogRow>& rows);

    // The run's size limit in bytes of the file (of stdout without a file); for tests.
    void setSizeLimit(uint64_t bytes);
    uint64_t getSizeLimit() const;
    // The clock of the periodic repeat counts; null: the steady clock. For tests.
    using ClockFunction = std::chrono::steady_clock::time_point (*)();
    static void setClockForTests(ClockFunction clock) { s_clock.store(clock); }
    // The wall clock of the file's name, the rows' times and the order of the old logs; null: the
    // system's. For tests.
    using WallClockFunction = std::chrono::system_clock::time_point (*)();
    static void setWallClockForTests(WallClockFunction clock);

    // Called when a row is produced while a script-call-stack provider is set (error rows only).
    using ErrorHook = void (*)(std::string& text);
    static void setErrorHook(ErrorHook hook) { s_errorHook.store(hook); }

protected:
    Log();
    ~Log() override;

private:
    friend class LogBuffer;
    void write(const char* colour, const char* label, const char* format, va_list args);
    LogRow startRow(const char* colour, const char* label);
    void finishRow(LogRow&& row);
    // Before a row is written: when the clock went back since the last one, the other logs dated
    // after now are dated back before it, so that this run stays the one written last.
    void keepEarlierLogsBeforeLocked(std::chrono::system_clock::time_point now);
    // Makes the file (truncating) with its header and footer; the error number, 0 when it is made.
    int openFileLocked(const std::string& folder, const std::string& path, const struct tm& begun);
    // The file's folder work while the game runs, in LogFolder.cpp. The folder the file is in,
    // for the looks at the log's place:
    void noteFolderLocked(const std::string& folder);
    // Before a row is written to the file, at most once a second (at once after
    // lookAtFolderAtNextRow, and before the log's closing rows): a file that has no name left
    // (removed) or whose folder is no longer at the log's place (moved away) is followed by a new
    // one holding all that the old one holds, the rows written to it since the last look too.
    void followFileLocked(std::chrono::system_clock::time_point now);
    enum class FileGone { Removed, FolderMoved, Lost };
    void makeFileAgainLocked(std::chrono::system_clock::time_point now, FileGone how);
    // Makes the file (truncating) holding what the open file `from` holds (the header and the rows
    // so far) and the footer; the error number of its open, 0 when it is made. copyError: why the
    // rows could not be copied (no file is made then).
    int carryFileLocked(int from, const std::string& folder, const std::string& path, int& copyError);
    void dispatchRow(LogRow&& row);
    // Under m_mutex.
    void takeRowLocked(LogRow&& row);
    void acceptRowLocked(LogRow&& row);
    // Writes a row unless the size limit is reached (then counts it); `force` writes it anyway
    // (the log's own closing rows).
    void emitLocked(const LogRow& row, bool force = false);
    // Writes to stdout and the file; fileText is the file's form of the text (fileTextLocked).
    void writeRowLocked(const LogRow& row, const std::string& fileText);
    // A row of the log's own (a count, the limit's notice, the last row), written past the limit.
    void writeOwnRowLocked(const char* colour, const char* label, std::string text);
    // Whether the row fits under the size limit; when it does not, the limit is reached.
    bool fitsLocked(const LogRow& row, const std::string& fileText);
    // Ends a run of folded rows: the count of whole groups, then the rows of a group begun.
    // `force`: the log ends or changes files (no row ends the run, the limit is not looked at).
    void endRepeatsLocked(bool force = false);
    // The count row of `groups` copies of the `period` rows that end before history index groupEnd.
    void writeRepeatCountLocked(uint64_t groups, bool force, uint64_t period, uint64_t groupEnd);
    // The row whose level labels that count: the group's most severe one.
    const LogRow& mostSevereLocked(uint64_t period, uint64_t groupEnd) const;
    void reachLimitLocked();
    void writeLimitCountsLocked();
    // The text of the counts row of the rows past the size limit, written into `text` (the
    // counts then cleared); false when there are none.
    bool takeLimitCountsLocked(char* text, size_t size);
    uint64_t rowSizeLocked(const LogRow& row, const std::string& fileText) const;
    // The row's text as the file holds it (its markup, or the text escaped); empty without a file.
    std::string fileTextLocked(const LogRow& row) const;
    void closeFileLocked();
    void finishLocked();
    bool hasFile() const { return m_fd >= 0; }
    // Writes the block where the rows end; on a failure the file is left as it was.
    bool writeAtEndLocked(const std::string& block);
    // Writes to stdout until a write there fails (a pipe whose reader went, a full disk): from then
    // on the rows go to the file only, and one row in it says why (written when the file opens,
    // for a failure before that).
    void writeStdoutLocked(std::string_view line);
    static std::chrono::steady_clock::time_point now();

    FolderPlace m_place;
    // This run's file as it was made (its folder's place is followed by getFileName).
    std::string m_fileName;
    // The folder the file was made in, the last look at it, whether a look was asked for, and
    // whether the file went and no new one could be made (the rows then go to stdout only).
    uint64_t m_folderDevice = 0, m_folderInode = 0;
    std::chrono::system_clock::time_point m_folderLooked;
    std::atomic<bool> m_lookAtFolder{false};
    bool m_fileLost = false;
    // When this run last wrote its file (by the log's wall clock).
    std::chrono::system_clock::time_point m_lastWritten;
    // The file stays open for the whole run; rows go where the footer starts.
    int m_fd = -1;
    uint64_t m_bodyEnd = 0;
    // The header when it could not be written yet (a full disk), the last write's failure, and
    // the buffer each row is put together in.
    std::string m_pendingHeader;
    bool m_writeFailing = false;
    std::string m_writeBuffer;
    // A failed stdout write stops stdout for the rest of the run (its error number, 0 while it works),
    // and whether a file has said so.
    int m_stdoutError = 0;
    bool m_stdoutErrorReported = false;
    void reportStdoutErrorLocked();
    // This run's file could not be made: the row on standard output and on standard errors.
    void reportNoFileLocked(const std::string& text);
    // The last rows that came (written or folded), newest at m_historyEnd - 1, for spotting
    // repetition; each with a hash of its level and text.
    struct HistoryRow {
        LogRow row;
        size_t hash = 0;
    };
    // A power of two, so that the ring index is a mask; it holds a group and the row after it.
    static constexpr uint64_t kHistorySize = 32;
    static_assert((kHistorySize & (kHistorySize - 1)) == 0 && kHistorySize > kMaxRepeatPeriod, "ring size");
    std::array<HistoryRow, kHistorySize> m_history;
    uint64_t m_historyEnd = 0;  // rows that came since the history began
    // m_streak[p - 1]: how many rows in a row equalled the row p places before them.
    std::array<uint64_t, kMaxRepeatPeriod> m_streak{};
    // The run of folded rows: the group's length (0: none) and the rows folded so far.
    int m_repeatPeriod = 0;
    uint64_t m_repeated = 0;
    std::chrono::steady_clock::time_point m_repeatReported;
    uint64_t m_literalTail = 0;
    // The size limit: bytes written this run, and the rows counted (not written) past it.
    uint64_t m_sizeLimit = kDefaultSizeLimit;
    uint64_t m_writtenBytes = 0;
    bool m_limitReached = false;
    bool m_finished = false;
    std::array<uint64_t, 5> m_unwritten{};  // Error, Warning, Info, Debug, others
    const std::string m_footer;
    std::set<std::string> m_allowedDebugCategories;
    mutable std::mutex m_debugMutex;
    mutable LogLock m_mutex;
    char m_formatBuffer[kFormatBufferSize];
    // The game's end (writeRowsAtOnceFromThisThread): the thread whose rows are written at once,
    // and whether the lock is no longer waited for.
    std::atomic<std::thread::id> m_endingThread{};
    bool m_endWithoutLock = false;
    bool endingHere() const {
        return m_endingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    bool lockForTheEnd();
    void writeRowAtTheEnd(const char* colour, const char* label, const char* text, const char* html);
    // Under the lock when it could be had. A null time: now.
    void writeEndRowLocked(const char* time, const char* colour, const char* label, const char* text,
                           const char* html);
    void endRepeatsAtTheEndLocked();
    void writeBufferedRowsAtTheEndLocked(LogBuffer* buffer);
    void finishAtTheEnd();
    static std::atomic<ErrorHook> s_errorHook;
    static std::atomic<ClockFunction> s_clock;
};

// Collects the rows logged on this thread while it is the innermost buffer; they reach the log
// as one block when the buffer goes, unless getContent took them as text.
class LogBuffer {
public:
    LogBuffer();
    ~LogBuffer();
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    std::string getContent();
    void append(LogRow&& row) { m_rows.push_back(std::move(row)); }

private:
    friend class Log;
    std::vector<LogRow> m_rows;
    bool m_taken = false;
    LogBuffer* m_previous = nullptr;
};

// What the script functions AllowDebug, WriteDebug, WriteInfo, WriteWarning and WriteError do:
// the script's text is the argument of "%s", so percent signs in it are printed as they are.
void scriptAllowDebug(const std::string& category, bool allow);
void scriptWriteDebug(const std::string& category, const std::string& text);
void scriptWriteInfo(const std::string& text);
void scriptWriteWarning(const std::string& text);
void scriptWriteError(const std::string& text);

}  // namespace QOREngine

#define QOR_LOG_ERROR(...) INSTANCE(::QOREngine::Log)->error(__VA_ARGS__)
#define QOR_LOG_WARNING(...) INSTANCE(::QOREngine::Log)->warning(__VA_ARGS__)
#define QOR_LOG_INFO(...) INSTANCE(::QOREngine::Log)->info(__VA_ARGS__)
#define QOR_LOG_DEBUG(category, ...)                                                  \
    do {                                                                              \
        if (INSTANCE(::QOREngine::Log)->isDebugAllowed(category))                      \
            INSTANCE(::QOREngine::Log)->debug(category, __VA_ARGS__);                  \
    } while (0)
