/*
 * Moves test media between files, processes and memory, and makes and compares pictures. Coded
 * files are either split into packets with libavformat or described by ffprobe, whose text output
 * is read back from a file beside each input and searched by field name. The synthetic pictures
 * are pure functions of their arguments, so a test can rebuild the same source for comparison.
 * Failures to open or read come back as empty results, so callers have to check for those.
 */
#include "MediaTestUtil.h"

#include "Command.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <fstream>
#include <iterator>

namespace wvideo_test {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream-buffer iterator keeps whitespace bytes that formatted reading would skip. A file
    // that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<std::vector<uint8_t>> SplitFrames(const std::string& path)
{
    std::vector<std::vector<uint8_t>> frames;
    AVFormatContext* fmt = nullptr;
    // On failure libavformat leaves no context behind, so there is nothing to close here.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0)
        return frames;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        while (pkt && av_read_frame(fmt, pkt) >= 0) {
            // The bytes are copied because the unref below releases the packet's buffer. Packets
            // are not filtered by stream, so the input should hold video alone.
            frames.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&fmt);
    return frames;
}

std::string ProbeResult::Field(const std::string& name) const
{
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        // A match counts only at the start of a line; otherwise "width" would also be found inside
        // "coded_width=176". A field that is absent gives an empty string.
        if (at == 0 || text[at - 1] == '\n') {
            const size_t end = text.find('\n', at);
            return text.substr(at + key.size(), end == std::string::npos ? std::string::npos
                                                                          : end - at - key.size());
        }
        at += key.size();
    }
    return {};
}

std::vector<ProbeResult> ProbeAll(const std::vector<std::string>& paths)
{
    std::string cmd;
    for (const std::string& p : paths)
        cmd += "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
               "stream=codec_name,profile,width,height,coded_width,coded_height,nb_read_frames:"
               "frame=key_frame -of default=noprint_wrappers=1 '" + p + "' > '" + p + ".probe' 2>&1 & ";
    // Each probe runs in the background, and the wait keeps the output files from being read half
    // written. Error text lands in the same files, so a failed probe shows up as missing fields.
    kes_test::Run(cmd + "wait");
    std::vector<ProbeResult> results;
    for (const std::string& p : paths) {
        const std::vector<uint8_t> bytes = ReadFile(p + ".probe");
        ProbeResult r;
        r.text.assign(bytes.begin(), bytes.end());
        size_t at = 0;
        while ((at = r.text.find("key_frame=1", at)) != std::string::npos) {
            ++r.keyFrames;
            ++at;
        }
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<uint8_t> MakeI420(int width, int height, int frame)
{
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    // Chroma sizes round up, so a width of 5 has 3 chroma columns. A 176x144 picture takes 25344 +
    // 2 * 6336 = 38016 bytes.
    std::vector<uint8_t> pic(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* y = pic.data();
    // Luma stays within 128 ± 80, so the cast cannot wrap; the pattern shifts three columns per
    // frame.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            y[r * width + c] = static_cast<uint8_t>(
                128 + 80 * std::sin((c + 3 * frame) * 0.07) * std::cos((r + frame) * 0.05));
    uint8_t* u = y + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            u[r * cw + c] = static_cast<uint8_t>(128 + 50 * std::sin((c + frame) * 0.1));
            v[r * cw + c] = static_cast<uint8_t>(128 + 50 * std::cos((r + frame) * 0.12));
        }
    return pic;
}

std::vector<uint8_t> MakePacked(int width, int height, int bytesPerPixel, int seed)
{
    std::vector<uint8_t> pic(static_cast<size_t>(width) * height * bytesPerPixel);
    // Each byte of a pixel follows its own wave, so swapped channels change the picture. Values
    // stay within 128 ± 100.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int b = 0; b < bytesPerPixel; ++b)
                pic[(static_cast<size_t>(r) * width + c) * bytesPerPixel + b] = static_cast<uint8_t>(
                    128 + 100 * std::sin((c * (b + 1) + seed) * 0.05 + r * 0.03 * (b + 2)));
    return pic;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Identical data would divide by zero, so it gets a fixed 99 dB. For scale, an error of 1 in
    // every byte gives about 48.1 dB.
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

} // namespace wvideo_test
