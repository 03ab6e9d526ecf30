#include "AudioManager/AudioLayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "AudioManager/AudioDecoders.h"
#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"

namespace QOREngine {
namespace audio {

namespace {

// Read-ahead of a stream: kStreamBuffers buffers of kBufferFrames frames (about 0.56 s at
// 44.1 kHz); creation and a jump to a new position decode kPrefillBuffers at once, so that
// playing starts without waiting for the worker.
constexpr int kStreamBuffers = 6;
constexpr int kBufferFrames = 4096;
constexpr int kPrefillBuffers = 2;
// How often the worker looks at the queues when nobody wakes it.
constexpr std::chrono::milliseconds kWorkerPeriod(10);
// A stream whose data cannot seek is held whole in memory, up to this size.
constexpr int64_t kMaxBufferedStream = int64_t(1) << 30;

thread_local int t_error = ErrorOk;

bool fail(int code) {
    t_error = code;
    return false;
}
Handle failHandle(int code) {
    t_error = code;
    return 0;
}
bool succeed() {
    t_error = ErrorOk;
    return true;
}

ALenum alFormat(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

// What the caller asked of a channel; OpenAL's own source state follows it (and, while the
// output is paused globally, lags behind it).
enum class UserState { Ready, Stopped, Playing, Paused };

struct Sample {
    ALuint buffer = 0;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int maxPlaybacks = 1;
    bool overPosition = false;
    std::vector<Handle> playbacks;
};

struct Playback {
    Handle sample = 0;
    ALuint source = 0;
    UserState state = UserState::Ready;
    float volume = 1.f;
    bool loop = false;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// The caller's procedures as a byte source; the position is tracked here. Data that fails, or
// ends before the length the procedures gave, has failed for good: every later read fails and
// every seek is refused, so that no decoder can go round looking for bytes that are not there.
class ProcSource : public DataStream {
public:
    ProcSource(const FileProcs& procs, void* user) : DataStream("(procedures)"), m_procs(procs), m_user(user) {
        m_length = int64_t(std::min<uint64_t>(m_procs.length(user), uint64_t(INT64_MAX)));
    }
    bool isOpened() const override { return true; }
    int64_t getSize64() const override { return m_length; }
    int64_t read64(void* buffer, int64_t size) override {
        if (m_failed) return -1;
        int64_t total = 0;
        uint8_t* out = static_cast<uint8_t*>(buffer);
        // A length of 0 is an unknown one: the data ends where the procedures say.
        if (m_length > 0) size = std::min(size, m_length - m_position);
        while (size > 0) {
            uint32_t wanted = uint32_t(std::min<int64_t>(size, 1 << 30));
            uint32_t got = m_procs.read(out, wanted, m_user);
            if (got == 0 && m_length == 0) break;
            if (got == 0 || got > wanted) {
                // An error (-1), or an end before the length: what was read stands, then no more.
                m_failed = true;
                return total > 0 ? total : -1;
            }
            total += got;
            out += got;
            size -= got;
            m_position += got;
        }
        return total;
    }
    bool seek64(int64_t position) override {
        if (m_failed || position < 0 || position > m_length || !m_procs.seek(uint64_t(position), m_user)) return false;
        m_position = position;
        return true;
    }
    int64_t tell64() const override { return m_position; }

private:
    FileProcs m_procs;
    void* m_user;
    int64_t m_length = 0;
    int64_t m_position = 0;
    bool m_failed = false;
};

struct Stream {
    // Held by the worker around every decode and queue step, and by the main thread around
    // every operation on the stream.
    std::mutex mutex;
    bool dead = false;
    FileProcs procs{};
    void* user = nullptr;
    std::unique_ptr<DataStream> bytes;
    std::unique_ptr<Decoder> decoder;
    int channels = 0;
    int rate = 0;
    int64_t totalFrames = 0;

    ALuint source = 0;
    ALuint buffers[kStreamBuffers] = {};
    std::vector<ALuint> freeBuffers;
    struct Queued {
        ALuint buffer;
        int64_t start;
        int64_t frames;
    };
    std::deque<Queued> queued;
    std::vector<int16_t> scratch;

    int64_t decodeFrame = 0;  // where the decoder stands
    bool eof = false;         // the decoder reached the end (and the stream does not loop)
    bool loop = false;
    UserState state = UserState::Ready;
    int64_t stoppedFrame = 0;  // position while stopped
    bool needsReset = false;   // the queue no longer starts at stoppedFrame
    float volume = 1.f;
};

struct Layer {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    bool devicePaused = false;
    int frequency = 44100;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    bool directChannels = false;
    std::atomic<bool> globalPaused{false};

    // The handle tables. Samples and playbacks are only touched by the main thread; the stream
    // table is also read by the worker (under tableMutex).
    Handle nextHandle = 1;
    std::unordered_map<Handle, std::shared_ptr<Sample>> samples;
    std::unordered_map<Handle, std::shared_ptr<Playback>> playbacks;
    std::mutex tableMutex;
    std::unordered_map<Handle, std::shared_ptr<Stream>> streams;
    std::vector<ALuint> freeSources;
    std::vector<ALuint> allSources;

    std::thread worker;
    std::mutex workerMutex;
    std::condition_variable wake;
    std::condition_variable passDone;
    bool quit = false;
    uint64_t requestedPass = 0;
    uint64_t completedPass = 0;
};

Layer* g_layer = nullptr;
int g_forcedFailure = 0;
bool g_useLoopback = false;

// The device's last calls wait on the sound server (one that was stopped, or a backend whose
// mixer went astray) for as long as it takes. They run on a thread of their own, and free waits
// for them this long at most; past it the library is abandoned: nothing in this process calls it
// again.
constexpr std::chrono::seconds kDeviceCloseWait(3);
std::atomic<bool> g_abandoned{false};

struct DeviceCloser {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// The device's last calls, made as they come. One that returns after the wait below ran out asks
// the library nothing more.
void releaseDevice(ALCdevice* device, ALCcontext* context) {
    alcMakeContextCurrent(nullptr);
    if (!g_abandoned) alcDestroyContext(context);
    if (!g_abandoned) alcCloseDevice(device);
}

void closeDevice(ALCdevice* device, ALCcontext* context) {
    auto closer = std::make_shared<DeviceCloser>();
    auto calls = [closer, device, context] {
        releaseDevice(device, context);
        std::lock_guard<std::mutex> lock(closer->mutex);
        closer->finished = true;
        closer->done.notify_all();
    };
    std::thread thread;
    try {
        thread = std::thread(calls);
    } catch (const std::system_error& error) {
        // No thread to be had: the calls are made here, for as long as they take.
        QOR_LOG_WARNING("Audio: the sound output is closed without a thread to time it (%s): the exit waits for "
                        "the sound library.",
                        error.what());
        calls();
        return;
    }
    std::unique_lock<std::mutex> lock(closer->mutex);
    if (closer->done.wait_for(lock, kDeviceCloseWait, [&closer] { return closer->finished; })) {
        lock.unlock();
        thread.join();
        return;
    }
    g_abandoned = true;
    lock.unlock();
    thread.detach();
    QOR_LOG_ERROR("The sound library did not answer within %lld seconds while the sound output was being closed: "
                  "it is left as it stands, and the game ends without waiting for it.",
                  static_cast<long long>(kDeviceCloseWait.count()));
}

Handle newHandle() {
    Handle handle = g_layer->nextHandle++;
    if (g_layer->nextHandle == 0) g_layer->nextHandle = 1;
    return handle;
}

ALuint acquireSource() {
    if (!g_layer->freeSources.empty()) {
        ALuint source = g_layer->freeSources.back();
        g_layer->freeSources.pop_back();
        return source;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return 0;
    g_layer->allSources.push_back(source);
    // Stereo files play as mastered: left to left, right to right, no virtual speakers.
    if (g_layer->directChannels) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    return source;
}

void releaseSource(ALuint source) {
    if (!source) return;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_GAIN, 1.f);
    g_layer->freeSources.push_back(source);
}

ALint sourceState(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// --- sample playbacks ---

void syncPlayback(Playback& playback) {
    if (playback.state == UserState::Playing && !g_layer->globalPaused && sourceState(playback.source) == AL_STOPPED)
        playback.state = UserState::Stopped;
}

ActiveState playbackActivity(Playback& playback) {
    syncPlayback(playback);
    switch (playback.state) {
        case UserState::Playing: return ActivePlaying;
        case UserState::Paused: return ActivePaused;
        default: return ActiveStopped;
    }
}

int64_t playbackFrame(Playback& playback) {
    syncPlayback(playback);
    if (playback.state == UserState::Stopped) return 0;
    ALint offset = 0;
    alGetSourcei(playback.source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

bool playPlayback(Playback& playback, bool restart) {
    syncPlayback(playback);
    if (playback.state == UserState::Playing && !restart) return succeed();
    if (restart) alSourceRewind(playback.source);
    playback.state = UserState::Playing;
    if (!g_layer->globalPaused) alSourcePlay(playback.source);
    return succeed();
}

// --- streams (every function below runs with the stream's mutex held) ---

// Gives the buffers that the source has played back to the free list.
void reclaimPlayed(Stream& stream) {
    ALint processed = 0;
    alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !stream.queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(stream.source, 1, &buffer);
        stream.queued.pop_front();
        stream.freeBuffers.push_back(buffer);
    }
}

// Decodes into up to maxBuffers free buffers and queues them.
void fillQueue(Stream& stream, int maxBuffers) {
    reclaimPlayed(stream);
    bool rewound = false;
    while (maxBuffers > 0 && !stream.freeBuffers.empty() && !stream.eof) {
        int64_t got = stream.decoder->readFrames(stream.scratch.data(), kBufferFrames);
        if (got <= 0) {
            // The end: a looping stream goes on from the start (unless the start gave nothing
            // either, so that an empty stream cannot spin here).
            if (stream.loop && !rewound && stream.totalFrames > 0 && stream.decoder->seekFrame(0)) {
                stream.decodeFrame = 0;
                rewound = true;
                continue;
            }
            stream.eof = true;
            break;
        }
        rewound = false;
        ALuint buffer = stream.freeBuffers.back();
        stream.freeBuffers.pop_back();
        alBufferData(buffer, alFormat(stream.channels), stream.scratch.data(), ALsizei(got * stream.channels * 2),
                     stream.rate);
        alSourceQueueBuffers(stream.source, 1, &buffer);
        stream.queued.push_back({buffer, stream.decodeFrame, got});
        stream.decodeFrame += got;
        --maxBuffers;
    }
}

// A playing stream whose source ran dry before the worker came (or that was started while its
// queue was empty) plays again once there is data.
void restartIfStarved(Stream& stream) {
    if (stream.state != UserState::Playing || g_layer->globalPaused || stream.queued.empty()) return;
    ALint state = sourceState(stream.source);
    if (state == AL_STOPPED || state == AL_INITIAL) {
        // A stopped source has played its whole queue: start again with fresh buffers only.
        if (state == AL_STOPPED) reclaimPlayed(stream);
        if (!stream.queued.empty()) alSourcePlay(stream.source);
    }
}

// Detects the natural end: the decoder is done and the source has played everything.
void syncStreamEnd(Stream& stream) {
    if (stream.state != UserState::Playing || g_layer->globalPaused || !stream.eof) return;
    ALint state = sourceState(stream.source);
    if (state == AL_STOPPED || (state == AL_INITIAL && stream.queued.empty())) {
        stream.state = UserState::Stopped;
        stream.stoppedFrame = stream.decodeFrame;
        stream.needsReset = true;
    }
}

int64_t streamFrame(Stream& stream) {
    syncStreamEnd(stream);
    if (stream.state == UserState::Stopped || stream.state == UserState::Ready) {
        if (stream.state == UserState::Ready || !stream.needsReset)
            return stream.queued.empty() ? stream.decodeFrame : stream.queued.front().start;
        return stream.stoppedFrame;
    }
    if (stream.queued.empty()) return stream.decodeFrame;
    ALint state = sourceState(stream.source);
    if (state == AL_STOPPED) return stream.queued.back().start + stream.queued.back().frames;
    ALint offset = 0;
    alGetSourcei(stream.source, AL_SAMPLE_OFFSET, &offset);
    int64_t left = offset;
    for (const Stream::Queued& q : stream.queued) {
        if (left < q.frames) return q.start + left;
        left -= q.frames;
    }
    return stream.queued.back().start + stream.queued.back().frames;
}

ActiveState streamActivity(Stream& stream) {
    syncStreamEnd(stream);
    switch (stream.state) {
        case UserState::Paused: return ActivePaused;
        case UserState::Playing:
            if (g_layer->globalPaused) return ActivePlaying;
            return sourceState(stream.source) == AL_PLAYING ? ActivePlaying : ActiveStalled;
        default: return ActiveStopped;
    }
}

// Empties the queue and decodes anew from frame.
bool resetStream(Stream& stream, int64_t frame) {
    // Rewound (not stopped), so that the new queue reads as not yet played.
    alSourceRewind(stream.source);
    alSourcei(stream.source, AL_BUFFER, 0);
    for (const Stream::Queued& q : stream.queued) stream.freeBuffers.push_back(q.buffer);
    stream.queued.clear();
    stream.eof = false;
    stream.needsReset = false;
    if (!stream.decoder->seekFrame(frame)) {
        stream.eof = true;
        stream.needsReset = true;
        return false;
    }
    stream.decodeFrame = frame;
    fillQueue(stream, kPrefillBuffers);
    return true;
}

bool playStream(Stream& stream, bool restart) {
    syncStreamEnd(stream);
    if (restart) {
        if (!resetStream(stream, 0)) return fail(ErrorFileFormat);
    } else if (stream.state == UserState::Playing) {
        return succeed();
    } else if (stream.state == UserState::Stopped && stream.needsReset) {
        int64_t frame = stream.stoppedFrame >= stream.totalFrames ? 0 : stream.stoppedFrame;
        if (!resetStream(stream, frame)) return fail(ErrorFileFormat);
    }
    stream.state = UserState::Playing;
    if (!g_layer->globalPaused && !stream.queued.empty()) alSourcePlay(stream.source);
    return succeed();
}

void freeStreamResources(Stream& stream) {
    stream.dead = true;
    releaseSource(stream.source);
    stream.source = 0;
    alDeleteBuffers(kStreamBuffers, stream.buffers);
    stream.queued.clear();
    stream.decoder.reset();
    stream.bytes.reset();
    if (stream.procs.close) stream.procs.close(stream.user);
}

// --- the worker ---

void workerLoop(Layer* layer) try {
    nameThisThread("qor-audio", "on the audio read-ahead thread");
    std::unique_lock<std::mutex> lock(layer->workerMutex);
    bool haveStreams = false;
    auto wanted = [layer] { return layer->quit || layer->requestedPass != layer->completedPass; };
    while (true) {
        // With streams it looks at their queues regularly; without, it sleeps until woken.
        if (haveStreams)
            layer->wake.wait_for(lock, kWorkerPeriod, wanted);
        else
            layer->wake.wait(lock, wanted);
        if (layer->quit) return;
        const uint64_t pass = layer->requestedPass;
        lock.unlock();
        std::vector<std::shared_ptr<Stream>> streams;
        {
            std::lock_guard<std::mutex> table(layer->tableMutex);
            streams.reserve(layer->streams.size());
            for (auto& entry : layer->streams) streams.push_back(entry.second);
        }
        haveStreams = !streams.empty();
        for (const std::shared_ptr<Stream>& stream : streams) {
            std::lock_guard<std::mutex> guard(stream->mutex);
            if (stream->dead) continue;
            try {
                fillQueue(*stream, kStreamBuffers);
                restartIfStarved(*stream);
            } catch (const std::bad_alloc&) {
                // No memory to decode into: the stream ends where its queue ends.
                stream->eof = true;
                QOR_LOG_ERROR("Audio: a sound stream stops: not enough memory to decode it.");
            }
        }
        lock.lock();
        layer->completedPass = pass;
        layer->passDone.notify_all();
    }
} catch (const std::bad_alloc&) {
    // Out of memory beyond what a stream's end can say (its row could not be had either): the
    // end is handed to the main thread.
    endForLackOfMemory("");
}

void wakeWorker() {
    std::lock_guard<std::mutex> lock(g_layer->workerMutex);
    ++g_layer->requestedPass;
    g_layer->wake.notify_one();
}

// --- handle lookup ---

Playback* findPlayback(Handle handle) {
    auto it = g_layer->playbacks.find(handle);
    return it == g_layer->playbacks.end() ? nullptr : it->second.get();
}
Sample* findSample(Handle handle) {
    auto it = g_layer->samples.find(handle);
    return it == g_layer->samples.end() ? nullptr : it->second.get();
}
std::shared_ptr<Stream> findStream(Handle handle) {
    std::lock_guard<std::mutex> lock(g_layer->tableMutex);
    auto it = g_layer->streams.find(handle);
    return it == g_layer->streams.end() ? nullptr : it->second;
}

// Runs op on a playback (with its handle) or on a locked stream; ErrorHandle otherwise.
template <class PlaybackOp, class StreamOp>
auto onChannel(Handle channel, PlaybackOp playbackOp, StreamOp streamOp, decltype(playbackOp(*(Playback*)nullptr)) failed)
    -> decltype(playbackOp(*(Playback*)nullptr)) {
    if (!g_layer) {
        t_error = ErrorInit;
        return failed;
    }
    if (Playback* playback = findPlayback(channel)) return playbackOp(*playback);
    if (std::shared_ptr<Stream> stream = findStream(channel)) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        return streamOp(*stream);
    }
    t_error = ErrorHandle;
    return failed;
}

void dropPlayback(Handle handle) {
    auto it = g_layer->playbacks.find(handle);
    if (it == g_layer->playbacks.end()) return;
    releaseSource(it->second->source);
    g_layer->playbacks.erase(it);
}

}  // namespace

// --- device ---

bool init(int frequency) {
    if (g_layer) return fail(ErrorAlready);
    // A library left waiting at its last close is not called again.
    if (g_abandoned) return fail(ErrorNotAvailable);
    if (g_forcedFailure != 0) {
        int code = g_forcedFailure;
        g_forcedFailure = 0;
        return fail(code);
    }
    auto layer = std::make_unique<Layer>();
    layer->frequency = frequency > 0 ? frequency : 44100;
    layer->loopback = g_useLoopback;
    g_useLoopback = false;
    if (layer->loopback) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return fail(ErrorDevice);
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        layer->renderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        layer->device = openLoopback ? openLoopback(nullptr) : nullptr;
        if (!layer->device || !layer->renderSamples) return fail(ErrorDevice);
        ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY,           layer->frequency, 0};
        layer->context = alcCreateContext(layer->device, attributes);
    } else {
        layer->device = alcOpenDevice(nullptr);
        if (!layer->device) return fail(ErrorDevice);
        ALCint attributes[] = {ALC_FREQUENCY, layer->frequency, 0};
        layer->context = alcCreateContext(layer->device, attributes);
    }
    if (!layer->context || !alcMakeContextCurrent(layer->context)) {
        if (layer->context) alcDestroyContext(layer->context);
        alcCloseDevice(layer->device);
        return fail(ErrorInit);
    }
    layer->directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    g_layer = layer.release();
    try {
        g_layer->worker = std::thread(&workerLoop, g_layer);
    } catch (const std::exception& error) {
        // Streams cannot be read ahead without the worker: no sound, and nothing left half made
        // (ErrorMemory: a resource of the system could not be had).
        QOR_LOG_ERROR("Audio: the read-ahead thread cannot start (%s).", error.what());
        releaseDevice(g_layer->device, g_layer->context);
        delete g_layer;
        g_layer = nullptr;
        return fail(ErrorMemory);
    }
    return succeed();
}

void free() {
    if (!g_layer) return;
    {
        std::lock_guard<std::mutex> lock(g_layer->workerMutex);
        g_layer->quit = true;
        g_layer->wake.notify_all();
    }
    g_layer->worker.join();
    for (auto& entry : g_layer->streams) {
        std::lock_guard<std::mutex> lock(entry.second->mutex);
        freeStreamResources(*entry.second);
    }
    g_layer->streams.clear();
    std::vector<Handle> handles;
    for (auto& entry : g_layer->samples) handles.push_back(entry.first);
    for (Handle handle : handles) sampleFree(handle);
    if (!g_layer->allSources.empty()) alDeleteSources(ALsizei(g_layer->allSources.size()), g_layer->allSources.data());
    closeDevice(g_layer->device, g_layer->context);
    delete g_layer;
    g_layer = nullptr;
}

bool wasAbandoned() { return g_abandoned; }

bool isInitialized() { return g_layer != nullptr; }
uint32_t version() { return kVersion; }
int errorGetCode() { return t_error; }

bool pause() {
    if (!g_layer) return fail(ErrorInit);
    if (g_layer->globalPaused) return succeed();
    g_layer->globalPaused = true;
    for (auto& entry : g_layer->playbacks)
        if (entry.second->state == UserState::Playing) alSourcePause(entry.second->source);
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(g_layer->tableMutex);
        for (auto& entry : g_layer->streams) streams.push_back(entry.second);
    }
    for (const std::shared_ptr<Stream>& stream : streams) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (stream->state == UserState::Playing) alSourcePause(stream->source);
    }
    // The output device itself stops too (no mixing while the game is in the background).
    if (!g_layer->loopback && alcIsExtensionPresent(g_layer->device, "ALC_SOFT_pause_device")) {
        auto pauseDevice =
            reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(g_layer->device, "alcDevicePauseSOFT"));
        if (pauseDevice) {
            pauseDevice(g_layer->device);
            g_layer->devicePaused = true;
        }
    }
    return succeed();
}

bool start() {
    if (!g_layer) return fail(ErrorInit);
    if (g_layer->devicePaused) {
        auto resumeDevice =
            reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(g_layer->device, "alcDeviceResumeSOFT"));
        if (resumeDevice) resumeDevice(g_layer->device);
        g_layer->devicePaused = false;
        if (alcGetError(g_layer->device) != ALC_NO_ERROR) return fail(ErrorStart);
    }
    if (!g_layer->globalPaused) return succeed();
    g_layer->globalPaused = false;
    for (auto& entry : g_layer->playbacks)
        if (entry.second->state == UserState::Playing) alSourcePlay(entry.second->source);
    std::vector<std::shared_ptr<Stream>> streams;
    {
        std::lock_guard<std::mutex> lock(g_layer->tableMutex);
        for (auto& entry : g_layer->streams) streams.push_back(entry.second);
    }
    for (const std::shared_ptr<Stream>& stream : streams) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (stream->state == UserState::Playing && !stream->queued.empty()) alSourcePlay(stream->source);
    }
    wakeWorker();
    return succeed();
}

