#pragma once
// libsoxr called directly, as the reference of resampled audio: one run at high quality
// over the whole input, without a flush, so only the frames it gives are compared.

#include <soxr.h>

#include <cstdint>
#include <vector>

namespace OstravinTest {

inline std::vector<std::vector<float>> SoxrRun(double inInputRate, double inOutputRate,
                                               const std::vector<std::vector<float>>& inInput) {
  const auto channels = unsigned(inInput.size());
  const size_t frames = channels ? inInput[0].size() : 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t soxr = soxr_create(inInputRate, inOutputRate, channels, nullptr, &io, &q, nullptr);
  const size_t room = size_t(double(frames) * inOutputRate / inInputRate) + 1024;
  std::vector<std::vector<float>> out(channels, std::vector<float>(room));
  std::vector<const float*> ip(channels);
  std::vector<float*> op(channels);
  for (unsigned c = 0; c < channels; ++c) {
    ip[c] = inInput[c].data();
    op[c] = out[c].data();
  }
  size_t done = 0, made = 0;
  soxr_process(soxr, ip.data(), frames, &done, op.data(), room, &made);
  soxr_delete(soxr);
  for (auto& channel : out) channel.resize(made);
  return out;
}

}  // namespace OstravinTest
