// The manual as it is compiled into the program: both texts in the outline the viewer's
// contents rely on, every picture they show present and decodable, and the tables that state
// facts about the program agreeing with it.
#include "EmbeddedManual.h"
#include "ManualEmbedded.h"
#include "ManualResources.h"
#include "Markdown.h"
#include "MorvaneProcessor.h"
#include "ParamTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

using namespace qarv::manual;
using manualtest::embeddedDocument;

namespace
{
// The seventeen pictures the manual shows, as its image blocks name them; with the two texts they
// make the 19 embedded resources checked further down.
const juce::StringArray pictureNames{
    "algorithm.jpg",      "common-page.jpg",       "effects-page.jpg",      "front-controls.jpg",
    "front-knobs.jpg",    "front-panel.jpg",       "fseq-page.jpg",         "fseq-tools.jpg",
    "keyboard.jpg",       "knob-matrix.jpg",       "operator-unvoiced.jpg", "operator-voiced.jpg",
    "overview.jpg",       "perform-page.jpg",      "play-page.jpg",         "utility-page.jpg",
    "voice-page.jpg"};

// The body rows of the first table after the chapter with this title.
std::vector<std::vector<juce::String>> tableOfChapter(const std::vector<MarkdownBlock>& blocks,
                                                     const char* chapterUtf8)
{
    // fromUTF8 decodes the bytes so an accented title such as "La página Effects" compares equal
    // to the heading text the parser produced.
    const auto chapter = juce::String::fromUTF8(chapterUtf8);
    // Each level-two heading sets or clears this flag, so a table is taken only between the named
    // chapter and the next chapter; level-three headings inside the chapter leave it set.
    bool inChapter = false;
    for (const auto& block : blocks)
    {
        // A table with a single row has only its header and is passed over, so the search goes on
        // to a later table in the same chapter; the returned rows drop row 0, the header.
        if (block.type == MarkdownBlock::Heading2)
            inChapter = plainText(block.spans) == chapter;
        else if (inChapter && block.type == MarkdownBlock::Table && block.rows.size() > 1)
            return {block.rows.begin() + 1, block.rows.end()};
    }
    // Empty when the chapter is missing or holds no table with body rows; callers then see zero
    // rows and their size or set checks fail.
    return {};
}

// What differs between the two texts: the language code, the number of level-three sections
// expected, and the chapter titles whose tables are checked against the program.
struct Language
{
    const char* code;
    int sections;
    const char* presetChapter;
    const char* midiChapter;
    const char* effectsChapter;
    const char* sequenceChapter;
};
// The first entry is English, and ShowEveryPictureOnceInTheSameOrder uses the first language's
// order as the reference for the others.
const Language languages[] = {
    {"en", 57, "Presets", "MIDI and controllers", "The Effects page", "Formant Sequences"},
    {"es", 56, "Presets", "MIDI y controladores", "La página Effects",
     "Secuencias de formantes"}};

const qarv::zoxt::ParamSpec& specOf(const char* id)
{
    // The index from paramIndex is cast to size_t to pick the spec out of the parameter table.
    return qarv::zoxt::paramTable()[static_cast<size_t>(qarv::zoxt::paramIndex(id))];
}

// The numbers written in a range cell such as "0 to 511", "de -64 a +63" or "10 to 1000 %".
std::vector<int> numbersIn(const juce::String& text)
{
    // Collects the integers in the order they are written. For "de -64 a +63" the tokens are "de",
    // "-64", "a", "+63", giving -64 and 63; for "10 to 1000 %" the "%" is skipped, giving 10 and
    // 1000.
    std::vector<int> numbers;
    auto tokens = juce::StringArray::fromTokens(text, " ", "");
    // The isNotEmpty test is needed because a lone "+" or "-" trims to an empty string, which
    // containsOnly accepts, and getIntValue would then add a 0.
    for (const auto& token : tokens)
        if (token.trimCharactersAtStart("+-").containsOnly("0123456789") &&
            token.trimCharactersAtStart("+-").isNotEmpty())
            numbers.push_back(token.getIntValue());
    return numbers;
}
} // namespace

