/*
 * Converts between FS1R bulk-dump sysex bytes and VoiceData. splitBulkMessages scans a raw stream
 * for framed messages and keeps each one's address and payload, and makeBulkMessage does the
 * reverse by adding the header, a 14-bit byte count and a checksum. A voice payload is a 112-byte
 * common block followed by eight 62-byte operator blocks (112 + 8 × 62 = 608). Each operator block
 * holds a 35-byte voiced part and a 27-byte unvoiced part. decodeVoiceBulk and encodeVoiceBulk
 * walk the same offsets in opposite directions: signed fields are stored with a bias (value + 24,
 * + 50, + 7 and so on) and clamped on the way out, and some fields share one byte through shifts
 * and masks.
 */
#include "SysexBulk.h"

#include <algorithm>

namespace qarv::zoxt
{

namespace
{
// Framing bytes checked by acceptMessage: only messages with this manufacturer byte, a device
// number up to maxDevice and this model byte are kept.
constexpr uint8_t sysexStart = 0xF0;
constexpr uint8_t sysexEnd = 0xF7;
constexpr uint8_t yamahaId = 0x43;
constexpr uint8_t fs1rModelId = 0x5E;
constexpr uint8_t maxDevice = 0x0F;

// From 0xF0 to address low; the payload follows.
constexpr size_t headerSize = 9;
// Distance from the 0xF0 to the 0xF7 of a message with at least one payload byte: the header,
// one payload byte and the checksum come between them.
constexpr size_t minMessageSpan = headerSize + 2;

// The name fills payload bytes 0..9, and the operator blocks begin where the common block ends, at
// byte 112.
constexpr int voiceNameLength = 10;
constexpr int commonSize = 112;
// 35 voiced bytes (0..34) plus 27 unvoiced bytes (0..26 from unvoicedOffset) fill each block
// exactly.
constexpr int opBlockSize = 62;
constexpr int unvoicedOffset = 35; // the unvoiced operator's bytes follow the voiced ones

// The offsets computed from a voice field (v + 50 and so on) must not overflow for whatever
// a record holds, so they are done in 64 bits before the clamp.
uint8_t clampByte(int32_t v, int64_t offset, int64_t lo, int64_t hi)
{
    // Example: transpose -30 with offset 24 gives -6, which is clamped to 0 and reads back as -24.
    return static_cast<uint8_t>(std::clamp(static_cast<int64_t>(v) + offset, lo, hi));
}

// Plain range clamp with no bias, for fields stored as their own value.
uint8_t clampByte(int32_t v, int64_t lo, int64_t hi)
{
    return clampByte(v, 0, lo, hi);
}

uint8_t lowBits(int32_t v, uint32_t mask)
{
    // Unlike clampByte this wraps instead of saturating, because only the masked bits survive: -1
    // with mask 7 gives 7, and 9 gives 1.
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & mask);
}

uint8_t knobRouting(const KnobSlot& slot)
{
    // Packs a slot into one byte with dest in bits 5-4, vn in bit 3 and op in bits 2-0; dest 2, vn
    // 1 and op 5 give 0x2D.
    return static_cast<uint8_t>(lowBits(slot.dest, 3) << 4 | lowBits(slot.vn, 1) << 3
                                | lowBits(slot.op, 7));
}

void readKnobRouting(KnobSlot& slot, uint8_t b)
{
    // Exact inverse of knobRouting for any byte; bits 7-6 are ignored.
    slot.dest = (b >> 4) & 3;
    slot.vn = (b >> 3) & 1;
    slot.op = b & 7;
}

// Fills the voiced part of a block (bytes 0..34). Bytes 28..30 are not written, so they keep
// whatever the buffer held; encodeVoiceBulk zero-fills first.
void writeVoicedOp(const VoicedOp& op, uint8_t* p)
{
    // Bit 6 holds key sync, and transpose + 24 (0..48) fits in the six bits below it.
    p[0] = static_cast<uint8_t>((op.keySync ? 0x40 : 0) | clampByte(op.transpose, 24, 0, 48));
    p[1] = clampByte(op.coarse, 0, 31);
    p[2] = clampByte(op.fine, 0, 127);
    p[3] = clampByte(op.noteScale, 0, 99);
    // bwBias + 7 (0..14) takes bits 6-3 and form takes bits 2-0; bwBias 0 with form 3 gives 0x3B.
    p[4] = static_cast<uint8_t>(clampByte(op.bwBias, 7, 0, 14) << 3 | lowBits(op.form, 7));
    // Bit 6 holds fixed mode, bits 5-3 skirt and bits 2-0 fseqTrack; skirt and fseqTrack wrap to
    // three bits instead of clamping.
    p[5] = static_cast<uint8_t>((op.fixed ? 0x40 : 0) | lowBits(op.skirt, 7) << 3
                                | lowBits(op.fseqTrack, 7));
    p[6] = clampByte(op.bwRes, 0, 99);
    p[7] = clampByte(op.detune, 15, 0, 30);
    p[8] = clampByte(op.feg[0], 50, 0, 100);
    p[9] = clampByte(op.feg[1], 50, 0, 100);
    p[10] = clampByte(op.feg[2], 0, 99);
    p[11] = clampByte(op.feg[3], 0, 99);
    for (int i = 0; i < 4; ++i)
    {
        p[12 + i] = clampByte(op.eg.level[i], 0, 99);
        p[16 + i] = clampByte(op.eg.time[i], 0, 99);
    }
    p[20] = clampByte(op.eg.hold, 0, 99);
    p[21] = clampByte(op.eg.timeScale, 0, 7);
    p[22] = clampByte(op.level, 0, 99);
    p[23] = clampByte(op.breakPoint, 0, 99);
    p[24] = clampByte(op.leftDepth, 0, 99);
    p[25] = clampByte(op.rightDepth, 0, 99);
    p[26] = lowBits(op.leftCurve, 3);
    p[27] = lowBits(op.rightCurve, 3);
    // Byte 31 holds freqBias + 7 above pitchMod. Bytes 32 and 33 put the mod value in bits 6-4 and
    // the biased velocity in bits 3-0.
    p[31] = static_cast<uint8_t>(clampByte(op.freqBias, 7, 0, 14) << 3 | lowBits(op.pitchMod, 7));
    p[32] = static_cast<uint8_t>(lowBits(op.freqMod, 7) << 4 | clampByte(op.freqVel, 7, 0, 14));
    p[33] = static_cast<uint8_t>(lowBits(op.ampMod, 7) << 4 | clampByte(op.ampVel, 7, 0, 14));
    p[34] = clampByte(op.egBias, 7, 0, 14);
}

// Inverse of writeVoicedOp: each biased field has its offset subtracted, and each packed field is
// shifted and masked back out. Bytes without a mask are taken as they stand.
void readVoicedOp(VoicedOp& op, const uint8_t* p)
{
    op.keySync = ((p[0] >> 6) & 1) != 0;
    op.transpose = (p[0] & 0x3F) - 24;
    op.coarse = p[1] & 0x1F;
    // fixed has to be read before fine, because the limit on fine depends on it.
    op.fixed = ((p[5] >> 6) & 1) != 0;
    // Ratio mode has only 100 fine steps; fixed mode uses the whole 7 bits.
    op.fine = p[2] & 0x7F;
    if (!op.fixed)
        op.fine = std::min(op.fine, 99);
    op.noteScale = p[3];
    op.bwBias = ((p[4] >> 3) & 0x0F) - 7;
    op.form = p[4] & 7;
    op.skirt = (p[5] >> 3) & 7;
    op.fseqTrack = p[5] & 7;
    op.bwRes = p[6];
    op.detune = p[7] - 15;
    op.feg[0] = p[8] - 50;
    op.feg[1] = p[9] - 50;
    op.feg[2] = p[10];
    op.feg[3] = p[11];
    for (int i = 0; i < 4; ++i)
    {
        op.eg.level[i] = p[12 + i];
        op.eg.time[i] = p[16 + i];
    }
    op.eg.hold = p[20];
    op.eg.timeScale = p[21] & 7;
    op.level = p[22];
    op.breakPoint = p[23];
    op.leftDepth = p[24];
    op.rightDepth = p[25];
    op.leftCurve = p[26] & 3;
    op.rightCurve = p[27] & 3;
    op.freqBias = ((p[31] >> 3) & 0x0F) - 7;
    op.pitchMod = p[31] & 7;
    op.freqMod = (p[32] >> 4) & 7;
    op.freqVel = (p[32] & 0x0F) - 7;
    op.ampMod = (p[33] >> 4) & 7;
    op.ampVel = (p[33] & 0x0F) - 7;
    op.egBias = p[34] - 7;
}

// Fills the unvoiced part, bytes 0..26 counted from its own start. Fewer fields are packed here
// than in the voiced part: freqBias and egBias each take a whole byte.
void writeUnvoicedOp(const UnvoicedOp& op, uint8_t* p)
{
    p[0] = clampByte(op.transpose, 24, 0, 48);
    // mode goes in bits 6-5 and coarse (0..21) in bits 4-0; mode 2 with coarse 19 gives 0x53.
    p[1] = static_cast<uint8_t>(lowBits(op.mode, 3) << 5 | clampByte(op.coarse, 0, 21));
    p[2] = clampByte(op.fine, 0, 127);
    p[3] = clampByte(op.noteScale, 0, 99);
    p[4] = clampByte(op.bandwidth, 0, 99);
    p[5] = clampByte(op.bwBias, 7, 0, 14);
    // resonance goes in bits 5-3 and skirt in bits 2-0, both wrapped by their masks.
    p[6] = static_cast<uint8_t>(lowBits(op.resonance, 7) << 3 | lowBits(op.skirt, 7));
    p[7] = clampByte(op.feg[0], 50, 0, 100);
    p[8] = clampByte(op.feg[1], 50, 0, 100);
    p[9] = clampByte(op.feg[2], 0, 99);
    p[10] = clampByte(op.feg[3], 0, 99);
    p[11] = clampByte(op.level, 0, 99);
    p[12] = clampByte(op.levelKeyScale, 7, 0, 14);
    for (int i = 0; i < 4; ++i)
    {
        p[13 + i] = clampByte(op.eg.level[i], 0, 99);
        p[17 + i] = clampByte(op.eg.time[i], 0, 99);
    }
    p[21] = clampByte(op.eg.hold, 0, 99);
    p[22] = clampByte(op.eg.timeScale, 0, 7);
    p[23] = clampByte(op.freqBias, 7, 0, 14);
    p[24] = static_cast<uint8_t>(lowBits(op.freqMod, 7) << 4 | clampByte(op.freqVel, 7, 0, 14));
    p[25] = static_cast<uint8_t>(lowBits(op.ampMod, 7) << 4 | clampByte(op.ampVel, 7, 0, 14));
    p[26] = clampByte(op.egBias, 7, 0, 14);
}

// Inverse of writeUnvoicedOp, reading from the unvoiced start of a block.
void readUnvoicedOp(UnvoicedOp& op, const uint8_t* p)
{
    op.transpose = p[0] - 24;
    op.mode = (p[1] >> 5) & 3;
    op.coarse = p[1] & 0x1F;
    op.fine = p[2];
    op.noteScale = p[3];
    op.bandwidth = p[4];
    op.bwBias = p[5] - 7;
    op.resonance = (p[6] >> 3) & 7;
    op.skirt = p[6] & 7;
    op.feg[0] = p[7] - 50;
    op.feg[1] = p[8] - 50;
    op.feg[2] = p[9];
    op.feg[3] = p[10];
    op.level = p[11];
    op.levelKeyScale = p[12] - 7;
    for (int i = 0; i < 4; ++i)
    {
        op.eg.level[i] = p[13 + i];
        op.eg.time[i] = p[17 + i];
    }
    op.eg.hold = p[21];
    op.eg.timeScale = p[22] & 7;
    // The four-bit mask keeps the result in -7..8 whatever byte 23 holds.
    op.freqBias = (p[23] & 0x0F) - 7;
    op.freqMod = (p[24] >> 4) & 7;
    op.freqVel = (p[24] & 0x0F) - 7;
    op.ampMod = (p[25] >> 4) & 7;
    op.ampVel = (p[25] & 0x0F) - 7;
    op.egBias = p[26] - 7;
}

// Checks a span from the 0xF0 at a to the 0xF7 at j. It must be long enough for one payload byte,
// hold no high-bit byte between the ends, and carry the FS1R header at a+1..a+3. The shortest span
// accepted is a = 0, j = 11: header 0..8, payload byte 9, checksum 10.
bool acceptMessage(const std::vector<uint8_t>& bytes, size_t a, size_t j)
{
    if (j - a < minMessageSpan)
        return false;
    // The outer scan already stops at 0xF0 and 0xF7, so this rejects any other byte with the high
    // bit set that lies inside.
    for (size_t k = a + 1; k < j; ++k)
        if (bytes[k] >= 0x80)
            return false;
    return bytes[a + 1] == yamahaId && bytes[a + 2] <= maxDevice && bytes[a + 3] == fs1rModelId;
}
} // namespace

