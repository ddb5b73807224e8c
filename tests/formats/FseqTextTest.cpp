/*
 * Checks the text form of a sequence, which is a name, a bar, then standard Base64 of the bulk
 * payload with no breaks. The tests cover the round trip, bare payloads, strict rejection of
 * damaged text, padding in the middle of a text and the shortest payload that still yields a
 * frame. sequence builds frames whose values follow from their index, and expectSameFrames
 * compares pitch, voiced frequency and unvoiced level frame by frame.
 */
#include "FseqBulk.h"
#include "FseqText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qarv::zoxt;

namespace
{
using Bytes = std::vector<uint8_t>;

// Frame k gets pitch 100 + k and voiced frequency 300 * (t + 1) + k, with levels wrapping at 128.
// The loop runs from frame 1 to the last, with mode 1 and note 64.
Fseq sequence(int frames, const std::string& name)
{
    Fseq s;
    s.name = name;
    s.frames.resize(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
    {
        auto& f = s.frames[static_cast<size_t>(k)];
        f.pitch = 100.0f + static_cast<float>(k);
        for (int t = 0; t < 8; ++t)
        {
            f.voicedFreq[t] = 300.0f * static_cast<float>(t + 1) + static_cast<float>(k);
            f.unvoicedFreq[t] = 2000.0f + 500.0f * static_cast<float>(t);
            f.voicedLevel[t] = static_cast<uint8_t>((k + t) % 128);
            f.unvoicedLevel[t] = static_cast<uint8_t>((3 * k + t) % 128);
        }
    }
    s.loopStart = 1;
    s.loopEnd = frames - 1;
    s.loopMode = 1;
    s.note = 64;
    return s;
}

juce::String base64(const Bytes& b)
{
    return juce::Base64::toBase64(b.data(), b.size());
}

void expectSameFrames(const Fseq& a, const Fseq& b)
{
    // The frame counts must match before the loop indexes b.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t k = 0; k < a.frames.size(); ++k)
    {
        EXPECT_EQ(a.frames[k].pitch, b.frames[k].pitch) << k;
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ(a.frames[k].voicedFreq[t], b.frames[k].voicedFreq[t]) << k;
            EXPECT_EQ(a.frames[k].unvoicedLevel[t], b.frames[k].unvoicedLevel[t]) << k;
        }
    }
}
} // namespace

