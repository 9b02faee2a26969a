/*
 * Checks how instrument data from a model's chunks becomes display rows and summary text. Each
 * test builds chunk trees, runs addInstrumentInfo on a whole model or addSamplerInfo on a bare
 * section, then compares the resulting rows as text. The inst, smpl, acid and XMP sources all
 * write into one "Instrument" section, so labels can collide and the section's position matters.
 * Tests of the whole model start from a display tree that already exists, because
 * addInstrumentInfo leaves an invalid one alone.
 */
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/SamplerInfo.h"

#include "support/ChunkFixtures.h"
#include "support/TreeSpec.h"

#include <gtest/gtest.h>

namespace
{
using qrvtest::build;
using qrvtest::Node;
using qrvtest::Properties;

// A model with the chunks and a display tree that already holds a "Format" section.
kor::AudioMetadata processedModelOf (const std::vector<Node>& chunks)
{
    kor::AudioMetadata model;
    model.m_metadata.appendChild (build ({ "Chunks", {}, chunks }), nullptr);
    model.m_display = juce::ValueTree ("take.wav");
    model.m_display.appendChild (juce::ValueTree ("Format"), nullptr);
    return model;
}

// Yields no instrument row by itself, so tests can include it as an unrelated chunk.
Node fmt() { return { "fmt", { { "num_channels", 1 }, { "bits_per_sample", 16 }, { "bytes_per_frame", 2 }, { "sample_rate", 44100.0 } } }; }

Node inst (Properties values) { return { "inst", std::move (values) }; }

Node xmp (Properties description)
{
    // The description properties sit three levels below the chunk, and the code under test has to
    // walk down this nesting to find the key and scale.
    return { "_pmx", {}, { { "x:xmpmeta", {}, { { "rdf:RDF", {}, { { "rdf:Description", std::move (description) } } } } } } };
}

Node loop (const char* name, int identifier) { return { name, { { "identifier", identifier }, { "type", 0 }, { "start", 0 }, { "end", 4410 },
                                                                  { "fraction", 0 }, { "play_count", 0 } } }; }

using qrvtest::childTypes;

juce::StringArray rowsOf (const juce::ValueTree& section)
{
    // Rows keep the order in which the properties were set, so comparing them checks the order as
    // well as the text. An invalid section has no properties and gives an empty array, which lets
    // tests compare a missing section with an empty list.
    juce::StringArray rows;
    for (int i = 0; i < section.getNumProperties(); ++i)
        rows.add (section.getPropertyName (i).toString() + " = " + section[section.getPropertyName (i)].toString());
    return rows;
}
} // namespace

TEST (AudioMetadataInstrument, InstrumentChunkRowsAndSummary)
{
    // The root note key is spelled "midi_unitiy_note" in the inst chunk but "midi_unity_note" in
    // smpl. The spelling has to match what the model looks up, or the row disappears.
    auto model = processedModelOf ({ fmt(), inst ({ { "midi_unitiy_note", 60 }, { "detune", -5 }, { "gain", 0 }, { "low_note", 0 },
                                                    { "high_note", 127 }, { "low_velocity", 1 }, { "high_velocity", 127 } }) });
    // Text already in the summary shows that the root note is appended after " - " and does not
    // replace it.
    model.m_infoSummary = "Title: Rain";
    model.addInstrumentInfo();

    EXPECT_EQ (childTypes (model.m_display), juce::StringArray ({ "Format", "Instrument" }));
    // Octaves start at -2, so a note's octave is note / 12 - 2. Note 60 is C3, 0 is C-2, and 127
    // is 10 * 12 + 7, which gives G8.
    EXPECT_EQ (rowsOf (model.m_display.getChild (1)),
               juce::StringArray ({ "Root Note = C3", "Detune = -5 cents", "Key Range = C-2 - G8", "Gain = 0 dB", "Velocity Range = 1 - 127" }));
    EXPECT_EQ (model.m_infoSummary, "Title: Rain - Root Note: C3");
}

