/*
 * Checks the embedded factory resources, the decoded factory sequences and presets against
 * hand-written tables, and the processor's preset library. The library tests cover loading each
 * factory program, saving user presets to files, scanning a user folder with unusual files, and
 * the JSON read and write rules. The tables at the top hold the expected values, and parseParams
 * turns a row's parameter text into ordered (id, value) pairs. The PresetLibrary fixture gives a
 * ScopedPresetFolder a Presets folder inside a temporary path, where saves and scans then happen.
 * A test fills that folder first and then calls make(), because a new processor builds its library
 * from the folder.
 */
#include "ProcessorTestSupport.h"
#include "FactoryResources.h"
#include "FseqText.h"
#include "ManualResources.h"
#include "MessagePump.h"
#include "MorvaneProcessor.h"
#include "ParamTable.h"
#include "PresetFolders.h"
#include "PresetLibrary.h"
#include "VoiceJson.h"
#include "VoiceFields.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cmath>
#include <optional>
#include <iterator>
#include <cstdlib>
#include <cstring>

using namespace qarv::zoxt;

namespace
{

using morvane_test::plainValue;
using morvane_test::setPlain;

// Expected values for one factory sequence: its frame count, its loop start and end frames, its
// loop mode, and the MIDI note that the pitch of its voiced frames should average to.
struct SequenceRow
{
    const char* resource;
    const char* name;
    int frames, loopStart, loopEnd, loopMode, note;
};

// The test compares row i with sequence i by position, so the rows must keep the order in which
// readFactorySequences returns the sequences.
const SequenceRow sequenceTable[] = {
    {"f01_vowels_aeiou_json", "Vowels AEIOU", 265, 212, 264, 1, 45},
    {"f02_vowels_high_json", "Vowels High", 265, 212, 264, 1, 57},
    {"f03_ooh_aah_json", "Ooh Aah", 226, 113, 225, 1, 43},
    {"f04_ee_oh_json", "Ee Oh", 202, 101, 201, 1, 48},
    {"f05_choir_ah_json", "Choir Ah", 302, 151, 301, 1, 50},
    {"f06_choir_oo_json", "Choir Oo", 302, 151, 301, 1, 55},
    {"f07_hum_mm_json", "Hum Mm", 252, 126, 251, 1, 45},
    {"f08_yah_yah_json", "Yah Yah", 192, 176, 191, 1, 47},
    {"f09_wah_wah_json", "Wah Wah", 160, 140, 159, 1, 45},
    {"f10_robot_talk_json", "Robot Talk", 112, 98, 111, 1, 43},
    {"f11_whisper_hey_json", "Whisper Hey", 252, 189, 251, 1, 48},
    {"f12_breathy_ah_json", "Breathy Ah", 189, 0, 188, 1, 52},
    {"f13_pellicor_json", "Pellicor", 191, 0, 0, 0, 43},
    {"f14_one_two_json", "One Two", 313, 0, 0, 0, 43},
    {"f15_formant_json", "Formant", 173, 0, 0, 0, 46},
    {"f16_shoo_bee_doo_json", "Shoo Bee Doo", 239, 0, 0, 0, 46},
    {"f17_uno_dos_tres_json", "Uno Dos Tres", 278, 0, 0, 0, 41},
    {"f18_yeah_json", "Yeah", 128, 0, 0, 0, 55},
    {"f19_synthesizer_json", "Synthesizer", 218, 0, 0, 0, 41},
    {"f20_la_la_la_json", "La La La", 176, 0, 0, 0, 57},
    {"f21_i_am_a_robot_json", "I Am A Robot", 239, 0, 0, 0, 41},
};

// One expected factory preset: fseq names a factory sequence or is empty, and params is text for
// parseParams in the order the preset stores its values.
struct PresetRow
{
    const char* name;
    const char* category;
    const char* fseq;
    const char* params;
};

// The factory table; "Whisper Pad" also carries the loop of its sequence.
const PresetRow presetTable[] = {
    {"Talking Formants", "Vo", "Pellicor", "fseq 1, rev_type 3, rev_send 0.18, var_type 0, volume 0.994"},
    {"Shoo Bee Doo", "Vo", "Shoo Bee Doo", "fseq 1, rev_type 6, rev_send 0.22, var_type 1, var_send 0.15, volume 0.835"},
    {"Uno Dos Tres", "Vo", "Uno Dos Tres", "fseq 1, rev_type 3, rev_send 0.15, var_type 0, volume 0.957"},
    {"Robot Voice", "Vo", "I Am A Robot", "fseq 1, fseq_pitch 1, ins_type 7, ins_amount 0.35, ins_mix 0.7, rev_send 0.1, var_type 4, var_send 0.25, volume 1.0"},
    {"Vowel Choir", "Vo", "Choir Ah", "attack 8, fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, fseq_speed 60, rev_type 2, rev_time 0.7, rev_send 0.35, var_type 4, var_depth 0.7, var_send 0.35, voices 24, volume 0.391"},
    {"High Choir", "Vo", "Choir Oo", "fseq 1, fseq_loop 2, fseq_lp_start 150, fseq_lp_end 301, fseq_pitch 1, fseq_speed 45, rev_type 2, rev_time 0.75, rev_send 0.4, var_type 4, var_send 0.35, voices 24, volume 0.416"},
    {"La La Lead", "Vo", "La La La", "fseq 1, mono 1, porta 1, porta_time 30, rev_send 0.2, var_type 9, var_rate 0.55, var_send 0.18, volume 0.707"},
    {"Whisper Pad", "Vo", "Whisper Hey", "fseq 1, fseq_loop 2, fseq_lp_start 189, fseq_lp_end 251, fseq_pitch 1, fseq_speed 50, rev_type 2, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.3, vn_balance 40, volume 0.85"},
    {"Vowel Morph Pad", "Pd", "Ooh Aah", "fseq 1, fseq_loop 2, fseq_lp_start 0, fseq_lp_end 225, fseq_pitch 1, fseq_smooth 1, fseq_speed 25, rev_type 2, rev_time 0.8, rev_send 0.4, var_type 4, var_send 0.4, voices 24, volume 0.399"},
    {"Yah Yah Riff", "Sq", "Yah Yah", "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 191, fseq_pitch 1, rev_send 0.12, var_type 8, var_rate 0.45, var_send 0.25"},
    {"Wah Bass", "Bs", "Wah Wah", "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 159, fseq_pitch 1, fseq_speed 120, ins_type 2, ins_amount 0.35, ins_mix 0.6, mono 1, rev_send 0.05, var_type 0, volume 0.564"},
    {"Robot Talk Seq", "Sq", "Robot Talk", "fseq 1, fseq_loop 1, fseq_lp_start 0, fseq_lp_end 111, fseq_pitch 1, fseq_speed 80, rev_send 0.1, var_type 10, var_depth 0.4, var_rate 0.5, var_send 0.25, volume 0.619"},
    {"Formant Strings", "Pd", "", "rev_type 2, rev_time 0.7, rev_send 0.35, var_type 5, var_send 0.4, voices 24, volume 0.6"},
    {"Glass Choir", "Pd", "", "rev_type 6, rev_time 0.8, rev_send 0.45, var_type 1, var_send 0.35, voices 24, volume 0.562"},
    {"Noise Wind", "Fx", "", "rev_type 7, rev_time 0.85, rev_send 0.5, var_type 3, var_depth 0.6, var_send 0.35, volume 0.802"},
    {"Resonant Sweep Pad", "Pd", "", "filter 1, rev_type 2, rev_send 0.4, var_type 4, var_send 0.35, voices 16"},
    {"Odd Pad", "Pd", "", "filter 1, rev_type 2, rev_send 0.35, var_type 1, var_send 0.4, volume 0.722"},
    {"Formant Lead", "Ld", "", "at_dest 6, at_depth 40, mono 1, mw_dest 6, mw_depth 50, porta 1, porta_time 28, rev_send 0.18, var_type 9, var_rate 0.5, var_send 0.2, volume 0.845"},
    {"Odd Square Lead", "Ld", "", "mono 1, porta 1, porta_time 20, rev_send 0.15, var_type 8, var_send 0.18, volume 1.0"},
    {"Res Brass", "Ld", "", "filter 1, rev_send 0.25, var_type 4, var_send 0.25, voices 12, volume 0.815"},
    {"Tine Piano", "Ky", "", "rev_send 0.2, var_type 6, var_depth 0.35, var_rate 0.35, var_send 0.6, voices 16, volume 0.51"},
    {"Formant Bells", "Ky", "", "rev_type 6, rev_time 0.75, rev_send 0.45, var_type 0, voices 24"},
    {"Glass Marimba", "Ky", "", "rev_type 3, rev_send 0.3, var_type 0, voices 16, volume 0.963"},
    {"Formant Clav", "Ky", "", "ins_type 4, ins_amount 0.5, ins_mix 0.8, rev_send 0.12, var_type 0, voices 12, volume 1.0"},
    {"Formant Organ", "Ky", "", "ins_type 6, ins_amount 0.8, ins_mix 1.0, rev_send 0.2, var_type 0, voices 24, volume 0.565"},
    {"FM Bass", "Bs", "", "mono 1, rev_send 0.04, var_type 0, volume 0.82"},
    {"Formant Bass", "Bs", "", "ins_type 2, ins_amount 0.2, ins_mix 0.5, mono 1, rev_send 0.03, var_type 0, volume 0.673"},
    {"Odd Sub Bass", "Bs", "", "filter 1, mono 1, rev_send 0.03, var_type 0, volume 0.877"},
    {"Space Talk", "Fx", "Synthesizer", "fseq 1, fseq_speed 70, rev_type 7, rev_time 0.9, rev_send 0.55, var_type 9, var_depth 0.6, var_rate 0.3, var_send 0.45, volume 0.924"},
    {"Formant Scratch", "Fx", "One Two", "fseq 1, mw_dest 10, mw_depth 63, rev_send 0.15, var_type 0"},
    {"Breath Flute", "Ld", "", "mono 1, porta 1, porta_time 16, rev_type 3, rev_send 0.3, var_type 0, volume 0.82"},
    {"Init Formant", "Ky", "", "rev_send 0.1, var_type 0"},
};

// Splits on commas, then each trimmed item on spaces, keeping the order: "fseq 1, rev_type 3"
// gives ("fseq", 1.0) then ("rev_type", 3.0). An empty text gives no pairs.
std::vector<std::pair<juce::String, double>> parseParams(const char* text)
{
    std::vector<std::pair<juce::String, double>> out;
    for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
    {
        // Trimming drops the space after each comma, so pair[0] is the ID and pair[1] the value.
        const auto pair = juce::StringArray::fromTokens(item.trim(), " ", "");
        out.emplace_back(pair[0], pair[1].getDoubleValue());
    }
    return out;
}

// A processor whose user preset folder is a fresh temporary one.
class PresetLibrary : public ::testing::Test
{
protected:
    // Only its path is used, as the parent of Presets; TearDown deletes that path recursively.
    juce::TemporaryFile folderHolder;
    juce::File presets;
    // Held in an optional so that SetUp can build it once presets is known and TearDown can drop
    // it after the folder is gone.
    std::optional<morvane_test::ScopedPresetFolder> presetFolder;
    std::unique_ptr<MorvaneProcessor> processor;

