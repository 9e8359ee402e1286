/*
 * Builds a GNU message catalog as bytes in memory and writes it under a locale folder, so that a
 * lookup in a test finds known translations. Four buffers (header, two index tables, string pool)
 * grow side by side and are joined only at the end, so every offset is worked out beforehand from
 * the entry count.
 */
#include "test_catalog.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace marl::test {
namespace {

// Appends the least significant byte first, whatever the host's byte order: 28 becomes 1C 00 00
// 00.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string writeChineseCatalog(const std::string& folder, const std::map<std::string, std::string>& translations) {
  // The ordered map keeps the originals sorted by bytes, which gettext's binary search relies on.
  std::map<std::string, std::string> entries = translations;
  entries[""] = "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=1; plural=0;\n";

  // Layout: header, table of originals, table of translations, strings.
  const uint32_t count = static_cast<uint32_t>(entries.size());
  // With 3 entries the originals' table starts at 28, the translations' at 52 and the strings at
  // 76.
  const uint32_t originalsAt = 28, translationsAt = originalsAt + 8 * count;
  uint32_t stringAt = translationsAt + 8 * count;
  std::string header, originals, translated, strings;
  put32(header, 0x950412de);
  put32(header, 0);
  put32(header, count);
  put32(header, originalsAt);
  put32(header, translationsAt);
  put32(header, 0);
  put32(header, stringAt);
  for (const auto& [original, translation] : entries) {
    // The length leaves out the closing NUL, though the next offset counts it.
    put32(originals, static_cast<uint32_t>(original.size()));
    put32(originals, stringAt + static_cast<uint32_t>(strings.size()));
    strings += original;
    strings.push_back('\0');
  }
  // Walks the same order again, so row i of both tables belongs to one message.
  for (const auto& [original, translation] : entries) {
    put32(translated, static_cast<uint32_t>(translation.size()));
    put32(translated, stringAt + static_cast<uint32_t>(strings.size()));
    strings += translation;
    strings.push_back('\0');
  }
  const std::filesystem::path dir = std::filesystem::path(folder) / "zh_CN" / "LC_MESSAGES";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Marlstone.mo").string();
  std::ofstream(path, std::ios::binary) << header << originals << translated << strings;
  return path;
}

const std::map<std::string, std::string>& menuTranslations() {
  static const std::map<std::string, std::string> kTranslations = {
      {"&File", "文件(&F)"},        {"&Method", "方法(&M)"},   {"&Preferences", "选项(&P)"},
      {"&Open\tCtrl-O", "打开(&O)\tCtrl-O"}, {"&Quit\tCtrl-Q", "退出(&Q)\tCtrl-Q"},
      {"&Language...", "语言(&L)..."}, {"Agronomy", "农学"},     {"Animal", "动物"},
      {"Seed", "种子"},             {"Regional Trial", "区域试验"}, {"QTL Data", "QTL 数据"},
      {"Open a data file.", "打开数据文件。"},
  };
  return kTranslations;
}

}  // namespace marl::test
