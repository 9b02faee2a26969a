/*
 * Hashes bytes with SipHash-2-4 under a key drawn once per process. Text and integer keys reach
 * keyedHash, which fetches the process key and passes it to sipHash24; that mixes the input in
 * eight-byte words through SipState. Equal input gives equal values within one run, but the key
 * changes between runs, so the values suit tables in memory and not stored data.
 */
#include "kor/core/KeyedHash.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

namespace kor
{

namespace
{
constexpr juce::uint64 rotateLeft (juce::uint64 value, int bits) noexcept
{
    return (value << bits) | (value >> (64 - bits));
}

struct SipState
{
    juce::uint64 v0, v1, v2, v3;

    void round() noexcept
    {
        v0 += v1; v1 = rotateLeft (v1, 13); v1 ^= v0; v0 = rotateLeft (v0, 32);
        v2 += v3; v3 = rotateLeft (v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotateLeft (v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotateLeft (v1, 17); v1 ^= v2; v2 = rotateLeft (v2, 32);
    }

    void compress (juce::uint64 word) noexcept
    {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

struct ProcessKey
{
    juce::uint64 k0 = 0, k1 = 0;
};

ProcessKey drawProcessKey() noexcept
{
    ProcessKey key;

    // Opening or reading the random source can throw, and an exception leaving this noexcept
    // function would end the program.
    try
    {
        std::random_device source;
        const auto draw = [&source] { return ((juce::uint64) source() << 32) ^ (juce::uint64) source(); };
        key.k0 = draw();
        key.k1 = draw();
    }
    catch (const std::exception&)
    {
        // No random source: the clock and where this process's stack lies, which a file cannot
        // know either.
        int local = 0;
        key.k0 = (juce::uint64) std::chrono::high_resolution_clock::now().time_since_epoch().count();
        key.k1 = (juce::uint64) reinterpret_cast<std::uintptr_t> (&local) ^ rotateLeft (key.k0, 29);
    }

    return key;
}

const ProcessKey& processKey() noexcept
{
    // Initialised on the first call, and once even when threads race; a key that changed later
    // would make tables lose their entries.
    static const ProcessKey key = drawProcessKey();
    return key;
}
} // namespace

juce::uint64 sipHash24 (const void* data, size_t size, juce::uint64 k0, juce::uint64 k1) noexcept
{
    SipState state { k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull };
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // The bytes that fill whole words: a size of 13 gives 8, which leaves 5 for the last word.
    const size_t whole = size & ~(size_t) 7;

    for (size_t at = 0; at < whole; at += 8)
        state.compress (juce::ByteOrder::littleEndianInt64 (bytes + at));

    // The last word: the bytes left over, and the length's low byte on top.
    juce::uint64 last = (juce::uint64) size << 56;

    // With 13 bytes, bytes 8 to 12 fill bits 0 to 39, below the length in bits 56 to 63.
    for (size_t i = 0; i < (size & 7); ++i)
        last |= (juce::uint64) bytes[whole + i] << (8 * i);

    state.compress (last);

    state.v2 ^= 0xff;

    for (int i = 0; i < 4; ++i)
        state.round();

    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

juce::uint64 keyedHash (const void* data, size_t size) noexcept
{
    const auto& key = processKey();
    return sipHash24 (data, size, key.k0, key.k1);
}

size_t KeyedHash::operator() (const juce::String& text) const noexcept
{
    const char* utf8 = text.toRawUTF8();
    return (size_t) keyedHash (utf8, std::strlen (utf8));
}

} // namespace kor
