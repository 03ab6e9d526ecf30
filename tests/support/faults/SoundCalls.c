// The sound library's calls that a plan can make fail or hang (see Faults.h): the last calls on
// an OpenAL device, which wait on the sound server. Each is an operation of its own, named as the
// function: alcMakeContextCurrent, alcDestroyContext, alcCloseDevice. A failed call answers
// ALC_FALSE without calling the library (alcDestroyContext does nothing); with block=1 it never
// returns, as a call waiting on a sound server that was stopped. And alGenSources, the voices of a
// device: a failed call makes none and leaves an error for alGetError, as a device whose voices
// are all taken does. And alcOpenDevice, each try for an output: a failed one answers null, as when
// no sound server or device can be had (a plan with nth=0 counts the tries).
#define _GNU_SOURCE
#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>
#include <stddef.h>

#include "support/faults/Faults.h"

ALC_API ALCdevice* ALC_APIENTRY alcOpenDevice(const ALCchar* name) {
    struct qor_fault fault;
    if (qor_faults_check("alcOpenDevice", NULL, &fault)) return NULL;
    NEXT(ALCdevice* (*)(const ALCchar*), alcOpenDevice);
    return next_alcOpenDevice ? next_alcOpenDevice(name) : NULL;
}

ALC_API ALCboolean ALC_APIENTRY alcMakeContextCurrent(ALCcontext* context) {
    struct qor_fault fault;
    if (qor_faults_check("alcMakeContextCurrent", NULL, &fault)) return ALC_FALSE;
    NEXT(ALCboolean (*)(ALCcontext*), alcMakeContextCurrent);
    return next_alcMakeContextCurrent ? next_alcMakeContextCurrent(context) : ALC_FALSE;
}

ALC_API void ALC_APIENTRY alcDestroyContext(ALCcontext* context) {
    struct qor_fault fault;
    if (qor_faults_check("alcDestroyContext", NULL, &fault)) return;
    NEXT(void (*)(ALCcontext*), alcDestroyContext);
    if (next_alcDestroyContext) next_alcDestroyContext(context);
}

ALC_API ALCboolean ALC_APIENTRY alcCloseDevice(ALCdevice* device) {
    struct qor_fault fault;
    if (qor_faults_check("alcCloseDevice", NULL, &fault)) return ALC_FALSE;
    NEXT(ALCboolean (*)(ALCdevice*), alcCloseDevice);
    return next_alcCloseDevice ? next_alcCloseDevice(device) : ALC_FALSE;
}

AL_API void AL_APIENTRY alGenSources(ALsizei n, ALuint* sources) {
    struct qor_fault fault;
    NEXT(void (*)(ALsizei, ALuint*), alGenSources);
    if (!next_alGenSources) return;
    // A count the library refuses: no source, and its error stands.
    if (qor_faults_check("alGenSources", NULL, &fault)) n = -1;
    next_alGenSources(n, sources);
}