TEST(ManualDocuments, BothTextsFollowTheOutline)
{
    for (const auto& language : languages)
    {
        const auto blocks = embeddedDocument(language.code);
        ASSERT_FALSE(blocks.empty()) << language.code;
        std::map<int, int> count;
        bool bold = false, code = false;
        for (const auto& block : blocks)
        {
            // Block types are counted by their enum value; map entries start at zero, so a kind
            // that never occurs reads as 0 below.
            ++count[block.type];
            for (const auto& span : block.spans)
            {
                bold = bold || span.bold;
                code = code || span.code;
            }
        }
        SCOPED_TRACE(language.code);
        EXPECT_EQ(blocks.front().type, MarkdownBlock::Heading1);
        EXPECT_EQ(count[MarkdownBlock::Heading1], 1);
        // Both texts must have the same 21 chapters; only the count of level-three sections may
        // differ, as the Language entries give it.
        EXPECT_EQ(count[MarkdownBlock::Heading2], 21);
        EXPECT_EQ(count[MarkdownBlock::Heading3], language.sections);
        EXPECT_EQ(count[MarkdownBlock::Quote], 3);
        // One image block for each picture name; the next test checks that the names match and
        // that none repeats.
        EXPECT_EQ(count[MarkdownBlock::Image], pictureNames.size());
        // Each of these kinds must occur at least once, so every parser path the viewer relies on
        // is used by the real texts.
        for (int kind : {MarkdownBlock::Paragraph, MarkdownBlock::Bullet, MarkdownBlock::Numbered,
                         MarkdownBlock::Table})
            EXPECT_GT(count[kind], 0) << "block kind " << kind;
        EXPECT_TRUE(bold);
        EXPECT_TRUE(code);
        // Nothing the parser took for literal text by mistake: no stray markup left over.
        for (const auto& block : blocks)
            for (const auto& span : block.spans)
                EXPECT_FALSE(span.text.contains("**") || span.text.startsWith("#") ||
                             span.text.contains("]("))
                    << span.text;
    }
}

TEST(ManualDocuments, ShowEveryPictureOnceInTheSameOrder)
{
    std::vector<juce::String> englishOrder;
    for (const auto& language : languages)
    {
        std::vector<juce::String> order;
        for (const auto& block : embeddedDocument(language.code))
            if (block.type == MarkdownBlock::Image)
            {
                order.push_back(block.image);
                EXPECT_TRUE(block.alt.isNotEmpty()) << block.image;
            }
        // The set drops repeated names, so a size smaller than the list means some picture is
        // shown twice.
        const std::set<juce::String> shown(order.begin(), order.end());
        EXPECT_EQ(shown.size(), order.size()) << language.code << ": a picture shown twice";
        for (const auto& name : pictureNames)
            EXPECT_EQ(shown.count(name), 1u) << language.code << " " << name;
        // The first language fills the reference order; each later one must show the same names in
        // the same sequence.
        if (englishOrder.empty())
            englishOrder = order;
        else
            EXPECT_EQ(order, englishOrder) << "the translation moves pictures";
    }
}

TEST(ManualDocuments, PicturesAreEmbeddedAndDecode)
{
    // 19 resources: the two texts, at indices 0 and 1, and the seventeen pictures.
    ASSERT_EQ(ManualResources::namedResourceListSize, 19);
    EXPECT_STREQ(ManualResources::originalFilenames[0], "en.md");
    EXPECT_STREQ(ManualResources::originalFilenames[1], "es.md");
    std::map<juce::String, juce::Image> cache;
    for (const auto& name : pictureNames)
    {
        // The cache map is filled by loadManualImage, and the later "missing.jpg" lookup relies on
        // that same cache.
        const auto image = loadManualImage(cache, name);
        ASSERT_TRUE(image.isValid()) << name;
        EXPECT_GE(image.getWidth(), 400) << name;
        const auto [data, size] = findManualResource(name);
        ASSERT_NE(data, nullptr);
        // JPEG, as the file names say.
        EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xff) << name;
        EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xd8) << name;
    }
    // A missing picture is looked up once and remembered as missing.
    EXPECT_FALSE(loadManualImage(cache, "missing.jpg").isValid());
    // The failed lookup still leaves an entry under its name in the cache.
    EXPECT_EQ(cache.count("missing.jpg"), 1u);
    // Lookups go by original file name; the identifier form "en_md" must not match.
    EXPECT_EQ(findManualResource("en_md").first, nullptr) << "identifiers are not file names";
}

TEST(ManualDocuments, TextsAreCleanUtf8WithoutByteOrderMark)
{
    for (const char* name : {"en.md", "es.md"})
    {
        const auto [data, size] = findManualResource(name);
        ASSERT_NE(data, nullptr) << name;
        // More than three bytes, so reading the first three for the marker stays inside the data.
        ASSERT_GT(size, 3);
        // EF BB BF is the UTF-8 byte order mark.
        EXPECT_FALSE(static_cast<unsigned char>(data[0]) == 0xef &&
                     static_cast<unsigned char>(data[1]) == 0xbb &&
                     static_cast<unsigned char>(data[2]) == 0xbf)
            << name;
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(data, size)) << name;
        EXPECT_FALSE(juce::String::fromUTF8(data, size).containsChar('\t')) << name;
    }
}

