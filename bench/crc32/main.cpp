// tavrin-crc32-bench [MIB]: the speed of the CRC-32 codes on a buffer of MIB MiB (default 256) in
// memory: our tables, zlib's crc32_z, ISA-L's crc32_gzip_refl (when built with it) and whichever of
// them Crc32Update runs. Each is fed the buffer in blocks of the hash run's size, as a run does,
// best of 5 passes. Prints one line per code and checks that all give the same value.

#include "hashlib/Crc32.h"

#include <zlib.h>
#if TAVRIN_CRC32_ISAL
#include <isa-l/crc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Block = 0x640000; // the hash run's block

using TUpdate = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::size_t);

std::uint32_t Tables(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return tavrin::Crc32UpdatePortable(crc, p, static_cast<std::uint32_t>(n));
}
std::uint32_t Zlib(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}
#if TAVRIN_CRC32_ISAL
std::uint32_t Isal(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return crc32_gzip_refl(crc, p, n);
}
#endif
std::uint32_t Chosen(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    return tavrin::Crc32Update(crc, p, static_cast<std::uint32_t>(n));
}

} // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 256;
    if (mib <= 0 || mib > 4096) {
        std::fprintf(stderr, "Usage: tavrin-crc32-bench [MIB]  (1 to 4096, default 256)\n");
        return 2;
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(mib) << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<unsigned char>(x >> 32);
    }

    struct TCode {
        std::string Name;
        TUpdate Update;
    };
    std::vector<TCode> codes = {{"tables (slicing-by-4)", Tables}, {"zlib crc32_z " ZLIB_VERSION, Zlib}};
#if TAVRIN_CRC32_ISAL
    codes.push_back({"ISA-L crc32_gzip_refl", Isal});
#endif
    codes.push_back({std::string("Crc32Update (") + tavrin::Crc32Implementation() + ")", Chosen});

    std::uint32_t expected = 0;
    bool agree = true;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        double best = 1e300;
        std::uint32_t crc = 0;
        for (int pass = 0; pass < 5; ++pass) {
            const auto start = std::chrono::steady_clock::now();
            crc = 0;
            for (std::size_t off = 0; off < data.size(); off += Block)
                crc = codes[i].Update(crc, data.data() + off, std::min(Block, data.size() - off));
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        if (i == 0)
            expected = crc;
        agree = agree && crc == expected;
        std::printf("crc32 code=\"%s\" gb_s=%.2f s_per_gib=%.3f crc=%08x\n", codes[i].Name.c_str(),
                    static_cast<double>(data.size()) / 1e9 / best, best * 1024.0 / static_cast<double>(mib),
                    crc);
    }
    if (!agree) {
        std::fprintf(stderr, "tavrin-crc32-bench: the codes disagree\n");
        return 1;
    }
    return 0;
}
