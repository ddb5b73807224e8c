// Recording analysis. The input is brought down to about 16 kHz, where eight formants of a
// speaking voice fit, and cut into 32 ms Hamming windows every 1/126 s (the sequence's frame
// rate). Per window: normalised autocorrelation gives the pitch and a voicing strength, LPC
// of the pre-emphasised window gives the formants as the angles of its poles (the narrow
// ones only), and the LPC envelope at each pole gives its level. The noise bands are measured
// on the full-rate input, where the high bands still exist. Levels end up relative to the
// loudest value of the whole recording, 0.75 dB per level step.

#include "RecordingAnalysis.h"

#include "LaggedProduct.h"
#include "RecordingHeader.h"
#include "RegularFile.h"
#include "VoicePeriodPath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace qarv::zoxt
{
namespace
{
constexpr float pi = 3.14159265358979323846f;
constexpr int fftSize = 2048;
constexpr int firTaps = 63;
constexpr int firCentre = 31;
constexpr float preEmphasis = 0.94f;
constexpr float noiseBandEdges[9] = {1500.0f, 2200.0f, 3000.0f, 4000.0f, 5200.0f,
                                     6600.0f, 8200.0f, 10500.0f, 14000.0f};

// Below about -120 dBFS there is nothing to measure: such a frame gets zero levels instead of
// levels relative to the recording's (equally empty) peak.
constexpr float silenceThreshold = 1.0e-6f;

// Rates outside this range are not recordings the analysis can make sense of.
constexpr float minRate = 1000.0f;
constexpr float maxRate = 1.0e6f;

// The framework's WAV and AIFF readers copy sample frames through a buffer of this many bytes
// (480 * 3 * 4) and never return from a read whose frame is larger. A frame is channels * bits
// / 8 bytes; for a WAV whose format chunk gives more than 64 bits per sample the reader takes it
// from the byte rate instead and sets the bits to the whole bits per channel that fit, so a
// frame always holds less than bits + 1 per channel.
constexpr juce::int64 readerBufferBytes = 5760;

// Recordings are mixed to mono in blocks of at most this many frames, and of at most
// mixBlockSamples samples over all channels (1 MB of floats): a file with many channels is read
// in shorter blocks.
constexpr int mixBlockFrames = 4096;
constexpr int mixBlockSamples = 64 * mixBlockFrames;

float sanitize(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

std::vector<float> lowPassAndDecimate(const std::vector<float>& x, int factor)
{
    float h[firTaps];
    for (int k = 0; k < firTaps; ++k)
    {
        float sinc = 1.0f;
        if (k != firCentre)
        {
            const float u = pi * static_cast<float>(k - firCentre) / static_cast<float>(factor);
            sinc = std::sin(u) / u;
        }
        const float hamming = 0.54f - 0.46f * std::cos(2.0f * pi * static_cast<float>(k) / 62.0f);
        h[k] = (1.0f / static_cast<float>(factor)) * sinc * hamming;
    }

    const long n = static_cast<long>(x.size());
    const long m = n / factor;
    std::vector<float> y(static_cast<size_t>(m));
    for (long j = 0; j < m; ++j)
    {
        const long base = j * factor - firCentre;
        float acc = 0.0f;
        for (int k = 0; k < firTaps; ++k)
        {
            const long i = base + k;
            if (i >= 0 && i < n)
                acc += h[k] * x[static_cast<size_t>(i)];
        }
        y[static_cast<size_t>(j)] = acc;
    }
    return y;
}

struct FrameMeasure
{
    float pitch = 120.0f;
    float voicedFreq[8] = {};
    float dbVoiced[8] = {};
    float dbUnvoiced[8] = {};
    bool silent = false;
};

} // namespace

std::vector<float> computeLpc(const std::vector<float>& x, int order)
{
    const int p = std::max(order, 0);
    const int size = static_cast<int>(x.size());
    std::vector<double> r(static_cast<size_t>(p + 1), 0.0);
    for (int k = 0; k <= p; ++k)
    {
        double acc = 0.0;
        for (int i = k; i < size; ++i)
            acc += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i - k)];
        r[static_cast<size_t>(k)] = acc;
    }
    r[0] = r[0] * 1.000000001 + 1e-12;

    std::vector<double> a(static_cast<size_t>(p + 1), 0.0), previous;
    a[0] = 1.0;
    double err = r[0];
    for (int j = 1; j <= p; ++j)
    {
        double acc = r[static_cast<size_t>(j)];
        for (int n = 1; n < j; ++n)
            acc += a[static_cast<size_t>(n)] * r[static_cast<size_t>(j - n)];
        const double k = -acc / err;
        previous = a;
        for (int n = 1; n < j; ++n)
            a[static_cast<size_t>(n)] = previous[static_cast<size_t>(n)]
                                        + k * previous[static_cast<size_t>(j - n)];
        a[static_cast<size_t>(j)] = k;
        err *= 1.0 - k * k;
        if (!(err > 0.0))
            break;
    }

    std::vector<float> result(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        result[i] = static_cast<float>(a[i]);
    return result;
}

std::vector<std::complex<double>> polynomialRoots(const std::vector<float>& a)
{
    using C = std::complex<double>;
    const int n = static_cast<int>(a.size()) - 1;
    if (n < 1)
        return {};

    std::vector<C> z(static_cast<size_t>(n));
    const C seed(0.4, 0.9);
    C power(1.0, 0.0);
    for (int i = 0; i < n; ++i)
    {
        z[static_cast<size_t>(i)] = 0.9 * power;
        power *= seed;
    }

    auto evaluate = [&](C x) {
        C value(1.0, 0.0);
        for (int k = 1; k <= n; ++k)
            value = value * x + static_cast<double>(a[static_cast<size_t>(k)]);
        return value;
    };

    for (int round = 0; round < 300; ++round)
    {
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const C zi = z[static_cast<size_t>(i)];
            C q(1.0, 0.0);
            for (int m = 0; m < n; ++m)
                if (m != i)
                    q *= zi - z[static_cast<size_t>(m)];
            if (std::abs(q) < 1e-300)
                q = C(1e-12, 0.0);
            const C delta = evaluate(zi) / q;
            z[static_cast<size_t>(i)] = zi - delta;
            largest = std::max(largest, std::abs(delta));
        }
        if (largest < 1e-10)
            break;
    }
    return z;
}

