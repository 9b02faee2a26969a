#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>

namespace qrv
{

// The process-wide cache of drawables made from the embedded SVG resources, by resource name.
// A drawable is built on the first request for its name, with opaque black drawn in the requested
// colour, and kept until shut-down: the first colour asked for a name is the one it keeps. Failed
// builds are remembered as null. Pointers stay valid until the framework deletes the cache at
// shut-down; callers copy a drawable before changing it.
class ResourceCache : private juce::DeletedAtShutdown
{
public:
    struct Resource
    {
        const char* data = nullptr;   // in the program image, never freed
        int size = 0;                 // bytes
    };

    ~ResourceCache() override;

    // The drawable of the SVG resource, or null for no such resource or one that is no usable SVG.
    // Owned by the cache: copy it before recolouring it or handing it to an owner; one part that
    // alone uses a name may show it as a child component (it is never deleted by its parent).
    juce::Drawable* getDrawable (const std::string& name, const juce::Colour& colour);

    // The text of an SVG resource: its bytes as UTF-8, up to its size or an earlier zero byte.
    static juce::String makeSvgText (const Resource& resource);

    juce::int64 getTotalBytes() const noexcept { return m_totalBytes; }
    int getNumResources() const;
    int getNumDrawables() const;

    // getInstance: the one cache, made and filled on first use; null only from inside its own
    // construction. A call after the shut-down deletion builds a new one.
    JUCE_DECLARE_SINGLETON (ResourceCache, false)

private:
    ResourceCache();
    void fill();

    mutable juce::ReadWriteLock m_lock;
    std::map<std::string, Resource> m_resources;
    std::map<std::string, std::unique_ptr<juce::Drawable>> m_drawables;
    juce::int64 m_totalBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (ResourceCache)
};

} // namespace qrv