// Makes a single pass: it jumps to each 0xF0, finds the end, keeps the message if acceptMessage
// passes and resumes after the 0xF7. The address comes from header bytes 6..8.
std::vector<BulkMessage> splitBulkMessages(const std::vector<uint8_t>& bytes)
{
    std::vector<BulkMessage> messages;
    const size_t n = bytes.size();
    size_t a = 0;
    while (a < n)
    {
        if (bytes[a] != sysexStart)
        {
            ++a;
            continue;
        }
        // A message whose 0xF7 was lost runs into the next 0xF0: give up on it there, so the
        // following message is still read.
        size_t j = a + 1;
        while (j < n && bytes[j] != sysexEnd && bytes[j] != sysexStart)
            ++j;
        // With neither 0xF7 nor 0xF0 before the end, the last message is unterminated; it is
        // dropped and the scan ends.
        if (j >= n)
            break;
        if (bytes[j] == sysexStart)
        {
            // The scan restarts at the new 0xF0, not past it, so that message is still examined.
            a = j;
            continue;
        }
        if (acceptMessage(bytes, a, j))
        {
            BulkMessage m;
            m.addrHigh = bytes[a + 6];
            m.addrMid = bytes[a + 7];
            m.addrLow = bytes[a + 8];
            // j - 1 is the checksum position, so the checksum is left out of the payload along
            // with the 0xF7.
            m.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(a + headerSize),
                             bytes.begin() + static_cast<std::ptrdiff_t>(j - 1));
            messages.push_back(std::move(m));
        }
        // Resumes after the 0xF7 whether or not the message was kept.
        a = j + 1;
    }
    return messages;
}

