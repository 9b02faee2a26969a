#pragma once

#include "kor/analysis/AnalyzerThread.h"
#include "kor/audio/ResamplingAudioSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace qrv
{

// The engine's transport: play position, the playing flag, the resampling source of the open
// file and the analyzer of what plays.
//
// Until the reading sources exist, the transport stands for a file that is always readable:
// positions are kept as they are set and no sample rate limits them.
class AudioTransportSource
{
public:
    AudioTransportSource();
    ~AudioTransportSource();

    bool isPlaying() const noexcept { return m_playing.load(); }
    void setPlaying (bool playing) noexcept { m_playing.store (playing); }

    // Seconds from the start of the file.
    void setPosition (double seconds);
    double getCurrentPosition() const;

    // The quality passed to each new resampling source.
    bool isHighQualityResampling() const noexcept { return m_highQualityResampling; }
    void setHighQualityResampling (bool highQuality) noexcept { m_highQualityResampling = highQuality; }

    // The resampling source of the open file; null while no file is open.
    kor::ResamplingAudioSource* getResamplingSource() noexcept { return m_resamplingSource.get(); }

    // What opening a file does to the resampler: a new source with the current quality.
    void createResamplingSource();

    kor::AnalyzerThread m_analyzer;

private:
    std::atomic<bool> m_playing { false };
    mutable juce::CriticalSection m_lock;
    double m_position = 0.0;
    bool m_highQualityResampling = true;
    std::unique_ptr<kor::ResamplingAudioSource> m_resamplingSource;

    JUCE_DECLARE_NON_COPYABLE (AudioTransportSource)
};

} // namespace qrv