void fftInPlace(std::vector<std::complex<float>>& data)
{
    const size_t n = data.size();
    if (n < 2 || (n & (n - 1)) != 0)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t half = len / 2;
        for (size_t m = 0; m < half; ++m)
        {
            const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(m)
                                 / static_cast<double>(len);
            const std::complex<float> twiddle(static_cast<float>(std::cos(angle)),
                                              static_cast<float>(std::sin(angle)));
            for (size_t start = 0; start < n; start += len)
            {
                const std::complex<float> even = data[start + m];
                const std::complex<float> odd = data[start + m + half] * twiddle;
                data[start + m] = even + odd;
                data[start + m + half] = even - odd;
            }
        }
    }
}

namespace
{
// The best normalised correlation of the window w with itself a whole lag on, lagMin..lagMax,
// where `laggedProduct(w, lag)` sums w[i] w[i + lag] over the window.
template <typename LaggedProduct>
WindowCorrelation bestCorrelation(const std::vector<float>& w, int lagMin, int lagMax,
                                  std::vector<double>& energy, LaggedProduct laggedProduct)
{
    // The energies of both parts come from one running sum of squares. It must be kept in
    // double precision: where the sound dies out inside the window, the energy of the part one
    // lag on is the difference of two nearly equal totals, and in single precision that leaves
    // nothing or rounding noise, which reads as a perfect correlation.
    const int length = static_cast<int>(w.size());
    energy.resize(static_cast<size_t>(length + 1));
    energy[0] = 0.0;
    for (int i = 0; i < length; ++i)
        energy[static_cast<size_t>(i + 1)] =
            energy[static_cast<size_t>(i)]
            + static_cast<double>(w[static_cast<size_t>(i)]) * w[static_cast<size_t>(i)];

    WindowCorrelation best;
    for (int lag = std::max(lagMin, 0); lag <= std::min(lagMax, length - 1); ++lag)
    {
        const float acc = laggedProduct(w, lag);
        const double head = energy[static_cast<size_t>(length - lag)];
        const double tail = energy[static_cast<size_t>(length)] - energy[static_cast<size_t>(lag)];
        const auto c = static_cast<float>(acc / std::sqrt(head * tail + 1e-20));
        if (c > 0.0f && c > best.correlation)
            best = {c, lag};
    }
    return best;
}

// The sum of w[i] w[i + lag] over the window, in order.
float laggedProductInOrder(const std::vector<float>& w, int lag)
{
    float acc = 0.0f;
    const int n = static_cast<int>(w.size()) - lag;
    for (int i = 0; i < n; ++i)
        acc += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i + lag)];
    return acc;
}