    void SetUp() override
    {
        presets = folderHolder.getFile().getChildFile("Presets");
        presetFolder.emplace(presets);
    }

    void TearDown() override
    {
        // Order matters: the processor is destroyed and pending messages are delivered before the
        // folder is deleted, and the folder override is dropped last.
        processor.reset();
        morvane_test::pumpPendingMessages();
        folderHolder.getFile().deleteRecursively();
        presetFolder.reset();
    }

    // Builds a new processor; call it only after the folder holds what the test wants scanned.
    MorvaneProcessor& make()
    {
        processor = std::make_unique<MorvaneProcessor>();
        return *processor;
    }

    // Counts the library entries that are not factory presets, that is, the ones scanned or saved
    // into the user folder.
    int userEntries() const
    {
        int n = 0;
        for (const auto& e : processor->library)
            n += e.isFactory ? 0 : 1;
        return n;
    }
};

} // namespace

TEST(EmbeddedResources, SetsFollowTheirOrderAndLookups)
{
    // The factory set lists, in set order, every listed file that exists.
    const char* factoryOrder[] = {
        "f01_vowels_aeiou.json", "f02_vowels_high.json", "f03_ooh_aah.json", "f04_ee_oh.json",
        "f05_choir_ah.json", "f06_choir_oo.json", "f07_hum_mm.json", "f08_yah_yah.json",
        "f09_wah_wah.json", "f10_robot_talk.json", "f11_whisper_hey.json", "f12_breathy_ah.json",
        "f13_pellicor.json", "f14_one_two.json", "f15_formant.json", "f16_shoo_bee_doo.json",
        "f17_uno_dos_tres.json", "f18_yeah.json", "f19_synthesizer.json", "f20_la_la_la.json",
        "f21_i_am_a_robot.json", "p01_talking_formants.json", "p02_shoo_bee_doo.json",
        "p03_uno_dos_tres.json", "p04_robot_voice.json", "p05_vowel_choir.json",
        "p06_high_choir.json", "p07_la_la_lead.json", "p08_whisper_pad.json",
        "p09_vowel_morph_pad.json", "p10_yah_yah_riff.json", "p11_wah_bass.json",
        "p12_robot_talk_seq.json", "p13_formant_strings.json", "p14_glass_choir.json",
        "p15_noise_wind.json", "p16_resonant_sweep_pad.json", "p17_odd_pad.json",
        "p18_formant_lead.json", "p19_odd_square_lead.json", "p20_res_brass.json",
        "p21_tine_piano.json", "p22_formant_bells.json", "p23_glass_marimba.json",
        "p24_formant_clav.json", "p25_formant_organ.json", "p26_fm_bass.json",
        "p27_formant_bass.json", "p28_odd_sub_bass.json", "p29_space_talk.json",
        "p30_formant_scratch.json", "p31_breath_flute.json", "p32_init_formant.json", "bg.jpg",
        "btn_black_down.png", "btn_black_up.png", "btn_grey_down.png", "btn_grey_up.png",
        "knob_big.png", "knob_small.png", "led_on.png", "ui.json"};
    // Only files present in the source tree are expected, so a missing image does not fail the
    // test.
    const juce::File resources = juce::File(MORVANE_SOURCE_DIR).getChildFile("resources");
    juce::StringArray expected;
    for (const char* file : factoryOrder)
        if (resources.getChildFile(file).existsAsFile())
            expected.add(file);
    // 53 is the 21 sequences plus the 32 presets.
    ASSERT_GE(expected.size(), 53); // the sequences and presets are always there

    // The embedded list must hold exactly the existing files, in this same order.
    ASSERT_EQ(FactoryResources::namedResourceListSize, expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        // For example, "btn_black_down.png" must have the identifier "btn_black_down_png".
        const juce::String file = FactoryResources::originalFilenames[i];
        EXPECT_EQ(file, expected[i]) << i;
        // Identifier: "." becomes "_", "-" is dropped.
        EXPECT_EQ(juce::String(FactoryResources::namedResourceList[i]),
                  file.replace(".", "_").removeCharacters("-"));
        // size starts at -1, so a lookup that leaves it unset shows up as a mismatch.
        int size = -1;
        const char* data = FactoryResources::getNamedResource(FactoryResources::namedResourceList[i], size);
        ASSERT_NE(data, nullptr);
        // The embedded size must equal the size of the file on disk.
        EXPECT_EQ(static_cast<juce::int64>(size), resources.getChildFile(file).getSize());
    }
    // Position 12 is the 13th file; a fixed entry spot-checks the order independently of the list
    // above.
    EXPECT_STREQ(FactoryResources::namedResourceList[12], "f13_pellicor_json");
    EXPECT_STREQ(FactoryResources::originalFilenames[12], "f13_pellicor.json");

    // File names, empty and null identifiers, and unknown ones find nothing.
    for (const char* id : {"ui.json", "f13_pellicor.json", "", "nothing_json"})
    {
        // size starts at 123, so the test shows that a failed lookup sets it to 0.
        int size = 123;
        EXPECT_EQ(FactoryResources::getNamedResource(id, size), nullptr) << id;
        EXPECT_EQ(size, 0) << id;
    }
    int size = 123;
    EXPECT_EQ(FactoryResources::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
    size = 123;
    EXPECT_EQ(ManualResources::getNamedResource("common-page.jpg", size), nullptr);
    EXPECT_EQ(size, 0);
    // The manual set may be empty and holds at most 19 entries.
    EXPECT_GE(ManualResources::namedResourceListSize, 0);
    EXPECT_LE(ManualResources::namedResourceListSize, 19);
}

TEST(FactoryContent, SequencesDecodeToTheTable)
{
    // The decoder must yield one sequence per table row.
    const auto sequences = readFactorySequences();
    ASSERT_EQ(sequences.size(), std::size(sequenceTable));
    for (size_t i = 0; i < sequences.size(); ++i)
    {
        const auto& s = sequences[i];
        const auto& row = sequenceTable[i];
        EXPECT_EQ(s.name, row.name);
        EXPECT_EQ(static_cast<int>(s.frames.size()), row.frames) << row.name;
        EXPECT_EQ(s.loopStart, row.loopStart) << row.name;
        EXPECT_EQ(s.loopEnd, row.loopEnd) << row.name;
        EXPECT_EQ(s.loopMode, row.loopMode) << row.name;
        EXPECT_EQ(s.note, row.note) << row.name;

        // Content that sounds: frames with a real formant and a pitch near the note.
        // Content that sounds: frames with a real first formant, whose pitch is at the note.
        int voiced = 0;
        double logPitch = 0.0;
        // Only frames whose first voiced level exceeds 40 count; their log2 pitches are summed, so
        // the mean below is a geometric mean.
        for (const auto& f : s.frames)
            if (f.voicedLevel[0] > 40)
            {
                ++voiced;
                logPitch += std::log2(f.pitch);
            }
        // More than a quarter of the frames must be voiced: for Vowels AEIOU, with 265 frames, 265
        // / 4 = 66, so at least 67.
        EXPECT_GT(voiced, row.frames / 4) << row.name;
        // Turns mean log2 pitch into a MIDI note, with 69 at 440 Hz: a mean pitch of 110 Hz gives
        // 12 × (log2 110 − log2 440) + 69 = 12 × −2 + 69 = 45. max(voiced, 1) keeps a sequence
        // with no voiced frames from dividing by zero.
        const double meanNote = 12.0 * (logPitch / std::max(voiced, 1) - std::log2(440.0)) + 69.0;
        EXPECT_NEAR(meanNote, row.note, 0.6) << row.name;
    }
}

TEST(FactoryContent, PresetsFollowTheTable)
{
    // Presets come in table order; any sequence they name is looked up among the decoded factory
    // sequences.
    const auto presets = readFactoryPresets();
    ASSERT_EQ(presets.size(), std::size(presetTable));
    const auto sequences = readFactorySequences();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& row = presetTable[i];
        const auto& entry = presets[i];
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(entry.category, row.category);
        EXPECT_TRUE(entry.isFactory);
        const PresetData preset = presetFromJson(entry.json);
        EXPECT_EQ(preset.fseq, row.fseq);
        // A named sequence must match a factory sequence's name exactly.
        if (preset.fseq.isNotEmpty())
        {
            EXPECT_TRUE(std::any_of(sequences.begin(), sequences.end(),
                                    [&](const Fseq& s) { return preset.fseq == juce::String(s.name); }))
                << row.name;
        }
        // The voice carries the first ten characters of the preset name, so "Talking Formants"
        // gives "Talking Fo".
        EXPECT_EQ(preset.voice.name, juce::String(row.name).substring(0, 10).toStdString());

        const auto expected = parseParams(row.params);
        // Same count and same order: the k-th stored parameter must be the k-th pair of the row,
        // by name and by value.
        ASSERT_EQ(preset.params.size(), static_cast<int>(expected.size())) << row.name;
        for (size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_EQ(preset.params.getName(static_cast<int>(k)).toString(), expected[k].first) << row.name;
            EXPECT_DOUBLE_EQ(static_cast<double>(preset.params.getValueAt(static_cast<int>(k))),
                             expected[k].second)
                << row.name << " " << expected[k].first;
        }
        // No factory preset may store these two; the load test below shows they keep their values
        // across every load.
        EXPECT_FALSE(preset.params.contains("authentic"));
        EXPECT_FALSE(preset.params.contains("output"));
    }
}

