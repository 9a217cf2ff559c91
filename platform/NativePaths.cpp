/*
 * Converts names between wide text and file-system bytes. NativeName writes each run of ordinary
 * text as UTF-8 and each escaped character back as the raw byte it carries; the reverse direction
 * and both path helpers go through it or FromUtf8Escaped.
 */
#include "NativePaths.h"

#include "Utf16.h"

namespace qlw {
namespace {
constexpr wchar_t kEscapeBase = 0xDC00;

// Bytes below 0x80 are always valid UTF-8: only 0x80..0xFF are ever carried escaped.
bool IsEscapedByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }
}  // namespace

std::string NativeName(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  // The loop runs to i == size so that the last run is flushed. For example, U+DCE9 becomes the
  // single byte 0xE9.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsEscapedByte(text[i])) continue;
    AppendUtf8(out, text.substr(start, i - start));
    if (i < text.size()) out.push_back(static_cast<char>(text[i] - kEscapeBase));
    start = i + 1;
  }
  return out;
}

std::wstring TextFromNativeName(std::string_view bytes) { return FromUtf8Escaped(bytes); }

std::filesystem::path PathFromText(std::wstring_view text) { return std::filesystem::path(NativeName(text)); }

std::wstring TextFromPath(const std::filesystem::path& path) { return TextFromNativeName(path.native()); }
}  // namespace qlw
