#pragma once
// A small, fixed pseudo-random generator for the sample plant.
// Its output is the same on every compiler and standard library (the standard
// distributions are not), so a seed always gives the same plant.

#include <cstdint>
#include <initializer_list>

namespace kavim::plantgen {

inline std::uint64_t splitMix64(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Mixes several numbers into one seed (used to give every tire and every
// operation its own independent stream).
inline std::uint64_t mixSeed(std::initializer_list<std::uint64_t> parts)
{
    std::uint64_t h = 0x51A7E5EEDull;
    for (std::uint64_t p : parts) {
        std::uint64_t s = h ^ (p * 0x9E3779B97F4A7C15ull);
        h = splitMix64(s);
    }
    return h;
}

// xoshiro256** seeded through SplitMix64.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
    {
        std::uint64_t s = seed;
        for (auto &w : m_s)
            w = splitMix64(s);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // Uniform integer in [lo, hi] (both included); lo when hi < lo.
    int range(int lo, int hi)
    {
        if (hi <= lo)
            return lo;
        const std::uint64_t span = std::uint64_t(std::int64_t(hi) - lo) + 1;
        return int(std::int64_t(lo) + std::int64_t(next() % span));
    }

    // Uniform real in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    double real(double lo, double hi) { return lo + (hi - lo) * unit(); }

    // True with the given probability (0..1).
    bool chance(double p) { return unit() < p; }

    // Index chosen by integer weights.
    template <typename Container>
    int weighted(const Container &weights)
    {
        long long total = 0;
        for (auto w : weights)
            total += w;
        if (total <= 0)
            return 0;
        long long pick = (long long)(next() % std::uint64_t(total));
        int i = 0;
        for (auto w : weights) {
            if (pick < w)
                return i;
            pick -= w;
            ++i;
        }
        return i - 1;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4];
};

} // namespace kavim::plantgen
