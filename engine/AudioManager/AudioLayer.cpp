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
// How often the worker looks at the queues (and at the playbacks' places) while anything plays.
constexpr std::chrono::milliseconds kWorkerPeriod(10);
// How often it looks at the output device otherwise: its loss is noticed within this.
constexpr std::chrono::milliseconds kOutputWatchPeriod(250);
// While the output is gone a new one is asked for this often, then, after kQuickReopens tries,
// less often (each failed try may cost the sound server a connection and the library a line on
// standard errors).
constexpr std::chrono::seconds kReopenPeriod(1);
constexpr std::chrono::seconds kSlowReopenPeriod(5);
constexpr int kQuickReopens = 10;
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
// output is paused globally or gone, lags behind it).
enum class UserState { Ready, Stopped, Playing, Paused };

struct Sample {
    ALuint buffer = 0;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int maxPlaybacks = 1;
    bool overPosition = false;
    std::vector<Handle> playbacks;
    // The decoded sound, kept for a new output device should this one be lost.
    std::vector<int16_t> pcm;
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
    // Where it was last seen playing, or was paused: a new output goes on from there.
    int64_t heardFrame = 0;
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
    // Where it was last seen playing, or was paused: a new output goes on from there.
    int64_t heardFrame = 0;
};

struct Layer {
    // Held by every call of the interface, and by the worker while it notes where the playbacks
    // are and while it moves everything to a new output device. Taken before tableMutex and any
    // stream's mutex, never while one of those is held.
    std::mutex mutex;

    // Written under mutex by the worker alone (when it moves to a new output).
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    // The output is to be paused (the game is in the background): a new one is paused too.
    bool devicePaused = false;
    int frequency = 44100;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    bool directChannels = false;
    std::atomic<bool> globalPaused{false};
    // The output device is gone; the worker asks for a new one now and then (worker only).
    std::atomic<bool> lost{false};
    std::chrono::steady_clock::time_point nextReopen;
    int reopens = 0;