// "Init Formant" is the neutral voice to start editing from: the default voice with one formant
// operator, field for field, and nothing added (no level trim, no velocity, no knob slots).
TEST(FactoryContent, InitFormantIsThePlainStartingVoice)
{
    // Starts from VoiceData's defaults and overrides only what Init Formant sets, so every other
    // field must equal its default.
    VoiceData expected;
    expected.name = "Init Forma";
    expected.algorithm = 0;
    expected.feedback = 0;
    // Operator 0 is the single formant operator; the others are silenced below.
    auto& formant = expected.ops[0];
    formant.form = 7;
    formant.level = 99;
    formant.skirt = 1;
    formant.bwRes = 44;
    formant.fixed = true;
    formant.coarse = 16;
    formant.fine = 110;
    formant.eg.level[0] = 99;
    formant.eg.level[1] = 99;
    formant.eg.level[2] = 99;
    formant.eg.level[3] = 0;
    formant.eg.time[0] = 0;
    formant.eg.time[1] = 20;
    formant.eg.time[2] = 20;
    formant.eg.time[3] = 30;
    formant.eg.hold = 0;
    formant.eg.timeScale = 0;
    // Operators 1..7 get form, level, skirt and bwRes zeroed, and keep their defaults elsewhere.
    for (int i = 1; i < 8; ++i)
    {
        expected.ops[i].form = 0;
        expected.ops[i].level = 0;
        expected.ops[i].skirt = 0;
        expected.ops[i].bwRes = 0;
    }
    // Every nops entry gets level 0 and bandwidth 30.
    for (auto& op : expected.nops)
    {
        op.level = 0;
        op.bandwidth = 30;
    }

    const auto presets = readFactoryPresets();
    ASSERT_EQ(presets.size(), std::size(presetTable));
    ASSERT_EQ(presets.back().name, "Init Formant");
    const PresetData init = presetFromJson(presets.back().json);
    VoiceData actual = init.voice;
    EXPECT_EQ(actual.name, expected.name);
    // voiceFields gives named pointers to the voice's int and bool fields, so the pairwise
    // comparison reports each listed field that differs by its name.
    const auto want = morvane_test::voiceFields(expected);
    const auto have = morvane_test::voiceFields(actual);
    ASSERT_EQ(want.ints.size(), have.ints.size());
    for (size_t k = 0; k < want.ints.size(); ++k)
        EXPECT_EQ(*have.ints[k].value, *want.ints[k].value) << want.ints[k].name;
    for (size_t k = 0; k < want.bools.size(); ++k)
        EXPECT_EQ(*have.bools[k].value, *want.bools[k].value) << want.bools[k].name;
    EXPECT_EQ(init.fseq, "");
}

