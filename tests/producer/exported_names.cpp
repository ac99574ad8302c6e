/*
 * Collects exported symbol names into a set, with one of two readers chosen by platform. On
 * Windows the reader walks the headers of a module already mapped in memory; elsewhere it loads a
 * whole ELF file and scans its dynamic symbol sections. Both return an empty set when the format's
 * signature does not match, so a caller cannot tell that case from a library without exports.
 */
#include "tests/producer/exported_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#endif

namespace velmora::kest::camera::testing {

#ifdef _WIN32

// Needs the module's load address: the offsets in the headers are relative to the mapped image,
// not to the file on disk.
std::set<std::string> ExportedNames(const void* moduleBase) {
    std::set<std::string> names;
    const auto* base = static_cast<const BYTE*>(moduleBase);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0)
        return names;
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Counts names, not functions, so an export that has only an ordinal does not appear.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    return names;
}

#else

std::set<std::string> ExportedNames(const std::string& path) {
    std::set<std::string> names;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    Elf64_Ehdr elf{};
    // A file that could not be opened yields no bytes and ends here too.
    if (bytes.size() < sizeof elf)
        return names;
    std::memcpy(&elf, bytes.data(), sizeof elf);
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
        elf.e_shoff + std::uint64_t{elf.e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
        return names;
    std::vector<Elf64_Shdr> sections(elf.e_shnum);
    std::memcpy(sections.data(), bytes.data() + elf.e_shoff, elf.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size())
            continue;
        // For a dynamic symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr& strings = sections[section.sh_link];
        for (std::uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
             offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, bytes.data() + section.sh_offset + offset, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are imports and local ones are not visible outside, so neither is
            // an export.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 ||
                (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

#endif

}  // namespace velmora::kest::camera::testing