    // The handle tables. Samples and playbacks are touched under mutex only; the stream table
    // is also read by the worker (under tableMutex).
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
    bool workerEnded = false;
    bool openingOutput = false;  // the worker waits on the library for a new output
    bool held = false;  // testing: the worker waits before its next pass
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
// the library nothing more. The context is current unless `current` says it is not (an output
// that another one has taken over from).
void releaseDevice(ALCdevice* device, ALCcontext* context, bool current = true) {
    if (current) alcMakeContextCurrent(nullptr);
    if (!g_abandoned) alcDestroyContext(context);
    if (!g_abandoned) alcCloseDevice(device);
}

void logAbandoned() {
    QOR_LOG_ERROR("The sound library did not answer within %lld seconds while the sound output was being closed: "
                  "it is left as it stands, and the game ends without waiting for it.",
                  static_cast<long long>(kDeviceCloseWait.count()));
}

void closeDevice(ALCdevice* device, ALCcontext* context, bool current = true) {
    auto closer = std::make_shared<DeviceCloser>();
    auto calls = [closer, device, context, current] {
        releaseDevice(device, context, current);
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
    logAbandoned();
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

ALint sampleOffset(ALuint source) {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

bool deviceConnected(const Layer* layer) {
    if (layer->loopback) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(layer->device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

// Whether the output is gone, noticed by the worker or not yet. A source that the loss stopped
// has neither reached its end nor run dry: OpenAL stops every source of a lost device, and counts
// each of their buffers as played. Asked only of a source found stopped, so it costs nothing
// while the sound plays.
bool outputLost() { return g_layer->lost || !deviceConnected(g_layer); }

// --- sample playbacks ---

void syncPlayback(Playback& playback) {
    if (playback.state == UserState::Playing && !g_layer->globalPaused && sourceState(playback.source) == AL_STOPPED &&
        !outputLost()) {
        playback.state = UserState::Stopped;
        playback.heardFrame = 0;
    }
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
    if (playback.state != UserState::Ready) {
        // A lost output's source (stopped, or paused with its place gone), or a new output's
        // that waits to go on.
        if (g_layer->lost) return playback.heardFrame;
        const ALint state = sourceState(playback.source);
        if (state == AL_STOPPED || state == AL_INITIAL) return playback.heardFrame;
    }
    return sampleOffset(playback.source);
}

bool playPlayback(Playback& playback, bool restart) {
    syncPlayback(playback);
    if (playback.state == UserState::Playing && !restart) return succeed();
    if (restart) {
        alSourceRewind(playback.source);
        playback.heardFrame = 0;
    }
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

// Takes the first `count` queued buffers back as played, then rewinds the source: what stays
// queued, and what is queued next, reads as not yet played (a stopped source counts every buffer
// of its queue as played, an initial one none).
void takeBackPlayed(Stream& stream, size_t count) {
    count = std::min(count, stream.queued.size());
    ALuint buffers[kStreamBuffers];
    for (size_t i = 0; i < count; ++i) buffers[i] = stream.queued[i].buffer;
    if (count > 0) alSourceUnqueueBuffers(stream.source, ALsizei(count), buffers);
    for (size_t i = 0; i < count; ++i) {
        stream.freeBuffers.push_back(stream.queued.front().buffer);
        stream.queued.pop_front();
    }
    alSourceRewind(stream.source);
}

// A source that stopped while its stream was neither stopped nor at its end ran dry: the worker
// was kept away (the process stopped, the machine swapping, a slow read) until it had played its
// whole queue, for a source stops only at its queue's end. The stream goes on from the first
// frame it had not played. Whether it had run dry.
bool settleRanDry(Stream& stream) {
    if (stream.state == UserState::Stopped || stream.state == UserState::Ready || stream.eof) return false;
    if (stream.queued.empty() || sourceState(stream.source) != AL_STOPPED || outputLost()) return false;
    takeBackPlayed(stream, stream.queued.size());
    return true;
}

// Decodes into up to maxBuffers free buffers and queues them.
void fillQueue(Stream& stream, int maxBuffers) {
    reclaimPlayed(stream);
    ALuint batch[kStreamBuffers];
    Stream::Queued entries[kStreamBuffers];
    int count = 0;
    int64_t batchFrames = 0;
    bool rewound = false;
    while (count < maxBuffers && !stream.freeBuffers.empty() && !stream.eof) {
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
        batch[count] = buffer;
        entries[count] = {buffer, stream.decodeFrame, got};
        ++count;
        batchFrames += got;
        stream.decodeFrame += got;
    }
    if (count == 0) return;
    // Queued in one call, the batch joins the source's queue at once: a source that is still
    // playing goes on into it, one that ran dry meanwhile stopped before it.
    const size_t before = stream.queued.size();
    const auto queuedAt = std::chrono::steady_clock::now();
    alSourceQueueBuffers(stream.source, count, batch);
    stream.queued.insert(stream.queued.end(), entries, entries + count);
    if (before == 0 || stream.state != UserState::Playing || g_layer->globalPaused) return;
    if (sourceState(stream.source) != AL_STOPPED || outputLost()) return;
    // It ran dry while the batch was decoded. Had it reached the batch first, it would have had
    // to play all of it since the queueing; unless that much time has passed (the process was
    // stopped right then), the batch is still to be played.
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - queuedAt;
    takeBackPlayed(stream, since.count() < double(batchFrames) / stream.rate ? before : stream.queued.size());
}

// A playing stream whose source waits (ran dry and rewound, new to a new output, or started
// while its queue was empty) plays again once there is data.
void playIfWaiting(Stream& stream) {
    if (stream.state != UserState::Playing || g_layer->globalPaused || stream.queued.empty()) return;
    if (sourceState(stream.source) == AL_INITIAL) alSourcePlay(stream.source);
}

// Starts or resumes the source on what it has not played yet.
void startSource(Stream& stream) {
    settleRanDry(stream);
    if (!stream.queued.empty()) alSourcePlay(stream.source);
}

// Detects the natural end: the decoder is done and the source has played everything.
void syncStreamEnd(Stream& stream) {
    if (stream.state != UserState::Playing || g_layer->globalPaused || !stream.eof) return;
    ALint state = sourceState(stream.source);
    if ((state == AL_STOPPED && !outputLost()) || (state == AL_INITIAL && stream.queued.empty())) {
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
    // A lost output's source has no place any more (stopped, or paused with its place gone).
    if (g_layer->lost) return stream.heardFrame;
    ALint state = sourceState(stream.source);
    if (state == AL_STOPPED) {
        // Lost output: where it was last heard. Run dry: everything queued was played.
        if (outputLost()) return stream.heardFrame;
        return stream.queued.back().start + stream.queued.back().frames;
    }
    int64_t left = sampleOffset(stream.source);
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

// Empties the queue and decodes anew from frame (the first buffers at once with prefill; the
// worker does the rest).
bool resetStream(Stream& stream, int64_t frame, bool prefill = true) {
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
    stream.heardFrame = frame;
    if (prefill) fillQueue(stream, kPrefillBuffers);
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
    if (stream.state != UserState::Playing) stream.heardFrame = streamFrame(stream);
    stream.state = UserState::Playing;
    if (!g_layer->globalPaused) startSource(stream);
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

std::vector<std::shared_ptr<Stream>> allStreams(Layer* layer) {
    std::lock_guard<std::mutex> lock(layer->tableMutex);
    std::vector<std::shared_ptr<Stream>> streams;
    streams.reserve(layer->streams.size());
    for (auto& entry : layer->streams) streams.push_back(entry.second);
    return streams;
}

// --- the output device ---

using PauseDevice = LPALCDEVICEPAUSESOFT;

void pauseOutput(Layer* layer) {
    if (layer->loopback || !alcIsExtensionPresent(layer->device, "ALC_SOFT_pause_device")) return;
    if (auto pauseDevice = reinterpret_cast<PauseDevice>(alcGetProcAddress(layer->device, "alcDevicePauseSOFT")))
        pauseDevice(layer->device);
}

// The default output at the layer's rate, with its context (not made current); both null when
// none can be had. It waits on the sound server for as long as that takes.
void openOutput(int frequency, ALCdevice*& device, ALCcontext*& context) {
    context = nullptr;
    device = alcOpenDevice(nullptr);
    if (!device) return;
    ALCint attributes[] = {ALC_FREQUENCY, frequency, 0};
    context = alcCreateContext(device, attributes);
    if (context) return;
    alcCloseDevice(device);
    device = nullptr;
}

// Makes everything of the lost output again on the new one, as it stood: each sample's buffer,
// each playback and stream with its volume, looping, state and place. Streams go on from where
// they were last heard, decoded anew there by the worker's next pass. Runs under the layer's lock.
void moveToOutput(Layer* layer, ALCdevice* device, ALCcontext* context) {
    const std::vector<std::shared_ptr<Stream>> streams = allStreams(layer);
    // The lost output's objects go while its context is current: sources first, which lets go
    // of the buffers they held.
    if (!layer->allSources.empty()) alDeleteSources(ALsizei(layer->allSources.size()), layer->allSources.data());
    layer->allSources.clear();
    layer->freeSources.clear();
    for (auto& entry : layer->samples) alDeleteBuffers(1, &entry.second->buffer);
    for (const std::shared_ptr<Stream>& stream : streams) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (!stream->dead) alDeleteBuffers(kStreamBuffers, stream->buffers);
    }

    alcMakeContextCurrent(context);
    layer->device = device;
    layer->context = context;
    layer->directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    if (layer->devicePaused) pauseOutput(layer);

    for (auto& entry : layer->samples) {
        Sample& sample = *entry.second;
        sample.buffer = 0;
        alGenBuffers(1, &sample.buffer);
        alBufferData(sample.buffer, alFormat(sample.channels), sample.pcm.data(), ALsizei(sample.pcm.size() * 2),
                     sample.rate);
    }
    for (auto& entry : layer->playbacks) {
        Playback& playback = *entry.second;
        const Sample* sample = nullptr;
        if (auto found = layer->samples.find(playback.sample); found != layer->samples.end())
            sample = found->second.get();
        playback.source = acquireSource();
        if (!playback.source || !sample) continue;
        alSourcei(playback.source, AL_BUFFER, ALint(sample->buffer));
        alSourcef(playback.source, AL_GAIN, playback.volume);
        alSourcei(playback.source, AL_LOOPING, playback.loop ? AL_TRUE : AL_FALSE);
        if (playback.state != UserState::Playing && playback.state != UserState::Paused) continue;
        // Set before the source plays, the place is where it starts.
        if (playback.heardFrame < playback.frames) alSourcei(playback.source, AL_SAMPLE_OFFSET, ALint(playback.heardFrame));
        if (playback.state == UserState::Playing && !layer->globalPaused) alSourcePlay(playback.source);
    }
    for (const std::shared_ptr<Stream>& stream : streams) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (stream->dead) continue;
        const int64_t readyFrame = stream->queued.empty() ? stream->decodeFrame : stream->queued.front().start;
        stream->queued.clear();
        stream->source = acquireSource();
        alGenBuffers(kStreamBuffers, stream->buffers);
        stream->freeBuffers.assign(stream->buffers, stream->buffers + kStreamBuffers);
        alSourcef(stream->source, AL_GAIN, stream->volume);
        if (stream->state == UserState::Stopped) {
            // Started anew by its next play, from where it stopped.
            stream->needsReset = true;
            continue;
        }
        const bool heard = stream->state == UserState::Playing || stream->state == UserState::Paused;
        resetStream(*stream, heard ? stream->heardFrame : readyFrame, false);
    }
}

// Notes where each playing sample playback is, for a new output should this one be lost. Whether
// any plays. Runs under the layer's lock.
bool notePlaybacks(Layer* layer) {
    if (layer->globalPaused) return false;
    bool playing = false;
    for (auto& entry : layer->playbacks) {
        Playback& playback = *entry.second;
        if (playback.state != UserState::Playing) continue;
        syncPlayback(playback);
        if (playback.state != UserState::Playing) continue;
        playing = true;
        if (sourceState(playback.source) == AL_PLAYING) playback.heardFrame = sampleOffset(playback.source);
    }
    return playing;
}

bool quitting(Layer* layer) {
    std::lock_guard<std::mutex> lock(layer->workerMutex);
    return layer->quit;
}

// The worker's look at the output device: while it is there, where the playbacks are; its loss,
// once, with a row; while it is gone, a new one asked for now and then, and everything moved to
// it once one can be had. Whether there is output. `playing` tells whether any playback plays.
bool watchOutput(Layer* layer, bool& playing) {
    playing = false;
    std::unique_lock<std::mutex> guard(layer->mutex);
    if (!layer->lost) {
        if (deviceConnected(layer)) {
            playing = notePlaybacks(layer);
            return true;
        }
        layer->lost = true;
        layer->reopens = 0;
        layer->nextReopen = std::chrono::steady_clock::now();
        QOR_LOG_ERROR("Audio: the sound output was lost (its device or sound server went away). The game plays on "
                      "without sound and opens the output again as soon as it can.");
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < layer->nextReopen) return false;
    ++layer->reopens;
    layer->nextReopen = now + (layer->reopens < kQuickReopens ? kReopenPeriod : kSlowReopenPeriod);
    const int frequency = layer->frequency;
    guard.unlock();

    // Outside the layer's lock: the sound server may take its time to answer, and the game's
    // end waits for it only so long.
    {
        std::lock_guard<std::mutex> lock(layer->workerMutex);
        if (layer->quit) return false;
        layer->openingOutput = true;
    }
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    openOutput(frequency, device, context);
    {
        std::lock_guard<std::mutex> lock(layer->workerMutex);
        layer->openingOutput = false;
        layer->passDone.notify_all();
    }
    if (!device) return false;
    if (quitting(layer)) {
        // The game ends meanwhile: the new output goes again (unless the library was given up on).
        if (!g_abandoned) releaseDevice(device, context, false);
        return false;
    }
    guard.lock();
    ALCdevice* oldDevice = layer->device;
    ALCcontext* oldContext = layer->context;
    moveToOutput(layer, device, context);
    layer->lost = false;
    guard.unlock();
    closeDevice(oldDevice, oldContext, false);
    QOR_LOG_INFO("Audio: the sound output is back; every sound goes on from where it was.");
    return true;
}

// --- the worker ---

// One stream's read-ahead: what ran dry goes on, the queue is topped up, and a source that waits
// for data plays.
void serviceStream(Stream& stream) {
    // A stopped stream starts anew when it plays: nothing to read ahead.
    if (stream.state == UserState::Stopped) return;
    settleRanDry(stream);
    fillQueue(stream, kStreamBuffers);
    playIfWaiting(stream);
    if (stream.state == UserState::Playing && !g_layer->globalPaused && sourceState(stream.source) == AL_PLAYING)
        stream.heardFrame = streamFrame(stream);
}

void workerLoop(Layer* layer) try {
    nameThisThread("qor-audio", "on the audio read-ahead thread");
    std::unique_lock<std::mutex> lock(layer->workerMutex);
    bool busy = false;
    auto wanted = [layer] { return layer->quit || (!layer->held && layer->requestedPass != layer->completedPass); };
    while (true) {
        // While anything plays it looks at the queues regularly; otherwise at the output device,
        // less often (a loopback device cannot be lost: it sleeps until woken).
        if (layer->held)
            layer->wake.wait(lock, [layer] { return layer->quit || !layer->held; });
        else if (busy)
            layer->wake.wait_for(lock, kWorkerPeriod, wanted);
        else if (!layer->loopback)
            layer->wake.wait_for(lock, kOutputWatchPeriod, wanted);
        else
            layer->wake.wait(lock, wanted);
        if (layer->quit) break;
        if (layer->held) continue;
        const uint64_t pass = layer->requestedPass;
        lock.unlock();
        bool playing = false;
        const bool output = watchOutput(layer, playing);
        const std::vector<std::shared_ptr<Stream>> streams = allStreams(layer);
        busy = output && (playing || !streams.empty());
        // Without output nothing is decoded: what was queued stays for the new one.
        for (const std::shared_ptr<Stream>& stream : output ? streams : std::vector<std::shared_ptr<Stream>>()) {
            std::lock_guard<std::mutex> guard(stream->mutex);
            if (stream->dead) continue;
            try {
                serviceStream(*stream);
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
    layer->workerEnded = true;
    layer->passDone.notify_all();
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

// The layer's lock for one call of the interface; a call made before init (or after free) holds
// nothing and fails with ErrorInit.
class Locked {
public:
    Locked() {
        if (g_layer) m_lock = std::unique_lock<std::mutex>(g_layer->mutex);
        else t_error = ErrorInit;
    }
    explicit operator bool() const { return m_lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> m_lock;
};

// Runs op on a playback (with its handle) or on a locked stream; ErrorHandle otherwise.
template <class PlaybackOp, class StreamOp>
auto onChannel(Handle channel, PlaybackOp playbackOp, StreamOp streamOp, decltype(playbackOp(*(Playback*)nullptr)) failed)
    -> decltype(playbackOp(*(Playback*)nullptr)) {
    Locked locked;
    if (!locked) return failed;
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

bool freeSample(Handle handle) {
    auto it = g_layer->samples.find(handle);
    if (it == g_layer->samples.end()) return fail(ErrorHandle);
    for (Handle channel : it->second->playbacks) dropPlayback(channel);
    alDeleteBuffers(1, &it->second->buffer);
    g_layer->samples.erase(it);
    return succeed();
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
        std::unique_lock<std::mutex> lock(g_layer->workerMutex);
        g_layer->quit = true;
        g_layer->wake.notify_all();
        // The worker may be inside the library, asking a sound server that does not answer for a
        // new output: it gets as long as the device's last calls do. Anything else it finishes.
        g_layer->passDone.wait(lock, [] { return g_layer->workerEnded || g_layer->openingOutput; });
        if (!g_layer->passDone.wait_for(lock, kDeviceCloseWait, [] { return g_layer->workerEnded; })) {
            g_abandoned = true;
            lock.unlock();
            g_layer->worker.detach();
            // Left to the worker, which reads nothing else of it once it sees the quit.
            g_layer = nullptr;
            logAbandoned();
            return;
        }
    }
    g_layer->worker.join();
    for (auto& entry : g_layer->streams) {
        std::lock_guard<std::mutex> lock(entry.second->mutex);
        freeStreamResources(*entry.second);
    }
    g_layer->streams.clear();
    std::vector<Handle> handles;
    for (auto& entry : g_layer->samples) handles.push_back(entry.first);
    for (Handle handle : handles) freeSample(handle);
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
    Locked locked;
    if (!locked) return false;
    if (g_layer->globalPaused) return succeed();
    // Each is paused where it is (a playback that has ended stays ended).
    for (auto& entry : g_layer->playbacks) {
        Playback& playback = *entry.second;
        syncPlayback(playback);
        if (playback.state != UserState::Playing) continue;
        playback.heardFrame = playbackFrame(playback);
        alSourcePause(playback.source);
    }
    for (const std::shared_ptr<Stream>& stream : allStreams(g_layer)) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        syncStreamEnd(*stream);
        if (stream->state != UserState::Playing) continue;
        stream->heardFrame = streamFrame(*stream);
        alSourcePause(stream->source);
    }
    g_layer->globalPaused = true;
    // The output device itself stops too (no mixing while the game is in the background); a lost
    // one's successor is opened paused.
    if (!g_layer->loopback && alcIsExtensionPresent(g_layer->device, "ALC_SOFT_pause_device")) {
        if (!outputLost()) pauseOutput(g_layer);
        g_layer->devicePaused = true;
    }
    return succeed();
}

bool start() {
    Locked locked;
    if (!locked) return false;
    if (g_layer->devicePaused) {
        g_layer->devicePaused = false;
        // A lost output is not asked: its successor is opened running.
        if (!outputLost()) {
            auto resumeDevice =
                reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(g_layer->device, "alcDeviceResumeSOFT"));
            if (resumeDevice) resumeDevice(g_layer->device);
            if (alcGetError(g_layer->device) != ALC_NO_ERROR) return fail(ErrorStart);
        }
    }
    if (!g_layer->globalPaused) return succeed();
    g_layer->globalPaused = false;
    for (auto& entry : g_layer->playbacks)
        if (entry.second->state == UserState::Playing) alSourcePlay(entry.second->source);
    for (const std::shared_ptr<Stream>& stream : allStreams(g_layer)) {
        std::lock_guard<std::mutex> lock(stream->mutex);
        // A stream that ran dry before the pause goes on from its first frame not played.
        syncStreamEnd(*stream);
        if (stream->state == UserState::Playing) startSource(*stream);
    }
    wakeWorker();
    return succeed();
}

bool isPausedGlobally() {
    Locked locked;
    return locked && g_layer->globalPaused;
}

// --- samples ---

Handle sampleLoad(const void* data, uint32_t length, int maxPlaybacks, uint32_t flags) {
    Locked locked;
    if (!locked) return 0;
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
    sample->pcm = std::move(sound.frames);
    Handle handle = newHandle();
    g_layer->samples[handle] = sample;
    succeed();
    return handle;
}

Handle sampleGetChannel(Handle handle) {
    Locked locked;
    if (!locked) return 0;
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
    playback->heardFrame = 0;
    succeed();
    return oldest;
}

bool sampleStop(Handle handle) {
    Locked locked;
    if (!locked) return false;
    Sample* sample = findSample(handle);
    if (!sample) return fail(ErrorHandle);
    for (Handle channel : sample->playbacks) {
        if (Playback* playback = findPlayback(channel)) {
            alSourceStop(playback->source);
            playback->state = UserState::Stopped;
            playback->heardFrame = 0;
        }
    }
    return succeed();
}

bool sampleFree(Handle handle) {
    Locked locked;
    return locked && freeSample(handle);
}

// --- streams ---

Handle streamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user) {
    Locked locked;
    if (!locked) return 0;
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
    Locked locked;
    if (!locked) return false;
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
            p.heardFrame = playbackFrame(p);
            p.state = UserState::Paused;
            alSourcePause(p.source);
            return succeed();
        },
        [](Stream& s) {
            syncStreamEnd(s);
            if (s.state != UserState::Playing) return fail(ErrorNoPlay);
            s.heardFrame = streamFrame(s);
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
            p.heardFrame = 0;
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
    {
        Locked locked;
        if (!locked) return ActiveStopped;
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
            p.heardFrame = frame;
            return succeed();
        },
        [&](Stream& s) {
            int64_t frame = bytes / (s.channels * 2);
            if (bytes < 0 || frame > s.totalFrames) return fail(ErrorPosition);
            syncStreamEnd(s);
            if (!resetStream(s, frame)) return fail(ErrorPosition);
            if (s.state == UserState::Stopped) s.stoppedFrame = frame;
            if (s.state == UserState::Playing && !g_layer->globalPaused) startSource(s);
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

bool renderLoopbackAlone(int16_t* out, int frames) {
    if (!g_layer || !g_layer->loopback) return false;
    g_layer->renderSamples(g_layer->device, out, frames);
    return true;
}

void holdWorker(bool held) {
    if (!g_layer) return;
    std::lock_guard<std::mutex> lock(g_layer->workerMutex);
    g_layer->held = held;
    g_layer->wake.notify_all();
}

void waitForWorker() {
    if (!g_layer) return;
    std::unique_lock<std::mutex> lock(g_layer->workerMutex);
    const uint64_t pass = ++g_layer->requestedPass;
    g_layer->wake.notify_one();
    g_layer->passDone.wait(lock, [pass] { return g_layer->completedPass >= pass; });
}

bool streamDecodedToEnd(Handle handle) {
    Locked locked;
    if (!locked) return false;
    std::shared_ptr<Stream> stream = findStream(handle);
    if (!stream) return false;
    std::lock_guard<std::mutex> lock(stream->mutex);
    return stream->eof;
}

int activePlaybacks(Handle handle) {
    Locked locked;
    if (!locked) return 0;
    Sample* sample = findSample(handle);
    if (!sample) return 0;
    int count = 0;
    for (Handle channel : sample->playbacks)
        if (Playback* playback = findPlayback(channel)) count += playbackActivity(*playback) != ActiveStopped;
    return count;
}

std::vector<float> playbackVolumes(Handle handle) {
    std::vector<float> volumes;
    Locked locked;
    Sample* sample = locked ? findSample(handle) : nullptr;
    if (!sample) return volumes;
    for (Handle channel : sample->playbacks)
        if (Playback* playback = findPlayback(channel))
            if (playbackActivity(*playback) != ActiveStopped) volumes.push_back(playback->volume);
    return volumes;
}

}  // namespace testing

}  // namespace audio
}  // namespace QOREngine