bool isPausedGlobally() { return g_layer && g_layer->globalPaused; }

// --- samples ---

Handle sampleLoad(const void* data, uint32_t length, int maxPlaybacks, uint32_t flags) {
    if (!g_layer) return failHandle(ErrorInit);
    if (!data || length == 0 || maxPlaybacks < 1) return failHandle(ErrorIllegalParameter);
    DecodedSound sound;
    std::string error;
    if (!decodeWhole(data, length, sound, error)) {
        QOR_LOG_ERROR("Audio: the sound data cannot be decoded: %s.", error.c_str());
        return failHandle(ErrorFileFormat);
    }
    auto sample = std::make_shared<Sample>();
    alGetError();
    alGenBuffers(1, &sample->buffer);
    alBufferData(sample->buffer, alFormat(sound.channels), sound.frames.data(), ALsizei(sound.frames.size() * 2),
                 sound.rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sample->buffer);
        return failHandle(ErrorMemory);
    }
    sample->channels = sound.channels;
    sample->rate = sound.rate;
    sample->frames = int64_t(sound.frames.size()) / sound.channels;
    sample->maxPlaybacks = std::min(maxPlaybacks, 65535);
    sample->overPosition = (flags & kSampleOverPosition) != 0;
    Handle handle = newHandle();
    g_layer->samples[handle] = sample;
    succeed();
    return handle;
}

