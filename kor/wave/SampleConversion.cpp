// The conversion of interleaved little-endian WAV frames into the framework's per-channel 32-bit
// sample words, shared by the streamed and the memory-mapped reader.
//
// On little-endian x86 it runs in two steps over tiles small enough for the first-level cache:
// the samples, whatever their width, are widened into 32-bit words in file order with vector
// instructions, and those words are then dealt out to the channels (stereo by shuffles, four
// channels at a time by transposes, the rest one by one). Every other host, and the ends of the
// tiles, take the plain conversion of one sample at a time, which is also the definition the
// vector code must match bit for bit.

#include "kor/wave/WaveAudioFormatReader.h"

#include <cmath>
#include <cstring>
#include <limits>

#if (defined (__SSE2__) || defined (_M_X64)) && JUCE_LITTLE_ENDIAN && (defined (__GNUC__) || defined (__clang__))
 #define KOR_WAVE_SSE2 1
 #include <emmintrin.h>
 #include <tmmintrin.h>
 #include <xmmintrin.h>
#endif

namespace kor
{

namespace
{
// Sample words from the little-endian bytes of one sample.
struct Decode8
{
    static int get (const juce::uint8* p) noexcept { return (int) ((juce::uint32) (p[0] ^ 0x80u) << 24); }
};

struct Decode16
{
    static int get (const juce::uint8* p) noexcept
    {
        juce::uint16 v;
        std::memcpy (&v, p, sizeof (v));
        return (int) ((juce::uint32) juce::ByteOrder::swapIfBigEndian (v) << 16);
    }
};

struct Decode24
{
    static int get (const juce::uint8* p) noexcept
    {
        juce::uint16 low;
        std::memcpy (&low, p, sizeof (low));
        return (int) (((juce::uint32) juce::ByteOrder::swapIfBigEndian (low) << 8) | ((juce::uint32) p[2] << 24));
    }
};

struct Decode32
{
    static int get (const juce::uint8* p) noexcept
    {
        juce::uint32 v;
        std::memcpy (&v, p, sizeof (v));
        return (int) juce::ByteOrder::swapIfBigEndian (v);
    }
};

struct DecodeDouble
{
    static int get (const juce::uint8* p) noexcept
    {
        juce::uint64 bits;
        std::memcpy (&bits, p, sizeof (bits));
        bits = juce::ByteOrder::swapIfBigEndian (bits);

        double value;
        std::memcpy (&value, &bits, sizeof (value));

        // Out of the float range the conversion itself is undefined: saturate to infinity.
        float single;

        if (std::isfinite (value) && std::abs (value) > (double) std::numeric_limits<float>::max())
            single = value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        else
            single = (float) value;

        int word;
        std::memcpy (&word, &single, sizeof (word));
        return word;
    }
};

// One channel out of interleaved frames. The stride is a compile-time constant for the common
// channel counts, which lets the compiler unroll the gather.
template <typename Decoder, int Stride>
void convertChannel (int* dest, const juce::uint8* source, int runtimeStride, int frameCount) noexcept
{
    const int stride = Stride > 0 ? Stride : runtimeStride;

    for (int k = 0; k < frameCount; ++k)
        dest[k] = Decoder::get (source + (size_t) k * (size_t) stride);
}

template <typename Decoder, int BytesPerSample>
void convertChannelByStride (int* dest, const juce::uint8* source, int sourceChannels, int frameCount) noexcept
{
    const int stride = sourceChannels * BytesPerSample;

    switch (sourceChannels)
    {
        case 1: convertChannel<Decoder, 1 * BytesPerSample> (dest, source, stride, frameCount); break;
        case 2: convertChannel<Decoder, 2 * BytesPerSample> (dest, source, stride, frameCount); break;
        case 4: convertChannel<Decoder, 4 * BytesPerSample> (dest, source, stride, frameCount); break;
        case 6: convertChannel<Decoder, 6 * BytesPerSample> (dest, source, stride, frameCount); break;
        case 8: convertChannel<Decoder, 8 * BytesPerSample> (dest, source, stride, frameCount); break;
        default: convertChannel<Decoder, 0> (dest, source, stride, frameCount); break;
    }
}

// Channel by channel, over tiles of frames small enough that a tile of the source stays in the
// first-level cache while every channel takes its samples from it. (Whole frames at a time would
// write to as many streams as there are channels, whose buffers often lie a multiple of 4 KiB
// apart and evict each other.)
template <typename Decoder, int BytesPerSample>
void convertChannelsPlain (int* const* destChannels, int destOffset, int numChannels, const juce::uint8* source,
                           int sourceChannels, int frameCount) noexcept
{
    const int stride = sourceChannels * BytesPerSample;
    const int tileFrames = juce::jmax (16, 8192 / stride);

    for (int first = 0; first < frameCount; first += tileFrames)
    {
        const auto frames = juce::jmin (tileFrames, frameCount - first);
        const auto* tile = source + (size_t) first * (size_t) stride;

        for (int i = 0; i < numChannels; ++i)
            if (auto* dest = destChannels[i])
                convertChannelByStride<Decoder, BytesPerSample> (dest + destOffset + first, tile + (size_t) i * BytesPerSample,
                                                                 sourceChannels, frames);
    }
}

#if KOR_WAVE_SSE2
//==================================================================================================
// Step one: samples of any width into 32-bit words, in file order. Each returns the samples it
// did; the caller widens the rest one at a time.

int widenVector (int* words, const juce::uint8* source, int count, Decode8) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto flip = _mm_set1_epi8 ((char) 0x80);
    int i = 0;