// How periodic a frame is with its mean taken out: the best whole-lag correlation of the frame,
// its mean removed, under the same taper. The pitch path weighs its frames by this: an offset
// correlates at every lag and can make a pause or a fricative look voiced, so the voicing
// strength would weigh such a frame as a clear one. `centred` and `energy` are work space.
float centredPeriodicity(const std::vector<float>& y, long start, const std::vector<float>& taper,
                         int lagMin, int lagMax, std::vector<float>& centred,
                         std::vector<double>& energy)
{
    const long available = static_cast<long>(y.size());
    const int length = static_cast<int>(taper.size());
    auto sample = [&](int i) {
        const long index = start + i;
        return index < available ? y[static_cast<size_t>(index)] : 0.0f;
    };
    double mean = 0.0;
    for (int i = 0; i < length; ++i)
        mean += sample(i);
    mean /= length;
    centred.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        centred[static_cast<size_t>(i)] =
            taper[static_cast<size_t>(i)] * (sample(i) - static_cast<float>(mean));
    // Each sum its own type, so that it is inlined into the loop over lags.
    const auto inFourSums = [](const std::vector<float>& x, int lag) {
        return laggedProductInFourSums(x.data(), static_cast<int>(x.size()), lag);
    };
    return bestCorrelation(centred, lagMin, lagMax, energy, inFourSums).correlation;
}
} // namespace

WindowCorrelation bestWholeLagCorrelation(const std::vector<float>& w, int lagMin, int lagMax,
                                          std::vector<double>& energy)
{
    const auto inOrder = [](const std::vector<float>& x, int lag) {
        return laggedProductInOrder(x, lag);
    };
    return bestCorrelation(w, lagMin, lagMax, energy, inOrder);
}

