// Seeds of the QoS transport's fuzz targets, made by the transport itself: a send client and a
// receive client of each media type exchange a stream on a manual clock (data units one way,
// reports, NACKs, probes and resolution requests the other), the frame packer and the FEC
// encoder cut frames as a sender does, and the parameter store writes its file.
#include "FuzzFrames.h"
#include "QosClientTestUtil.h"
#include "ScratchFolder.h"
#include "SeedCorpus.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/packing/FramePacker.h"
#include "avqostransfer/ParamConfig.h"
#include "avqostransfer/fec/WFecEncoder.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;
using namespace avqos_transfer;

namespace {

Bytes Frame(uint32_t index, uint32_t size)
{
    Bytes f(size);
    for (uint32_t i = 0; i < size; ++i)
        f[i] = static_cast<uint8_t>(index * 13 + i);
    return f;
}

// Both directions of one stream, in the order they were sent.
struct Link
{
    std::vector<Bytes> forth; // sender to receiver
    std::vector<Bytes> back;  // receiver to sender
};

Link Exchange(uint8_t mediaType, CParamConfig& config)
{
    ManualQosClock clock(1000);
    avqostest::RecordingTransport toReceiver, toSender;
    avqostest::RecordingState state;
    avqostest::FrameSink frames;
    CAVQosClientS sender(mediaType, "ch", "sess", &config, &clock);
    CAVQosClientR receiver(mediaType, "ch", "sess", &clock);
    sender.SetCallback(&toReceiver, &state);
    receiver.SetCallback(&toSender, &frames);
    sender.SetNackParam(true);
    receiver.SetNackParam(true);
    Link link;
    for (uint32_t i = 0; i < 40; ++i)
    {
        const Bytes frame = Frame(i, mediaType == kMediaVideo ? 300 + 97 * (i % 7) : 60);
        if (mediaType == kMediaVideo)
            sender.WriteVideoSample(frame.data(), static_cast<uint32_t>(frame.size()), i % 10 == 0);
        else
            sender.WriteAudioSample(frame.data(), static_cast<uint32_t>(frame.size()), 20);
        // Every fifth datagram is lost on the way, so that the receiver asks for it again.
        for (const avqostest::Datagram& d : toReceiver.Take())
        {
            link.forth.push_back(d.bytes);
            if (link.forth.size() % 5 != 4)
                receiver.OnRecvData(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
        }
        clock.Advance(40);
        receiver.OnPeriodic();
        if (i == 20)
            receiver.RequestResolution(640, 360);
        for (const avqostest::Datagram& d : toSender.Take())
        {
            link.back.push_back(d.bytes);
            sender.OnRecvMsg(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), "a", "b");
        }
    }
    const uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sender.SendCfgMsg(body);
    for (const avqostest::Datagram& d : toReceiver.Take())
        link.forth.push_back(d.bytes);
    return link;
}

void AddDatagrams(SeedCorpus& corpus, CParamConfig& config)
{
    for (uint8_t mediaType : {kMediaAudio, kMediaVideo})
    {
        const Link link = Exchange(mediaType, config);
        Bytes both = {static_cast<uint8_t>(mediaType == kMediaVideo ? 1 : 0)};
        for (const auto* direction : {&link.forth, &link.back})
        {
            for (size_t i = 0; i < direction->size(); ++i)
            {
                // A sample of each direction: every kind of datagram shows up early.
                if (i < 12 || i % 9 == 0)
                    corpus.Add("fuzz_qos_datagram", (*direction)[i]);
                if (i < 30)
                    AppendFrame<2>(both, (*direction)[i]);
            }
        }
        corpus.Add("fuzz_qos_clients", both);
    }
    // What a hostile receiver may claim: probes, NACKs of old groups, reports of heavy loss.
    for (const Bytes& datagram : {avqostest::RttMsg(1, 5000), avqostest::NackMsg({{0, 0xFFFF}, {7, 1}}),
                                  avqostest::Report(200, 80, 150, 100, 9, 300)})
        corpus.Add("fuzz_qos_datagram", datagram);
}

void AddFecFrames(SeedCorpus& corpus)
{
    struct Packets final : IFramePacketCallback
    {
        void OnFramePacket(const uint8_t* data, uint32_t length) override { all.insert(all.end(), data, data + length); }
        Bytes all;
    };
    for (uint32_t frameLength : {9u, 20u, 72u})
    {
        Packets packets;
        packets.all.push_back(static_cast<uint8_t>(frameLength - 9));
        CFramePacker packer;
        packer.SetCallback(&packets);
        packer.SetFrameLen(frameLength);
        for (uint32_t i = 0; i < 6; ++i)
        {
            const Bytes frame = Frame(i, 5 + 37 * i);
            packer.WriteSample(i == 0, frame.data(), static_cast<uint32_t>(frame.size()));
        }
        corpus.Add("fuzz_frame_unpack", packets.all);
    }
    // The decoder target's frames are 10 bytes: units of 12, in the order the encoder sends.
    for (auto [k, r] : {std::pair<uint32_t, uint32_t>{4, 1}, {8, 2}, {1, 0}, {16, 8}})
    {
        WFecEncoder encoder;
        encoder.AdjustFECParam(k, r, 10, r);
        Bytes input = {static_cast<uint8_t>((k - 1) | r << 4), 1};
        for (uint32_t i = 0; i < 3 * k; ++i)
        {
            uint8_t out[2 * 12];
            uint32_t count = 0, length = 0;
            const Bytes frame = Frame(i, 10);
            if (encoder.Encode(frame.data(), 10, out, &count, &length))
                input.insert(input.end(), out, out + count * length);
        }
        corpus.Add("fuzz_fec_decoder", input);
    }
}

void AddConfig(SeedCorpus& corpus)
{
    const std::string path = fuzzscratch::Folder("kes-seeds-qos") + CParamConfig::kFileName;
    CParamConfig config(path);
    config.SetParam(QosParam{120, 0.25, 200, 0.375});
    config.SaveParam();
    std::ifstream in(path, std::ios::binary);
    const Bytes saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    corpus.Add("fuzz_qos_config", saved);
}

} // namespace

int main(int argc, char** argv)
{
    SeedCorpus corpus(argc, argv);
    CParamConfig config(fuzzscratch::Folder("kes-seeds-qos") + "exchange-" + CParamConfig::kFileName);
    AddDatagrams(corpus, config);
    AddFecFrames(corpus);
    AddConfig(corpus);
    return corpus.Write();
}
