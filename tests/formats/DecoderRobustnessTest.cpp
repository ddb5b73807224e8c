// Seeded random and mutated input for every decoder that reads outside data: .syx streams,
// voice and sequence payloads, the sequence text of states and presets, and voice JSON. The
// sanitizer build runs these too, so a read out of bounds, an overflow or any other undefined
// behaviour fails here even when the result looks plausible. Each run is deterministic and
// takes well under a second.

#include "FseqBulk.h"
#include "FseqText.h"
#include "SysexBulk.h"
#include "VoiceFields.h"
#include "VoiceJson.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace qarv::zoxt;

namespace
{
using Bytes = std::vector<uint8_t>;

// Fuzzer keeps one seeded mt19937, so every test draws the same sizes, positions and bytes on each
// run. All helpers draw from that one engine, so adding or reordering a call changes every later
// draw and therefore every input the tests see.
class Fuzzer
{
public:
    explicit Fuzzer(uint32_t seed) : rng(seed) {}

    // Returns a uniform value in [0, n-1], so n must be at least 1. Callers either add one, as
    // below(maxSize + 1) does, or check for an empty range first.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Returns true with probability percent/100; for example, chance(30) is true when below(100)
    // gives 0 to 29.
    bool chance(int percent) { return below(100) < percent; }

    uint8_t byte()
    {
        // Framing and marker bytes come up far more often than chance would give them.
        static const uint8_t special[] = {0xF0, 0xF7, 0x43, 0x5E, 0x00,
                                          0x7F, 0x80, 0xFF, 0x40, 0x60};
        // About 30 percent of bytes come from the ten-entry table. The rest are uniform over 0 to
        // 255, and those can also land on the same values.
        return chance(30) ? special[below(static_cast<int>(sizeof(special)))]
                          : static_cast<uint8_t>(below(256));
    }

    Bytes randomBytes(int maxSize)
    {
        // The size is drawn from 0 to maxSize inclusive, so an empty vector is a possible result.
        Bytes b(static_cast<size_t>(below(maxSize + 1)));
        for (auto& x : b)
            x = byte();
        return b;
    }

    // A handful of edits of the kinds real damage does: changed bytes, lost or repeated
    // stretches, a cut end.
    Bytes mutate(Bytes b)
    {
        // Makes one to eight edits. Each edit reads the size again because earlier edits grow or
        // shrink the vector.
        const int edits = 1 + below(8);
        for (int e = 0; e < edits; ++e)
        {
            const int size = static_cast<int>(b.size());
            // On an empty vector, at is 0, which is still a valid insert position for case 2.
            const int at = size > 0 ? below(size) : 0;
            // Cases 0 and 1 both overwrite a byte, so a changed byte is twice as likely as any
            // other kind of edit.
            switch (below(6))
            {
            case 0:
            case 1:
                if (size > 0)
                    b[static_cast<size_t>(at)] = byte();
                break;
            case 2:
                // Inserts one to four copies of a single byte just before position at.
                b.insert(b.begin() + at, static_cast<size_t>(1 + below(4)), byte());
                break;
            case 3:
                if (size > 0)
                    b.erase(b.begin() + at, b.begin() + std::min(size, at + 1 + below(64)));
                break;
            case 4:
                if (size > 0)
                {
                    const int end = std::min(size, at + 1 + below(700));
                    // The stretch of up to 700 bytes is copied into its own vector first.
                    // Inserting a range of b into b would read through iterators that the insert
                    // invalidates.
                    const Bytes chunk(b.begin() + at, b.begin() + end);
                    // The target position is drawn against the old size. That is still a valid
                    // insert point, so the copy may land before, inside or after its source.
                    b.insert(b.begin() + below(size), chunk.begin(), chunk.end());
                }
                break;
            default:
                // Only 30 percent of this case's draws cut the end, so a truncation happens on
                // about 5 percent of edits. Otherwise most streams would lose their tails.
                if (size > 0 && chance(30))
                    b.resize(static_cast<size_t>(at));
                break;
            }
        }
        return b;
    }

