#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace kor
{

// SipHash-2-4 of the bytes under the 128-bit key (k0, k1): the key's first and last eight bytes,
// each read as a little-endian number.
juce::uint64 sipHash24 (const void* data, size_t size, juce::uint64 k0, juce::uint64 k1) noexcept;

// SipHash-2-4 of the bytes under this process's key, which is drawn from the system's random
// source once, on first use.
juce::uint64 keyedHash (const void* data, size_t size) noexcept;

// The hash of every hash table keyed by what a file holds (texts, numbers). The framework's
// String::hash has no key (h = 101 * h + c), so a file can hold thousands of different texts of
// one hash, and std::hash of an integer is the integer itself, so numbers a bucket count apart
// share a bucket; either turns each insert into a walk of one long chain. Under a key the file
// cannot know, it cannot choose colliding keys.
struct KeyedHash
{
    // Over the text's UTF-8 bytes.
    size_t operator() (const juce::String& text) const noexcept;

    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    size_t operator() (Integer value) const noexcept
    {
        return (size_t) keyedHash (&value, sizeof (value));
    }
};

template <typename Key, typename Value>
using KeyedHashMap = std::unordered_map<Key, Value, KeyedHash>;

template <typename Key>
using KeyedHashSet = std::unordered_set<Key, KeyedHash>;

} // namespace kor
