#pragma once
// The engine's audio layer over OpenAL Soft: an output device, in-memory samples with a few
// playbacks each, and streams that read through the caller's file procedures.
//
// OpenAL Soft mixes, resamples and plays. A sample is one OpenAL buffer played by pooled
// sources; a stream is one source fed with a queue of buffers that a read-ahead worker thread
// decodes and refills. Every function is called from the main thread; the worker is the only
// other thread that touches a stream, always under that stream's mutex, so the file procedures
// of one stream are never called by two threads at once.
//
// A stream whose worker was kept away until its source ran dry (the process stopped, the machine
// swapping, a slow read) goes on from the first frame it had not played. The worker also watches
// the output device: its loss is logged within a fraction of a second, a new output is asked for
// now and then (every second at first), and once one can be had every sample, playback and stream
// is made again on it with its volume, state and place, with a row saying that sound is back.
// Meanwhile the channels keep their places (a playing one reads as stalled) and nothing ends.
//
// Handles are non-zero; 0 means failure, and errorGetCode() then tells why (per thread).
// Positions and lengths are bytes of 16-bit PCM at the file's own rate: frames x channels x 2.
#include <cstdint>
#include <vector>

namespace QOREngine {
namespace audio {

using Handle = uint32_t;

// The layer's own version word (major in the high 16 bits).
constexpr uint32_t kVersion = 0x01000000;

enum ErrorCode {
    ErrorOk = 0,
    ErrorMemory = 1,
    ErrorFileOpen = 2,
    ErrorHandle = 5,
    ErrorPosition = 7,
    ErrorInit = 8,
    ErrorStart = 9,
    ErrorAlready = 14,
    ErrorNoChannel = 18,
    ErrorIllegalParameter = 20,
    ErrorDevice = 23,
    ErrorNoPlay = 24,
    ErrorNotAvailable = 37,
    ErrorFileFormat = 41,
    ErrorUnknown = -1,
};

// Activity of a channel (or of any playback of a sample): 0 only when stopped.
enum ActiveState { ActiveStopped = 0, ActivePlaying = 1, ActiveStalled = 2, ActivePaused = 3 };

// A fourth playback of a busy sample takes over the one that has played longest.
constexpr uint32_t kSampleOverPosition = 0x20000;
// Streams read ahead on the worker thread.
constexpr uint32_t kStreamFileBuffer = 1;

// The caller's file procedures and their user value. close is called once when the stream is
// freed (may be null); the others only while the stream exists, never after streamFree returns.
struct FileProcs {
    void (*close)(void* user);
    uint64_t (*length)(void* user);
    uint32_t (*read)(void* buffer, uint32_t length, void* user);
    bool (*seek)(uint64_t offset, void* user);
};

// Opens the default output device (OpenAL Soft's ALSOFT_DRIVERS choose the backend).
bool init(int frequency = 44100);
// Frees every sample and stream and closes the device; harmless when not initialised. The
// device's last calls wait a few seconds at most: a sound server that does not answer them (a
// stopped one, say) leaves the library abandoned, with an error row.
void free();
// Whether free gave up waiting on the library. Nothing in the process calls it again: init
// fails, and the process should end without the library's own exit handler (which would wait
// on the same server).
bool wasAbandoned();
bool isInitialized();
uint32_t version();
int errorGetCode();

// Global output: pause freezes every channel where it is (their states and positions stay, so
// nothing reaches its end); start resumes them.
bool start();
bool pause();
bool isPausedGlobally();

// Samples: the whole file decoded at load (the caller keeps the bytes).
Handle sampleLoad(const void* data, uint32_t length, int maxPlaybacks, uint32_t flags);
// A playback channel of the sample (not yet playing); with every playback busy, the one with
// the largest position is stopped and handed out again.
Handle sampleGetChannel(Handle sample);
bool sampleStop(Handle sample);
bool sampleFree(Handle sample);

// Streams: the header is read here on the caller's thread; then the worker reads ahead.
Handle streamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user);
// Synchronous: once it returns, no file procedure is called again for the stream.
bool streamFree(Handle stream);

// Channels (stream handles and sample playbacks).
// restart: from the beginning; otherwise resume a paused channel or start a stopped one.
bool channelPlay(Handle channel, bool restart);
bool channelPause(Handle channel);
bool channelStop(Handle channel);
// 0 silent to 1 full; values outside are clamped.
bool channelSetVolume(Handle channel, float volume);
float channelGetVolume(Handle channel);
// For a sample handle: whether any of its playbacks is active.
ActiveState channelIsActive(Handle channel);
// At the end of the data the channel goes on from the beginning and no end is reported.
bool channelSetLoop(Handle channel, bool loop);
bool channelIsLooping(Handle channel);
int64_t channelGetLength(Handle channel);
int64_t channelGetPosition(Handle channel);
bool channelSetPosition(Handle channel, int64_t bytes);
double channelBytes2Seconds(Handle channel, int64_t bytes);
// Whole frames; 0 for a time that is not positive, and a time too long for 64-bit byte counts
// gives the largest whole frame count that fits (past every channel's end).
int64_t channelSeconds2Bytes(Handle channel, double seconds);

// Test hooks.
namespace testing {
// The next init fails with this code (0: no forced failure).
void forceInitFailure(int code);
// The next init opens an OpenAL Soft loopback device instead of the output: nothing is heard,
// and the mix advances only through renderLoopback (deterministic time for tests).
void useLoopbackDevice(bool loopback);
// Renders frames of the loopback mix as interleaved 16-bit stereo at the init frequency; the
// streams are topped up by the worker before each slice, so nothing runs dry meanwhile.
bool renderLoopback(int16_t* out, int frames);
// Renders at once, whatever the worker does: a stream whose worker is away runs dry.
bool renderLoopbackAlone(int16_t* out, int frames);
// Holds the worker before its next pass (as a starved or stopped thread), or lets it go on.
// waitForWorker must not be called while it is held.
void holdWorker(bool held);
// Waits until the worker has completed a whole read-ahead pass that started after this call.
void waitForWorker();
// Whether the stream's decoder has reached the end of its data (and does not loop): what is
// left of it plays from the queue.
bool streamDecodedToEnd(Handle stream);
// Playbacks of the sample that are active now.
int activePlaybacks(Handle sample);
// The volumes of the sample's active playbacks.
std::vector<float> playbackVolumes(Handle sample);
}  // namespace testing

}  // namespace audio
}  // namespace QOREngine
