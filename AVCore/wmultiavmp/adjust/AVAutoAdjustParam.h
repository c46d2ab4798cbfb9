// The thresholds of the media senders' parameter adjusters: one set for audio, one for video,
// process-wide. Built-in defaults come first; "qos.data" in the user's documents folder may
// override any of them, so a site can tune adaptation without a new build.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace wmultiavmp {

// One media type's thresholds. Percent values compare against the loss and overload figures of
// the receivers' reports; the counts are numbers of reports. Values an adjuster does not use are
// still read, logged and sent to the server with the stream's QoS configuration.
struct AVAdjustParamSet
{
    int bAuto = 1;        // autoadjust: adaptation switch, 0 = off
    int goodFecPlr = 0;   // goodcond/fecplr
    int goodPlr = 10;     // goodcond/plr
    int goodBovr = 0;     // goodcond/bovr
    int goodBFecPlr = 2;  // goodcond/bfecplr
    int goodBPlr = 15;    // goodcond/bplr
    int goodCount = 5;    // goodcond/goodcount
    int cpuLoad = 100;    // goodcond/cpu
    double upScale = 1.0; // goodcond/upscale
    int badBovr = 25;     // badcond/bovr
    int badCount = 2;     // badcond/badcount
    double downScale = 1.0; // badcond/downscale
};

// The defaults of each media type.
AVAdjustParamSet DefaultAudioAdjustParam();
AVAdjustParamSet DefaultVideoAdjustParam();

class CAVAutoAdjustParam
{
public:
    static constexpr const char* kFileName = "qos.data";

    // path: the file LoadParam reads; empty for the documents folder's "qos.data".
    explicit CAVAutoAdjustParam(std::string path = std::string());

    // The process-wide sets that the adjusters read.
    static CAVAutoAdjustParam& Module();

    // Sets the defaults and logs both sets; only the first call on an object does anything, so
    // a later call cannot undo what LoadParam read.
    void InitParam();
    // Overrides the values the file names. A missing or unreadable file, root or element leaves
    // the values as they were, silently; both sets are logged once the root was found.
    void LoadParam();

    // Copies: the sets are read from the QoS and encoder threads.
    AVAdjustParamSet Audio() const;
    AVAdjustParamSet Video() const;

    // The eight values that travel in a stream's QoS configuration message, one byte each:
    // goodcond fecplr, plr, bovr, bfecplr, bplr, goodcount, badcond bovr, badcount.
    static void ConfigBytes(const AVAdjustParamSet& set, uint8_t out[8]);

    std::string FilePath() const;

private:
    mutable std::mutex m_lock;
    std::string m_path;
    bool m_initialised = false;
    AVAdjustParamSet m_audio;
    AVAdjustParamSet m_video;
};

} // namespace wmultiavmp