Fseq analyzeRecording(const std::vector<float>& input, float sr, const std::string& name,
                      const StopRequest& shouldStop, PitchChoice pitchChoice,
                      std::vector<bool>* voicedFrames)
{
    Fseq result;
    result.name = name;
    if (voicedFrames != nullptr)
        voicedFrames->clear();

    const long numSamples = static_cast<long>(input.size());
    if (numSamples < 2048 || !(sr >= minRate && sr <= maxRate))
        return result;

    std::vector<float> x(input.size());
    std::transform(input.begin(), input.end(), x.begin(), sanitize);

    const int decimation = std::max(1, static_cast<int>(std::lroundf(sr * 0.0000625f)));
    const float srd = sr / static_cast<float>(decimation);
    const std::vector<float> y = lowPassAndDecimate(x, decimation);
    const long m = static_cast<long>(y.size());

    const float hop = srd / 126.0f;
    const int windowLength = static_cast<int>(srd * 0.032f);
    if (m <= windowLength + 2)
        return result;
    const int frameCount =
        std::min(static_cast<int>(static_cast<float>(m - windowLength) / hop), Fseq::maxFrames);
    if (frameCount < 3)
        return result;

    const int lagMin = static_cast<int>(srd * 0.002f);
    const int lagMax = std::min(static_cast<int>(srd / 60.0f), windowLength - 2);
    const int order = std::clamp(static_cast<int>(std::lroundf(srd * 0.001f)) + 4, 12, 28);
    const int noiseLength = std::min(windowLength * decimation, fftSize);

    std::vector<float> hamming(static_cast<size_t>(windowLength));
    for (int i = 0; i < windowLength; ++i)
        hamming[static_cast<size_t>(i)] =
            0.54f - 0.46f * std::cos(2.0f * pi * static_cast<float>(i)
                                     / static_cast<float>(windowLength - 1));
    std::vector<float> hann(static_cast<size_t>(noiseLength));
    for (int k = 0; k < noiseLength; ++k)
        hann[static_cast<size_t>(k)] =
            0.5f - 0.5f * std::cos(2.0f * pi * static_cast<float>(k)
                                   / static_cast<float>(std::max(noiseLength - 1, 1)));

    std::vector<float> w(static_cast<size_t>(windowLength)), centred;
    std::vector<double> energy(static_cast<size_t>(windowLength + 1));
    std::vector<float> emphasised(static_cast<size_t>(windowLength));
    std::vector<std::complex<float>> spectrum(fftSize);
    std::vector<FrameMeasure> measures(static_cast<size_t>(frameCount));
    VoicePeriodPath periodPath(pitchChoice == PitchChoice::periodPath ? y : std::vector<float>(),
                               windowLength, lagMin, lagMax);
    std::vector<int> wholeLags(static_cast<size_t>(frameCount), 0); // 0: unvoiced

    struct Formant
    {
        float freq;
        float level;
    };
    std::vector<Formant> kept;

    for (int j = 0; j < frameCount; ++j)
    {
        // Cheap enough to ask every frame; lets a closing processor stop us within one frame.
        if (shouldStop && shouldStop())
        {
            Fseq abandoned;
            abandoned.name = name;
            return abandoned;
        }

        FrameMeasure& frame = measures[static_cast<size_t>(j)];
        const long start = static_cast<long>(static_cast<float>(j) * hop);

        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int i = 0; i < windowLength; ++i)
        {
            const long index = start + i;
            const float sample = index < m ? y[static_cast<size_t>(index)] : 0.0f;
            peak = std::max(peak, std::abs(sample));
            const float v = hamming[static_cast<size_t>(i)] * sample;
            w[static_cast<size_t>(i)] = v;
            sumSquares += static_cast<double>(v) * v;
        }
        const float rms = std::sqrt(static_cast<float>(sumSquares) / windowLength) + 1e-9f;

        const WindowCorrelation whole = bestWholeLagCorrelation(w, lagMin, lagMax, energy);
        const float best = whole.correlation;
        const int bestLag = whole.lag;
        const float voicing = std::clamp((best - 0.35f) * 2.5f, 0.0f, 1.0f);
        const bool voiced = voicing > 0.3f && bestLag >= 1;
        if (voiced)
            wholeLags[static_cast<size_t>(j)] = bestLag;
        if (pitchChoice == PitchChoice::periodPath)
        {
            if (voiced)
                periodPath.addVoicedFrame(
                    start, centredPeriodicity(y, start, hamming, lagMin, lagMax, centred, energy));
            else
                periodPath.addUnvoicedFrame();
        }

        // Formants from the poles of the LPC model.
        emphasised[0] = w[0];
        for (int i = 1; i < windowLength; ++i)
            emphasised[static_cast<size_t>(i)] =
                w[static_cast<size_t>(i)] - preEmphasis * w[static_cast<size_t>(i - 1)];
        const std::vector<float> a = computeLpc(emphasised, order);

        auto envelopeLevel = [&](float freq) {
            const double omega = 2.0 * 3.14159265358979323846 * freq / srd;
            std::complex<double> sum(0.0, 0.0);
            for (size_t k = 0; k < a.size(); ++k)
                sum += static_cast<double>(a[k])
                       * std::polar(1.0, -omega * static_cast<double>(k));
            const std::complex<double> emphasis =
                1.0 - static_cast<double>(preEmphasis) * std::polar(1.0, -omega);
            return static_cast<float>(-20.0 * std::log10(std::abs(sum) + 1e-12)
                                      - 20.0 * std::log10(std::abs(emphasis) + 1e-9));
        };

        kept.clear();
        for (const auto& z : polynomialRoots(a))
        {
            if (!(z.imag() > 0.0))
                continue;
            const float freq =
                static_cast<float>(srd * std::atan2(z.imag(), z.real()) / (2.0 * 3.14159265358979323846));
            const float bandwidth = static_cast<float>(-srd * std::log(std::abs(z)) / 3.14159265358979323846);
            if (freq > 90.0f && freq < srd * 0.5f - 150.0f && bandwidth < 500.0f)
                kept.push_back({freq, 0.0f});
        }
        std::sort(kept.begin(), kept.end(),
                  [](const Formant& p, const Formant& q) { return p.freq < q.freq; });
        float levelMax = -1e9f;
        for (auto& f : kept)
        {
            f.level = envelopeLevel(f.freq);
            levelMax = std::max(levelMax, f.level);
        }

        const float voicedBase = 20.0f * std::log10(voicing * rms + 1e-9f);
        for (int i = 0; i < 8; ++i)
        {
            if (static_cast<int>(kept.size()) > i)
            {
                frame.voicedFreq[i] = kept[static_cast<size_t>(i)].freq;
                frame.dbVoiced[i] = voicedBase + kept[static_cast<size_t>(i)].level - levelMax;
            }
            else
            {
                frame.voicedFreq[i] =
                    i == 0 ? 500.0f : std::min(1.25f * frame.voicedFreq[i - 1], 0.48f * srd);
                frame.dbVoiced[i] = -200.0f;
            }
        }

        // Noise bands from the full-rate input.
        const long noiseStart = static_cast<long>(static_cast<float>(start) * decimation);
        std::fill(spectrum.begin(), spectrum.end(), std::complex<float>());
        for (int k = 0; k < noiseLength && noiseStart + k < numSamples; ++k)
        {
            const float sample = x[static_cast<size_t>(noiseStart + k)];
            peak = std::max(peak, std::abs(sample));
            spectrum[static_cast<size_t>(k)] = hann[static_cast<size_t>(k)] * sample;
        }
        fftInPlace(spectrum);

        const float unvoicedWeight = 20.0f * std::log10(std::max(1.0f - voicing, 0.02f));
        for (int i = 0; i < 8; ++i)
        {
            const float lo = noiseBandEdges[i];
            const float hi = noiseBandEdges[i + 1];
            const int firstBin = static_cast<int>(lo / sr * fftSize);
            const int endBin = std::min(static_cast<int>(hi / sr * fftSize), fftSize / 2);
            float power = 0.0f;
            for (int bin = firstBin; bin < endBin; ++bin)
                power += std::norm(spectrum[static_cast<size_t>(bin)]);
            const float mean = power / static_cast<float>(std::max(endBin - firstBin, 1));
            frame.dbUnvoiced[i] = 10.0f * std::log10(mean + 1e-12f) - 24.0f + unvoicedWeight - 6.0f;
        }

        frame.silent = peak < silenceThreshold;
    }

    // The pitch of a voiced frame is known once the path through all of them is; an unvoiced
    // frame keeps the pitch of the last voiced one (120 Hz before any).
    const std::vector<double> periods =
        pitchChoice == PitchChoice::periodPath ? periodPath.periods() : std::vector<double>();
    float rememberedPitch = 120.0f;
    for (size_t j = 0; j < measures.size(); ++j)
    {
        if (pitchChoice == PitchChoice::periodPath && periods[j] > 0.0)
            rememberedPitch = static_cast<float>(srd / periods[j]);
        else if (pitchChoice == PitchChoice::bestWholeLag && wholeLags[j] > 0)
            rememberedPitch = srd / static_cast<float>(wholeLags[j]);
        measures[j].pitch = rememberedPitch;
    }

    float peakDb = -200.0f;
    for (const auto& frame : measures)
    {
        if (frame.silent)
            continue;
        for (int i = 0; i < 8; ++i)
            peakDb = std::max({peakDb, frame.dbVoiced[i], frame.dbUnvoiced[i]});
    }

    auto levelByte = [](float dbBelowPeak) {
        const float value = std::round(127.0f + (4.0f / 3.0f) * dbBelowPeak);
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 127.0f));
    };

    result.frames.resize(static_cast<size_t>(frameCount));
    double logPitchSum = 0.0;
    int pitchedFrames = 0;
    for (int j = 0; j < frameCount; ++j)
    {
        const FrameMeasure& m2 = measures[static_cast<size_t>(j)];
        FseqFrame& out = result.frames[static_cast<size_t>(j)];
        out.pitch = m2.pitch;
        for (int i = 0; i < 8; ++i)
        {
            out.voicedFreq[i] = m2.voicedFreq[i];
            out.unvoicedFreq[i] = std::sqrt(noiseBandEdges[i] * noiseBandEdges[i + 1]);
            out.voicedLevel[i] = m2.silent ? 0 : levelByte(m2.dbVoiced[i] - peakDb);
            out.unvoicedLevel[i] = m2.silent ? 0 : levelByte(m2.dbUnvoiced[i] - peakDb - 6.0f);
        }
        if (out.voicedLevel[0] > 40)
        {
            logPitchSum += std::log2(static_cast<double>(out.pitch));
            ++pitchedFrames;
        }
    }

    const float basePitch =
        pitchedFrames > 0 ? static_cast<float>(std::exp2(logPitchSum / pitchedFrames)) : 120.0f;
    result.note = static_cast<int32_t>(std::lroundf(12.0f * std::log2(basePitch / 440.0f) + 69.0f));
    if (voicedFrames != nullptr)
        for (const int lag : wholeLags)
            voicedFrames->push_back(lag > 0);
    result.loopStart = 0;
    result.loopEnd = 0;
    result.loopMode = 0;
    return result;
}