    for (; i + 16 <= count; i += 16)
    {
        const auto bytes = _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i)), flip);
        const auto low = _mm_unpacklo_epi8 (zero, bytes);
        const auto high = _mm_unpackhi_epi8 (zero, bytes);
        auto* out = reinterpret_cast<__m128i*> (words + i);
        _mm_storeu_si128 (out, _mm_unpacklo_epi16 (zero, low));
        _mm_storeu_si128 (out + 1, _mm_unpackhi_epi16 (zero, low));
        _mm_storeu_si128 (out + 2, _mm_unpacklo_epi16 (zero, high));
        _mm_storeu_si128 (out + 3, _mm_unpackhi_epi16 (zero, high));
    }

    return i;
}

int widenVector (int* words, const juce::uint8* source, int count, Decode16) noexcept
{
    const auto zero = _mm_setzero_si128();
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const auto samples = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 2 * i));
        auto* out = reinterpret_cast<__m128i*> (words + i);
        _mm_storeu_si128 (out, _mm_unpacklo_epi16 (zero, samples));
        _mm_storeu_si128 (out + 1, _mm_unpackhi_epi16 (zero, samples));
    }

    return i;
}

// Three bytes a sample: a byte shuffle puts each sample's bytes into the top three of a word. It
// needs SSSE3, which the build does not assume: the caller asks the processor first.
__attribute__ ((target ("ssse3"))) int widen24Ssse3 (int* words, const juce::uint8* source, int count) noexcept
{
    const auto spread = _mm_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    int i = 0;

    // Each load takes 16 bytes for the 12 it uses: the last one of a pass must not pass the end.
    for (; (i + 16) * 3 + 4 <= count * 3; i += 16)
    {
        const auto* p = source + 3 * i;
        auto* out = reinterpret_cast<__m128i*> (words + i);
        _mm_storeu_si128 (out, _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)), spread));
        _mm_storeu_si128 (out + 1, _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 12)), spread));
        _mm_storeu_si128 (out + 2, _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 24)), spread));
        _mm_storeu_si128 (out + 3, _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 36)), spread));
    }

    return i;
}

bool hasSsse3() noexcept
{
    static const bool has = __builtin_cpu_supports ("ssse3") != 0;
    return has;
}

int widenVector (int* words, const juce::uint8* source, int count, Decode24) noexcept
{
    return hasSsse3() ? widen24Ssse3 (words, source, count) : 0;
}

// Doubles to floats, rounded to nearest like the plain conversion; magnitudes beyond the float
// range become infinities of their sign, as there.
int widenVector (int* words, const juce::uint8* source, int count, DecodeDouble) noexcept
{
    const auto magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const auto largest = _mm_set1_pd ((double) std::numeric_limits<float>::max());
    const auto sign = _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u));
    const auto infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto a = _mm_loadu_pd (reinterpret_cast<const double*> (source + 8 * i));
        const auto b = _mm_loadu_pd (reinterpret_cast<const double*> (source + 8 * i + 16));
        const auto singles = _mm_movelh_ps (_mm_cvtpd_ps (a), _mm_cvtpd_ps (b));

        // Compares of 64-bit lanes give 64-bit masks: their low halves are the masks of the floats.
        const auto tooLargeA = _mm_cmpgt_pd (_mm_and_pd (a, magnitude), largest);
        const auto tooLargeB = _mm_cmpgt_pd (_mm_and_pd (b, magnitude), largest);
        const auto tooLarge = _mm_shuffle_ps (_mm_castpd_ps (tooLargeA), _mm_castpd_ps (tooLargeB), _MM_SHUFFLE (2, 0, 2, 0));
        const auto saturated = _mm_or_ps (_mm_and_ps (singles, sign), infinity);
        const auto result = _mm_or_ps (_mm_andnot_ps (tooLarge, singles), _mm_and_ps (tooLarge, saturated));

        _mm_storeu_ps (reinterpret_cast<float*> (words + i), result);
    }

    return i;
}

