// The sound library's calls that a plan can make fail or hang (see Faults.h): the last calls on
// an OpenAL device, which wait on the sound server. Each is an operation of its own, named as the
// function: alcMakeContextCurrent, alcDestroyContext, alcCloseDevice. A failed call answers
// ALC_FALSE without calling the library (alcDestroyContext does nothing); with block=1 it never
// returns, as a call waiting on a sound server that was stopped.
#define _GNU_SOURCE
#include <AL/alc.h>
#include <dlfcn.h>
#include <stddef.h>

#include "support/faults/Faults.h"

// The library's own definition (rare calls: looked up each time).
static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

ALC_API ALCboolean ALC_APIENTRY alcMakeContextCurrent(ALCcontext* context) {
    struct qor_fault fault;
    if (qor_faults_check("alcMakeContextCurrent", NULL, &fault)) return ALC_FALSE;
    ALCboolean (*call)(ALCcontext*) = (ALCboolean(*)(ALCcontext*))next("alcMakeContextCurrent");
    return call ? call(context) : ALC_FALSE;
}

ALC_API void ALC_APIENTRY alcDestroyContext(ALCcontext* context) {
    struct qor_fault fault;
    if (qor_faults_check("alcDestroyContext", NULL, &fault)) return;
    void (*call)(ALCcontext*) = (void (*)(ALCcontext*))next("alcDestroyContext");
    if (call) call(context);
}

ALC_API ALCboolean ALC_APIENTRY alcCloseDevice(ALCdevice* device) {
    struct qor_fault fault;
    if (qor_faults_check("alcCloseDevice", NULL, &fault)) return ALC_FALSE;
    ALCboolean (*call)(ALCdevice*) = (ALCboolean(*)(ALCdevice*))next("alcCloseDevice");
    return call ? call(device) : ALC_FALSE;
}
