#include "look/QuorvelLook.h"

#include "EmbeddedResources.h"
#include "kor/gui/ButtonSetup.h"
#include "look/FallbackTypeface.h"
#include "look/ResourceCache.h"

namespace qrv
{

namespace
{

const juce::Colour teal (0xff55bcc9);

// One face per font file for the whole process: made on first request and shared by every look,
// widget and font from then on. Characters the embedded face lacks come from the system's faces.
juce::Typeface::Ptr makeTypeface (const char* data, int size, bool monospaced)
{
    return new FallbackTypeface (data, (size_t) size, monospaced);
}

} // namespace

Look::Look() : kor::Look (Palette (teal, teal))
{
    setDefaultSansSerifTypeface (getRegularTypeface());
    applyColourScheme();
}

Look::~Look() = default;

kor::Look::Metrics Look::getMetrics() const
{
    Metrics metrics;
    metrics.controlWidth = 100;
    metrics.fontHeight = 15.0f;
    metrics.cornerSize = 0.0f;
    return metrics;
}

juce::Rectangle<int> Look::getArrowBounds() const
{
    return { 0, 0, 6, 4 };
}

#define QRV_TYPEFACE_GETTER(getter, resource, monospaced)                                          \
    juce::Typeface::Ptr Look::getter() const                                                       \
    {                                                                                              \
        static const juce::Typeface::Ptr face = makeTypeface (resources::resource, resources::resource##Size, monospaced); \
        return face;                                                                               \
    }

QRV_TYPEFACE_GETTER (getRegularTypeface, RobotoRegular_ttf, false)
QRV_TYPEFACE_GETTER (getItalicTypeface, RobotoItalic_ttf, false)
QRV_TYPEFACE_GETTER (getBoldTypeface, RobotoBold_ttf, false)
QRV_TYPEFACE_GETTER (getBoldItalicTypeface, RobotoBoldItalic_ttf, false)
QRV_TYPEFACE_GETTER (getLightTypeface, RobotoLight_ttf, false)
QRV_TYPEFACE_GETTER (getLightItalicTypeface, RobotoLightItalic_ttf, false)
QRV_TYPEFACE_GETTER (getCondensedRegularTypeface, RobotoCondensedRegular_ttf, false)
QRV_TYPEFACE_GETTER (getCondensedBoldTypeface, RobotoCondensedBold_ttf, false)
QRV_TYPEFACE_GETTER (getCondensedLightTypeface, RobotoCondensedLight_ttf, false)
QRV_TYPEFACE_GETTER (getMonoRegularTypeface, RobotoMonoRegular_ttf, true)
QRV_TYPEFACE_GETTER (getMonoBoldTypeface, RobotoMonoBold_ttf, true)
QRV_TYPEFACE_GETTER (getMonoLightTypeface, RobotoMonoLight_ttf, true)

#undef QRV_TYPEFACE_GETTER

int Look::getDefaultScrollbarWidth()
{
    return getMetrics().scrollbarWidth;
}

void Look::createCommandButton (std::unique_ptr<juce::DrawableButton>& button, const kor::CommandEntry& entry,
                                juce::Colour iconColour, std::function<void()> onClick) const
{
    button = std::make_unique<juce::DrawableButton> (entry.getKey(), juce::DrawableButton::ImageOnButtonBackground);
    kor::setupButton (*button, entry, std::move (onClick));
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    auto* cache = ResourceCache::getInstance();

    if (cache == nullptr)
        return;

    // `icon` pictures the on state, `toggledIcon` the off state (play: "_002pause" / "_001play").
    const auto onName = (entry.getIcon() + "_svg").toStdString();
    const auto offName = (entry.getToggledIcon() + "_svg").toStdString();

    const auto* onImage = cache->getDrawable (onName, iconColour);
    const auto* offImage = cache->getDrawable (offName, iconColour);

    if (offImage != nullptr)
    {
        button->setImages (offImage, nullptr, nullptr, nullptr, onImage);
    }
    else if (onImage != nullptr)
    {
        // No off picture: the on picture in red stands for the off state. The cache is keyed by
        // name, so this asks again for the drawable just built and recolours a copy of it.
        const auto red = getPaletteColour (Palette::red);
        std::unique_ptr<juce::Drawable> offCopy;

        if (auto* cached = cache->getDrawable (onName, red))
        {
            offCopy = cached->createCopy();
            offCopy->replaceColour (getPaletteColour (Palette::track), red);
        }

        button->setImages (offCopy.get(), nullptr, nullptr, nullptr, onImage);
    }
}

} // namespace qrv
