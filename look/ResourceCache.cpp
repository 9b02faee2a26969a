#include "look/ResourceCache.h"

#include "EmbeddedResources.h"
#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/gui/SvgDrawable.h"

#include <cstring>

namespace qrv
{

JUCE_IMPLEMENT_SINGLETON (ResourceCache)

ResourceCache::ResourceCache()
{
    fill();
}

ResourceCache::~ResourceCache()
{
    clearSingletonInstance();
}

void ResourceCache::fill()
{
    const juce::ScopedWriteLock writeLock (m_lock);

    for (auto* name : embeddedResourceNames)
    {
        int size = 0;
        const char* data = lookupEmbeddedResource (name, size);

        if (data == nullptr || size <= 0)
            continue;

        // A name listed twice keeps its first record.
        if (m_resources.emplace (name, Resource { data, size }).second)
            m_totalBytes += size;
    }

    kor::logDebug ("Resource cache filled with " + kor::formatByteSize (m_totalBytes, false) + ".");
}

juce::Drawable* ResourceCache::getDrawable (const std::string& name, const juce::Colour& colour)
{
    Resource resource;

    {
        const juce::ScopedReadLock readLock (m_lock);

        if (auto built = m_drawables.find (name); built != m_drawables.end())
            return built->second.get();

        auto found = m_resources.find (name);

        if (found == m_resources.end())
            return nullptr;

        resource = found->second;
    }

    // Parsing happens with no lock held, so a slow file never blocks readers of other names.
    auto drawable = kor::createDrawableFromSvg (makeSvgText (resource), colour);

    const juce::ScopedWriteLock writeLock (m_lock);
    // Another thread may have built the same name meanwhile: its drawable stays.
    auto inserted = m_drawables.emplace (name, std::move (drawable));
    return inserted.first->second.get();
}

juce::String ResourceCache::makeSvgText (const Resource& resource)
{
    if (resource.data == nullptr || resource.size <= 0)
        return {};

    // SVG files are UTF-8: bytes from 0x80 up are parts of characters, not characters of their own.
    const auto length = ::strnlen (resource.data, (size_t) resource.size);
    return juce::String::fromUTF8 (resource.data, (int) length);
}

int ResourceCache::getNumResources() const
{
    const juce::ScopedReadLock readLock (m_lock);
    return (int) m_resources.size();
}

int ResourceCache::getNumDrawables() const
{
    const juce::ScopedReadLock readLock (m_lock);
    return (int) m_drawables.size();
}

} // namespace qrv