TEST(ManualDocuments, ControllerTableMatchesTheControllerMap)
{
    std::set<int> mapped;
    // Every MIDI controller number from 0 to 127 is tried, so the set holds exactly those the
    // controller map assigns to a parameter.
    for (int cc = 0; cc < 128; ++cc)
        if (qarv::zoxt::paramForController(cc) != nullptr)
            mapped.insert(cc);
    ASSERT_FALSE(mapped.empty());
    for (const auto& language : languages)
    {
        std::set<int> listed;
        const auto blocks = embeddedDocument(language.code);
        for (const auto& row : tableOfChapter(blocks, language.midiChapter))
            listed.insert(row.front().fromFirstOccurrenceOf("CC ", false, false).getIntValue());
        EXPECT_EQ(listed, mapped) << language.code;
    }
}

TEST(ManualDocuments, FactoryPresetTableMatchesTheLibrary)
{
    MorvaneProcessor processor;
    std::vector<const qarv::zoxt::LibraryEntry*> factory;
    for (const auto& entry : processor.library)
        if (entry.isFactory)
            factory.push_back(&entry);
    // The library must hold 32 factory entries, kept in library order, which the table rows must
    // follow.
    ASSERT_EQ(factory.size(), 32u);
    for (const auto& language : languages)
    {
        const auto rows = tableOfChapter(embeddedDocument(language.code), language.presetChapter);
        ASSERT_EQ(rows.size(), factory.size()) << language.code;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            ASSERT_EQ(rows[i].size(), 4u);
            // The first column is the one-based number padded to three digits: row index 4 must
            // read "005".
            EXPECT_EQ(rows[i][0], juce::String(i + 1).paddedLeft('0', 3));
            EXPECT_EQ(rows[i][1], factory[i]->name);
            EXPECT_EQ(rows[i][2], factory[i]->category);
            // The fourth column is the preset's "fseq" JSON property as text; a missing property
            // gives an empty var.
            EXPECT_EQ(rows[i][3], factory[i]->json.getProperty("fseq", {}).toString())
                << factory[i]->name;
        }
    }
}

// The effect types and the sequence playback settings are listed with the program's own names
// and ranges; a type or a range changed in the parameter table must change the manual too.
TEST(ManualDocuments, EffectAndPlaybackTablesMatchTheParameters)
{
    // Turns a choices string such as "A|B|C" into "A, B, C", the form the manual's range cells
    // use.
    const auto choicesOf = [](const char* id) {
        return juce::StringArray::fromTokens(juce::String::fromUTF8(specOf(id).choices), "|", "")
            .joinIntoString(", ");
    };
    // Effect rows are looked up by their first cell, so their order in the table is free; the
    // playback rows below must match in order and in number.
    const std::pair<const char*, const char*> effectTypes[] = {
        {"Insertion", "ins_type"}, {"Variation", "var_type"}, {"Reverb", "rev_type"}};
    // Setting name, parameter, and whether the range column names choices or gives numbers.
    struct Setting
    {
        const char* name;
        const char* id;
        bool choices;
    };
    // The row "Loop start, Loop end" is checked against the range of fseq_lp_end alone.
    const Setting playback[] = {{"Speed", "fseq_speed", false},
                                {"Fseq", "fseq", true},
                                {"Interpolation", "fseq_smooth", true},
                                {"Pitch", "fseq_pitch", true},
                                {"Loop", "fseq_loop", true},
                                {"Start frame", "fseq_start", false},
                                {"Loop start, Loop end", "fseq_lp_end", false},
                                {"Speed velocity", "fseq_vel_speed", false},
                                {"Level velocity", "fseq_vel_level", false},
                                {"Delay", "fseq_delay", false}};

    for (const auto& language : languages)
    {
        const auto blocks = embeddedDocument(language.code);
        const auto effects = tableOfChapter(blocks, language.effectsChapter);
        for (const auto& [block, id] : effectTypes)
        {
            const auto row = std::find_if(effects.begin(), effects.end(),
                                          [block = block](const auto& r) { return r[0] == block; });
            ASSERT_NE(row, effects.end()) << language.code << " " << block;
            EXPECT_EQ((*row)[1], choicesOf(id)) << language.code << " " << block;
        }

        const auto settings = tableOfChapter(blocks, language.sequenceChapter);
        ASSERT_EQ(settings.size(), std::size(playback)) << language.code;
        for (size_t i = 0; i < settings.size(); ++i)
        {
            const auto& s = playback[i];
            // At least the name and range cells; any further cells are not checked.
            ASSERT_GE(settings[i].size(), 2u);
            EXPECT_EQ(settings[i][0], s.name) << language.code;
            const auto& spec = specOf(s.id);
            // A numeric cell must give exactly two numbers, min then max, each truncated to int;
            // any other number written in the cell makes the vectors differ.
            if (s.choices)
                EXPECT_EQ(settings[i][1], choicesOf(s.id)) << language.code << " " << s.name;
            else
                EXPECT_EQ(numbersIn(settings[i][1]),
                          (std::vector<int>{static_cast<int>(spec.min),
                                            static_cast<int>(spec.max)}))
                    << language.code << " " << s.name;
        }
    }
}
