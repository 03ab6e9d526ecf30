#pragma once
// The HTML log: one file per run, valid HTML after every row, four levels and debug categories.
#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Core/Singleton.h"

#if defined(__GNUC__)
#define QOR_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QOR_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

namespace QOREngine {

struct LogRow {
    std::string time;
    const char* colour = "";
    const char* label = "";
    std::string text;
    // The row as HTML when the engine added markup of its own (bold, line breaks) to an escaped
    // message; empty: the text is escaped whole.
    std::string html;
};

class LogBuffer;

class Log : public Singleton<Log> {
public:
    static constexpr size_t kFormatBufferSize = 16384;
    static constexpr size_t kKeptOldLogs = 4;

    // Creates this run's file in the folder (old logs beyond the kept number are removed first).
    void init(const std::string& folder);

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

    const std::string& getFileName() const { return m_fileName; }
    const std::string& getFolder() const { return m_folder; }
    const std::string& getFooter() const { return m_footer; }

    // Escapes a row's text for the HTML file.
    static std::string escape(const std::string& text);
    // Whether a file name looks like one of the engine's own log files ("log-*.html").
    static bool isLogFileName(const std::string& name);
    // Whether rows are written at all (the descriptor's logging switch; on without an application).
    static bool loggingEnabled();

    // The innermost active buffer of the calling thread.
    static LogBuffer*& currentBuffer();

    // Writes rows to the file (and stdout); used by buffer flushes. A row equal to the one written
    // before it (level and text) is counted, not written: when a different row comes, or the log
    // ends, one "repeated N times" row stands for the copies.
    void writeRows(const std::vector<LogRow>& rows);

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
    void removeOldLogs();
    void dispatchRow(LogRow&& row);
    // Under m_mutex.
    void writeRowLocked(const LogRow& row);
    void writeRepeatsLocked();
    void closeFileLocked();

    std::string m_folder;
    std::string m_fileName;
    // The file stays open for the whole run; rows go where the footer starts.
    FILE* m_file = nullptr;
    long m_bodyEnd = 0;
    // The last row written, and how many copies of it came since.
    LogRow m_lastRow;
    bool m_hasLastRow = false;
    uint64_t m_repeats = 0;
    const std::string m_footer;
    std::set<std::string> m_allowedDebugCategories;
    mutable std::mutex m_debugMutex;
    std::mutex m_mutex;
    char m_formatBuffer[kFormatBufferSize];
    static std::atomic<ErrorHook> s_errorHook;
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
