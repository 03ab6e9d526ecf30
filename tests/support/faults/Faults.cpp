// The plan of failing calls and the paths behind open descriptors; see Faults.h.
#include "support/faults/Faults.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace QORFaults {

namespace {

struct Rule {
    std::vector<std::string> ops;
    std::string path;
    std::string after;     // counts nothing until a call on a path holding this text was seen
    bool armed = true;
    long nth = 1;
    long count = 1;
    int error = EIO;
    bool hasResult = false;
    long result = 0;
    bool block = false;
    long seen = 0;
};

struct State {
    std::mutex mutex;
    std::vector<Rule> rules;
    long injected = 0;
    bool log = false;
    std::unordered_map<int, std::string> fds;
    std::unordered_map<const void*, std::string> pointers;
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
               {"EFBIG", EFBIG},   {"ENOTDIR", ENOTDIR}, {"EEXIST", EEXIST}, {"EBUSY", EBUSY}, {"ETIMEDOUT", ETIMEDOUT}};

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
            rule.armed = false;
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
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.rules = std::move(rules);
    all.injected = 0;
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
    const char* log = std::getenv("QOR_FAULTS_LOG");
    state().log = log && *log && std::strcmp(log, "0") != 0;
    const char* plan = std::getenv("QOR_FAULTS");
    if (plan && *plan && !setPlan(plan)) say(std::string("qor-faults: the plan '") + plan + "' does not parse\n");
}

bool decide(const char* op, const char* path, qor_fault* fault) {
    bool fail = false, block = false;
    std::string logged;
    {
        State& all = state();
        std::lock_guard<std::mutex> lock(all.mutex);
        for (Rule& rule : all.rules) {
            if (!rule.armed) {
                // Armed by a call of any operation on its trigger path; that call itself is not counted.
                if (path && std::strstr(path, rule.after.c_str())) rule.armed = true;
                continue;
            }
            bool counted = false;
            for (const std::string& name : rule.ops) counted = counted || name == op;
            if (!counted) continue;
            if (!rule.path.empty() && (!path || !std::strstr(path, rule.path.c_str()))) continue;
            const long number = ++rule.seen;
            if (fail || rule.nth == 0 || number < rule.nth) continue;
            if (rule.count != 0 && number >= rule.nth + rule.count) continue;
            fail = true;
            fault->error = rule.error;
            fault->has_result = rule.hasResult ? 1 : 0;
            fault->result = rule.result;
            block = rule.block;
            ++all.injected;
            if (all.log)
                logged = std::string("qor-faults: ") + op + " #" + std::to_string(number) + " on " +
                         (path ? path : "-") +
                         (block              ? std::string(" blocks\n")
                          : rule.hasResult ? " returns " + std::to_string(rule.result) + "\n"
                                           : std::string(" fails with ") + std::strerror(rule.error) + "\n");
        }
    }
    if (!logged.empty()) say(logged);
    if (block)
        for (;;) ::pause();
    return fail;
}

std::string lookUp(const std::unordered_map<const void*, std::string>& map, const void* key) {
    auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

}  // namespace
}  // namespace QORFaults

using QORFaults::state;
using QORFaults::State;

extern "C" int qor_faults_plan(const char* plan) { return QORFaults::setPlan(plan) ? 1 : 0; }

extern "C" long qor_faults_seen(int rule) {
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    return rule >= 0 && static_cast<size_t>(rule) < all.rules.size() ? all.rules[static_cast<size_t>(rule)].seen : 0;
}

extern "C" long qor_faults_injected(void) {
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.injected;
}

extern "C" int qor_faults_check(const char* op, const char* path, qor_fault* fault) {
    return QORFaults::decide(op, path, fault) ? 1 : 0;
}

extern "C" int qor_faults_check_fd(const char* op, int fd, qor_fault* fault) {
    std::string path;
    {
        State& all = state();
        std::lock_guard<std::mutex> lock(all.mutex);
        if (all.rules.empty()) return 0;
        auto found = all.fds.find(fd);
        if (found != all.fds.end()) path = found->second;
    }
    return QORFaults::decide(op, path.empty() ? nullptr : path.c_str(), fault) ? 1 : 0;
}

extern "C" int qor_faults_check_object(const char* op, const void* object, qor_fault* fault) {
    std::string path;
    {
        State& all = state();
        std::lock_guard<std::mutex> lock(all.mutex);
        if (all.rules.empty()) return 0;
        path = QORFaults::lookUp(all.pointers, object);
    }
    return QORFaults::decide(op, path.empty() ? nullptr : path.c_str(), fault) ? 1 : 0;
}

extern "C" void qor_faults_remember_fd(int fd, const char* path) {
    if (fd < 0 || !path) return;
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.fds[fd] = path;
}

extern "C" void qor_faults_forget_fd(int fd) {
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.fds.erase(fd);
}

extern "C" void qor_faults_path_of_fd(int fd, char* buffer, unsigned long size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto found = all.fds.find(fd);
    if (found != all.fds.end()) {
        std::strncpy(buffer, found->second.c_str(), size - 1);
        buffer[size - 1] = '\0';
    }
}

extern "C" void qor_faults_remember_object(const void* object, const char* path) {
    if (!object || !path) return;
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.pointers[object] = path;
}

extern "C" void qor_faults_forget_object(const void* object) {
    State& all = state();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.pointers.erase(object);
}