template <typename Decoder, int BytesPerSample>
void widen (int* words, const juce::uint8* source, int count) noexcept
{
    const auto done = widenVector (words, source, count, Decoder {});

    for (int i = done; i < count; ++i)
        words[i] = Decoder::get (source + (size_t) i * BytesPerSample);
}

//==================================================================================================
// Step two: 32-bit words of interleaved frames (given as bytes: they may be the file's own 32-bit
// samples, at any alignment) dealt out to the channels.

int wordAt (const juce::uint8* words, size_t index) noexcept
{
    int word;
    std::memcpy (&word, words + 4 * index, sizeof (word));
    return word;
}

__m128 loadWords (const juce::uint8* words, size_t index) noexcept
{
    return _mm_loadu_ps (reinterpret_cast<const float*> (words + 4 * index));
}

void dealStereo (int* left, int* right, const juce::uint8* words, int frameCount) noexcept
{
    auto* l = reinterpret_cast<float*> (left);
    auto* r = reinterpret_cast<float*> (right);
    int k = 0;

    for (; k + 8 <= frameCount; k += 8)
    {
        const auto w0 = loadWords (words, (size_t) (2 * k));
        const auto w1 = loadWords (words, (size_t) (2 * k + 4));
        const auto w2 = loadWords (words, (size_t) (2 * k + 8));
        const auto w3 = loadWords (words, (size_t) (2 * k + 12));

        // L R L R: the even words are the left channel, the odd ones the right.
        _mm_storeu_ps (l + k, _mm_shuffle_ps (w0, w1, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (r + k, _mm_shuffle_ps (w0, w1, _MM_SHUFFLE (3, 1, 3, 1)));
        _mm_storeu_ps (l + k + 4, _mm_shuffle_ps (w2, w3, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (r + k + 4, _mm_shuffle_ps (w2, w3, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    for (; k < frameCount; ++k)
    {
        left[k] = wordAt (words, (size_t) (2 * k));
        right[k] = wordAt (words, (size_t) (2 * k + 1));
    }
}

// Four channels from the first, four frames at a time: each frame's four words are loaded as one
// vector and the four vectors transposed, so that each channel gets a vector of its words.
void dealGroupOfFour (int* const* dest, const juce::uint8* words, int channels, int frameCount) noexcept
{
    auto* d0 = reinterpret_cast<float*> (dest[0]);
    auto* d1 = reinterpret_cast<float*> (dest[1]);
    auto* d2 = reinterpret_cast<float*> (dest[2]);
    auto* d3 = reinterpret_cast<float*> (dest[3]);
    const auto step = (size_t) channels;
    int k = 0;

    for (; k + 4 <= frameCount; k += 4)
    {
        const auto row = (size_t) k * step;
        auto r0 = loadWords (words, row);
        auto r1 = loadWords (words, row + step);
        auto r2 = loadWords (words, row + 2 * step);
        auto r3 = loadWords (words, row + 3 * step);

        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);

        _mm_storeu_ps (d0 + k, r0);
        _mm_storeu_ps (d1 + k, r1);
        _mm_storeu_ps (d2 + k, r2);
        _mm_storeu_ps (d3 + k, r3);
    }

    for (; k < frameCount; ++k)
        for (int c = 0; c < 4; ++c)
            dest[c][k] = wordAt (words, (size_t) k * step + (size_t) c);
}

void dealWords (int* const* destChannels, int destOffset, int numChannels, const juce::uint8* words,
                int sourceChannels, int frameCount) noexcept
{
    if (sourceChannels == 1)
    {
        if (numChannels == 1 && destChannels[0] != nullptr)
            std::memcpy (destChannels[0] + destOffset, words, (size_t) frameCount * sizeof (int));

        return;
    }

    if (sourceChannels == 2 && numChannels == 2 && destChannels[0] != nullptr && destChannels[1] != nullptr)
    {
        dealStereo (destChannels[0] + destOffset, destChannels[1] + destOffset, words, frameCount);
        return;
    }

    int i = 0;

    for (; i + 4 <= numChannels; i += 4)
    {
        if (destChannels[i] == nullptr || destChannels[i + 1] == nullptr || destChannels[i + 2] == nullptr
            || destChannels[i + 3] == nullptr)
            break;

        int* group[] = { destChannels[i] + destOffset, destChannels[i + 1] + destOffset,
                         destChannels[i + 2] + destOffset, destChannels[i + 3] + destOffset };
        dealGroupOfFour (group, words + 4 * (size_t) i, sourceChannels, frameCount);
    }

    for (; i < numChannels; ++i)
        if (auto* dest = destChannels[i])
            for (int k = 0; k < frameCount; ++k)
                dest[destOffset + k] = wordAt (words, (size_t) k * (size_t) sourceChannels + (size_t) i);
}

// Words of a tile: 8 KiB, which stays in the first-level cache with the tile's source bytes.
constexpr int tileWords = 2048;

template <typename Decoder, int BytesPerSample>
void convertChannelsVector (int* const* destChannels, int destOffset, int numChannels, const juce::uint8* source,
                            int sourceChannels, int frameCount) noexcept
{
    const auto stride = (size_t) sourceChannels * BytesPerSample;

    // 32-bit samples are words already: they are dealt out straight from the source, in tiles.
    if constexpr (BytesPerSample == 4)
    {
        const int tileFrames = juce::jmax (1, tileWords / sourceChannels);

        for (int first = 0; first < frameCount; first += tileFrames)
            dealWords (destChannels, destOffset + first, numChannels, source + (size_t) first * stride, sourceChannels,
                       juce::jmin (tileFrames, frameCount - first));

        return;
    }
    else
    {
        alignas (16) int words[tileWords];
        const int tileFrames = tileWords / sourceChannels;

        for (int first = 0; first < frameCount; first += tileFrames)
        {
            const auto frames = juce::jmin (tileFrames, frameCount - first);
            widen<Decoder, BytesPerSample> (words, source + (size_t) first * stride, frames * sourceChannels);
            dealWords (destChannels, destOffset + first, numChannels, reinterpret_cast<const juce::uint8*> (words),
                       sourceChannels, frames);
        }
    }
}
#endif

template <typename Decoder, int BytesPerSample>
void convertChannels (int* const* destChannels, int destOffset, int numChannels, const juce::uint8* source,
                      int sourceChannels, int frameCount) noexcept
{
    if (numChannels <= 0)
        return;

   #if KOR_WAVE_SSE2
    // A frame wider than a tile of words goes the plain way.
    if (sourceChannels <= tileWords)
    {
        convertChannelsVector<Decoder, BytesPerSample> (destChannels, destOffset, numChannels, source, sourceChannels, frameCount);
        return;
    }
   #endif

    convertChannelsPlain<Decoder, BytesPerSample> (destChannels, destOffset, numChannels, source, sourceChannels, frameCount);
}
} // namespace

void WaveAudioFormatReader::copySampleData (unsigned int bits, bool floatingPoint, int* const* destChannels,
                                            int destOffset, int numDestChannels, const void* sourceData,
                                            int sourceChannels, int frameCount) noexcept
{
    if (frameCount <= 0 || destChannels == nullptr)
        return;

    const auto* source = static_cast<const juce::uint8*> (sourceData);
    const auto converted = juce::jlimit (0, numDestChannels, sourceChannels);

    switch (bits)
    {
        case 8:  convertChannels<Decode8, 1>  (destChannels, destOffset, converted, source, sourceChannels, frameCount); break;
        case 16: convertChannels<Decode16, 2> (destChannels, destOffset, converted, source, sourceChannels, frameCount); break;
        case 24: convertChannels<Decode24, 3> (destChannels, destOffset, converted, source, sourceChannels, frameCount); break;
        case 32: convertChannels<Decode32, 4> (destChannels, destOffset, converted, source, sourceChannels, frameCount); break;

        case 64:
            if (! floatingPoint)
                return;

            convertChannels<DecodeDouble, 8> (destChannels, destOffset, converted, source, sourceChannels, frameCount);
            break;

        default:
            return;
    }

    for (int i = converted; i < numDestChannels; ++i)
        if (auto* dest = destChannels[i])
            juce::zeromem (dest + destOffset, (size_t) frameCount * sizeof (int));
}

} // namespace kor