// Builds the header with device 0 and address mid and low 0. It then copies the payload with each
// byte masked to seven bits and appends the checksum and 0xF7.
std::vector<uint8_t> makeBulkMessage(uint8_t addrHigh, const std::vector<uint8_t>& payload)
{
    // The byte count field is 14 bits wide; longer payloads are still written whole.
    const uint32_t count = static_cast<uint32_t>(payload.size()) & 0x3FFF;
    // Example: a 608-byte voice payload has count bytes 4 and 96 (4 × 128 + 96 = 608).
    const uint8_t countHigh = static_cast<uint8_t>(count >> 7);
    const uint8_t countLow = static_cast<uint8_t>(count & 0x7F);

    const uint8_t header[headerSize] = {sysexStart, yamahaId,  0x00, fs1rModelId, countHigh,
                                        countLow,   addrHigh, 0x00, 0x00};
    std::vector<uint8_t> out;
    out.reserve(payload.size() + headerSize + 2);
    for (uint8_t b : header)
        out.push_back(b);
    // The checksum covers the count, address and payload bytes; the two zero address bytes add
    // nothing to it.
    uint32_t sum = countHigh + countLow + addrHigh;
    for (uint8_t b : payload)
    {
        const uint8_t masked = b & 0x7F;
        out.push_back(masked);
        sum += masked;
    }
    // Seven-bit two's complement, so the covered bytes plus the checksum add up to a multiple of
    // 128. A sum of 4660 gives 76, since 4660 + 76 = 4736 = 37 × 128.
    out.push_back(static_cast<uint8_t>((0u - sum) & 0x7F));
    out.push_back(sysexEnd);
    return out;
}

