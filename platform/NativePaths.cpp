#include "NativePaths.h"

#include "Utf16.h"

namespace qlw {
namespace {
constexpr wchar_t kEscapeBase = 0xDC00;

bool IsEscapedByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Length of the valid UTF-8 sequence at bytes[i], 0 when none starts there.
size_t ValidSequence(std::string_view bytes, size_t i) {
  const unsigned char b = static_cast<unsigned char>(bytes[i]);
  size_t extra;
  char32_t c, minimum;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F, minimum = 0x80;
  else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F, minimum = 0x800;
  else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07, minimum = 0x10000;
  else return 0;
  if (i + extra >= bytes.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cont = static_cast<unsigned char>(bytes[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cont & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}
}  // namespace

std::string NativeName(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsEscapedByte(text[i])) continue;
    AppendUtf8(out, text.substr(start, i - start));
    if (i < text.size()) out.push_back(static_cast<char>(text[i] - kEscapeBase));
    start = i + 1;
  }
  return out;
}

std::wstring TextFromNativeName(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = ValidSequence(bytes, i);
    if (n == 0) {
      out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
      ++i;
      continue;
    }
    if (n == 1) out.push_back(static_cast<wchar_t>(bytes[i]));
    else out += FromUtf8(bytes.substr(i, n));
    i += n;
  }
  return out;
}

std::filesystem::path PathFromText(std::wstring_view text) { return std::filesystem::path(NativeName(text)); }

std::wstring TextFromPath(const std::filesystem::path& path) { return TextFromNativeName(path.native()); }
}  // namespace qlw