TEST_F(PresetLibrary, EveryPresetLoadsItsParametersAndSequence)
{
    // A new processor starts at program 0, Talking Formants, out of 32 programs.
    auto& p = make();
    ASSERT_EQ(p.getNumPrograms(), 32);
    EXPECT_EQ(p.getProgramName(31), "Init Formant");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.presetName.get(), "Talking Formants");

    // These two parameters are set once; every load below must leave them as they are.
    setPlain(p, "output", -6.0f);
    setPlain(p, "authentic", 1.0f);
    for (int i = 0; i < 32; ++i)
    {
        // Leave something to undo from the previous preset.
        setPlain(p, "cutoff", 20.0f);
        // edited is set so that each load has to clear it.
        p.edited = true;
        p.loadPreset(i);
        const auto& row = presetTable[i];
        EXPECT_EQ(p.getCurrentProgram(), i);
        EXPECT_EQ(p.presetName.get(), row.name);
        EXPECT_FALSE(p.edited);
        EXPECT_EQ(p.editVoice.name, juce::String(row.name).substring(0, 10).toStdString());

        const auto given = parseParams(row.params);
        // Each non-global parameter must hold the row's value if the row gives one, and its
        // default otherwise, so neither the previous preset nor the cutoff of 20 remains.
        for (const auto& spec : paramTable())
        {
            if (spec.global)
                continue;
            double expected = spec.def;
            for (const auto& [id, value] : given)
                if (id == spec.id)
                    expected = value;
            EXPECT_NEAR(plainValue(p, spec.id), expected, 1e-4) << row.name << " " << spec.id;
        }
        EXPECT_EQ(plainValue(p, "output"), -6.0f);
        EXPECT_EQ(plainValue(p, "authentic"), 1.0f);

        EXPECT_EQ(p.getFseqRef(), juce::String(row.fseq)) << row.name;
        // An empty fseq in the row means the preset has no sequence, so the current one has no
        // frames.
        if (*row.fseq != 0)
            EXPECT_EQ(p.currentFseq.name, row.fseq);
        else
            EXPECT_TRUE(p.currentFseq.frames.empty());
    }

    // A factory sequence leaves the loop parameters alone; the preset's own loop wins.
    p.loadPreset(0);
    // Preset 0 gives no loop values, so both stay at 0. Preset 4, Vowel Choir, sets 150 and 301,
    // and these win over the 151..301 loop of its Choir Ah sequence.
    EXPECT_EQ(plainValue(p, "fseq_lp_start"), 0.0f);
    EXPECT_EQ(plainValue(p, "fseq_lp_end"), 0.0f);
    p.loadPreset(4);
    EXPECT_EQ(plainValue(p, "fseq_lp_start"), 150.0f);
    EXPECT_EQ(plainValue(p, "fseq_lp_end"), 301.0f);

    // Out of range does nothing.
    p.loadPreset(32);
    // After both out-of-range calls, program 4, the last valid load, is still current.
    p.loadPreset(-1);
    EXPECT_EQ(p.getCurrentProgram(), 4);
    EXPECT_EQ(p.presetName.get(), "Vowel Choir");
}