// Example: "Brass" followed by five spaces gives "Brass". A field of only spaces or control bytes
// gives an empty string, because find_last_not_of returns npos and everything is erased.
std::string decodeSysexName(const uint8_t* bytes, int length)
{
    std::string name;
    for (int i = 0; i < length; ++i)
        name.push_back(bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : ' ');
    const auto last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name;
}

void encodeSysexName(const std::string& name, uint8_t* dest, int length)
{
    for (int i = 0; i < length; ++i)
    {
        // Past the end of the name the field is padded with spaces, and a longer name is cut to
        // length.
        const auto c = static_cast<size_t>(i) < name.size() ? static_cast<uint8_t>(name[i]) : 0x20;
        dest[i] = c >= 0x20 && c <= 0x7E ? c : 0x20;
    }
}

// Reads the common block field by field, then each operator block from byte 112 on. Biased fields
// have their bias subtracted, and enumerations that could hold larger bytes are folded (waves and
// filter type modulo 6) or capped (algorithm at 87).
VoiceData decodeVoiceBulk(const uint8_t* p)
{
    VoiceData v;
    v.name = decodeSysexName(p, voiceNameLength);
    v.category = p[14];
    // The modulo keeps any byte within 0..5, so 7 reads as 1.
    v.lfo1Wave = p[16] % 6;
    v.lfo1Speed = p[17];
    v.lfo1Delay = p[18];
    v.lfo1KeySync = (p[19] & 1) != 0;
    v.lfo1Pmd = p[21];
    v.lfo1Amd = p[22];
    v.lfo1Fmd = p[23];
    v.lfo2Wave = p[24] % 6;
    v.lfo2Speed = p[25];
    v.lfo2Phase = p[28] & 3;
    v.lfo2KeySync = (p[29] & 1) != 0;
    v.noteShift = p[30] - 24;
    // The fourth pitch envelope level sits at byte 62, after the release level at 34.
    v.pegLevel[0] = p[31] - 50;
    v.pegLevel[1] = p[32] - 50;
    v.pegLevel[2] = p[33] - 50;
    v.pegLevel[4] = p[34] - 50;
    v.pegLevel[3] = p[62] - 50;
    for (int i = 0; i < 4; ++i)
        v.pegTime[i] = p[35 + i];
    v.pegVel = p[39] & 7;
    for (int k = 0; k < 7; ++k)
    {
        // Bits 0..6 of bytes 41 and 43 hold the flags of operators 0..6. Operator 7's flags sit
        // alone in bit 0 of bytes 40 and 42.
        v.ops[k].fseq = ((p[41] >> k) & 1) != 0;
        v.nops[k].fseq = ((p[43] >> k) & 1) != 0;
    }
    v.ops[7].fseq = (p[40] & 1) != 0;
    v.nops[7].fseq = (p[42] & 1) != 0;
    v.algorithm = std::min<int32_t>(p[44], 87);
    for (int i = 0; i < 8; ++i)
        v.carrierAtt[i] = p[45 + i] & 0x0F;
    v.pegRange = p[59] & 3;
    v.pegTimeScale = p[60] & 7;
    v.feedback = p[61] & 7;
    for (int i = 0; i < VoiceData::numKnobSlots; ++i)
    {
        // The knob slots use four runs of five bytes: formant routing at 64..68, formant depth at
        // 69..73, FM routing at 74..78 and FM depth at 79..83. Depths are stored + 64.
        readKnobRouting(v.formantKnob[i], p[64 + i]);
        v.formantKnob[i].depth = p[69 + i] - 64;
        readKnobRouting(v.fmKnob[i], p[74 + i]);
        v.fmKnob[i].depth = p[79 + i] - 64;
    }
    v.filterType = p[84] % 6;
    v.resonance = p[85] - 16;
    v.resVel = p[86] - 7;
    v.cutoff = p[87];
    v.fegDepthVel = p[88] - 7;
    v.lfo1FilterDepth = p[89];
    v.lfo2FilterDepth = p[90];
    v.keyScaleDepth = p[91] - 64;
    v.keyScaleBreak = p[92];
    v.inputGain = p[93] - 12;
    v.fegDepth = p[100] - 64;
    // The filter envelope's release level comes first, at 101.
    v.fegLevel[3] = p[101] - 50;
    for (int i = 0; i < 3; ++i)
        v.fegLevel[i] = p[102 + i] - 50;
    for (int i = 0; i < 4; ++i)
        v.fegTime[i] = p[105 + i];
    // Byte 110 packs fegAttackVel in bits 5-3 and fegTimeScale in bits 2-0.
    v.fegAttackVel = (p[110] >> 3) & 7;
    v.fegTimeScale = p[110] & 7;

    for (int j = 0; j < VoiceData::numOps; ++j)
    {
        // Operator j's block starts at 112 + 62 × j, so the last one (j = 7) ends at 112 + 496 =
        // 608, the full payload.
        const uint8_t* block = p + commonSize + opBlockSize * j;
        readVoicedOp(v.ops[j], block);
        readUnvoicedOp(v.nops[j], block + unvoicedOffset);
    }
    return v;
}