    std::mt19937 rng;
};

// These are the invariants every decoded sequence must hold, whatever the input: at most 512
// frames, both loop points 0 when there are no frames and otherwise inside the frame range, and
// all levels below 128. A failing ASSERT only leaves this helper, not the calling test.
void checkFseq(const Fseq& s)
{
    ASSERT_LE(s.frames.size(), 512u);
    if (s.frames.empty())
    {
        EXPECT_EQ(s.loopStart, 0);
        EXPECT_EQ(s.loopEnd, 0);
        return;
    }
    const int last = static_cast<int>(s.frames.size()) - 1;
    EXPECT_TRUE(s.loopStart >= 0 && s.loopStart <= last);
    EXPECT_TRUE(s.loopEnd >= 0 && s.loopEnd <= last);
    for (const auto& f : s.frames)
        for (int t = 0; t < 8; ++t)
            ASSERT_TRUE(f.voicedLevel[t] < 128 && f.unvoicedLevel[t] < 128);
}

// However damaged its source, every voice must encode to exactly 608 bytes, each of them a 7-bit
// data byte.
void checkVoiceEncodes(const VoiceData& v)
{
    const Bytes bytes = encodeVoiceBulk(v);
    ASSERT_EQ(bytes.size(), 608u);
    for (uint8_t b : bytes)
        ASSERT_LT(b, 0x80);
}

// Builds a sequence with random pitches of 50 to 449, voiced and unvoiced frequencies, and voiced
// levels below 128, and loops to the last frame. It draws from the caller's fuzzer, so it shifts
// every later draw.
Fseq sampleFseq(Fuzzer& f, int frames)
{
    Fseq s;
    s.name = "Sample";
    s.frames.resize(static_cast<size_t>(frames));
    for (auto& fr : s.frames)
    {
        fr.pitch = 50.0f + static_cast<float>(f.below(400));
        for (int t = 0; t < 8; ++t)
        {
            fr.voicedFreq[t] = static_cast<float>(200 + f.below(5000));
            fr.unvoicedFreq[t] = static_cast<float>(1000 + f.below(10000));
            fr.voicedLevel[t] = static_cast<uint8_t>(f.below(128));
        }
    }
    s.loopEnd = frames - 1;
    return s;
}
} // namespace

TEST(DecoderRobustness, SysexStreams)
{
    Fuzzer f(0x5EED01);
    std::mt19937 voiceRng(3);
    // The clean stream holds a voice message, a sequence message and a second voice message back
    // to back, addressed 0x40 and 0x60.
    const Bytes voice = makeBulkMessage(0x40, encodeVoiceBulk(morvane_test::randomVoice(voiceRng)));
    const Bytes fseq = makeBulkMessage(0x60, encodeFseqBulk(sampleFseq(f, 20)));
    Bytes clean = voice;
    clean.insert(clean.end(), fseq.begin(), fseq.end());
    clean.insert(clean.end(), voice.begin(), voice.end());

    int voices = 0;
    for (int n = 0; n < 600; ++n)
    {
        // One stream in three (200 of 600) is pure noise of up to 3000 bytes. The other 400 are
        // edits of the clean stream.
        const Bytes stream = n % 3 == 0 ? f.randomBytes(3000) : f.mutate(clean);
        size_t payloadBytes = 0;
        for (const auto& m : splitBulkMessages(stream))
        {
            // This counts every payload of at least 608 bytes, whatever its address says.
            voices += m.payload.size() >= 608 ? 1 : 0;
            ASSERT_FALSE(m.payload.empty());
            for (uint8_t b : m.payload)
                ASSERT_LT(b, 0x80);
            // Each message counts as its payload plus 11 further bytes. The total may not exceed
            // the stream length, so the splitter can neither invent bytes nor let two messages
            // share them.
            payloadBytes += m.payload.size() + 11;
            // What the import would do with it, whatever its address says.
            checkVoiceEncodes(decodeVoiceBulk(m.payload));
            // The pointer overload of decodeVoiceBulk is only given payloads of at least 608
            // bytes. The vector overload takes any payload.
            if (m.payload.size() >= 608)
                checkVoiceEncodes(decodeVoiceBulk(m.payload.data()));
            // Every payload is also decoded as a sequence, so each decoder sees payloads meant for
            // the other.
            checkFseq(decodeFseqBulk(m.payload));
        }
        ASSERT_LE(payloadBytes, stream.size());
    }
    // The 400 mutated streams start with two voice messages each, and the test expects that more
    // than 300 voice-sized payloads survive in total.
    EXPECT_GT(voices, 300); // most damaged streams still hold whole messages
}

