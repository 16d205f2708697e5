/*
 * Finds the next byte that ends or interrupts the plain text of a JSON string, and notes on the
 * way whether bytes of 0x80 or above were met. On x86-64 with a GNU-compatible compiler, a
 * processor check made once chooses between 32-byte AVX2 and 16-byte SSE2 steps; elsewhere a byte
 * loop does all the work. Both vector loops leave their last partial block to that byte loop, so
 * the returned index is the same whichever path runs.
 */
#include "json_string_scan.hpp"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tamsi {

namespace {

// `high` is only ever raised here, so a value that is already true on entry stays true.
std::size_t find_special_bytewise(std::string_view text, std::size_t at, bool& high)
{
    for (; at < text.size(); ++at) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\' || c < 0x20)
            return at;
        high = high || c >= 0x80;
    }
    return std::string_view::npos;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TAMSI_VECTOR_SCAN 1

// The attribute allows AVX2 instructions in this function alone, so it may run only after the
// processor check.
__attribute__((target("avx2"))) std::size_t find_special_avx2(std::string_view text, std::size_t at, bool& high)
{
    char const* data = text.data();
    __m256i const quote = _mm256_set1_epi8('"');
    __m256i const backslash = _mm256_set1_epi8('\\');
    __m256i const last_control = _mm256_set1_epi8(0x1F);
    __m256i highs = _mm256_setzero_si256();
    // The bound keeps each load inside the text: 70 bytes from 0 take blocks at 0 and 32, then
    // bytes 64 to 69 singly.
    for (; at + 32 <= text.size(); at += 32) {
        __m256i chunk = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data + at));
        // The whole block counts, so a high byte after the match also sets `high`; that can cause
        // a needless UTF-8 check, not a missed one.
        highs = _mm256_or_si256(highs, chunk);
        // A byte is a control character when the unsigned maximum of it and 0x1F is 0x1F.
        __m256i special = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, quote), _mm256_cmpeq_epi8(chunk, backslash)),
            _mm256_cmpeq_epi8(_mm256_max_epu8(chunk, last_control), last_control));
        if (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(special))) {
            high = high || _mm256_movemask_epi8(highs) != 0;
            // The lowest set bit is the earliest match: mask 0b1000 with `at` 32 gives 35.
            return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    high = high || _mm256_movemask_epi8(highs) != 0;
    return find_special_bytewise(text, at, high);
}

std::size_t find_special_sse2(std::string_view text, std::size_t at, bool& high)
{
    char const* data = text.data();
    __m128i const quote = _mm_set1_epi8('"');
    __m128i const backslash = _mm_set1_epi8('\\');
    __m128i const last_control = _mm_set1_epi8(0x1F);
    __m128i highs = _mm_setzero_si128();
    for (; at + 16 <= text.size(); at += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + at));
        highs = _mm_or_si128(highs, chunk);
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control));
        if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(special))) {
            high = high || _mm_movemask_epi8(highs) != 0;
            return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
    high = high || _mm_movemask_epi8(highs) != 0;
    return find_special_bytewise(text, at, high);
}
#endif

}

std::size_t find_json_string_special(std::string_view text, std::size_t at, bool& high)
{
#if TAMSI_VECTOR_SCAN
    static bool const HAS_AVX2 = __builtin_cpu_supports("avx2");
    return HAS_AVX2 ? find_special_avx2(text, at, high) : find_special_sse2(text, at, high);
#else
    return find_special_bytewise(text, at, high);
#endif
}

}