TEST_F(PresetLibrary, SaveRescanAndLoadAnAwkwardName)
{
    auto& p = make();
    // Tine Piano's row sets volume 0.51, which the saved file must hold.
    p.loadPreset(20); // Tine Piano
    p.editVoice.ops[1].level = 77;
    p.publishEditVoice();
    setPlain(p, "cutoff", 12.0f);
    setPlain(p, "output", -3.0f); // global: never stored
    int stateChanges = 0;
    // Counts the onStateChanged calls; the save below must fire it exactly once.
    p.onStateChanged = [&stateChanges] { ++stateChanges; };

    const juce::String name = "Lead: \"A/B\" <x>?";
    // The name holds quotes, a slash, angle brackets, a colon and a question mark, which cannot
    // all go into a file name.
    ASSERT_TRUE(p.saveUserPreset(name));
    p.onStateChanged = nullptr;
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(userEntries(), 1);
    // One user entry after the 32 factory ones: index 32, which is now current.
    EXPECT_EQ(p.getNumPrograms(), 33);
    EXPECT_EQ(p.getCurrentProgram(), 32);
    EXPECT_EQ(p.getProgramName(32), name);
    EXPECT_EQ(p.library[32].category, "User");
    EXPECT_EQ(p.presetName.get(), name);
    EXPECT_FALSE(p.edited);

    const juce::File file(p.library[32].file);
    EXPECT_EQ(file.getParentDirectory(), presets);
    // The file name is the legal form of the name, trimmed, plus .json, while the library entry
    // keeps the name as typed.
    EXPECT_EQ(file.getFileName(), juce::File::createLegalFileName(name).trim() + ".json");
    // CR LF throughout, and no temporary file left behind.
    const juce::String text = file.loadFileAsString();
    EXPECT_GT(text.length(), 100);
    // Removing every CR LF pair must leave no lone LF and no lone CR.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\r'));
    // Only the preset file is in the folder.
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles, "*"), 1);
    const juce::var json = juce::JSON::parse(text);
    // The global output is not in params; volume and cutoff keep their values.
    EXPECT_FALSE(json["params"].getDynamicObject()->hasProperty("output"));
    EXPECT_EQ(static_cast<double>(json["params"]["volume"]), 0.51);
    EXPECT_EQ(static_cast<double>(json["params"]["cutoff"]), 12.0);

    // Saving again under the same name replaces the file: still one entry.
    ASSERT_TRUE(p.saveUserPreset(name));
    EXPECT_EQ(userEntries(), 1);

    // Load something else, then the saved preset comes back.
    p.loadPreset(31);
    // Init Formant sets no cutoff, so it returns to its default of 0.
    EXPECT_EQ(plainValue(p, "cutoff"), 0.0f);
    p.loadPreset(32);
    EXPECT_EQ(p.editVoice.ops[1].level, 77);
    EXPECT_EQ(plainValue(p, "cutoff"), 12.0f);
    EXPECT_EQ(plainValue(p, "volume"), 0.51f);
    // output was neither saved nor changed by loading, so it still reads -3.
    EXPECT_EQ(plainValue(p, "output"), -3.0f);
    EXPECT_EQ(p.presetName.get(), name);

    // An own sequence travels in the file.
    Fseq own;
    own.name = "Mine";
    own.frames.resize(10);
    own.frames[3].voicedLevel[0] = 100;
    own.loopStart = 2;
    own.loopEnd = 7;
    own.note = 50;
    // setFseq replaces the factory sequence with this own 10-frame one.
    p.setFseq(own, {});
    ASSERT_TRUE(p.saveUserPreset("With Sequence"));
    p.loadPreset(0);
    EXPECT_EQ(p.currentFseq.name, "Pellicor");
    p.loadPreset(p.getNumPrograms() - 1); // "With Sequence" sorts after "Lead..."
    EXPECT_EQ(p.presetName.get(), "With Sequence");
    // On load, the own sequence comes back from the file with its frames and no factory reference,
    // and its loop of 2..7 sets the loop parameters.
    EXPECT_EQ(p.currentFseq.name, "Mine");
    EXPECT_EQ(p.currentFseq.frames.size(), 10u);
    EXPECT_EQ(p.currentFseq.frames[3].voicedLevel[0], 100);
    EXPECT_TRUE(p.getFseqRef().isEmpty());
    EXPECT_EQ(plainValue(p, "fseq_lp_start"), 2.0f);
    EXPECT_EQ(plainValue(p, "fseq_lp_end"), 7.0f);
}