TEST(DecoderRobustness, VoicePayloads)
{
    Fuzzer f(0x5EED02);
    for (int n = 0; n < 400; ++n)
    {
        // The payload is exactly 608 bytes. Half of them are uniform over 0 to 255 and half come
        // from byte(), so many have the top bit set, which a real data byte never has.
        Bytes p(608);
        for (auto& b : p)
            b = f.chance(50) ? static_cast<uint8_t>(f.below(256)) : f.byte();
        const VoiceData v = decodeVoiceBulk(p.data());
        checkVoiceEncodes(v);
        // Whatever the bytes, the algorithm must stay at 87 or below and the name at no more than
        // 10 bytes.
        EXPECT_LE(v.algorithm, 87);
        EXPECT_LE(v.name.size(), 10u);
        // The result is discarded. The call only has to run without undefined behaviour on any
        // decoded voice.
        voiceToJson(v);
    }
}

TEST(DecoderRobustness, FseqPayloads)
{
    Fuzzer f(0x5EED03);
    const Bytes clean = encodeFseqBulk(sampleFseq(f, 300));
    // These fixed sizes are drawn half the time instead of a uniform size below 26000. The 13
    // entries match below(13).
    const int sizes[] = {0, 31, 32, 81, 82, 131, 6431, 6432, 6433, 12832, 25631, 25632, 30000};
    int read = 0;
    for (int n = 0; n < 250; ++n)
    {
        Bytes p;
        if (n % 2 == 0)
        {
            p = f.mutate(clean);
        }
        else
        {
            const int size = f.chance(50) ? sizes[f.below(13)] : f.below(26000);
            p.resize(static_cast<size_t>(size));
            for (auto& b : p)
                b = f.byte();
        }
        const Fseq s = decodeFseqBulk(p);
        checkFseq(s);
        if (!s.frames.empty())
            checkFseq(decodeFseqBulk(encodeFseqBulk(s)));
        read += s.frames.empty() ? 0 : 1;
    }
    // The 125 mutated payloads mostly keep enough of the clean one, and random payloads read only
    // when they happen to form a valid sequence.
    EXPECT_GT(read, 150);
}

