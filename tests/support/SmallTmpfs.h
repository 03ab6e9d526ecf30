#pragma once
// Mounts on a test's folders, to run the game on a disk that fills up (a small tmpfs) or on one
// that cannot be written (the folder mounted read-only on itself). They are made in a mount
// namespace of the test process's own: nothing outside the process sees them, and they cannot
// outlive the process. Mounting needs root (or user namespaces); where neither is allowed,
// mounted() is false and whyNot() says why.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace QORTest {

namespace mounts {

inline bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace mounts

// Puts this process (and the processes it starts) in a mount namespace of its own whose mounts
// are private: empty when it is in one, else why not.
inline std::string enterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace makes this process root of its own mounts (as
        // "unshare -rm" does).
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (!mounts::writeText("/proc/self/setgroups", "deny") ||
            !mounts::writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !mounts::writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "the user namespace's id maps could not be written";
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making mounts private: ") + std::strerror(errno);
    return {};
}

class SmallTmpfs {
public:
    SmallTmpfs(const std::string& folder, size_t bytes) : m_folder(folder), m_filler(folder + "/filler") {
        m_whyNot = enterOwnMountNamespace();
        if (!m_whyNot.empty()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_whyNot = std::string("mount: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }

    // Takes every free byte with one file: true when the last write failed for lack of space.
    bool fill() {
        const int fd = ::open(m_filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        static const char block[4096] = {};
        int error = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block, sizeof(block));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                break;
            }
        }
        ::close(fd);
        return error == ENOSPC;
    }
    // Frees what fill() took.
    void release() { ::unlink(m_filler.c_str()); }

private:
    std::string m_folder;
    std::string m_filler;
    std::string m_whyNot;
    bool m_mounted = false;
};

// A folder that cannot be written while this lives (EROFS, as on a read-only file system): a bind
// mount of the folder on itself, made read-only.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : m_folder(folder) {
        m_whyNot = enterOwnMountNamespace();
        if (!m_whyNot.empty()) return;
        if (::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_whyNot = std::string("bind mount: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            m_whyNot = std::string("read-only remount: ") + std::strerror(errno);
            release();
        }
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }
    // The folder can be written again.
    void release() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
        m_mounted = false;
    }

private:
    std::string m_folder;
    std::string m_whyNot;
    bool m_mounted = false;
};

}  // namespace QORTest
