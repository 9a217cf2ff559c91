/*
 * Converts between wide text, UTF-16 units, UTF-16LE bytes and UTF-8, relying on wchar_t holding a
 * whole code point as the header states. Each encoder passes every character through
 * ValidCodePoint, so surrogates and values past U+10FFFF are written as U+FFFD. The two UTF-16
 * readers share DecodeUtf16 and differ only in how one unit is fetched. The three UTF-8 readers
 * share DecodeUtf8 and differ only in what becomes of a bad byte.
 */
#include "Utf16.h"

namespace qlw {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

char32_t ValidCodePoint(wchar_t ch) {
  char32_t c = static_cast<char32_t>(ch);
  // If wchar_t is signed, a negative value becomes a number above 0x10FFFF after the cast, so it
  // is replaced too.
  return (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c;
}

// unitAt fetches unit i, which lets one loop read a char16_t array and raw little-endian bytes
// alike.
template <typename Sink>
void DecodeUtf16(size_t count, char16_t (*unitAt)(const void*, size_t), const void* data, Sink&& put) {
  for (size_t i = 0; i < count; ++i) {
    char16_t u = unitAt(data, i);
    // The i + 1 < count test keeps a high surrogate at the very end from reading past the data.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      char16_t low = unitAt(data, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD, and the unit after it is decoded on its own.
    put(IsSurrogate(u) ? kReplacement : static_cast<char32_t>(u));
  }
}
}  // namespace

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    char32_t c = ValidCodePoint(ch);
    // U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give D83D, and its low ten bits,
    // 0x200, give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  DecodeUtf16(
      text.size(), [](const void* d, size_t i) { return static_cast<const char16_t*>(d)[i]; }, text.data(),
      [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
  return out;
}

std::vector<uint8_t> ToUtf16LE(std::wstring_view text) {
  std::u16string units = ToUtf16(text);
  std::vector<uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first, then high byte.
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

std::wstring FromUtf16LE(const void* bytes, size_t byteCount) {
  std::wstring out;
  if (!bytes) return out;
  out.reserve(byteCount / 2);
  // Decodes byteCount / 2 units, so an odd last byte is never read.
  DecodeUtf16(
      byteCount / 2,
      [](const void* d, size_t i) {
        const uint8_t* b = static_cast<const uint8_t*>(d);
        return static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
      },
      bytes, [&](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

void AppendUtf8(std::string& out, std::wstring_view text) {
  // Most texts are ASCII: copied as they are.
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<uint32_t>(text[ascii]) < 0x80) ++ascii;
  const size_t at = out.size();
  out.resize(at + ascii);
  for (size_t k = 0; k < ascii; ++k) out[at + k] = static_cast<char>(text[k]);
  if (ascii == text.size()) return;
  // A lower bound only, since each character past ASCII takes two to four bytes.
  out.reserve(out.size() + text.size() - ascii);
  for (wchar_t ch : text.substr(ascii)) {
    char32_t c = ValidCodePoint(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+00E9 gives 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // ValidCodePoint caps c at 0x10FFFF, so four bytes always suffice.
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

namespace {
enum class BadByte { kReplace, kFail, kEscape };

// Decodes utf8 into out; a byte that starts no valid sequence fails the decode, becomes U+FFFD, or
// is carried as U+DC00 + byte.
bool DecodeUtf8(std::string_view utf8, BadByte bad, std::wstring& out) {
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    int extra;
    char32_t c;
    char32_t minimum;
    // The lead byte sets the number of continuation bytes, the first value bits and the smallest
    // value that needs this length. That is how overlong forms such as C0 80, whose value 0 is
    // below 0x80, are rejected.
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, minimum = 0x10000;
    } else {
      if (bad == BadByte::kFail) return false;
      out.push_back(static_cast<wchar_t>(bad == BadByte::kEscape ? 0xDC00 + b : kReplacement));
      ++i;
      continue;
    }
    // Every continuation byte must lie inside the input, so a sequence cut off at the end is
    // treated as bad.
    bool ok = i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cont = static_cast<unsigned char>(utf8[i + k]);
      if ((cont & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cont & 0x3F);
    }
    // On failure only the lead byte is consumed. Any continuation bytes after it match no lead
    // pattern, so each is replaced or escaped in turn: a trailing "E2 82" gives two U+FFFD.
    if (!ok || c < minimum || c > 0x10FFFF || IsSurrogate(c)) {
      if (bad == BadByte::kFail) return false;
      out.push_back(static_cast<wchar_t>(bad == BadByte::kEscape ? 0xDC00 + b : kReplacement));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}
}  // namespace

std::wstring FromUtf8(std::string_view utf8) {
  std::wstring out;
  // With kReplace and kEscape, DecodeUtf8 never returns false, so its result needs no check.
  DecodeUtf8(utf8, BadByte::kReplace, out);
  return out;
}

std::wstring FromUtf8Escaped(std::string_view utf8) {
  std::wstring out;
  DecodeUtf8(utf8, BadByte::kEscape, out);
  return out;
}

std::optional<std::wstring> TryFromUtf8(std::string_view utf8) {
  std::wstring out;
  // On failure, the partly decoded text is discarded.
  if (!DecodeUtf8(utf8, BadByte::kFail, out)) return std::nullopt;
  return out;
}
}  // namespace qlw
