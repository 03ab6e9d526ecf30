// The audio layer under load: 32 looping Ogg Vorbis streams and 64 sound-effect playbacks mixed
// by OpenAL Soft through its loopback device (so the figures are the mixing and decoding work,
// not the sound card's pace), and the delay from play to the first sample heard.
// The sounds are the sound theme's Ogg files (Debian package sound-theme-freedesktop).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager/AudioLayer.h"
#include "AudioManager/AudioManager.h"
#include "Core/Log/Log.h"
#include "ResourceManager/DataStream.h"

using namespace QOREngine;

namespace {

constexpr int kRate = 44100;
const char* const kFolder = "/usr/share/sounds/freedesktop/stereo/";
const char* const kFiles[] = {"bell.oga", "message.oga", "complete.oga", "dialog-warning.oga",
                              "phone-incoming-call.oga", "alarm-clock-elapsed.oga"};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loopback output with the sounds loaded (one per process run).
struct Scene {
    std::vector<std::vector<uint8_t>> files;
    std::vector<Ptr<DataStream>> data;
    std::vector<audio::Handle> streams;
    std::vector<audio::Handle> samples;
    std::vector<int16_t> mix;
    bool ok = false;

    Scene() {
        for (const char* name : kFiles) {
            files.push_back(readFile(std::string(kFolder) + name));
            if (files.back().empty()) return;
        }
        audio::testing::useLoopbackDevice(true);
        ok = audio::init(kRate);
    }
    ~Scene() { audio::free(); }

    audio::Handle openStream(size_t file) {
        data.push_back(Ptr<DataStream>(new MemoryDataStream(files[file % files.size()])));
        const audio::FileProcs procs = {nullptr, &AudioManager::fileLengthProc, &AudioManager::fileReadProc,
                                        &AudioManager::fileSeekProc};
        return audio::streamCreateFileUser(audio::kStreamFileBuffer, 0, procs, data.back().get());
    }
    void render(int frames) {
        mix.resize(size_t(frames) * 2);
        audio::testing::renderLoopback(mix.data(), frames);
    }
};

Scene& scene() {
    static Scene instance;
    return instance;
}

// One iteration mixes one second of audio: its CPU time is the cost per second of sound.
void BM_Mix32StreamsAnd64Effects(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no loopback output or no sound theme files (install sound-theme-freedesktop)");
        return;
    }
    for (int i = 0; i < 32; ++i) {
        audio::Handle stream = s.openStream(size_t(i));
        audio::channelSetLoop(stream, true);
        audio::channelSetVolume(stream, 0.02f);
        audio::channelPlay(stream, true);
        s.streams.push_back(stream);
    }
    // Three playbacks per sample: 22 samples give 64 playbacks (the last sample two).
    for (int i = 0; i < 22; ++i) {
        const std::vector<uint8_t>& bytes = s.files[size_t(i) % s.files.size()];
        s.samples.push_back(audio::sampleLoad(bytes.data(), uint32_t(bytes.size()), 3, audio::kSampleOverPosition));
    }
    for (int i = 0; i < 64; ++i) {
        audio::Handle channel = audio::sampleGetChannel(s.samples[size_t(i) / 3]);
        audio::channelSetLoop(channel, true);
        audio::channelSetVolume(channel, 0.01f);
        audio::channelPlay(channel, false);
    }
    for (auto _ : state) s.render(kRate);
    state.counters["streams"] = double(s.streams.size());
    state.counters["effects"] = 64;
    for (audio::Handle stream : s.streams) audio::streamFree(stream);
    for (audio::Handle sample : s.samples) audio::sampleFree(sample);
    s.streams.clear();
    s.samples.clear();
    s.data.clear();
}
BENCHMARK(BM_Mix32StreamsAnd64Effects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3.0);

// The time a play call takes (a restart seeks and decodes the first buffers) and the frames
// mixed after it before the first non-silent sample.
void BM_StreamPlayToFirstSample(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no loopback output or no sound theme files");
        return;
    }
    audio::Handle stream = s.openStream(4);  // phone-incoming-call: sounds from its first samples
    double framesToSound = 0;
    int64_t plays = 0;
    for (auto _ : state) {
        audio::channelPlay(stream, true);
        state.PauseTiming();
        int frames = 0;
        bool heard = false;
        while (!heard && frames < kRate) {
            s.render(32);
            for (int16_t v : s.mix) heard = heard || v != 0;
            frames += heard ? 0 : 32;
        }
        framesToSound += frames;
        ++plays;
        audio::channelStop(stream);
        state.ResumeTiming();
    }
    state.counters["frames_before_sound"] = plays ? framesToSound / double(plays) : 0;
    audio::streamFree(stream);
}
BENCHMARK(BM_StreamPlayToFirstSample)->Unit(benchmark::kMicrosecond);

}  // namespace