VoiceData decodeVoiceBulk(const std::vector<uint8_t>& payload)
{
    // A short payload is not read at all; the default voice is returned instead.
    if (payload.size() < static_cast<size_t>(voiceBulkSize))
        return VoiceData{};
    return decodeVoiceBulk(payload.data());
}

// Starts from a zero-filled buffer, so every byte that no field writes stays zero and the flag
// bytes 41 and 43 can be built up by OR. Every field passes through clampByte or lowBits before it
// is stored.
std::vector<uint8_t> encodeVoiceBulk(const VoiceData& v)
{
    std::vector<uint8_t> out(static_cast<size_t>(voiceBulkSize), 0);
    uint8_t* p = out.data();

    encodeSysexName(v.name, p, voiceNameLength);
    p[14] = clampByte(v.category, 0, 22);
    p[16] = clampByte(v.lfo1Wave, 0, 5);
    p[17] = clampByte(v.lfo1Speed, 0, 99);
    p[18] = clampByte(v.lfo1Delay, 0, 99);
    p[19] = v.lfo1KeySync ? 1 : 0;
    p[21] = clampByte(v.lfo1Pmd, 0, 99);
    p[22] = clampByte(v.lfo1Amd, 0, 99);
    p[23] = clampByte(v.lfo1Fmd, 0, 99);
    p[24] = clampByte(v.lfo2Wave, 0, 5);
    p[25] = clampByte(v.lfo2Speed, 0, 127);
    p[28] = clampByte(v.lfo2Phase, 0, 3);
    p[29] = v.lfo2KeySync ? 1 : 0;
    p[30] = clampByte(v.noteShift, 24, 0, 48);
    p[31] = clampByte(v.pegLevel[0], 50, 0, 100);
    p[32] = clampByte(v.pegLevel[1], 50, 0, 100);
    p[33] = clampByte(v.pegLevel[2], 50, 0, 100);
    p[34] = clampByte(v.pegLevel[4], 50, 0, 100);
    p[62] = clampByte(v.pegLevel[3], 50, 0, 100);
    for (int i = 0; i < 4; ++i)
        p[35 + i] = clampByte(v.pegTime[i], 0, 99);
    p[39] = clampByte(v.pegVel, 0, 7);
    for (int k = 0; k < 7; ++k)
    {
        // Example: fseq set on operators 0 and 2 makes p[41] 0b101 = 5.
        p[41] = static_cast<uint8_t>(p[41] | (v.ops[k].fseq ? 1 << k : 0));
        p[43] = static_cast<uint8_t>(p[43] | (v.nops[k].fseq ? 1 << k : 0));
    }
    p[40] = v.ops[7].fseq ? 1 : 0;
    p[42] = v.nops[7].fseq ? 1 : 0;
    p[44] = clampByte(v.algorithm, 0, 87);
    for (int i = 0; i < 8; ++i)
        p[45 + i] = clampByte(v.carrierAtt[i], 0, 15);
    p[59] = clampByte(v.pegRange, 0, 3);
    p[60] = clampByte(v.pegTimeScale, 0, 7);
    p[61] = clampByte(v.feedback, 0, 7);
    for (int i = 0; i < VoiceData::numKnobSlots; ++i)
    {
        p[64 + i] = knobRouting(v.formantKnob[i]);
        p[69 + i] = clampByte(v.formantKnob[i].depth, 64, 0, 127);
        p[74 + i] = knobRouting(v.fmKnob[i]);
        p[79 + i] = clampByte(v.fmKnob[i].depth, 64, 0, 127);
    }
    p[84] = clampByte(v.filterType, 0, 5);
    // resonance is stored + 16 within 0..116, so it covers -16..100.
    p[85] = clampByte(v.resonance, 16, 0, 116);
    p[86] = clampByte(v.resVel, 7, 0, 14);
    p[87] = clampByte(v.cutoff, 0, 127);
    p[88] = clampByte(v.fegDepthVel, 7, 0, 14);
    p[89] = clampByte(v.lfo1FilterDepth, 0, 99);
    p[90] = clampByte(v.lfo2FilterDepth, 0, 99);
    p[91] = clampByte(v.keyScaleDepth, 64, 0, 127);
    p[92] = clampByte(v.keyScaleBreak, 0, 127);
    p[93] = clampByte(v.inputGain, 12, 0, 24);
    p[100] = clampByte(v.fegDepth, 64, 0, 127);
    p[101] = clampByte(v.fegLevel[3], 50, 0, 100);
    for (int i = 0; i < 3; ++i)
        p[102 + i] = clampByte(v.fegLevel[i], 50, 0, 100);
    for (int i = 0; i < 4; ++i)
        p[105 + i] = clampByte(v.fegTime[i], 0, 99);
    // Both parts wrap to three bits, matching the masks in decodeVoiceBulk.
    p[110] = static_cast<uint8_t>(lowBits(v.fegAttackVel, 7) << 3 | lowBits(v.fegTimeScale, 7));

    for (int j = 0; j < VoiceData::numOps; ++j)
    {
        uint8_t* block = p + commonSize + opBlockSize * j;
        writeVoicedOp(v.ops[j], block);
        writeUnvoicedOp(v.nops[j], block + unvoicedOffset);
    }
    return out;
}

} // namespace qarv::zoxt