LoadedRecording loadRecording(const juce::File& file)
{
    LoadedRecording recording;
    // Only an ordinary file whose format lies inside it is opened: a FIFO or a device would
    // block the worker, and a truncated header gives a format read from nowhere.
    if (!isRegularFile(file))
        return recording;
    const RecordingHeader header = readRecordingHeader(file);
    if (!header.usable)
        return recording;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return recording;

    // The header describes the samples only where the framework's own WAV or AIFF reader
    // steps through the data chunk frame by frame. A WAV of compressed data goes to another
    // reader (Ogg Vorbis; on Windows whatever Media Foundation decodes, such as ADPCM or
    // mu-law), whose samples the data chunk's bytes do not count.
    const juce::String formatName = reader->getFormatName();
    const bool readsFrames = formatName == juce::WavAudioFormat().getFormatName()
                             || formatName == juce::AiffAudioFormat().getFormatName();

    // A header may claim anything; only what a real recording can be is read. The WAV and
    // AIFF readers turn samples of 8, 16, 24 and 32 bits into numbers and leave others as
    // silence, and must be able to step through a frame.
    const double rate = reader->sampleRate;
    const int channels = static_cast<int>(reader->numChannels);
    const juce::int64 bits = reader->bitsPerSample;
    if (!(rate >= minRate && rate <= maxRate) || channels < 1)
        return recording;
    if (readsFrames
        && ((bits != 8 && bits != 16 && bits != 24 && bits != 32)
            || channels * (bits + 1) > 8 * readerBufferBytes))
        return recording;

    recording.readable = true;
    recording.sampleRate = rate;
    const juce::int64 wanted = static_cast<juce::int64>(maxAnalysisSeconds * rate);
    juce::int64 total = std::max<juce::int64>(0, std::min(wanted, reader->lengthInSamples));
    // A recording cut off early claims more than it holds: what is missing would read as
    // silence, so only the samples that are there are analysed. (A frame has at least one
    // byte: the bits were checked above.)
    if (readsFrames && header.sampleBytesPresent >= 0)
        total = std::min(total, header.sampleBytesPresent / (channels * bits / 8));
    recording.mono.assign(static_cast<size_t>(total), 0.0f);

    // Read in blocks so that a file with many channels never needs them all in memory.
    const int blockSize = std::clamp(mixBlockSamples / channels, 1, mixBlockFrames);
    juce::AudioBuffer<float> block(channels, blockSize);
    const float gain = 1.0f / static_cast<float>(channels);
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int count = static_cast<int>(std::min<juce::int64>(blockSize, total - position));
        block.clear();
        reader->read(block.getArrayOfWritePointers(), channels, position, count);
        for (int c = 0; c < channels; ++c)
        {
            const float* source = block.getReadPointer(c);
            for (int i = 0; i < count; ++i)
                recording.mono[static_cast<size_t>(position + i)] += sanitize(source[i]) * gain;
        }
    }

    // A floating-point file may hold values far above full scale, whose powers overflow to
    // infinity and leave levels that mean nothing. Levels are relative to the recording's own
    // peak, so bringing such a recording down to full scale changes no result.
    float peak = 0.0f;
    for (const float v : recording.mono)
        peak = std::max(peak, std::abs(v));
    if (peak > 1.0f)
        for (auto& v : recording.mono)
            v /= peak;
    return recording;
}

