#include "kor/metadata/CartInfo.h"

#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"

namespace kor
{

namespace
{
const juce::String cartPrefix { "Cart" };

enum class CartRow
{
    summary, // made unique with the prefix, into the summary while it keeps its label
    row,     // made unique with the prefix
    direct   // replaces a row of the same label
};

struct CartField
{
    const char* property;
    const char* timeProperty; // for the two dates: the time that goes with them, else null
    const char* label;
    CartRow kind;
};

// The chunk's "url" has no row.
const CartField cartFields[] = {
    { "title",                        nullptr,      "Title",                        CartRow::summary },
    { "artist",                       nullptr,      "Artist",                       CartRow::summary },
    { "cut_id",                       nullptr,      "Cut ID",                       CartRow::direct },
    { "client_id",                    nullptr,      "Client ID",                    CartRow::direct },
    { "category",                     nullptr,      "Category",                     CartRow::summary },
    { "classification",               nullptr,      "Classification",               CartRow::direct },
    { "out_cue",                      nullptr,      "Out Cue",                      CartRow::direct },
    { "start_date",                   "start_time", "Start Time",                   CartRow::direct },
    { "end_date",                     "end_time",   "End Time",                     CartRow::direct },
    { "producer_application_id",      nullptr,      "Producer Application ID",      CartRow::direct },
    { "producer_application_version", nullptr,      "Producer Application Version", CartRow::direct },
    { "user_defined",                 nullptr,      "User",                         CartRow::row },
    { "tagtext",                      nullptr,      "Tag Text",                     CartRow::direct },
};

// The field's text; a date only together with its time, joined by a blank.
std::optional<juce::String> fieldText (const juce::ValueTree& cart, const CartField& field)
{
    auto text = getTextProperty (cart, field.property);

    if (! text || field.timeProperty == nullptr)
        return text;

    const auto time = getTextProperty (cart, field.timeProperty);

    if (! time)
        return std::nullopt;

    return *text + " " + *time;
}
} // namespace

void addCartInfo (const juce::ValueTree& cart, juce::String& summary, juce::ValueTree& section)
{
    for (const auto& field : cartFields)
    {
        const juce::String label (field.label);
        const auto text = fieldText (cart, field);

        if (! text)
            continue;

        switch (field.kind)
        {
            case CartRow::summary: addInfoRowWithSummary (label, *text, summary, cartPrefix, section); break;
            case CartRow::row:     addInfoRow (label, *text, cartPrefix, section); break;
            case CartRow::direct:  section.setProperty (juce::Identifier (label), *text, nullptr); break;
        }
    }
}

} // namespace kor
