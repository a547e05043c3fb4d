#pragma once
// Minimal valid media files made from bytes, and checks of their structure after a write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace OstravinTest {

std::string ReadBytes(const std::filesystem::path& inPath);
void WriteBytes(const std::filesystem::path& inPath, std::string_view inBytes);

// 16-bit mono PCM at 8 kHz with a ramp of samples.
std::string MinimalWav();
// One 8 x 8 grey baseline block.
std::string MinimalJpeg();
// One grey pixel.
std::string MinimalPng();

// Empty when the file is well formed, else what is wrong.
std::string CheckWav(std::string_view inBytes);  // also: the samples are those of MinimalWav
std::string CheckJpeg(std::string_view inBytes);
std::string CheckPng(std::string_view inBytes);

}  // namespace OstravinTest