TEST_F(PresetLibrary, NamesWithoutUsableCharactersStillSaveVisibly)
{
    auto& p = make();
    // Names that reduce to nothing usable, start with a dot, or are only spaces.
    for (const juce::String name : {"???", "/\\:*", "..hidden", "  "})
    {
        ASSERT_TRUE(p.saveUserPreset(name)) << name;
        const juce::File file(p.library[static_cast<size_t>(p.getCurrentProgram())].file);
        EXPECT_EQ(file.getParentDirectory(), presets) << name;
        EXPECT_FALSE(file.getFileName().startsWithChar('.')) << name;
        // Each file has a non-blank name and no leading dot, so no preset lands in a file hidden
        // by its name.
        EXPECT_GT(file.getFileNameWithoutExtension().trim().length(), 0) << name;
        // The program shows the trimmed name; when that is blank, the file name stem stands in.
        EXPECT_EQ(p.getProgramName(p.getCurrentProgram()).trim(),
                  name.trim().isEmpty() ? file.getFileNameWithoutExtension() : name.trim())
            << name;
    }
    EXPECT_EQ(userEntries(), 4);
}

TEST_F(PresetLibrary, UserFolderWithBadFiles)
{
    presets.createDirectory();
    presets.getChildFile("broken.json").replaceWithText("{ \"name\": \"Broken\", ");
    presets.getChildFile("array.json").replaceWithText("[1, 2, 3]");
    // A number too long for the JSON parser makes the file unreadable, not a wrapped value.
    presets.getChildFile("huge.json").replaceWithText(
        "{ \"name\": \"Huge\", \"params\": { \"cutoff\": 12345678901234567890123 } }");
    presets.getChildFile("empty.json").replaceWithText("");
    presets.getChildFile("No Name.json").replaceWithText("{ \"category\": \"Bs\", \"params\": { \"cutoff\": 5 } }");
    presets.getChildFile("b named.json").replaceWithText("{ \"name\": \"Beta\" }");
    presets.getChildFile("A first.json").replaceWithText("{ \"name\": \"Alpha\" }");
    presets.getChildFile("c spaced.json").replaceWithText("{ \"name\": \"  Gamma \" }");
    presets.getChildFile("d blank.json").replaceWithText("{ \"name\": \"  \" }");
    presets.getChildFile("notes.txt").replaceWithText("{ \"name\": \"Text\" }");
    // Its extension is .saving, not .json, so it stays out of the list.
    presets.getChildFile(".x.json.saving").replaceWithText("{ \"name\": \"Temp\" }");
    presets.getChildFile(".hidden.json").replaceWithText("{ \"name\": \"Hidden\" }");
    presets.getChildFile("sub").createDirectory();
    // It sits inside a subfolder, and the expected list below does not include it.
    presets.getChildFile("sub/deep.json").replaceWithText("{ \"name\": \"Deep\" }");

    auto& p = make();
    juce::StringArray names;
    for (const auto& e : p.library)
        if (!e.isFactory)
            names.add(e.name + "/" + e.category);
    // Sorted by path ignoring case; the broken, the array, the huge, the empty and the hidden are
    // skipped.
    // A name is listed as written; a blank one gives way to the file name.
    EXPECT_EQ(names.joinIntoString(", "),
              "Alpha/User, Beta/User,   Gamma /User, d blank/User, No Name/User");
    // 32 factory presets plus the 5 user files listed above.
    EXPECT_EQ(p.getNumPrograms(), 37);

    // Index 36 is the last user entry, No Name, whose file has no name key.
    p.loadPreset(36);
    EXPECT_EQ(p.presetName.get(), "Init"); // no "name": the default preset name
    EXPECT_EQ(plainValue(p, "cutoff"), 5.0f);
}

