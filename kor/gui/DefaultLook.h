#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kor
{

// Holds one look and installs it as the framework's default for as long as it lives. The process
// shares one holder: getInstance hands out the living one or makes a new one, so the look lives
// exactly as long as somebody keeps a reference.
template <class LookType>
class DefaultLook
{
public:
    DefaultLook() : m_look (std::make_unique<LookType>())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (m_look.get());
    }

    // Uninstalled before it is deleted, so the framework never points at a dead look; the
    // framework then falls back to a default of its own.
    ~DefaultLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        m_look.reset();
    }

    LookType& getLook() noexcept { return *m_look; }

    static std::shared_ptr<DefaultLook> getInstance()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<DefaultLook> current;

        const juce::SpinLock::ScopedLockType guard (lock);

        if (auto existing = current.lock())
            return existing;

        std::shared_ptr<DefaultLook> created (new DefaultLook());
        current = created;
        return created;
    }

private:
    std::unique_ptr<LookType> m_look;

    JUCE_DECLARE_NON_COPYABLE (DefaultLook)
};

} // namespace kor