TEST(DecoderRobustness, FseqTexts)
{
    Fuzzer f(0x5EED04);
    const juce::String clean = fseqToText(sampleFseq(f, 130));
    // The alphabet has Base64 characters, the bar, whitespace, the URL-safe characters and three
    // non-ASCII code points, one of them outside the Basic Multilingual Plane. Its 14 entries
    // match below(14).
    const juce::juce_wchar alphabet[] = {'A', 'z', '0', '+', '/', '=', '|', '\n', ' ', '-', '_',
                                         0x00E9, 0x4E2D, 0x1F600};
    int read = 0;
    for (int n = 0; n < 300; ++n)
    {
        juce::String text = clean;
        // Every fifth text is left as it is. Of those 60 texts, the nine where n is a multiple of
        // 35 are replaced at the seventh-text step, which leaves 51 unedited texts for the
        // threshold below.
        const int edits = n % 5 == 0 ? 0 : 1 + f.below(4);
        for (int e = 0; e < edits; ++e)
        {
            // at can equal the length, so a replacement there appends and a cut there changes
            // nothing.
            const int at = f.below(text.length() + 1);
            const juce::String c = juce::String::charToString(alphabet[f.below(14)]);
            switch (f.below(4))
            {
            case 0: text = text.replaceSection(at, 1, c); break;
            case 1: text = text.replaceSection(at, 0, c); break;
            case 2: text = text.replaceSection(at, 1 + f.below(9), {}); break;
            default: text = text.substring(0, at); break;
            }
        }
        // Every seventh text is thrown away and replaced by up to 399 characters drawn from the
        // alphabet.
        if (n % 7 == 0)
        {
            text.clear();
            for (int k = f.below(400); k > 0; --k)
                text += juce::String::charToString(alphabet[f.below(14)]);
        }
        const Fseq s = fseqFromText(text);
        checkFseq(s);
        read += s.frames.empty() ? 0 : 1;
    }
    // The 51 unedited texts alone clear this bound.
    EXPECT_GT(read, 40); // the untouched texts and edits that happen to stay valid
}

namespace
{
// Makes a JSON-like value with numbers at the int and int64 limits, large powers of two, special
// doubles, booleans, void, numeric-looking strings, random text and empty containers. Only when
// depth is above 0 can cases 11 and 12 nest arrays and objects, so the recursion stops at depth 0.
juce::var randomValue(Fuzzer& f, int depth)
{
    switch (f.below(depth > 0 ? 13 : 11))
    {
    case 0: return f.below(200) - 100;
    case 1: return f.chance(50) ? INT_MAX : INT_MIN;
    case 2: return f.chance(50) ? std::numeric_limits<juce::int64>::max()
                                : std::numeric_limits<juce::int64>::min();
    // The result is 2^31 up to 2^62, which is always past the int range.
    case 3: return static_cast<juce::int64>(1) << (31 + f.below(32));
    case 4:
    {
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e300, -1e300, 1e12, -2147483648.5, 2147483647.9, 0.5, -0.5};
        return specials[f.below(10)];
    }
    case 5: return f.chance(50);
    case 6: return juce::var();
    case 7:
    {
        const char* texts[] = {"", "-", "true", "yes", "12", "-2147483648", "2147483648",
                               "99999999999999999999999", "-99999999999999999999", " 7x", "1e9"};
        return juce::String(texts[f.below(11)]);
    }
    case 8:
    {
        juce::String s;
        for (int k = f.below(30); k > 0; --k)
            s += juce::String::charToString(static_cast<juce::juce_wchar>(1 + f.below(0x2FF)));
        return s;
    }
    case 9: return juce::var(juce::Array<juce::var>{});
    case 10: return juce::var(new juce::DynamicObject());
    case 11:
    {
        juce::Array<juce::var> a;
        for (int k = f.below(10); k > 0; --k)
            a.add(randomValue(f, depth - 1));
        return a;
    }
    default:
    {
        auto* o = new juce::DynamicObject();
        // The var holds the object from here on. Keys are drawn from k0 to k4, so repeated draws
        // overwrite each other and an object holds at most five properties.
        juce::var v(o);
        for (int k = f.below(6); k > 0; --k)
            o->setProperty(juce::Identifier("k" + juce::String(f.below(5))),
                           randomValue(f, depth - 1));
        return v;
    }
    }
}