AnalysisOutcome analyzeRecordingFile(const juce::File& file, const StopRequest& shouldStop)
{
    AnalysisOutcome outcome;
    const LoadedRecording recording = loadRecording(file);
    if (!recording.readable)
    {
        outcome.status = "Unsupported audio file: " + file.getFileName();
        return outcome;
    }

    const std::string name = file.getFileNameWithoutExtension().substring(0, 8).toStdString();
    outcome.fseq = analyzeRecording(recording.mono, static_cast<float>(recording.sampleRate),
                                    name, shouldStop);
    if (shouldStop && shouldStop())
    {
        outcome.stopped = true;
        outcome.fseq = Fseq{};
        return outcome;
    }

    // Silence, or levels that overflowed to nothing, leave every level at zero: such a
    // sequence would only mute the voice, so the current one stays.
    const bool audible = std::any_of(
        outcome.fseq.frames.begin(), outcome.fseq.frames.end(), [](const FseqFrame& frame) {
            for (int i = 0; i < 8; ++i)
                if (frame.voicedLevel[i] > 0 || frame.unvoicedLevel[i] > 0)
                    return true;
            return false;
        });

    if (outcome.fseq.frames.empty())
        outcome.status = "The recording is too short to analyze";
    else if (!audible)
    {
        outcome.fseq = Fseq{};
        outcome.status = "The recording has no sound to analyze";
    }
    else
        outcome.status = "Fseq from " + file.getFileName() + ": "
                         + juce::String(static_cast<int>(outcome.fseq.frames.size())) + " frames";
    return outcome;
}

} // namespace qarv::zoxt
