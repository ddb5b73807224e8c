// The manual as it is compiled into the program: both texts in the outline the viewer's
// contents rely on, every picture they show present and decodable, and the tables that state
// facts about the program agreeing with it.
#include "ManualEmbedded.h"
#include "ManualResources.h"
#include "Markdown.h"
#include "MorvaneProcessor.h"
#include "ParamTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace qarv::manual;

namespace
{
const juce::StringArray pictureNames{
    "algorithm.jpg",      "common-page.jpg",       "effects-page.jpg",      "front-controls.jpg",
    "front-knobs.jpg",    "front-panel.jpg",       "fseq-page.jpg",         "fseq-tools.jpg",
    "keyboard.jpg",       "knob-matrix.jpg",       "operator-unvoiced.jpg", "operator-voiced.jpg",
    "overview.jpg",       "perform-page.jpg",      "play-page.jpg",         "utility-page.jpg",
    "voice-page.jpg"};

std::vector<MarkdownBlock> document(const juce::String& code)
{
    const auto docs = embeddedDocuments();
    const auto found = docs.find(code);
    return found != docs.end() ? parseMarkdown(found->second) : std::vector<MarkdownBlock>();
}

// The body rows of the first table after the chapter with this title.
std::vector<std::vector<juce::String>> tableOfChapter(const std::vector<MarkdownBlock>& blocks,
                                                     const juce::String& chapter)
{
    bool inChapter = false;
    for (const auto& block : blocks)
    {
        if (block.type == MarkdownBlock::Heading2)
            inChapter = plainText(block.spans) == chapter;
        else if (inChapter && block.type == MarkdownBlock::Table && block.rows.size() > 1)
            return {block.rows.begin() + 1, block.rows.end()};
    }
    return {};
}

struct Language
{
    const char* code;
    int sections;
    const char* presetChapter;
    const char* midiChapter;
};
const Language languages[] = {{"en", 57, "Presets", "MIDI and controllers"},
                              {"es", 56, "Presets", "MIDI y controladores"}};
} // namespace

TEST(ManualDocuments, BothTextsFollowTheOutline)
{
    for (const auto& language : languages)
    {
        const auto blocks = document(language.code);
        ASSERT_FALSE(blocks.empty()) << language.code;
        std::map<int, int> count;
        bool bold = false, code = false;
        for (const auto& block : blocks)
        {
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
        EXPECT_EQ(count[MarkdownBlock::Heading2], 21);
        EXPECT_EQ(count[MarkdownBlock::Heading3], language.sections);
        EXPECT_EQ(count[MarkdownBlock::Quote], 3);
        EXPECT_EQ(count[MarkdownBlock::Image], pictureNames.size());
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
        for (const auto& block : document(language.code))
            if (block.type == MarkdownBlock::Image)
            {
                order.push_back(block.image);
                EXPECT_TRUE(block.alt.isNotEmpty()) << block.image;
            }
        const std::set<juce::String> shown(order.begin(), order.end());
        EXPECT_EQ(shown.size(), order.size()) << language.code << ": a picture shown twice";
        for (const auto& name : pictureNames)
            EXPECT_EQ(shown.count(name), 1u) << language.code << " " << name;
        if (englishOrder.empty())
            englishOrder = order;
        else
            EXPECT_EQ(order, englishOrder) << "the translation moves pictures";
    }
}

TEST(ManualDocuments, PicturesAreEmbeddedAndDecode)
{
    ASSERT_EQ(ManualResources::namedResourceListSize, 19);
    EXPECT_STREQ(ManualResources::originalFilenames[0], "en.md");
    EXPECT_STREQ(ManualResources::originalFilenames[1], "es.md");
    std::map<juce::String, juce::Image> cache;
    for (const auto& name : pictureNames)
    {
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
    EXPECT_EQ(cache.count("missing.jpg"), 1u);
    EXPECT_EQ(findManualResource("en_md").first, nullptr) << "identifiers are not file names";
}

TEST(ManualDocuments, TextsAreCleanUtf8WithoutByteOrderMark)
{
    for (const char* name : {"en.md", "es.md"})
    {
        const auto [data, size] = findManualResource(name);
        ASSERT_NE(data, nullptr) << name;
        ASSERT_GT(size, 3);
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
    for (int cc = 0; cc < 128; ++cc)
        if (qarv::zoxt::paramForController(cc) != nullptr)
            mapped.insert(cc);
    ASSERT_FALSE(mapped.empty());
    for (const auto& language : languages)
    {
        std::set<int> listed;
        for (const auto& row : tableOfChapter(document(language.code), language.midiChapter))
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
    ASSERT_EQ(factory.size(), 32u);
    for (const auto& language : languages)
    {
        const auto rows = tableOfChapter(document(language.code), language.presetChapter);
        ASSERT_EQ(rows.size(), factory.size()) << language.code;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            ASSERT_EQ(rows[i].size(), 4u);
            EXPECT_EQ(rows[i][0], juce::String(i + 1).paddedLeft('0', 3));
            EXPECT_EQ(rows[i][1], factory[i]->name);
            EXPECT_EQ(rows[i][2], factory[i]->category);
            EXPECT_EQ(rows[i][3], factory[i]->json.getProperty("fseq", {}).toString())
                << factory[i]->name;
        }
    }
}
