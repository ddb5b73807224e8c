/*
 * Converts a formant sequence to and from one line of text: the name with any '|' turned into a
 * space, a bar, then the Base64 of the bulk payload from encodeFseqBulk. Reading splits at the
 * first bar and decodes the Base64 with the strict local decoder. The bytes reach decodeFseqBulk
 * only when they hold at least a header and one frame; anything else gives a default Fseq.
 */
#include "FseqText.h"

#include "FseqBulk.h"

namespace qarv::zoxt
{

namespace
{
constexpr int padMark = 64;
constexpr int invalidChar = -1;
// 32 header bytes plus one 50-byte frame (fseqBulkHeaderSize and fseqBulkFrameSize); it is a
// literal, so it must follow those constants if they change.
constexpr size_t minPayloadSize = 82; // the header and one frame

int base64Value(juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0') + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return padMark;
    return invalidChar;
}

// Strict standard Base64: no white space, no missing padding, each group of four decoded on its
// own. Returns false for anything else, so that damaged text never turns into a half-read
// sequence.
bool decodeBase64(const juce::String& text, std::vector<uint8_t>& out)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        int c[4];
        for (int i = 0; i < 4; ++i)
        {
            if (p.isEmpty())
                return false;
            c[i] = base64Value(p.getAndAdvance());
            if (c[i] == invalidChar || (c[i] == padMark && i < 2))
                return false;
        }
        // Four 6-bit values make 24 bits, split into three bytes; a group ending in "==" yields
        // one byte, one ending in a single "=" yields two.
        out.push_back(static_cast<uint8_t>((c[0] << 2 | c[1] >> 4) & 0xFF));
        if (c[2] != padMark)
        {
            out.push_back(static_cast<uint8_t>((c[1] << 4 | c[2] >> 2) & 0xFF));
            if (c[3] != padMark)
                out.push_back(static_cast<uint8_t>((c[2] << 6 | c[3]) & 0xFF));
        }
    }
    return true;
}
} // namespace

juce::String fseqToText(const Fseq& fseq)
{
    const auto payload = encodeFseqBulk(fseq);
    const auto name = juce::String::fromUTF8(fseq.name.data(), static_cast<int>(fseq.name.size()))
                          .replaceCharacter('|', ' ');
    return name + "|" + juce::Base64::toBase64(payload.data(), payload.size());
}

Fseq fseqFromText(const juce::String& text)
{
    const int bar = text.indexOfChar('|');
    juce::String payloadText = text;
    // A bar as the last character leaves the whole text, and its '|' then fails decoding, so the
    // result is the empty sequence.
    if (bar >= 0 && bar + 1 < text.length())
        payloadText = text.substring(bar + 1);

    std::vector<uint8_t> bytes;
    if (!decodeBase64(payloadText, bytes) || bytes.size() < minPayloadSize)
        return Fseq{};

    Fseq fseq = decodeFseqBulk(bytes);
    if (bar >= 0)
        fseq.name = text.substring(0, bar).toStdString();
    return fseq;
}

} // namespace qarv::zoxt
