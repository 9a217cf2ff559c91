// File names between the program's wide text and the file system's bytes: the one place where
// they meet. Names are UTF-8 on disk; never through the C++ locale, which is "C" here and
// cannot hold an é. Wide text in general is converted in Utf16.h.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace qlw {
// A byte of a name that is no part of valid UTF-8 (a Latin-1 é on an old disk) is carried in the
// text as U+DC80 + byte and written back as that byte, so that such a file opens again by the
// name it was listed under. Shown to a user, or stored as UTF-16, it is U+FFFD.
// Qt's own file access (images read or written through QImage) takes valid UTF-8 names only.
std::string NativeName(std::wstring_view text);
std::wstring TextFromNativeName(std::string_view bytes);

std::filesystem::path PathFromText(std::wstring_view text);
std::wstring TextFromPath(const std::filesystem::path& path);
}  // namespace qlw