Handle sampleGetChannel(Handle handle) {
    if (!g_layer) return failHandle(ErrorInit);
    Sample* sample = findSample(handle);
    if (!sample) return failHandle(ErrorHandle);
    // Playbacks that have ended make room.
    auto& list = sample->playbacks;
    for (size_t i = 0; i < list.size();) {
        Playback* playback = findPlayback(list[i]);
        if (playback) syncPlayback(*playback);
        if (!playback || playback->state == UserState::Stopped) {
            dropPlayback(list[i]);
            list.erase(list.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (int(list.size()) < sample->maxPlaybacks) {
        ALuint source = acquireSource();
        if (!source) return failHandle(ErrorNoChannel);
        alSourcei(source, AL_BUFFER, ALint(sample->buffer));
        auto playback = std::make_shared<Playback>();
        playback->sample = handle;
        playback->source = source;
        playback->channels = sample->channels;
        playback->rate = sample->rate;
        playback->frames = sample->frames;
        Handle channel = newHandle();
        g_layer->playbacks[channel] = playback;
        list.push_back(channel);
        succeed();
        return channel;
    }
    if (!sample->overPosition) return failHandle(ErrorNoChannel);
    Handle oldest = 0;
    int64_t largest = -1;
    for (Handle channel : list) {
        int64_t frame = playbackFrame(*findPlayback(channel));
        if (frame > largest) {
            largest = frame;
            oldest = channel;
        }
    }
    Playback* playback = findPlayback(oldest);
    alSourceRewind(playback->source);
    playback->state = UserState::Ready;
    succeed();
    return oldest;
}

bool sampleStop(Handle handle) {
    if (!g_layer) return fail(ErrorInit);
    Sample* sample = findSample(handle);
    if (!sample) return fail(ErrorHandle);
    for (Handle channel : sample->playbacks) {
        if (Playback* playback = findPlayback(channel)) {
            alSourceStop(playback->source);
            playback->state = UserState::Stopped;
        }
    }
    return succeed();
}

bool sampleFree(Handle handle) {
    if (!g_layer) return fail(ErrorInit);
    auto it = g_layer->samples.find(handle);
    if (it == g_layer->samples.end()) return fail(ErrorHandle);
    for (Handle channel : it->second->playbacks) dropPlayback(channel);
    alDeleteBuffers(1, &it->second->buffer);
    g_layer->samples.erase(it);
    return succeed();
}

// --- streams ---

Handle streamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user) {
    if (!g_layer) return failHandle(ErrorInit);
    if (!procs.length || !procs.read || !procs.seek) return failHandle(ErrorIllegalParameter);
    auto stream = std::make_shared<Stream>();
    stream->procs = procs;
    stream->user = user;
    auto source = std::make_unique<ProcSource>(procs, user);
    if (source->seek64(0)) {
        stream->bytes = std::move(source);
    } else {
        // Data that cannot seek (a compressed package entry) is held whole, so that length,
        // looping and positions work; it grows with what is read, not with the declared size.
        std::vector<uint8_t> whole;
        const int64_t declared = source->getSize64();
        const int64_t limit = declared > 0 ? std::min(declared, kMaxBufferedStream) : kMaxBufferedStream;
        while (int64_t(whole.size()) < limit) {
            size_t used = whole.size();
            int64_t chunk = std::min<int64_t>(1 << 16, limit - int64_t(used));
            whole.resize(used + size_t(chunk));
            int64_t got = source->read64(whole.data() + used, chunk);
            whole.resize(used + size_t(std::max<int64_t>(got, 0)));
            if (got < 0) {
                // Data that fails part way is not played as if it ended there.
                QOR_LOG_ERROR("Audio: the sound stream's data could not be read whole.");
                if (procs.close) procs.close(user);
                return failHandle(ErrorFileOpen);
            }
            if (got == 0) break;
        }
        stream->bytes = std::make_unique<MemoryDataStream>(std::move(whole));
    }
    std::string error;
    stream->decoder = Decoder::open(*stream->bytes, error);
    if (!stream->decoder) {
        QOR_LOG_ERROR("Audio: the sound stream cannot be decoded: %s.", error.c_str());
        stream->bytes.reset();
        if (procs.close) procs.close(user);
        return failHandle(ErrorFileFormat);
    }
    stream->channels = stream->decoder->channels();
    stream->rate = stream->decoder->rate();
    stream->totalFrames = stream->decoder->totalFrames();
    stream->source = acquireSource();
    if (!stream->source) {
        stream->decoder.reset();
        if (procs.close) procs.close(user);
        return failHandle(ErrorNoChannel);
    }
    alGenBuffers(kStreamBuffers, stream->buffers);
    stream->freeBuffers.assign(stream->buffers, stream->buffers + kStreamBuffers);
    stream->scratch.resize(size_t(kBufferFrames * stream->channels));
    fillQueue(*stream, kPrefillBuffers);
    Handle handle = newHandle();
    {
        std::lock_guard<std::mutex> lock(g_layer->tableMutex);
        g_layer->streams[handle] = stream;
    }
    wakeWorker();
    succeed();
    return handle;
}

bool streamFree(Handle handle) {
    if (!g_layer) return fail(ErrorInit);
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock(g_layer->tableMutex);
        auto it = g_layer->streams.find(handle);
        if (it == g_layer->streams.end()) return fail(ErrorHandle);
        stream = it->second;
        g_layer->streams.erase(it);
    }
    // The worker may hold the stream: it finishes its step (and its procedure calls) first.
    std::lock_guard<std::mutex> lock(stream->mutex);
    freeStreamResources(*stream);
    return succeed();
}

// --- channels ---

bool channelPlay(Handle channel, bool restart) {
    return onChannel(
        channel, [&](Playback& p) { return playPlayback(p, restart); }, [&](Stream& s) { return playStream(s, restart); },
        false);
}

bool channelPause(Handle channel) {
    return onChannel(
        channel,
        [](Playback& p) {
            syncPlayback(p);
            if (p.state != UserState::Playing) return fail(ErrorNoPlay);
            p.state = UserState::Paused;
            alSourcePause(p.source);
            return succeed();
        },
        [](Stream& s) {
            syncStreamEnd(s);
            if (s.state != UserState::Playing) return fail(ErrorNoPlay);
            s.state = UserState::Paused;
            alSourcePause(s.source);
            return succeed();
        },
        false);
}

bool channelStop(Handle channel) {
    return onChannel(
        channel,
        [](Playback& p) {
            alSourceStop(p.source);
            p.state = UserState::Stopped;
            return succeed();
        },
        [](Stream& s) {
            if (s.state == UserState::Playing || s.state == UserState::Paused) {
                s.stoppedFrame = streamFrame(s);
                if (s.state != UserState::Stopped) s.needsReset = true;
                s.state = UserState::Stopped;
                alSourceStop(s.source);
            }
            return succeed();
        },
        false);
}

bool channelSetVolume(Handle channel, float volume) {
    if (!(volume == volume)) volume = 0.f;
    volume = std::max(0.f, std::min(1.f, volume));
    return onChannel(
        channel,
        [&](Playback& p) {
            p.volume = volume;
            alSourcef(p.source, AL_GAIN, volume);
            return succeed();
        },
        [&](Stream& s) {
            s.volume = volume;
            alSourcef(s.source, AL_GAIN, volume);
            return succeed();
        },
        false);
}

float channelGetVolume(Handle channel) {
    return onChannel(
        channel, [](Playback& p) { return succeed(), p.volume; }, [](Stream& s) { return succeed(), s.volume; }, -1.f);
}

ActiveState channelIsActive(Handle channel) {
    if (g_layer) {
        if (Sample* sample = findSample(channel)) {
            succeed();
            for (Handle handle : sample->playbacks)
                if (Playback* playback = findPlayback(handle))
                    if (ActiveState state = playbackActivity(*playback)) return state;
            return ActiveStopped;
        }
    }
    return onChannel(
        channel, [](Playback& p) { return succeed(), playbackActivity(p); },
        [](Stream& s) { return succeed(), streamActivity(s); }, ActiveStopped);
}

bool channelSetLoop(Handle channel, bool loop) {
    return onChannel(
        channel,
        [&](Playback& p) {
            p.loop = loop;
            alSourcei(p.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
            return succeed();
        },
        [&](Stream& s) {
            s.loop = loop;
            // A decoder already at its end goes on at the next fill.
            if (loop && s.eof && s.state != UserState::Stopped) s.eof = false;
            return succeed();
        },
        false);
}

bool channelIsLooping(Handle channel) {
    return onChannel(
        channel, [](Playback& p) { return succeed(), p.loop; }, [](Stream& s) { return succeed(), s.loop; }, false);
}

int64_t channelGetLength(Handle channel) {
    return onChannel(
        channel, [](Playback& p) { return succeed(), p.frames * p.channels * 2; },
        [](Stream& s) { return succeed(), s.totalFrames * s.channels * 2; }, int64_t(-1));
}

int64_t channelGetPosition(Handle channel) {
    return onChannel(
        channel, [](Playback& p) { return succeed(), playbackFrame(p) * p.channels * 2; },
        [](Stream& s) { return succeed(), streamFrame(s) * s.channels * 2; }, int64_t(-1));
}

bool channelSetPosition(Handle channel, int64_t bytes) {
    return onChannel(
        channel,
        [&](Playback& p) {
            int64_t frame = bytes / (p.channels * 2);
            if (bytes < 0 || frame >= p.frames) return fail(ErrorPosition);
            alSourcei(p.source, AL_SAMPLE_OFFSET, ALint(frame));
            return succeed();
        },
        [&](Stream& s) {
            int64_t frame = bytes / (s.channels * 2);
            if (bytes < 0 || frame > s.totalFrames) return fail(ErrorPosition);
            syncStreamEnd(s);
            if (!resetStream(s, frame)) return fail(ErrorPosition);
            if (s.state == UserState::Stopped) s.stoppedFrame = frame;
            if (s.state == UserState::Playing && !g_layer->globalPaused && !s.queued.empty()) alSourcePlay(s.source);
            wakeWorker();
            return succeed();
        },
        false);
}

double channelBytes2Seconds(Handle channel, int64_t bytes) {
    return onChannel(
        channel, [&](Playback& p) { return succeed(), double(bytes) / (double(p.channels) * 2.0 * p.rate); },
        [&](Stream& s) { return succeed(), double(bytes) / (double(s.channels) * 2.0 * s.rate); }, -1.0);
}

int64_t channelSeconds2Bytes(Handle channel, double seconds) {
    auto convert = [seconds](int channels, int rate) {
        if (!(seconds > 0)) return int64_t(0);
        // A time beyond what bytes can count is beyond every channel's end as well: the last
        // whole frame that fits, which setting a position refuses like any other past the end.
        const int64_t frameBytes = int64_t(channels) * 2;
        const int64_t maxFrames = std::numeric_limits<int64_t>::max() / frameBytes;
        const double frames = seconds * rate + 1e-6;
        if (!(frames < double(maxFrames))) return maxFrames * frameBytes;
        return int64_t(frames) * frameBytes;
    };
    return onChannel(
        channel, [&](Playback& p) { return succeed(), convert(p.channels, p.rate); },
        [&](Stream& s) { return succeed(), convert(s.channels, s.rate); }, int64_t(-1));
}

namespace testing {

void forceInitFailure(int code) { g_forcedFailure = code; }
void useLoopbackDevice(bool loopback) { g_useLoopback = loopback; }

bool renderLoopback(int16_t* out, int frames) {
    if (!g_layer || !g_layer->loopback) return false;
    // Slices well below one stream buffer, topped up before each.
    constexpr int kSlice = 1024;
    while (frames > 0) {
        int count = std::min(frames, kSlice);
        waitForWorker();
        g_layer->renderSamples(g_layer->device, out, count);
        out += count * 2;
        frames -= count;
    }
    return true;
}

void waitForWorker() {
    if (!g_layer) return;
    std::unique_lock<std::mutex> lock(g_layer->workerMutex);
    const uint64_t pass = ++g_layer->requestedPass;
    g_layer->wake.notify_one();
    g_layer->passDone.wait(lock, [pass] { return g_layer->completedPass >= pass; });
}

bool streamDecodedToEnd(Handle handle) {
    if (!g_layer) return false;
    std::shared_ptr<Stream> stream = findStream(handle);
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(stream->mutex);
    return stream->eof;
}

int activePlaybacks(Handle handle) {
    if (!g_layer) return 0;
    Sample* sample = findSample(handle);
    if (!sample) return 0;
    int count = 0;
    for (Handle channel : sample->playbacks)
        if (Playback* playback = findPlayback(channel)) count += playbackActivity(*playback) != ActiveStopped;
    return count;
}

std::vector<float> playbackVolumes(Handle handle) {
    std::vector<float> volumes;
    Sample* sample = g_layer ? findSample(handle) : nullptr;
    if (!sample) return volumes;
    for (Handle channel : sample->playbacks)
        if (Playback* playback = findPlayback(channel))
            if (playbackActivity(*playback) != ActiveStopped) volumes.push_back(playback->volume);
    return volumes;
}

}  // namespace testing

}  // namespace audio
}  // namespace QOREngine
