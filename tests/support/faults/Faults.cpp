// The plan of failing calls and the paths behind open descriptors; see Faults.h.
#include "support/faults/Faults.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// The C library's own allocator, which the sanitizers' malloc and free stand in front of.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* memory);

namespace QORFaults {

namespace {

constexpr long kKillSelf = -1;

struct Rule {
    std::vector<std::string> ops;
    std::string path;
    std::string after;     // counts nothing until a call on a path holding this text was seen (then cleared)
    long nth = 1;
    long count = 1;
    int error = EIO;
    bool hasResult = false;
    long result = 0;
    bool block = false;
    long part = 0;
    unsigned long size = 0;  // only calls asking at least this many bytes count (0: any call)
    int thread = 0;          // 1: only calls on the main thread; 2: only on the others; 3: on threads named so
    std::string threadName;  // (3) the text the calling thread's name holds
    bool afterFault = false; // counts nothing until a call failed (by any rule)
    long kill = 0;           // a process ended before the call fails or goes on (kKillSelf: this one)
    bool pass = false;       // the call goes on as if it had not failed
    bool hold = false;       // a failed call waits for the process's immediate end, then goes on
    std::string until;       // a failed call first waits until a file is at this path
    long seen = 0;
};

// The paths behind descriptors and objects live in the C library's own heap, past any
// sanitizer's malloc. A sanitizer opens and closes files from inside its own report (its
// symbolizer reads the debug files through the open and close in front of it, these ones), and
// there ThreadSanitizer hands out and takes back memory from a heap of its own: a table that grew
// or shrank there would give one heap's block back to the other, and the report ends in a crash.
template <class T>
struct OwnHeap {
    using value_type = T;
    OwnHeap() = default;
    template <class U>
    OwnHeap(const OwnHeap<U>&) {}
    T* allocate(std::size_t n) {
        void* memory = __libc_malloc(n * sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { __libc_free(memory); }
    template <class U>
    bool operator==(const OwnHeap<U>&) const { return true; }
    template <class U>
    bool operator!=(const OwnHeap<U>&) const { return false; }
};
using OwnText = std::basic_string<char, std::char_traits<char>, OwnHeap<char>>;
template <class Key>
using PathTable = std::unordered_map<Key, OwnText, std::hash<Key>, std::equal_to<Key>,
                                     OwnHeap<std::pair<const Key, OwnText>>>;

struct State {
    std::mutex mutex;
    std::vector<Rule> rules;
    long injected = 0;
    int log = 0;  // 1: failed calls; 2: every counted call
    PathTable<int> fds;
    PathTable<const void*> pointers;
};

// Never destroyed: calls come until the process's last moment, from any thread.
State& state() {
    static State* instance = new State;
    return *instance;
}

const struct {
    const char* name;
    int value;
} kErrors[] = {{"EIO", EIO},       {"ENOENT", ENOENT}, {"ESTALE", ESTALE}, {"ENOMEM", ENOMEM}, {"EINTR", EINTR},
               {"EAGAIN", EAGAIN}, {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
               {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EROFS", EROFS},   {"EBADF", EBADF},   {"ENOLCK", ENOLCK},
               {"EFBIG", EFBIG},   {"ENOTDIR", ENOTDIR}, {"EEXIST", EEXIST}, {"EBUSY", EBUSY}, {"ETIMEDOUT", ETIMEDOUT},
               {"EXDEV", EXDEV}};

// The smallest size field of the rules that count "new" (0: none does), read by every allocation
// without the lock.
std::atomic<unsigned long> g_smallestSizedNew{0};
// Set while this thread decides: what the decision allocates itself goes through unplanned, and
// so does a call that comes back into the library from inside its own bookkeeping (a sanitizer
// reporting on one of its allocations opens files to symbolize the report): the state's lock is
// this thread's already.
__thread bool t_deciding __attribute__((tls_model("initial-exec"))) = false;

// The state's lock, held with the thread's allocations left out of the plan (the bookkeeping
// allocates under it).
class Locked {
public:
    explicit Locked(std::mutex& mutex) : m_was(t_deciding), m_lock(mutex) { t_deciding = true; }
    ~Locked() { t_deciding = m_was; }

private:
    bool m_was;
    std::lock_guard<std::mutex> m_lock;
};

bool parseNumber(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool parseRule(const std::string& text, Rule& rule) {
    const std::vector<std::string> fields = split(text, ':');
    for (const std::string& op : split(fields[0], ','))
        if (!op.empty()) rule.ops.push_back(op);
    if (rule.ops.empty()) return false;
    for (size_t i = 1; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        if (equals == std::string::npos) return false;
        const std::string key = fields[i].substr(0, equals), value = fields[i].substr(equals + 1);
        long number = 0;
        if (key == "path") {
            rule.path = value;
        } else if (key == "after" && !value.empty()) {
            rule.after = value;
        } else if (key == "nth" && parseNumber(value, number) && number >= 0) {
            rule.nth = number;
        } else if (key == "count" && parseNumber(value, number) && number >= 0) {
            rule.count = number;
        } else if (key == "errno") {
            bool known = parseNumber(value, number) && number > 0;
            for (const auto& error : kErrors)
                if (value == error.name) number = error.value, known = true;
            if (!known) return false;
            rule.error = static_cast<int>(number);
        } else if (key == "ret" && parseNumber(value, number)) {
            rule.hasResult = true;
            rule.result = number;
        } else if (key == "block") {
            rule.block = value == "1";
        } else if (key == "part" && parseNumber(value, number) && number > 0) {
            rule.part = number;
        } else if (key == "size" && parseNumber(value, number) && number > 0) {
            rule.size = static_cast<unsigned long>(number);
        } else if (key == "thread" && !value.empty()) {
            rule.thread = value == "main" ? 1 : value == "other" ? 2 : 3;
            if (rule.thread == 3) rule.threadName = value;
        } else if (key == "afterfault") {
            rule.afterFault = value == "1";
        } else if (key == "kill" && value == "self") {
            rule.kill = kKillSelf;
        } else if (key == "kill" && parseNumber(value, number) && number > 0) {
            rule.kill = number;
        } else if (key == "pass") {
            rule.pass = value == "1";
        } else if (key == "hold") {
            rule.hold = value == "1";
        } else if (key == "until" && !value.empty()) {
            rule.until = value;
        } else {
            return false;
        }
    }
    return true;
}

bool setPlan(const char* plan) {
    std::vector<Rule> rules;
    bool parsed = true;
    if (plan && *plan) {
        for (const std::string& text : split(plan, ';')) {
            if (text.empty()) continue;
            Rule rule;
            if (!parseRule(text, rule)) {
                parsed = false;
                rules.clear();
                break;
            }
            rules.push_back(rule);
        }
    }
    unsigned long smallest = 0;
    for (const Rule& rule : rules)
        for (const std::string& op : rule.ops)
            if (op == "new") smallest = smallest == 0 ? std::max(rule.size, 1ul) : std::min(smallest, std::max(rule.size, 1ul));
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    all.rules = std::move(rules);
    all.injected = 0;
    g_smallestSizedNew.store(smallest);
    return parsed;
}

// Straight to the kernel: the interposed write would count it.
void say(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const long n = ::syscall(SYS_write, 2, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

__attribute__((constructor)) void readPlanFromEnvironment() {
    // The standard streams by names that no file has, so that a plan can aim at them.
    static const char* const kStreams[] = {"<stdin>", "<stdout>", "<stderr>"};
    State& all = state();
    for (int fd = 0; fd <= 2; ++fd) all.fds[fd] = kStreams[fd];
    all.pointers[stdin] = kStreams[0];
    all.pointers[stdout] = kStreams[1];
    all.pointers[stderr] = kStreams[2];
    const char* log = std::getenv("QOR_FAULTS_LOG");
    state().log = !log || !*log || std::strcmp(log, "0") == 0 ? 0 : std::strcmp(log, "2") == 0 ? 2 : 1;
    const char* plan = std::getenv("QOR_FAULTS");
    if (plan && *plan && !setPlan(plan)) say(std::string("qor-faults: the plan '") + plan + "' does not parse\n");
}

// Ends a process (the test's own X server, say) and waits until it is gone: its connections are
// closed by then.
void endProcess(long pid) {
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0 || handle < 0) {
        if (handle >= 0) ::close(handle);
        return;
    }
    pollfd gone{handle, POLLIN, 0};
    while (::poll(&gone, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(handle);
}

// The calls held until the process's immediate end (hold=1), and the threads let go then that
// have not called the same operation again since. Never destroyed, as the state.
struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;  // held calls, counted when decided (before their threads wait)
    int back = 0;  // of those, the ones whose threads called the operation again after they were let go
    bool ending = false;
    struct LetGo {
        pid_t thread;
        const char* op;  // the interposer's name for it (a literal)
    };
    LetGo letGo[64];  // threads let go that have not called their operation again since
    int letGoCount = 0;
};

// In static storage: the end asks for it from inside _exit, where a plan may refuse allocations.
Held& held() {
    alignas(Held) static unsigned char storage[sizeof(Held)];
    static Held* instance = new (storage) Held;
    return *instance;
}

std::atomic<bool> g_ending{false};

pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// A thread that the end let go calls its operation again: what it did between the two calls is
// done, and the end need not wait for it any longer.
void noteCallAfterTheEnd(const char* op) {
    if (!g_ending.load(std::memory_order_acquire)) return;
    const pid_t self = threadId();
    Held& h = held();
    std::lock_guard<std::mutex> lock(h.mutex);
    for (int i = 0; i < h.letGoCount; ++i) {
        if (h.letGo[i].thread != self || std::strcmp(h.letGo[i].op, op) != 0) continue;
        h.letGo[i] = h.letGo[--h.letGoCount];
        ++h.back;
        h.changed.notify_all();
        return;
    }
}

// A wait for good that no rule counts (the interposed pause would count it).
[[noreturn]] void waitForGood() {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (;;) ::sigsuspend(&mask);
}

// A call's wait until a file is at `path` (a test's gate), signals taken on the way.
void waitForFile(const std::string& path) {
    const timespec step{0, 1000000};
    while (::access(path.c_str(), F_OK) != 0) ::nanosleep(&step, nullptr);
}

// The held call's wait: until the process ends, then it goes on.
void holdUntilTheEnd(const char* op) {
    Held& h = held();
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&h] { return h.ending; });
    if (h.letGoCount < static_cast<int>(sizeof(h.letGo) / sizeof(h.letGo[0])))
        h.letGo[h.letGoCount++] = Held::LetGo{threadId(), op};
    else
        ++h.back;  // not waited for
}

bool decide(const char* op, const char* path, unsigned long size, qor_fault* fault) {
    if (t_deciding) return false;
    noteCallAfterTheEnd(op);
    bool fail = false, block = false, pass = false, hold = false;
    long kill = 0;
    std::string logged, until;
    int thread = 0;  // 1 on the main thread, 2 on another: looked up when a rule asks
    char threadName[16] = "";  // the calling thread's name, looked up when a rule asks
    {
        State& all = state();
        Locked lock(all.mutex);
        for (Rule& rule : all.rules) {
            if (!rule.after.empty()) {
                // Armed by a call of any operation on its trigger path; that call itself is not counted.
                if (path && std::strstr(path, rule.after.c_str())) rule.after.clear();
                continue;
            }
            bool counted = false;
            for (const std::string& name : rule.ops) counted = counted || name == op;
            if (!counted) continue;
            if (!rule.path.empty() && (!path || !std::strstr(path, rule.path.c_str()))) continue;
            if (size < rule.size) continue;
            if (rule.afterFault && all.injected == 0) continue;
            if (rule.thread == 3) {
                if (!threadName[0]) ::prctl(PR_GET_NAME, threadName, 0, 0, 0);
                if (!std::strstr(threadName, rule.threadName.c_str())) continue;
            } else if (rule.thread != 0) {
                if (thread == 0) thread = ::syscall(SYS_gettid) == ::getpid() ? 1 : 2;
                if (rule.thread != thread) continue;
            }
            const long number = ++rule.seen;
            const bool passes = fail || rule.nth == 0 || number < rule.nth ||
                                (rule.count != 0 && number >= rule.nth + rule.count);
            if (passes && !fail && all.log > 1)
                logged += std::string("qor-faults: ") + op + " #" + std::to_string(number) + " on " +
                          (path ? path : "-") + " passes\n";
            if (passes) continue;
            fail = true;
            fault->error = rule.error;
            fault->has_result = rule.hasResult ? 1 : 0;
            fault->result = rule.result;
            fault->part = number == rule.nth ? rule.part : 0;
            block = rule.block;
            kill = rule.kill;
            pass = rule.pass;
            hold = rule.hold;
            until = rule.until;
            if (hold) {
                // Counted before the failure is: an end that another rule arms with it waits for
                // this call, wherever its thread is by then.
                Held& h = held();
                std::lock_guard<std::mutex> heldLock(h.mutex);
                ++h.held;
            }
            ++all.injected;
            if (all.log)
                logged += std::string("qor-faults: ") + op + " #" + std::to_string(number) + " on " +
                          (path ? path : "-") + (size ? " of " + std::to_string(size) + " bytes" : std::string()) +
                          (until.empty() ? std::string() : " waits for " + until + ", then") +
                         (kill > 0 ? " ends process " + std::to_string(kill) : std::string()) +
                         (kill == kKillSelf  ? std::string(" ends this process\n")
                          : pass             ? std::string(" goes on\n")
                          : block            ? std::string(" blocks\n")
                          : hold             ? std::string(" is held until the process ends\n")
                          : fault->part > 0  ? " writes " + std::to_string(fault->part) + " bytes at most\n"
                          : rule.hasResult ? " returns " + std::to_string(rule.result) + "\n"
                                           : std::string(" fails with ") + std::strerror(rule.error) + "\n");
        }
    }
    if (!logged.empty()) say(logged);
    if (!until.empty()) waitForFile(until);
    if (kill == kKillSelf) {
        ::kill(::getpid(), SIGKILL);
        waitForGood();
    }
    if (kill) endProcess(kill);
    if (block) waitForGood();
    if (hold) {
        holdUntilTheEnd(op);
        return false;
    }
    return fail && !pass;
}

std::string lookUp(const PathTable<const void*>& map, const void* key) {
    auto found = map.find(key);
    return found == map.end() ? std::string() : std::string(found->second.data(), found->second.size());
}

}  // namespace
}  // namespace QORFaults

using QORFaults::state;
using QORFaults::State;

extern "C" int qor_faults_plan(const char* plan) { return QORFaults::setPlan(plan) ? 1 : 0; }

extern "C" long qor_faults_seen(int rule) {
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    return rule >= 0 && static_cast<size_t>(rule) < all.rules.size() ? all.rules[static_cast<size_t>(rule)].seen : 0;
}

extern "C" long qor_faults_injected(void) {
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    return all.injected;
}

extern "C" void qor_faults_end(void) {
    QORFaults::Held& h = QORFaults::held();
    std::unique_lock<std::mutex> lock(h.mutex);
    if (h.held == 0) return;
    h.ending = true;
    QORFaults::g_ending.store(true, std::memory_order_release);
    h.changed.notify_all();
    h.changed.wait_for(lock, std::chrono::seconds(60), [&h] { return h.back >= h.held; });
}

extern "C" int qor_faults_check(const char* op, const char* path, qor_fault* fault) {
    return QORFaults::decide(op, path, 0, fault) ? 1 : 0;
}

extern "C" int qor_faults_check_size(const char* op, unsigned long size, qor_fault* fault) {
    const unsigned long smallest = QORFaults::g_smallestSizedNew.load(std::memory_order_relaxed);
    if (smallest == 0 || size < smallest || QORFaults::t_deciding) return 0;
    return QORFaults::decide(op, nullptr, size, fault) ? 1 : 0;
}

extern "C" int qor_faults_check_fd(const char* op, int fd, qor_fault* fault) {
    if (QORFaults::t_deciding) return 0;
    std::string path;
    {
        State& all = state();
        QORFaults::Locked lock(all.mutex);
        if (all.rules.empty()) return 0;
        auto found = all.fds.find(fd);
        if (found != all.fds.end()) path.assign(found->second.data(), found->second.size());
    }
    return QORFaults::decide(op, path.empty() ? nullptr : path.c_str(), 0, fault) ? 1 : 0;
}

extern "C" int qor_faults_check_object(const char* op, const void* object, qor_fault* fault) {
    if (QORFaults::t_deciding) return 0;
    std::string path;
    {
        State& all = state();
        QORFaults::Locked lock(all.mutex);
        if (all.rules.empty()) return 0;
        path = QORFaults::lookUp(all.pointers, object);
    }
    return QORFaults::decide(op, path.empty() ? nullptr : path.c_str(), 0, fault) ? 1 : 0;
}

extern "C" void qor_faults_remember_fd(int fd, const char* path) {
    if (fd < 0 || !path || QORFaults::t_deciding) return;
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    all.fds[fd] = path;
}

extern "C" void qor_faults_forget_fd(int fd) {
    if (QORFaults::t_deciding) return;
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    all.fds.erase(fd);
}

extern "C" void qor_faults_path_of_fd(int fd, char* buffer, unsigned long size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (QORFaults::t_deciding) return;
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    auto found = all.fds.find(fd);
    if (found != all.fds.end()) {
        std::strncpy(buffer, found->second.c_str(), size - 1);
        buffer[size - 1] = '\0';
    }
}

extern "C" void qor_faults_remember_object(const void* object, const char* path) {
    if (!object || !path || QORFaults::t_deciding) return;
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    all.pointers[object] = path;
}

extern "C" void qor_faults_forget_object(const void* object) {
    if (QORFaults::t_deciding) return;
    State& all = state();
    QORFaults::Locked lock(all.mutex);
    all.pointers.erase(object);
}
