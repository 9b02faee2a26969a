#pragma once

#include <atomic>

namespace kor
{

// Changes the sample rate of the file to the device's and the playback speed. The anti-alias
// filters are built on the audio thread: a quality change from the message thread only raises
// a flag that the next block takes.
class ResamplingAudioSource
{
public:
    explicit ResamplingAudioSource (bool highQuality) noexcept : m_highQuality (highQuality) {}

    // True: elliptic anti-alias low-pass; false: first-order.
    bool isHighQuality() const noexcept { return m_highQuality.load(); }

    // Message thread. The flag is raised after the quality is stored, so the audio thread
    // that takes the flag sees the new quality.
    void setHighQuality (bool highQuality) noexcept
    {
        m_highQuality.store (highQuality);
        m_filtersChanged.exchange (true);
    }

    // Audio thread: true once after each quality change, before the filters are rebuilt.
    bool takeFilterChange() noexcept { return m_filtersChanged.exchange (false); }

private:
    std::atomic<bool> m_highQuality;
    std::atomic<bool> m_filtersChanged { false };
};

} // namespace kor