TEST (AudioMetadataInstrument, RowsNeedTheirValues)
{
    struct Case { const char* name; Properties values; juce::StringArray rows; };
    // A range row needs both of its ends: low_note 10 alone, or high_velocity 100 alone, gives no
    // row, while the other values of the chunk still do.
    const Case cases[] = {
        { "low note without high note", { { "low_note", 10 }, { "gain", -3 } }, { "Gain = -3 dB" } },
        { "one velocity", { { "high_velocity", 100 }, { "detune", 12 } }, { "Detune = 12 cents" } },
        // A note beyond 0..127 has no name: no root note; the key range shows its separator.
        { "notes out of range", { { "midi_unitiy_note", -1 }, { "low_note", -10 }, { "high_note", 60 } }, { "Key Range =  - C3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = processedModelOf ({ inst (c.values) });
        model.addInstrumentInfo();
        EXPECT_EQ (rowsOf (model.m_display.getChildWithName ("Instrument")), c.rows);
        // Gain, detune and key range never go to the summary here; with no named root note it
        // stays empty.
        EXPECT_TRUE (model.m_infoSummary.isEmpty());
    }
}

TEST (AudioMetadataInstrument, SamplerRows)
{
    juce::ValueTree section ("Instrument");
    juce::String summary;
    // Product and pitch fraction are unsigned 32-bit values stored in an int, so both are negative
    // here and must be read back as unsigned. The fraction counts parts of a semitone: 0xC0000000
    // / 2^32 = 0.75, or 75 cents. The period gives 1000000000 / 22676 = 44099.49, shown as 44099
    // Hz. The offset of 3725.5 seconds is 1 h 2 min 5.5 s, and half a second at 25 FPS is 12.5
    // frames, shown as 12.
    const auto smpl = build ({ "smpl", { { "manufacturer", "Roland" }, { "product", (int) 3000000000u }, { "sample_period", 22676 },
                                         { "midi_unity_note", 69 }, { "midi_pitch_fraction", (int) 0xC0000000u }, { "smpte_format", 25 },
                                         { "smpte_offset", 3725.5 }, { "num_sample_loops", 0 }, { "sampler_data", 18 } } });
    kor::addSamplerInfo (smpl, summary, section);

    // The manufacturer shows the name the reader stored.
    EXPECT_EQ (rowsOf (section), juce::StringArray ({ "Manufacturer = Roland", "Product Code = 3000000000",
                                                      "Sample Period = 22676 ns (44099 Hz sample rate)", "Root Note = A3",
                                                      "Detune = 75 cents", "Frame Rate = 25",
                                                      "Reference Timecode = 01:02:05:12 (25 FPS)", "Sampler Data = Present" }));
    EXPECT_EQ (summary, "Root Note: A3 - Frame Rate: 25");
}

TEST (AudioMetadataInstrument, SamplerRowsLeftOut)
{
    struct Case { const char* name; Properties values; juce::StringArray rows; };
    // Zero values, a note above 127 and a blank manufacturer leave their rows out. The value
    // 0x80000000 is the smallest negative int, so reading it as signed would give -50 cents
    // instead of 50.
    const Case cases[] = {
        // Most files carry the manufacturer code 0, which the reader stores as "Unknown".
        { "all zero", { { "manufacturer", "Unknown" }, { "product", 0 }, { "sample_period", 0 }, { "midi_unity_note", 200 },
                        { "midi_pitch_fraction", 0 }, { "smpte_format", 0 }, { "smpte_offset", 0.0 }, { "sampler_data", 0 } }, {} },
        { "no frame rate: millisecond timecode", { { "smpte_format", 0 }, { "smpte_offset", 3725.5 } },
          { "Reference Timecode = 01:02:05.500" } },
        { "a quarter semitone", { { "midi_pitch_fraction", 1 << 30 } }, { "Detune = 25 cents" } },
        { "half a semitone", { { "midi_pitch_fraction", (int) 0x80000000u } }, { "Detune = 50 cents" } },
        { "blank manufacturer", { { "manufacturer", "  " } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree section ("Instrument");
        juce::String summary;
        kor::addSamplerInfo (build ({ "smpl", c.values }), summary, section);
        EXPECT_EQ (rowsOf (section), c.rows);
    }

    // An invalid chunk tree is accepted and adds nothing to the section.
    juce::ValueTree section ("Instrument");
    juce::String summary;
    kor::addSamplerInfo (juce::ValueTree(), summary, section);
    EXPECT_EQ (section.getNumProperties(), 0);
}

TEST (AudioMetadataInstrument, RepeatedLabelsTakeTheirPrefix)
{
    // The sources are read in the order inst, smpl, acid, XMP. The first to use a label keeps it;
    // a later one gets its source's name in front and a number behind, so 62 from smpl becomes
    // "Sampler Root Note 1 = D3". "Key Scale Type" meets no earlier row and stays plain.
    auto model = processedModelOf ({
        fmt(),
        inst ({ { "midi_unitiy_note", 60 }, { "detune", 3 } }),
        { "smpl", { { "manufacturer", "Unknown" }, { "midi_unity_note", 62 }, { "midi_pitch_fraction", 1 << 30 } } },
        { "acid", { { "one_shot", false }, { "root_set", true }, { "root_note", 64 }, { "beats", 4 } } },
        xmp ({ { "xmpDM:key", "F#m" }, { "xmpDM:scaleType", "Minor" } }),
    });
    model.addInstrumentInfo();

    EXPECT_EQ (rowsOf (model.m_display.getChildWithName ("Instrument")),
               juce::StringArray ({ "Root Note = C3", "Detune = 3 cents", "Sampler Root Note 1 = D3", "Sampler Detune 1 = 25 cents",
                                    "Acid Root Note 1 = E3", "XMP (Extensible Metadata Platform) Root Note 1 = F#m",
                                    "Key Scale Type = Minor" }));
    // Only rows that kept their own label reach the summary.
    EXPECT_EQ (model.m_infoSummary, "Root Note: C3");
}

TEST (AudioMetadataInstrument, AcidAndXmpAlone)
{
    struct Case { const char* name; std::vector<Node> chunks; juce::StringArray rows; const char* summary; };
    // The acid chunk is found under "ACID" as well as "acid", and its note counts only when
    // root_set is true. An XMP key becomes a root note row but does not reach the summary, even
    // with no other source present.
    const Case cases[] = {
        { "acid root note", { { "ACID", { { "root_set", true }, { "root_note", 57 } } } }, { "Root Note = A2" }, "Root Note: A2" },
        { "acid root not set", { { "acid", { { "root_set", false }, { "root_note", 57 } } } }, {}, "" },
        { "xmp key and scale", { xmp ({ { "xmpDM:key", "C" }, { "xmpDM:scaleType", "Major" } }) },
          { "Root Note = C", "Key Scale Type = Major" }, "" },
        { "xmp blanks", { xmp ({ { "xmpDM:key", " " } }) }, {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = processedModelOf (c.chunks);
        model.addInstrumentInfo();
        EXPECT_EQ (rowsOf (model.m_display.getChildWithName ("Instrument")), c.rows);
        EXPECT_EQ (model.m_infoSummary, c.summary);
        // The section must exist exactly when it has rows, since comparing rows alone cannot tell
        // an empty section from a missing one.
        EXPECT_EQ (model.m_display.getChildWithName ("Instrument").isValid(), ! c.rows.isEmpty());
    }
}

TEST (AudioMetadataInstrument, EmptySectionIsRemovedAndLoopsFollowIt)
{
    // Nothing of an instrument: no section at all.
    auto plain = processedModelOf ({ fmt() });
    plain.addInstrumentInfo();
    EXPECT_EQ (childTypes (plain.m_display), juce::StringArray ({ "Format" }));

    // A sampler chunk without usable header values but with loops: only the loop sections.
    const Node zeroSampler { "smpl", { { "manufacturer", "Unknown" }, { "product", 0 }, { "sample_period", 0 },
                                       { "midi_unity_note", 128 }, { "midi_pitch_fraction", 0 }, { "smpte_format", 0 },
                                       { "smpte_offset", 0.0 }, { "num_sample_loops", 2 }, { "sampler_data", 0 } },
                             { loop ("Loop 0", 1), loop ("Loop 1", 2) } };
    auto loopsOnly = processedModelOf ({ fmt(), zeroSampler });
    loopsOnly.addInstrumentInfo();
    // Loop sections are numbered from 1, so the chunk's "Loop 0" is shown as "Loop 1". They appear
    // even though the Instrument section is absent.
    EXPECT_EQ (childTypes (loopsOnly.m_display), juce::StringArray ({ "Format", "Loop 1", "Loop 2" }));
    EXPECT_TRUE (loopsOnly.m_infoSummary.isEmpty());

    // With instrument rows the loop sections come right after the section.
    auto both = processedModelOf ({ fmt(), inst ({ { "gain", 2 } }), zeroSampler });
    both.addInstrumentInfo();
    EXPECT_EQ (childTypes (both.m_display), juce::StringArray ({ "Format", "Instrument", "Loop 1", "Loop 2" }));
}

TEST (AudioMetadataInstrument, ASecondRunRefillsTheSection)
{
    auto model = processedModelOf ({ inst ({ { "gain", 2 } }) });
    model.addInstrumentInfo();
    // A section added after the first run makes the position visible: the second run must keep
    // Instrument between Format and Library, neither moving it to the end nor adding another.
    model.m_display.appendChild (juce::ValueTree ("Library"), nullptr);
    model.addInstrumentInfo();

    EXPECT_EQ (childTypes (model.m_display), juce::StringArray ({ "Format", "Instrument", "Library" }));
    EXPECT_EQ (rowsOf (model.m_display.getChild (1)), juce::StringArray ({ "Gain = 2 dB" }));

    // A model that was never processed has no display tree to fill.
    auto unprocessed = processedModelOf ({ inst ({ { "gain", 2 } }) });
    // Replaces the tree from processedModelOf with an invalid one, which addInstrumentInfo must
    // leave invalid.
    unprocessed.m_display = juce::ValueTree();
    unprocessed.addInstrumentInfo();
    EXPECT_FALSE (unprocessed.m_display.isValid());
}
