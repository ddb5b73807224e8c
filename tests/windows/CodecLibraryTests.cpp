// The Windows build links its own static builds of zlib, libpng, libjpeg, FLAC and Ogg Vorbis
// instead of the system's: each goes through a round trip here, so a library that was built
// with the wrong configuration (or not linked in) shows up as wrong data, not as a blank skin
// or an unreadable recording on a user's machine.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
juce::Image testPicture()
{
    // Smooth ramps in each channel (JPEG keeps those well) and an alpha ramp for PNG.
    juce::Image image(juce::Image::ARGB, 64, 48, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour::fromRGBA(static_cast<juce::uint8>(x * 4),
                                                          static_cast<juce::uint8>(y * 5),
                                                          static_cast<juce::uint8>(128 + x - y),
                                                          255));
    return image;
}

juce::MemoryBlock encode(juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out(block, false);
        EXPECT_TRUE(format.writeImageToStream(image, out));
    }
    return block;
}

int worstChannelError(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            worst = std::max({worst, std::abs(p.getRed() - q.getRed()),
                              std::abs(p.getGreen() - q.getGreen()),
                              std::abs(p.getBlue() - q.getBlue()),
                              std::abs(p.getAlpha() - q.getAlpha())});
        }
    return worst;
}
} // namespace

TEST(WindowsCodecLibraries, PngAndJpegDecodeWhatWasEncoded)
{
    const auto picture = testPicture();

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.95f);
    struct Case
    {
        const char* name;
        juce::ImageFileFormat& format;
        int tolerance;
    };
    const Case cases[] = {{"PNG", png, 0}, {"JPEG", jpeg, 12}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto data = encode(c.format, picture);
        ASSERT_GT(data.getSize(), 100u);
        // Through the format detection a skin file goes through.
        const auto decoded = juce::ImageFileFormat::loadFrom(data.getData(), data.getSize());
        ASSERT_TRUE(decoded.isValid());
        ASSERT_EQ(decoded.getWidth(), picture.getWidth());
        ASSERT_EQ(decoded.getHeight(), picture.getHeight());
        EXPECT_LE(worstChannelError(picture, decoded), c.tolerance);
    }
}

TEST(WindowsCodecLibraries, GzipRoundTrip)
{
    juce::MemoryBlock original;
    for (int i = 0; i < 100000; ++i)
        original.append(juce::String(i % 977).toRawUTF8(), 3);

    juce::MemoryBlock packed;
    {
        juce::MemoryOutputStream out(packed, false);
        juce::GZIPCompressorOutputStream zip(out, 9);
        zip.write(original.getData(), original.getSize());
    }
    EXPECT_LT(packed.getSize(), original.getSize() / 4);

    juce::MemoryInputStream in(packed, false);
    juce::GZIPDecompressorInputStream unzip(in);
    juce::MemoryBlock unpacked;
    unzip.readIntoMemoryBlock(unpacked);
    EXPECT_EQ(unpacked, original);
}

TEST(WindowsCodecLibraries, FlacIsLosslessAndOggVorbisKeepsTheSignal)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    juce::AudioBuffer<float> sine(1, length);
    for (int i = 0; i < length; ++i)
        sine.setSample(0, i, 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi
                                                                 * 441.0 * i / rate)));

    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        const char* name;
        juce::AudioFormat& format;
        int quality;
        double tolerance; // largest sample difference
    };
    const Case cases[] = {{"FLAC", flac, 0, 1.0 / 32768.0 + 1e-6}, {"Ogg Vorbis", ogg, 8, 0.05}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MemoryBlock file;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer(c.format.createWriterFor(
                new juce::MemoryOutputStream(file, false), rate, 1, 16, {}, c.quality));
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(sine, 0, length));
        }
        ASSERT_GT(file.getSize(), 1000u);

        std::unique_ptr<juce::AudioFormatReader> reader(
            c.format.createReaderFor(new juce::MemoryInputStream(file, false), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->sampleRate, rate);
        ASSERT_GE(reader->lengthInSamples, length);
        juce::AudioBuffer<float> back(1, length);
        ASSERT_TRUE(reader->read(&back, 0, length, 0, true, false));

        // The codec's start-up and end samples aside, the sine comes back.
        double worst = 0.0;
        for (int i = 2048; i < length - 2048; ++i)
            worst = std::max(worst, std::abs(static_cast<double>(back.getSample(0, i))
                                             - sine.getSample(0, i)));
        EXPECT_LE(worst, c.tolerance);
    }
}
