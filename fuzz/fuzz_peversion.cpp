// Fuzzes the PE version parser through both entry points, which must agree, and checks that the
// reader never asks for bytes outside the image.
//
// With TAVRIN_FUZZ_WRITE_SEEDS=DIR it writes small valid PE32 and PE32+ images to DIR and exits,
// so the seed corpus is generated rather than kept as binaries.

#include "platform/pe/VersionInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Headers at 0x80, one .rsrc section (RVA 0x1000, file 0x200) holding root -> RT_VERSION ->
// name -> language -> data entry -> VS_VERSIONINFO with version 1.2.3.4.
std::vector<std::uint8_t> SeedImage(bool pe32Plus) {
    std::vector<std::uint8_t> b(0x300);
    const std::uint32_t pe = 0x80, rsrc = 0x200, rva = 0x1000;
    const std::size_t optional = pe + 24;
    const std::size_t optionalSize = pe32Plus ? 0xF0 : 0xE0;
    const std::size_t directories = optional + (pe32Plus ? 112 : 96);
    const std::size_t section = optional + optionalSize;

    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, pe);
    std::memcpy(&b[pe], "PE\0\0", 4);
    Put16(b, pe + 4, pe32Plus ? 0x8664 : 0x14C);
    Put16(b, pe + 6, 1);
    Put16(b, pe + 20, static_cast<std::uint16_t>(optionalSize));
    Put16(b, optional, pe32Plus ? 0x20B : 0x10B);
    Put32(b, directories - 4, 16);
    Put32(b, directories + 16, rva);
    Put32(b, directories + 20, 0xC4);
    std::memcpy(&b[section], ".rsrc", 5);
    Put32(b, section + 8, 0xC4);
    Put32(b, section + 12, rva);
    Put32(b, section + 16, 0x100);
    Put32(b, section + 20, rsrc);

    const auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t data) {
        Put16(b, rsrc + at + 14, 1);
        Put32(b, rsrc + at + 16, id);
        Put32(b, rsrc + at + 20, data);
    };
    directory(0x00, 16, 0x80000018);
    directory(0x18, 1, 0x80000030);
    directory(0x30, 0x409, 0x48);
    Put32(b, rsrc + 0x48, rva + 0x58);
    Put32(b, rsrc + 0x4C, 92);

    const std::size_t block = rsrc + 0x58;
    Put16(b, block, 92);
    Put16(b, block + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key / sizeof key[0]; ++i)
        Put16(b, block + 6 + 2 * i, key[i]);
    Put32(b, block + 40, 0xFEEF04BD);
    Put32(b, block + 44, 0x10000);
    Put32(b, block + 48, 0x00010002);
    Put32(b, block + 52, 0x00030004);
    return b;
}

bool WriteSeed(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TAVRIN_FUZZ_WRITE_SEEDS");
    if (dir == nullptr)
        return 0;
    const std::string base(dir);
    for (const bool pe32Plus : {false, true}) {
        const auto image = SeedImage(pe32Plus);
        const tavrin::TFileVersion expected{1, 2, 3, 4};
        if (tavrin::ParsePeFileVersion(image.data(), image.size()) != expected) {
            std::fprintf(stderr, "seed image does not parse\n");
            std::exit(1);
        }
        if (!WriteSeed(base + (pe32Plus ? "/pe32plus.exe" : "/pe32.exe"), image)) {
            std::perror("writing seed");
            std::exit(1);
        }
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fromMemory = tavrin::ParsePeFileVersion(data, size);

    const tavrin::TReadAt readAt = [&](std::uint64_t offset, void* dest, std::size_t length) {
        if (offset > size || length > size - offset)
            std::abort(); // the parser promises to check bounds before reading
        if (length > 0)
            std::memcpy(dest, data + offset, length);
        return true;
    };
    if (tavrin::ParsePeFileVersion(readAt, size) != fromMemory)
        std::abort();
    return 0;
}
