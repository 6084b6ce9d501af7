#include "SoundPlayer.h"

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Wave {
    pa_sample_spec spec{};
    std::vector<char> samples;
};

std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::uint16_t le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}

// The samples of a WAV file of PCM (8, 16, 24 or 32 bits) or 32-bit float,
// and their format; false for any other file.
bool ReadWave(const char* file, Wave* wave)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const char* chunk = bytes.data() + offset;
        const std::size_t size = le32(chunk + 4);
        const std::size_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            const std::uint16_t tag = le16(chunk + 8);
            const std::uint16_t channels = le16(chunk + 10);
            const std::uint32_t rate = le32(chunk + 12);
            const std::uint16_t bits = le16(chunk + 22);
            pa_sample_format_t format = PA_SAMPLE_INVALID;
            if (tag == 1 && bits == 8)
                format = PA_SAMPLE_U8;
            else if (tag == 1 && bits == 16)
                format = PA_SAMPLE_S16LE;
            else if (tag == 1 && bits == 24)
                format = PA_SAMPLE_S24LE;
            else if (tag == 1 && bits == 32)
                format = PA_SAMPLE_S32LE;
            else if (tag == 3 && bits == 32)
                format = PA_SAMPLE_FLOAT32LE;
            wave->spec.format = format;
            wave->spec.channels = std::uint8_t(channels <= 255 ? channels : 0);
            wave->spec.rate = rate;
            haveFormat = pa_sample_spec_valid(&wave->spec) != 0;
            if (!haveFormat)
                return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            const std::size_t end = std::min(bytes.size(), body + size);
            const std::size_t frame = pa_frame_size(&wave->spec);
            wave->samples.assign(bytes.begin() + std::ptrdiff_t(body),
                                 bytes.begin() + std::ptrdiff_t(body + (end - body) / frame * frame));
            return !wave->samples.empty();
        }
        offset = body + size + (size & 1);
    }
    return false;
}

// The sound playing now: its stream, written from a thread of its own, which
// ends with the sound or when told to stop.
struct Playing {
    std::thread writer;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

std::unique_ptr<Playing> g_playing;

void StopPlaying()
{
    if (!g_playing)
        return;
    g_playing->stop->store(true);
    if (g_playing->writer.joinable())
        g_playing->writer.join();
    g_playing.reset();
}

} // namespace

extern "C" bool fw_sound_play(const char* wavFile)
{
    StopPlaying();
    auto wave = std::make_shared<Wave>();
    if (!ReadWave(wavFile, wave.get()))
        return false;
    // The sound server's default output; none there (no server, or no
    // output on it) and nothing plays.
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, nullptr, PA_STREAM_PLAYBACK, nullptr, "sound",
                                      &wave->spec, nullptr, nullptr, &error);
    if (!stream)
        return false;
    g_playing = std::make_unique<Playing>();
    g_playing->writer = std::thread([stream, wave, stop = g_playing->stop] {
        // A twentieth of a second at a time, so that a stop is heard soon;
        // the sound server takes up to some seconds ahead.
        const std::size_t frame = pa_frame_size(&wave->spec);
        const std::size_t step = std::max<std::size_t>(frame, wave->spec.rate / 20 * frame);
        const auto started = std::chrono::steady_clock::now();
        int error = 0;
        bool failed = false;
        for (std::size_t at = 0; at < wave->samples.size() && !stop->load() && !failed; at += step) {
            const std::size_t n = std::min(step, wave->samples.size() - at);
            failed = pa_simple_write(stream, wave->samples.data() + at, n, &error) < 0;
        }
        // Until the sound has played out, looking for a stop every 20 ms:
        // the server's drain would not be told of one.
        const auto played = started + std::chrono::microseconds(pa_bytes_to_usec(wave->samples.size(), &wave->spec));
        while (!failed && !stop->load() && std::chrono::steady_clock::now() < played)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop->load() || failed)
            pa_simple_flush(stream, &error);
        else
            pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    });
    return true;
}

extern "C" void fw_sound_release()
{
    StopPlaying();
}