TEST_F(PresetLibrary, FailedSaveChangesNothing)
{
    auto& p = make();
    // Uno Dos Tres, marked edited, is what a failed save must leave in place.
    p.loadPreset(2);
    p.edited = true;
    presets.createDirectory();
    // The target exists as a folder: the finished temporary file cannot replace it.
    presets.getChildFile("Blocked.json/keep").create();
    EXPECT_FALSE(p.saveUserPreset("Blocked"));
    EXPECT_EQ(p.presetName.get(), "Uno Dos Tres");
    EXPECT_TRUE(p.edited);
    EXPECT_EQ(p.getCurrentProgram(), 2);
    EXPECT_TRUE(presets.getChildFile("Blocked.json").isDirectory());
    // findFiles counts only top-level files, not the Blocked.json folder, so 0 means no stray file
    // was left.
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles, "*"), 0); // no leftover

    // The preset folder's place is taken by a file: nothing can be written.
    presets.deleteRecursively();
    // Presets is now a plain file with known text, which must be unchanged after the failed save.
    presets.replaceWithText("in the way");
    EXPECT_FALSE(p.saveUserPreset("Nowhere"));
    EXPECT_EQ(p.presetName.get(), "Uno Dos Tres");
    EXPECT_EQ(presets.loadFileAsString(), "in the way");
    EXPECT_EQ(userEntries(), 0);
}

TEST(PresetJson, ReadAndWriteRules)
{
    // A voice still named "Init Voice" takes the first ten characters of the preset's name.
    juce::var json = juce::JSON::parse(R"({"name": "Fifteen Letters", "voice": {"name": "Init Voice"}})");
    EXPECT_EQ(presetFromJson(json).voice.name, "Fifteen Le");
    json = juce::JSON::parse(R"({"name": "Fifteen Letters", "voice": {"name": "Own"}})");
    EXPECT_EQ(presetFromJson(json).voice.name, "Own");
    // Nothing usable: the defaults.
    const PresetData empty = presetFromJson(juce::var());
    EXPECT_EQ(empty.name, "Init");
    EXPECT_EQ(empty.voice.name, "Init");
    EXPECT_TRUE(empty.fseq.isEmpty());
    EXPECT_TRUE(empty.ownFseq.frames.empty());
    EXPECT_EQ(empty.ownFseq.note, 60);

    // Written keys in order; a factory reference wins over frames of its own.
    PresetData preset;
    preset.name = "P";
    preset.params.set("cutoff", 3);
    // Both a factory name and 4 own frames are set, and only the fseq key is written, with no
    // fseqData.
    preset.fseq = "Yeah";
    preset.ownFseq.frames.resize(4);
    const juce::var written = presetToJson(preset);
    auto* object = written.getDynamicObject();
    ASSERT_NE(object, nullptr);
    juce::StringArray keys;
    for (const auto& p : object->getProperties())
        keys.add(p.name.toString());
    // Properties come out in insertion order; fseqData is absent while fseq is set.
    EXPECT_EQ(keys.joinIntoString(","), "name,category,voice,params,fseq");
    // With the reference cleared, the 4 frames are written as fseqData and read back.
    preset.fseq = {};
    const juce::var withData = presetToJson(preset);
    EXPECT_TRUE(withData.getDynamicObject()->hasProperty("fseqData"));
    EXPECT_EQ(presetFromJson(withData).ownFseq.frames.size(), 4u);
}

TEST_F(PresetLibrary, CaptureSkipsGlobalsAndDefaults)
{
    auto& p = make();
    // Init Formant, program 31, whose row sets rev_send 0.1 and var_type 0.
    p.loadPreset(31);
    setPlain(p, "output", 3.0f);
    setPlain(p, "authentic", 1.0f);
    setPlain(p, "pan", 0.00005f); // within 0.0001 of its default
    setPlain(p, "rev_send", 0.35f);
    // Globals and values at their defaults are left out. volume stays at its default because Init
    // Formant gives none, while rev_send 0.35 and var_type 0 are kept, so 0 is not var_type's
    // default.
    const PresetData captured = p.capturePreset("Captured", "User");
    EXPECT_FALSE(captured.params.contains("output"));
    EXPECT_FALSE(captured.params.contains("authentic"));
    EXPECT_FALSE(captured.params.contains("pan"));
    EXPECT_FALSE(captured.params.contains("volume"));
    EXPECT_DOUBLE_EQ(static_cast<double>(captured.params["rev_send"]), 0.35);
    EXPECT_DOUBLE_EQ(static_cast<double>(captured.params["var_type"]), 0.0);
    // The captured voice carries the given name.
    EXPECT_EQ(captured.voice.name, "Captured");
    EXPECT_TRUE(captured.fseq.isEmpty());
}