TEST(FseqText, WritesNameBarAndStandardBase64)
{
    const Fseq s = sequence(5, "A|B");
    const juce::String text = fseqToText(s);
    // A bar inside the name is written as a space, so "A|B" becomes "A B|", and the first bar
    // always ends the name.
    EXPECT_TRUE(text.startsWith("A B|")) << text.substring(0, 20);
    const Bytes payload = encodeFseqBulk(s);
    EXPECT_EQ(text.fromFirstOccurrenceOf("|", false, false), base64(payload));
    const juce::String encoded = text.fromFirstOccurrenceOf("|", false, false);
    EXPECT_FALSE(encoded.containsAnyOf("\r\n "));
    EXPECT_EQ(encoded.length() % 4, 0);
    EXPECT_TRUE(encoded.containsOnly(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
}

TEST(FseqText, RoundTripKeepsTheFullName)
{
    const Fseq s = sequence(40, "Vowels AEIOU");
    const Fseq back = fseqFromText(fseqToText(s));
    EXPECT_EQ(back.name, "Vowels AEIOU");
    EXPECT_EQ(back.loopStart, 1);
    EXPECT_EQ(back.loopEnd, 39);
    EXPECT_EQ(back.loopMode, 1);
    EXPECT_EQ(back.note, 64);
    // The text round trip must give the same frames as a direct bulk round trip. The text adds no
    // loss of its own.
    expectSameFrames(back, decodeFseqBulk(encodeFseqBulk(s)));
    for (size_t k = 0; k < s.frames.size(); ++k)
        EXPECT_NEAR(std::log2(back.frames[k].voicedFreq[2] / s.frames[k].voicedFreq[2]), 0.0,
                    1.0 / 512.0);

    // A name with a two-byte UTF-8 character comes back byte for byte.
    Fseq unicode = sequence(3, "Caf\xC3\xA9 vowels");
    EXPECT_EQ(fseqFromText(fseqToText(unicode)).name, unicode.name);
}

TEST(FseqText, BarePayloadKeepsItsOwnName)
{
    const Bytes payload = encodeFseqBulk(sequence(3, "Vowels AEIOU"));
    // With no bar, the name comes from the payload and is cut to eight characters, so "Vowels
    // AEIOU" comes back as "Vowels A".
    EXPECT_EQ(fseqFromText(base64(payload)).name, "Vowels A");
    // An empty name before the bar stays empty instead of falling back to the payload's name.
    EXPECT_EQ(fseqFromText("|" + base64(payload)).name, "");
    // A second bar makes the Base64 part invalid, so no frames are read.
    EXPECT_EQ(fseqFromText("Two|Bars|" + base64(payload)).frames.size(), 0u);
}

TEST(FseqText, StrictDecoderRejectsDamagedText)
{
    const juce::String good = base64(encodeFseqBulk(sequence(3, "Good")));
    ASSERT_EQ(fseqFromText(good).frames.size(), 3u);
    // The damaged texts are: an empty text, a bare name, an embedded newline or space, one
    // character too few, a fourth character too many, padding in the wrong place, URL-safe or
    // non-ASCII characters, and a bad character after a name.
    const juce::String bad[] = {
        "",
        "Name|",
        good.substring(0, 40) + "\n" + good.substring(40),
        good.substring(0, 40) + " " + good.substring(40),
        good.dropLastCharacters(1),
        good + "A",
        good + "A===",
        good + "=AAA",
        good.replaceSection(100, 1, "-"),
        good.replaceSection(100, 1, "_"),
        good.replaceSection(100, 1, juce::String::charToString(0x00C4)),
        "Name|" + good.replaceSection(8, 1, "*"),
    };
    for (const auto& text : bad)
    {
        const Fseq s = fseqFromText(text);
        // Every rejection gives the same result, a sequence named "Empty" with no frames.
        EXPECT_EQ(s.name, "Empty") << text.substring(0, 60);
        EXPECT_TRUE(s.frames.empty()) << text.substring(0, 60);
    }
}

TEST(FseqText, PaddingMayEndEveryGroup)
{
    // Each group of four stands alone, so padded pieces may follow each other.
    const Bytes payload = encodeFseqBulk(sequence(3, "Pieces"));
    const Bytes head(payload.begin(), payload.begin() + 100); // 100 = 3 * 33 + 1: "==" padding
    const Bytes mid(payload.begin() + 100, payload.begin() + 102); // two bytes: "=" padding
    const Bytes tail(payload.begin() + 102, payload.end());
    // The three pieces are encoded separately, so their padding lands in the middle of the joined
    // text.
    const juce::String text = base64(head) + base64(mid) + base64(tail);
    ASSERT_TRUE(text.contains("==")) << text;
    expectSameFrames(fseqFromText(text), decodeFseqBulk(payload));

    // A fourth character after a pad in third place is skipped but must be a Base64 one.
    const juce::String last = base64(tail);
    // This replaces the last "=" of head's "==" with "A". The pad in third place still ends that
    // group, and the "A" after it is skipped.
    const juce::String piece = base64(head).dropLastCharacters(1) + "A" + base64(mid) + last;
    EXPECT_EQ(fseqFromText(piece).frames.size(), 3u);
}

TEST(FseqText, ShortestUsablePayloadIsOneFrame)
{
    const Bytes full = encodeFseqBulk(sequence(3, "Short"));
    // 81 payload bytes are too few for any frame. With 82 bytes, one frame is read and the name
    // before the bar is kept.
    EXPECT_TRUE(fseqFromText(base64(Bytes(full.begin(), full.begin() + 81))).frames.empty());
    const Fseq one = fseqFromText("One|" + base64(Bytes(full.begin(), full.begin() + 82)));
    EXPECT_EQ(one.name, "One");
    EXPECT_EQ(one.frames.size(), 1u);
}
