/*
 * Prepares the process before it opens anything and picks how it ends: by a normal return from
 * main, or at once when the sound library was abandoned.
 */
#include "platforms/pc/Main/ProcessSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "AudioManager/AudioLayer.h"
#include "Core/Log/Log.h"

namespace QOREngine {

void prepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one: the ones below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int finishProcess(int status) {
    if (!audio::wasAbandoned()) return status;
    Singleton<Log>::destroyInstance();
    // Unlike a return from main, _exit does not flush the C streams, so their buffered output is
    // written out here first.
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace QOREngine