// Two names that become one file name each keep a file of their own; saving under either name
// again replaces its own file.
TEST_F(PresetLibrary, NamesThatBecomeTheSameFileNameDoNotOverwriteEachOther)
{
    // In each pair, both names reduce to the same legal file name: "My:Pad/1?" loses the colon,
    // slash and question mark to give "MyPad1".
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = {{"My:Pad/1?", "MyPad1"}, {"Pad?", "Pad"}, {"Bass", "Bass?"}};
    auto& p = make();
    int expectedEntries = 0;
    for (const auto& c : cases)
    {
        // Different factory presets are loaded before the two saves, so the two files hold
        // different content.
        p.loadPreset(3);
        ASSERT_TRUE(p.saveUserPreset(c.first)) << c.first;
        const juce::String firstFile = p.library[static_cast<size_t>(p.getCurrentProgram())].file;
        p.loadPreset(25);
        ASSERT_TRUE(p.saveUserPreset(c.second)) << c.second;
        const juce::String secondFile = p.library[static_cast<size_t>(p.getCurrentProgram())].file;
        expectedEntries += 2;
        EXPECT_NE(firstFile, secondFile) << c.first << " / " << c.second;
        EXPECT_EQ(userEntries(), expectedEntries) << c.first << " / " << c.second;

        // Saving again replaces each one's own file.
        ASSERT_TRUE(p.saveUserPreset(c.first));
        EXPECT_EQ(p.library[static_cast<size_t>(p.getCurrentProgram())].file, firstFile);
        ASSERT_TRUE(p.saveUserPreset(c.second));
        EXPECT_EQ(p.library[static_cast<size_t>(p.getCurrentProgram())].file, secondFile);
        EXPECT_EQ(userEntries(), expectedEntries) << c.first << " / " << c.second;

        // Each file holds its own preset.
        for (const auto* name : {c.first, c.second})
        {
            int found = 0;
            // User entries start at index 32, after the factory programs.
            for (int i = 32; i < p.getNumPrograms(); ++i)
                if (p.getProgramName(i) == name)
                {
                    ++found;
                    p.loadPreset(i);
                    EXPECT_EQ(p.presetName.get(), name);
                }
            EXPECT_EQ(found, 1) << name;
        }
    }
}

// File names are cut by bytes, with room for the save's temporary suffix; the preset keeps its
// whole name.
TEST_F(PresetLibrary, LongNonAsciiNamesSave)
{
    auto& p = make();
    // Each repetition holds multi-byte characters, and 40 of them exceed 600 UTF-8 bytes.
    const juce::String name = juce::String::repeatedString(juce::String::fromUTF8("Ñandú → 音色 "), 40);
    ASSERT_GT(name.getNumBytesAsUTF8(), 600u);
    ASSERT_TRUE(p.saveUserPreset(name));
    const juce::File file(p.library[static_cast<size_t>(p.getCurrentProgram())].file);
    EXPECT_TRUE(file.existsAsFile());
    // The file name is cut to at most 200 bytes and keeps the start of the name.
    EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 200u);
    EXPECT_EQ(p.getProgramName(p.getCurrentProgram()), name);
    EXPECT_TRUE(file.getFileName().startsWith(juce::String::fromUTF8("Ñandú")));
    EXPECT_EQ(presets.getNumberOfChildFiles(juce::File::findFiles, "*"), 1); // no leftover

    // Saving again replaces it; another long name of the same start gets its own file.
    ASSERT_TRUE(p.saveUserPreset(name));
    // name + "2" cuts to the same start as name, yet it gets a second entry.
    ASSERT_TRUE(p.saveUserPreset(name + "2"));
    EXPECT_EQ(userEntries(), 2);
}

// Files that are not presets, or too large to be one, stay out of the list; a "name" that is
// not a text counts as no name.
TEST_F(PresetLibrary, OversizedFilesAndNonTextNames)
{
    presets.createDirectory();
    // 1100 × 1024 = 1,126,400 spaces make a valid JSON file of over a megabyte, which the scan
    // leaves out.
    const juce::String padding = juce::String::repeatedString(" ", 1100 * 1024);
    presets.getChildFile("big.json").replaceWithText("{ \"name\": \"Big\"" + padding + "}");
    presets.getChildFile("number.json").replaceWithText("{ \"name\": 5, \"params\": { \"cutoff\": 7 } }");
    presets.getChildFile("object.json").replaceWithText("{ \"name\": { \"a\": 1 } }");
#if !JUCE_WINDOWS
    // A named pipe is not a regular file; it is not created on Windows.
    ASSERT_EQ(mkfifo(presets.getChildFile("pipe.json").getFullPathName().toRawUTF8(), 0600), 0);
#endif

    auto& p = make();
    juce::StringArray names;
    for (const auto& e : p.library)
        if (!e.isFactory)
        {
            names.add(e.name);
            EXPECT_TRUE(e.json.isVoid()) << "a user file is read when loaded, not kept";
        }
    // The non-text names give way to the file stems, while big and pipe are absent.
    EXPECT_EQ(names.joinIntoString(", "), "number, object");

    // Index 32 is number.json, first by path: its name counts as none, so the preset name is the
    // default Init, and its cutoff is 7.
    p.loadPreset(32);
    EXPECT_EQ(p.presetName.get(), "Init");
    EXPECT_EQ(plainValue(p, "cutoff"), 7.0f);

    // A file spoiled after the scan: loading it says so and changes nothing.
    p.loadPreset(2);
    // After the scan, object.json is replaced by an array, which cannot be read as a preset.
    presets.getChildFile("object.json").replaceWithText("[]");
    p.loadPreset(33);
    // The failed load keeps program 2 and its name, and reports the file name in the status.
    EXPECT_EQ(p.getCurrentProgram(), 2);
    EXPECT_EQ(p.presetName.get(), "Uno Dos Tres");
    EXPECT_EQ(p.editorSnapshot().status, "Could not read object.json");
}
