#pragma once

#include "VoiceData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarv::zoxt
{

// One Yamaha FS1R bulk dump message as split out of a byte stream. The header, the checksum
// and the closing 0xF7 are not kept.
struct BulkMessage
{
    uint8_t addrHigh = 0; // the kind of data: 0x40.. voices, 0x60.. Formant Sequences
    uint8_t addrMid = 0;
    uint8_t addrLow = 0;
    std::vector<uint8_t> payload;
};

// Address high bytes the writers use.
constexpr uint8_t voiceBulkAddress = 0x40;
constexpr uint8_t fseqBulkAddress = 0x60;

// Size of one voice payload; a whole voice message adds 11 bytes of framing.
constexpr int voiceBulkSize = 608;

// Every well-formed FS1R bulk message in the bytes, in order. Byte counts and checksums are
// not checked: real dumps often get them wrong and the payload is still good.
std::vector<BulkMessage> splitBulkMessages(const std::vector<uint8_t>& bytes);

// One complete message (device 0, address mid and low 0) around the payload.
std::vector<uint8_t> makeBulkMessage(uint8_t addrHigh, const std::vector<uint8_t>& payload);

// Fixed-width sysex name: printable ASCII kept, everything else a space, trailing spaces cut.
std::string decodeSysexName(const uint8_t* bytes, int length);

// Writes the name into exactly `length` bytes, padded with spaces; bytes outside space..tilde
// (those of multibyte characters included) become spaces.
void encodeSysexName(const std::string& name, uint8_t* dest, int length);

// Reads payload bytes 0..607; the caller guarantees at least voiceBulkSize bytes.
VoiceData decodeVoiceBulk(const uint8_t* payload);

// As above for a whole payload; one shorter than voiceBulkSize gives the default voice.
VoiceData decodeVoiceBulk(const std::vector<uint8_t>& payload);

// Exactly voiceBulkSize bytes, every field clamped or masked to what the FS1R stores.
std::vector<uint8_t> encodeVoiceBulk(const VoiceData& voice);

} // namespace qarv::zoxt