// Takes a real voice object and replaces, removes or retypes some of its values at every level.
void scramble(Fuzzer& f, juce::var& v, int depth)
{
    // Walks a var tree and edits it in place. Indices run from the back so that a removal never
    // shifts an entry that is still to be visited.
    if (auto* o = v.getDynamicObject())
    {
        auto& props = o->getProperties();
        for (int k = props.size(); --k >= 0;)
        {
            // Each entry has an 8 percent chance of removal. Otherwise it has a 10 percent chance
            // of replacement, and failing both, the walk descends into it.
            if (f.chance(8))
                props.remove(props.getName(k));
            else if (f.chance(10))
                props.set(props.getName(k), randomValue(f, depth));
            else if (auto* child = props.getVarPointerAt(k))
                scramble(f, *child, depth);
        }
    }
    else if (auto* a = v.getArray())
    {
        for (int k = a->size(); --k >= 0;)
        {
            if (f.chance(8))
                a->remove(k);
            else if (f.chance(10))
                a->getReference(k) = randomValue(f, depth);
            else
                scramble(f, a->getReference(k), depth);
        }
        // Arrays sometimes gain a random extra entry, so they can end up longer than the reader
        // expects.
        if (f.chance(10))
            a->add(randomValue(f, depth));
    }
}
} // namespace

TEST(DecoderRobustness, VoiceJson)
{
    Fuzzer f(0x5EED05);
    std::mt19937 voiceRng(11);
    for (int n = 0; n < 200; ++n)
    {
        // Each iteration starts from a new voice drawn from its own engine, so the fuzzer's draws
        // do not change which voices are made.
        juce::var json = voiceToJson(morvane_test::randomVoice(voiceRng)); // a fresh tree
        // Every tenth input is a random value, often not an object at all. The rest are scrambled
        // real voices.
        if (n % 10 == 0)
            json = randomValue(f, 3);
        else
            scramble(f, json, 2);
        const VoiceData v = voiceFromJson(json);
        // Whatever the tree holds, the reader must clamp algorithm and feedback and cut the name
        // to 10 bytes.
        EXPECT_TRUE(v.algorithm >= 0 && v.algorithm <= 87);
        EXPECT_TRUE(v.feedback >= 0 && v.feedback <= 7);
        EXPECT_LE(juce::String::fromUTF8(v.name.data(), static_cast<int>(v.name.size())).length(),
                  10);
        checkVoiceEncodes(v);
        // The voice must also survive being stored and read again.
        if (n % 10 == 1)
            voiceFromJson(juce::JSON::parse(juce::JSON::toString(voiceToJson(v), true)));
    }
}

TEST(DecoderRobustness, VoiceJsonText)
{
    // Damaged preset text: what JUCE's parser makes of it reaches the reader. Digits are left
    // out of the edits because the parser itself cannot take numbers of 20 digits or more.
    Fuzzer f(0x5EED06);
    std::mt19937 voiceRng(12);
    // sizeof counts the terminating zero, so subtracting one keeps the draw to the 16 edit
    // characters.
    const char edits[] = "{}[],:\"-.e tfn\\x";
    for (int n = 0; n < 200; ++n)
    {
        std::string text =
            juce::JSON::toString(voiceToJson(morvane_test::randomVoice(voiceRng)), true)
                .toStdString();
        for (int e = 1 + f.below(6); e > 0; --e)
        {
            // The text is always a serialized voice and never empty, so below gets a positive
            // bound.
            const size_t at = static_cast<size_t>(f.below(static_cast<int>(text.size())));
            switch (f.below(3))
            {
            case 0: text[at] = edits[f.below(static_cast<int>(sizeof(edits)) - 1)]; break;
            // erase stops at the end of the string, so a cut near the end just shortens it.
            case 1: text.erase(at, static_cast<size_t>(1 + f.below(20))); break;
            default: text.insert(at, 1, edits[f.below(static_cast<int>(sizeof(edits)) - 1)]); break;
            }
        }
        // The parser may return void or any partial value, and the reader must still produce an
        // encodable voice.
        const VoiceData v = voiceFromJson(juce::JSON::parse(juce::String::fromUTF8(text.c_str())));
        checkVoiceEncodes(v);
    }
}
