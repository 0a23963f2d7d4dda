// WAV reading and Ogg Vorbis encoding/decoding for the asset generator.
#include "Wave.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kf::audiogen {

// Averages the interleaved channels of each frame, so a stereo pair of 0.5 and 0.1 becomes 0.3 and
// the result never exceeds the loudest channel.
std::vector<float> Wave::Mono() const {
    const std::size_t frames = Frames();
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
        out[i] = sum / float(channels);
    }
    return out;
}

namespace {

// Little-endian whatever the host. The top byte is widened to unsigned first, since shifting it as
// an int could run into the sign bit.
std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// Walks the RIFF chunks for the format and the sample data, then converts to interleaved floats
// with integer full scale at 1.0. `out` is not touched until all checks have passed, so a failed
// read leaves it as it was.
bool ReadWav(const std::string& path, Wave& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        const unsigned char* chunk = bytes.data() + pos;
        std::size_t size = U32(chunk + 4);
        // The declared size can run past the end of the file; only the bytes present are used.
        std::size_t avail = std::min(size, bytes.size() - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = int(U32(chunk + 12));
            bits = U16(chunk + 22);
            // The first two bytes of the GUID hold the plain format code, 24 bytes into the chunk
            // body.
            if (format == 0xFFFE && avail >= 40) format = U16(chunk + 8 + 24);  // extensible: sub-format GUID
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = avail;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14. Using the
        // declared size rather than the clipped one ends the loop after a truncated chunk.
        pos += 8 + size + (size & 1);
    }
    if (!data || channels <= 0 || rate <= 0) {
        error = path + ": no fmt or data chunk";
        return false;
    }
    const int bytesPer = bits / 8;
    // Must come before the division by bytesPer, which is 0 when bits is below 8.
    if (!((format == 1 && (bits == 16 || bits == 24 || bits == 32)) || (format == 3 && bits == 32))) {
        error = path + ": unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits);
        return false;
    }
    const std::size_t count = dataSize / bytesPer;
    out.channels = channels;
    out.rate = rate;
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + i * bytesPer;
        float v = 0;
        // Float samples are copied bit for bit and may exceed 1.0; WriteOgg clamps them when
        // encoding.
        if (format == 3) {
            std::uint32_t u = U32(p);
            std::memcpy(&v, &u, 4);
        } else if (bits == 16) {
            v = float(std::int16_t(U16(p))) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes go into the top of the word so that the shift back extends the sign:
            // FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
            std::int32_t s = std::int32_t((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 24)) >> 8;
            v = float(s) / 8388608.0f;
        } else {
            v = float(double(std::int32_t(U32(p))) / 2147483648.0);
        }
        out.samples[i] = v;
    }
    // Drops an incomplete last frame, so the sample count is a multiple of the channels.
    out.samples.resize(out.Frames() * channels);
    return true;
}

// Writes the three Vorbis headers, then feeds the samples in chunks and drains every finished
// packet into Ogg pages after each one.
bool WriteOgg(const std::string& path, const Wave& wave, float quality, std::string& error) {
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, wave.channels, wave.rate, quality) != 0) {
        vorbis_info_clear(&info);
        error = "vorbis encoder refused the settings for " + path;
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "keyfall-audiogen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4B46);  // fixed serial: identical input gives identical files

    auto writePage = [&](const ogg_page& page) {
        file.write(reinterpret_cast<const char*>(page.header), page.header_len);
        file.write(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing forces the headers out on pages of their own, since Vorbis audio has to begin on a
    // fresh page.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

    const std::size_t frames = wave.Frames();
    constexpr std::size_t kChunk = 4096;
    std::size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the fourth pass finds n = 0.
        const std::size_t n = std::min(kChunk, frames - pos);
        if (n == 0) {
            // Zero frames tell the encoder that the input is over, so it releases what it still
            // holds and marks the last packet as end of stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            // The encoder wants one buffer per channel, so the interleaved samples are split here.
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < wave.channels; ++c)
                    buffer[c][i] = std::clamp(wave.samples[(pos + i) * wave.channels + c], -1.0f, 1.0f);
            vorbis_analysis_wrote(&dsp, int(n));
            pos += n;
        }
        // A chunk may complete no block, one or several, so each level is drained until it has
        // nothing more to give.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                // pageout yields a page only once enough data has gathered or the stream has
                // ended.
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Ends the loop even if no page carried the end mark; otherwise n would stay 0 and the
        // loop would not stop.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&stream, &page) != 0) writePage(page);
            eos = true;
        }
    }
    // Torn down in reverse order of setup: the block depends on dsp, and dsp on info, so info goes
    // last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (!file) {
        error = "write failed for " + path;
        return false;
    }
    return true;
}

// Decodes the whole file into interleaved floats. After a decode error `out` keeps the part read
// so far, so callers must check the result.
bool ReadOgg(const std::string& path, Wave& out, std::string& error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        error = "cannot decode " + path;
        return false;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    out.channels = info->channels;
    out.rate = int(info->rate);
    out.samples.clear();
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // n counts frames per channel and may be below 4096 before the end. Zero is the end of the
        // file; a negative value, which includes gaps in the data, is treated as failure.
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            error = "decode error in " + path;
            return false;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < out.channels; ++c) out.samples.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return true;
}

}  // namespace kf::audiogen
