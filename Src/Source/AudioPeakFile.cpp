/*
 * Builds, stores and serves the peaks of one audio stream: a maximum and a minimum per channel for
 * windows of kSamplesPerPeak samples. Start sets the identity, AddSamples folds buffers into lists
 * in memory, and Write moves these to a file behind a 68-byte header. Validate instead takes up a
 * file already on disk when its header fits the identity. GetPeaks serves the lists while they
 * hold entries and the file otherwise. Methods call each other with mLock held, so it must be
 * re-entrant. The open file is registered with MF::FileManager, and methods that need it reopen it
 * when it was closed.
 */
#include "Source/AudioPeakFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MF/FileManager.h"
#include "Win/CopyFile.h"

namespace ML {

static_assert(std::endian::native == std::endian::little,
              "peak entries are copied to and from disk as they lie in memory");
// File offsets, byte counts and the header's data size all reckon with 4 bytes an entry.
static_assert(sizeof(AR::PeakEntry) == 4);

namespace {

constexpr size_t kGuidTextBytes = 36;
// Keeps each request within the 32-bit count that the file calls take: 2.5 MiB goes as 1, 1 and
// 0.5 MiB.
constexpr uint32_t kIOChunkBytes = 1u << 20;

// Lowest byte first, whatever the machine: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* outBytes, uint32_t inValue) {
  for (int i = 0; i < 4; ++i) outBytes[i] = uint8_t(inValue >> (8 * i));
}

uint32_t GetU32(const uint8_t* inBytes) {
  uint32_t v = 0;
  // Widened before the shift: a byte of 0x80 or more shifted by 24 would not fit a signed int.
  for (int i = 0; i < 4; ++i) v |= uint32_t(inBytes[i]) << (8 * i);
  return v;
}

// The bit pattern of the double, low word first, so the rate comes back exactly as it was written.
void PutF64(uint8_t* outBytes, double inValue) {
  PutU32(outBytes, uint32_t(std::bit_cast<uint64_t>(inValue)));
  PutU32(outBytes + 4, uint32_t(std::bit_cast<uint64_t>(inValue) >> 32));
}

double GetF64(const uint8_t* inBytes) {
  return std::bit_cast<double>(uint64_t(GetU32(inBytes)) | (uint64_t(GetU32(inBytes + 4)) << 32));
}

// Reads exactly inBytes or fails.
bool ReadAll(ZNK::File& ioFile, void* outBuffer, uint64_t inBytes) {
  auto* to = static_cast<uint8_t*>(outBuffer);
  while (inBytes > 0) {
    const uint32_t want = uint32_t(std::min<uint64_t>(inBytes, kIOChunkBytes));
    uint32_t got = 0;
    if (ZNK::Failed(ioFile.Read(to, want, got)) || got != want) return false;
    to += got;
    inBytes -= got;
  }
  return true;
}

ZNK::Result WriteAll(ZNK::File& ioFile, const void* inData, uint64_t inBytes) {
  const auto* from = static_cast<const uint8_t*>(inData);
  while (inBytes > 0) {
    const uint32_t want = uint32_t(std::min<uint64_t>(inBytes, kIOChunkBytes));
    uint32_t put = 0;
    const ZNK::Result r = ioFile.Write(from, want, put);
    if (ZNK::Failed(r)) return r;
    // A short write that reports no error still counts as a failure, or a truncated file could be
    // marked complete.
    if (put != want) return ZNK::kGenericFailure;
    from += put;
    inBytes -= put;
  }
  return ZNK::kSuccess;
}

}  // namespace

// Layout by offset: 0 magic, 4 version, 8 channel count, 12 rate, 20 stream index, 24 GUID as 36
// characters, 60 complete flag, 64 data size, 68 the first entry. ParsePeakFileHeader,
// WriteGuidText and the flag written by Write use the same offsets, so they must change together.
std::array<uint8_t, kPeakFileHeaderBytes> EncodePeakFileHeader(const PeakFileHeader& inHeader) {
  std::array<uint8_t, kPeakFileHeaderBytes> b{};
  PutU32(&b[0], inHeader.mMagic);
  PutU32(&b[4], inHeader.mVersion);
  PutU32(&b[8], inHeader.mChannelCount);
  PutF64(&b[12], inHeader.mRate);
  PutU32(&b[20], inHeader.mStreamIndex);
  const std::string text = inHeader.mContentGuid.AsUTF8String();
  std::memcpy(&b[24], text.data(), kGuidTextBytes);
  PutU32(&b[60], inHeader.mComplete);
  PutU32(&b[64], inHeader.mDataBytes);
  return b;
}

// Checks in two depths. Without inCheckComplete only the identity is judged, which also accepts a
// file still being written. With it the complete flag must be 1 and the data size must fit the
// channel count and, unless inFileSize is 0 for unknown, the size of the file.
bool ParsePeakFileHeader(const uint8_t* inBytes, size_t inSize, bool inCheckComplete,
                         uint64_t inFileSize, PeakFileHeader& outHeader) {
  if (!inBytes || inSize < kPeakFileIdentityBytes) return false;
  PeakFileHeader h;
  h.mMagic = GetU32(inBytes);
  h.mVersion = GetU32(inBytes + 4);
  h.mChannelCount = GetU32(inBytes + 8);
  h.mRate = GetF64(inBytes + 12);
  h.mStreamIndex = GetU32(inBytes + 20);
  const auto guid =
      ZNK::Guid::TryParse(std::string_view(reinterpret_cast<const char*>(inBytes + 24), 36));
  h.mComplete = GetU32(inBytes + 60);
  // Handed out before the checks, so a caller can see the raw fields of a rejected header. The
  // GUID and the data size are filled in only once their own turn comes.
  outHeader = h;
  if (h.mMagic != kPeakFileMagic || h.mVersion != kPeakFileVersion) return false;
  // A file of no channels has no peaks to divide its data among.
  if (h.mChannelCount == 0) return false;
  // NaN would pass the comparison with zero, so the finite test has to stand beside it.
  if (!std::isfinite(h.mRate) || h.mRate <= 0) return false;
  if (!guid) return false;
  outHeader.mContentGuid = *guid;
  if (!inCheckComplete) return true;
  // The identity may end before the data size at offset 64, so the full header length is required
  // before that field is read.
  if (h.mComplete != 1 || inSize < kPeakFileHeaderBytes) return false;
  outHeader.mDataBytes = GetU32(inBytes + 64);
  // Each channel holds the same number of entries: with 2 channels the size must be a multiple of
  // 8. The product is 64 bits wide because a channel count of 0x40000000 times 4 would wrap to 0
  // in 32 bits and make this a division by zero.
  if (outHeader.mDataBytes % (uint64_t(h.mChannelCount) * 4) != 0) return false;
  // 8000 data bytes need a file of exactly 8068, so one cut short or grown is turned down.
  if (inFileSize != 0 && inFileSize != uint64_t(outHeader.mDataBytes) + kPeakFileHeaderBytes)
    return false;
  return true;
}

// 0 for a complete peak file, 1 when only the identity holds, -1 otherwise. inSize also serves as
// the file size, so a complete file gives 0 only when all its bytes are passed; its header alone
// gives 1 if entries should follow.
int32_t PeakFileHeaderFromBytes(const uint8_t* inBytes, size_t inSize) {
  PeakFileHeader h;
  if (ParsePeakFileHeader(inBytes, inSize, true, inSize, h)) return 0;
  return ParsePeakFileHeader(inBytes, inSize, false, 0, h) ? 1 : -1;
}

// Scales by 32767 on both sides, so 1 gives 32767 and -1 gives -32767. Under the default rounding
// mode halves go to the even neighbour: 0.5 scales to 16383.5 and gives 16384.
int16_t QuantizePeakValue(float inValue) {
  const float scaled = float(double(inValue) * 32767.0);
  // Callers clamp to [-1, 1] first; NaN and the ends are guarded here too.
  if (!(scaled == scaled)) return 0;
  // Clamped first, because lrint has no defined answer for infinity or for values outside the
  // range of long.
  const long rounded = std::lrint(std::clamp(scaled, -32768.0f, 32767.0f));
  return int16_t(uint16_t(uint32_t(rounded) & 0xffffu));
}

namespace {

// Folds samples into a running maximum and minimum, passing over NaN; true when a sample
// that is not NaN was seen. Every conformed block goes through here, so it runs four
// lanes at a time: maxps and minps keep their second operand when the first is NaN, as
// the comparisons of the scalar rest pass NaN over.
bool FoldPeak(const float* inSamples, uint32_t inCount, float& ioMax, float& ioMin) {
  uint32_t i = 0;
  bool any = false;
#if defined(__SSE2__)
  // One round takes 16 samples, four for each chain; shorter runs go to the scalar loop alone.
  if (inCount >= 16) {
    // Four chains each, so that the loop is not held up by the latency of one.
    __m128 max0 = _mm_set1_ps(ioMax), max1 = max0, max2 = max0, max3 = max0;
    __m128 min0 = _mm_set1_ps(ioMin), min1 = min0, min2 = min0, min3 = min0;
    __m128 seen = _mm_setzero_ps();
    // Of 100 samples this loop takes 96 and leaves 4 for the scalar loop. The loads are unaligned
    // because a window may start at any sample.
    for (; i + 16 <= inCount; i += 16) {
      const __m128 a = _mm_loadu_ps(inSamples + i);
      const __m128 b = _mm_loadu_ps(inSamples + i + 4);
      const __m128 c = _mm_loadu_ps(inSamples + i + 8);
      const __m128 d = _mm_loadu_ps(inSamples + i + 12);
      // The sample goes first and the running value second. Swapped, a NaN sample would become the
      // running value.
      max0 = _mm_max_ps(a, max0);
      max1 = _mm_max_ps(b, max1);
      max2 = _mm_max_ps(c, max2);
      max3 = _mm_max_ps(d, max3);
      min0 = _mm_min_ps(a, min0);
      min1 = _mm_min_ps(b, min1);
      min2 = _mm_min_ps(c, min2);
      min3 = _mm_min_ps(d, min3);
      // A lane is all ones where the sample equals itself, thus is not NaN. The masks are only
      // gathered here and tested once after the loop.
      const __m128 ordered = _mm_or_ps(_mm_or_ps(_mm_cmpord_ps(a, a), _mm_cmpord_ps(b, b)),
                                       _mm_or_ps(_mm_cmpord_ps(c, c), _mm_cmpord_ps(d, d)));
      seen = _mm_or_ps(seen, ordered);
    }
    // No lane holds NaN: they start from the running values and only take numbers.
    __m128 M = _mm_max_ps(_mm_max_ps(max0, max1), _mm_max_ps(max2, max3));
    __m128 m = _mm_min_ps(_mm_min_ps(min0, min1), _mm_min_ps(min2, min3));
    // Folds four lanes into one: (1, 2, 3, 4) against its swapped halves (3, 4, 1, 2) gives (3, 4,
    // 3, 4), and against swapped neighbours in the next step gives 4 in the lowest lane.
    M = _mm_max_ps(M, _mm_shuffle_ps(M, M, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    M = _mm_max_ps(M, _mm_shuffle_ps(M, M, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    ioMax = _mm_cvtss_f32(M);
    ioMin = _mm_cvtss_f32(m);
    any = _mm_movemask_ps(seen) != 0;
  }
#endif
  for (; i < inCount; ++i) {
    const float s = inSamples[i];
    // Only NaN differs from itself. Compiler options that assume there is no NaN would remove this
    // test.
    if (s != s) continue;
    any = true;
    if (s > ioMax) ioMax = s;
    if (s < ioMin) ioMin = s;
  }
  return any;
}

}  // namespace

ZNK::InterfaceRef<AudioPeakFile> AudioPeakFile::Create() {
  return ZNK::InterfaceRef<AudioPeakFile>(new AudioPeakFile);
}

AudioPeakFile::~AudioPeakFile() = default;

// Asking for kClassID gives the concrete class, with a reference that the caller has to release.
ZNK::Result AudioPeakFile::QueryInterface(const ZNK::Guid& inIID, void** outInterface) {
  if (outInterface && inIID == kClassID) {
    *outInterface = this;
    AddRef();
    return ZNK::kSuccess;
  }
  return Object::QueryInterface(inIID, outInterface);
}

// Sets the identity that headers are written with and Validate compares against. It touches no
// file.
void AudioPeakFile::Start(const Pilvart::UTF16String& inPath, uint32_t inChannels,
                          const ZNK::FrameRate& inRate, uint32_t inStreamIndex,
                          const ZNK::Guid& inContentGuid) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Start");
  mPath = inPath;
  mChannelCount = inChannels;
  mFrameRate = inRate;
  mStreamIndex = inStreamIndex;
  mContentGuid = inContentGuid;
  mPeaks.assign(inChannels, {});
  // The neutral start of a window: peaks are clamped to [-1, 1], so a sample in that range can
  // only raise the maximum from -1 and lower the minimum from 1.
  mRunningMax.assign(inChannels, -1.0f);
  mRunningMin.assign(inChannels, 1.0f);
  mPartialCount = 0;
}

// outOpened tells whether this call opened the file, which decides between registering and
// touching it in RegisterOrTouch. A file that is already open is used as it is: inCreate does not
// empty it, so writers must set the end of the file themselves. The callers hold mLock.
ZNK::Result AudioPeakFile::Open(bool inCreate, bool& outOpened) {
  outOpened = false;
  if (mFile.IsOpen()) return ZNK::kSuccess;
  const ZNK::Result r = mFile.Create(mPath, ZNK::kFileAccess_ReadWrite, 3,
                                     inCreate ? ZNK::kFileCreateDisposition_CreateAlways
                                              : ZNK::kFileCreateDisposition_OpenExisting,
                                     ZNK::kFileAttributes_Normal, false);
  if (ZNK::Failed(r)) {
    mFile.Close();
    return r;
  }
  outOpened = true;
  return r;
}

void AudioPeakFile::RegisterOrTouch(bool inOpened) {
  if (inOpened)
    MF::FileManager::RegisterOpenFile(this, mPath, 0, 1);
  else
    MF::FileManager::TouchOpenFile(this, 0);
}

// Overwrites the 36 characters in place, so the text must keep that length or it would run into
// the complete flag at 60. The file pointer is left behind the text; the other readers and writers
// set it before they start.
ZNK::Result AudioPeakFile::WriteGuidText(ZNK::File& ioFile, const ZNK::Guid& inGuid) {
  ZNK::Result r = ioFile.SetFilePointer(24);
  if (ZNK::Failed(r)) return r;
  const std::string text = inGuid.AsUTF8String();
  return WriteAll(ioFile, text.data(), kGuidTextBytes);
}

uint64_t AudioPeakFile::GetFileSizeEstimate(int64_t inSamples) const {
  const uint64_t samples = inSamples > 0 ? uint64_t(inSamples) : 0;
  return 2 * (uint64_t(mChannelCount) * (samples / kSamplesPerPeak + 1) + 34);
}

// Writes the identity with the complete flag at 0 and sets the file to its estimated size before
// the samples arrive. A file abandoned at this point thus fails the completeness check. Write
// later replaces the header and sets the final size.
ZNK::Result AudioPeakFile::Preallocate(int64_t inSamples) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Preallocate");
  bool opened = false;
  ZNK::Result r = Open(true, opened);
  if (ZNK::Succeeded(r)) {
    PeakFileHeader h{kPeakFileMagic,
                     kPeakFileVersion,
                     mChannelCount,
                     mFrameRate.GetValue(),
                     mStreamIndex,
                     mContentGuid,
                     0,
                     0};
    const auto bytes = EncodePeakFileHeader(h);
    r = mFile.SetFilePointer(0);
    if (ZNK::Succeeded(r)) r = WriteAll(mFile, bytes.data(), kPeakFileIdentityBytes);
    if (ZNK::Succeeded(r)) r = mFile.SetFilePointer(int64_t(GetFileSizeEstimate(inSamples)));
    if (ZNK::Succeeded(r)) r = mFile.SetEndOfFile();
  }
  if (ZNK::Failed(r)) {
    // Closed before the deletion, which also ends its registration with the file manager.
    Close();
    ZNK::File::Delete(mPath);
    return r;
  }
  RegisterOrTouch(opened);
  return r;
}

void AudioPeakFile::AddSamples(const AR::AudioBuffer& inBuffer) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::AddSamples");
  const uint32_t n = inBuffer.GetFrameCount();
  if (n == 0 || mChannelCount == 0) return;
  // The buffer is cut into a head that goes into the open window, whole windows, and a tail that
  // stays open. With P for kSamplesPerPeak and no window open, 2P + 10 frames give a head of P,
  // one full window and a tail of 10; the next head is then at most P - 10.
  const uint32_t head = std::min(n, kSamplesPerPeak - mPartialCount);
  const uint32_t rest = n - head;
  const uint32_t full = rest / kSamplesPerPeak;
  const uint32_t tail = rest % kSamplesPerPeak;
  mPartialCount = tail;

  // NaN samples are passed over; a window with nothing else in it gives a zero entry.
  auto fold = FoldPeak;
  auto entry = [](float inMax, float inMin) {
    return AR::PeakEntry{QuantizePeakValue(std::min(inMax, 1.0f)),
                         QuantizePeakValue(std::max(inMin, -1.0f))};
  };
  // One window long, which is enough because no fold below reads more than kSamplesPerPeak
  // samples.
  static const std::vector<float> sSilence(kSamplesPerPeak, 0.0f);

  for (uint32_t c = 0; c < mChannelCount; ++c) {
    const float* s = inBuffer.GetChannel(c);
    auto& list = mPeaks[c];
    // A channel the buffer lacks is read as silence.
    auto window = [&](uint32_t inStart) { return s ? s + inStart : sSilence.data(); };
    if (head > 0) {
      float M = mRunningMax[c], m = mRunningMin[c];
      fold(window(0), head, M, m);
      M = std::min(M, 1.0f);
      m = std::max(m, -1.0f);
      mRunningMax[c] = M;
      mRunningMin[c] = m;
      list.push_back(entry(M, m));
    }
    for (uint32_t w = 0; w < full; ++w) {
      // Starts at the infinities so that the samples alone decide; when all are NaN, fold reports
      // it and the values become 0.
      float M = -std::numeric_limits<float>::infinity();
      float m = std::numeric_limits<float>::infinity();
      if (!fold(window(head + w * kSamplesPerPeak), kSamplesPerPeak, M, m)) M = m = 0.0f;
      M = std::min(M, 1.0f);
      m = std::max(m, -1.0f);
      mRunningMax[c] = M;
      mRunningMin[c] = m;
      list.push_back(entry(M, m));
    }
    if (tail > 0) {
      // Kept apart from tM and tm, so a tail of nothing but NaN leaves the neutral -1 and 1 rather
      // than infinities for the next head. The tail gets no entry here; the next buffer's head
      // finishes its window.
      float M = -1.0f, m = 1.0f;
      float tM = -std::numeric_limits<float>::infinity();
      float tm = std::numeric_limits<float>::infinity();
      if (fold(window(head + full * kSamplesPerPeak), tail, tM, tm)) {
        M = tM;
        m = tm;
      }
      mRunningMax[c] = M;
      mRunningMin[c] = m;
    } else {
      mRunningMax[c] = -1.0f;
      mRunningMin[c] = 1.0f;
    }
  }
}

// Moves the peaks from memory to the file, channel after channel, and drops the lists only once
// everything including the flag is written. From then on mPeaksInFile says how many entries each
// channel has, and GetPeaks reads the file.
void AudioPeakFile::Write() {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Write");
  if (mPeaks.empty() || mPeaks[0].empty()) {
    Close();
    return;
  }
  bool opened = false;
  if (ZNK::Failed(Open(true, opened))) {
    mPeaksInFile = 0;
    Close();
    return;
  }
  const uint64_t peaks = mPeaks[0].size();
  const uint64_t dataBytes = uint64_t(mChannelCount) * peaks * 4;
  // The header holds the data size in 32 bits, so larger data is not written.
  bool ok = dataBytes <= UINT32_MAX;
  if (ok) {
    // The complete flag goes in last, so a file cut short anywhere stays incomplete.
    PeakFileHeader h{kPeakFileMagic,
                     kPeakFileVersion,
                     mChannelCount,
                     mFrameRate.GetValue(),
                     mStreamIndex,
                     mContentGuid,
                     0,
                     uint32_t(dataBytes)};
    const auto bytes = EncodePeakFileHeader(h);
    ok = ZNK::Succeeded(mFile.SetFilePointer(0)) &&
         ZNK::Succeeded(WriteAll(mFile, bytes.data(), bytes.size()));
    for (uint32_t c = 0; ok && c < mChannelCount; ++c) {
      std::vector<AR::PeakEntry>& list = mPeaks[c];
      // Gives each channel the length of the first, since offsets in the file are reckoned from
      // one common count.
      list.resize(peaks);
      ok = ZNK::Succeeded(WriteAll(mFile, list.data(), peaks * 4));
    }
    // The file pointer stands behind the last entry, so this cuts off what was preallocated or
    // left of an older, longer file. Without it the size would not match the header and the file
    // would be rejected.
    ok = ok && ZNK::Succeeded(mFile.SetEndOfFile());
    uint8_t flag[4];
    PutU32(flag, 1);
    ok = ok && ZNK::Succeeded(mFile.SetFilePointer(60)) && ZNK::Succeeded(WriteAll(mFile, flag, 4));
  }
  if (!ok) {
    // The peaks stay in memory, so waveforms keep them for this session.
    mPeaksInFile = 0;
    Close();
    return;
  }
  mPeaksInFile = uint32_t(peaks);
  for (auto& list : mPeaks) {
    list.clear();
    list.shrink_to_fit();
  }
  Close();
  // A failed reopen leaves the count: GetPeaks opens the file again itself.
  if (ZNK::Succeeded(Open(false, opened))) RegisterOrTouch(opened);
}

// Once the file is open, the outputs are filled even when the check fails, so use them only when
// the answer is true. The file stays open only on success with inKeepOpen; otherwise it is closed,
// even if it was open before the call.
bool AudioPeakFile::ReadAndCheck(bool inKeepOpen, bool inCheckComplete, uint32_t& outChannels,
                                 ZNK::FrameRate& outRate, uint32_t& outStreamIndex,
                                 ZNK::Guid& outGuid) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::ReadAndCheck");
  bool opened = false;
  if (ZNK::Failed(Open(false, opened))) return false;
  std::array<uint8_t, kPeakFileHeaderBytes> bytes{};
  uint32_t got = 0;
  uint64_t size = 0;
  bool ok = ZNK::Succeeded(mFile.SetFilePointer(0)) &&
            ZNK::Succeeded(mFile.Read(bytes.data(), uint32_t(bytes.size()), got));
  // The size is taken before the parse so it is checked against D + 68.
  ok = ok && ZNK::Succeeded(mFile.SizeOnDisk(size)) && size > 0;
  PeakFileHeader h;
  ok = ok && ParsePeakFileHeader(bytes.data(), got, inCheckComplete, size, h);
  outChannels = h.mChannelCount;
  outRate = ZNK::FrameRate(h.mRate);
  outStreamIndex = h.mStreamIndex;
  outGuid = h.mContentGuid;
  // 8000 data bytes for 2 channels give 1000 entries each. The lists in memory are emptied because
  // GetPeaks would prefer them to the file.
  if (ok && inCheckComplete) {
    // Entries are counted per channel of the file read, which Validate then compares.
    mPeaksInFile = uint32_t(h.mDataBytes / (uint64_t(h.mChannelCount) * 4));
    for (auto& list : mPeaks) list.clear();
  }
  if (inKeepOpen && ok)
    RegisterOrTouch(opened);
  else
    Close();
  return ok;
}

// A complete header is not enough: channels, rate, stream index and GUID must all equal what Start
// was given, so Start has to come first.
bool AudioPeakFile::Validate(bool inKeepOpen) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Validate");
  uint32_t channels = 0, stream = 0;
  ZNK::FrameRate rate;
  ZNK::Guid guid;
  if (!ReadAndCheck(inKeepOpen, true, channels, rate, stream, guid)) return false;
  const bool same = channels == mChannelCount && rate == mFrameRate && stream == mStreamIndex &&
                    guid == mContentGuid;
  if (!same) {
    // Another stream's peaks must not be served as this one's.
    mPeaksInFile = 0;
    Close();
  }
  return same;
}

// Reads the identity alone through a file of its own, without the file manager or an
// AudioPeakFile, so the answer does not say whether the file is complete. The outputs change only
// on success.
bool AudioPeakFile::ReadHeader(const Pilvart::UTF16String& inPath, uint32_t& outChannels,
                               ZNK::FrameRate& outRate, uint32_t& outStreamIndex,
                               ZNK::Guid& outGuid) {
  ZNK::File file;
  if (ZNK::Failed(file.Create(inPath, ZNK::kFileAccess_Read, 3,
                              ZNK::kFileCreateDisposition_OpenExisting, ZNK::kFileAttributes_Normal,
                              false)))
    return false;
  std::array<uint8_t, kPeakFileIdentityBytes> bytes{};
  uint32_t got = 0;
  const bool read = ZNK::Succeeded(file.Read(bytes.data(), uint32_t(bytes.size()), got));
  file.Close();
  PeakFileHeader h;
  if (!read || !ParsePeakFileHeader(bytes.data(), got, false, 0, h)) return false;
  outChannels = h.mChannelCount;
  outRate = ZNK::FrameRate(h.mRate);
  outStreamIndex = h.mStreamIndex;
  outGuid = h.mContentGuid;
  return true;
}

// Answers a buffer with inCount entries for each channel, whatever is available; entries past the
// end or from a channel that cannot be read keep their default value.
ZNK::InterfaceRef<AR::IAudioWaveformBuffer> AudioPeakFile::GetPeaks(uint32_t inFirst,
                                                                    uint32_t inCount) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::GetPeaks");
  ZNK::InterfaceRef<AR::IAudioWaveformBuffer> result =
      AR::AudioWaveformQueue::CreateAudioWaveformBuffer();
  auto& lists = result->GetPeakLists();
  lists.assign(mChannelCount, AR::IAudioWaveformBuffer::PeakList(inCount));
  const bool inMemory = !mPeaks.empty() && !mPeaks[0].empty();
  const uint64_t available = inMemory ? mPeaks[0].size() : mPeaksInFile;
  const uint64_t first = inFirst;
  const uint64_t end = first + inCount;
  // With 100 entries available, 20 from 90 on copy 10, and a start at 120 copies none. The sum is
  // made in 64 bits, so a large inFirst cannot wrap round to a small end.
  const uint64_t copied = end <= available ? inCount : (first < available ? available - first : 0);
  if (copied == 0) return result;
  for (uint32_t c = 0; c < mChannelCount; ++c) {
    auto& out = lists[c];
    if (inMemory) {
      const auto& list = mPeaks[c];
      // Channels are filled together, but guard a list that came up short.
      const uint64_t n = first < list.size() ? std::min<uint64_t>(copied, list.size() - first) : 0;
      std::copy_n(list.begin() + ptrdiff_t(first), n, out.begin());
      continue;
    }
    bool opened = false;
    if (ZNK::Failed(Open(false, opened))) break;
    // Channels lie one after the other: with 1000 entries each, entry 90 of channel 1 is at 68 +
    // (90 + 1000) * 4 = 4428.
    const uint64_t offset = kPeakFileHeaderBytes + (first + uint64_t(c) * mPeaksInFile) * 4;
    if (ZNK::Failed(mFile.SetFilePointer(int64_t(offset))) ||
        !ReadAll(mFile, out.data(), copied * 4))
      std::fill(out.begin(), out.end(), AR::PeakEntry{});
    RegisterOrTouch(opened);
  }
  return result;
}

// Copies the file on disk, not peaks still in memory. A null inGuid leaves the copy with the GUID
// of the source; otherwise the new text is written into the copy alone.
ZNK::Result AudioPeakFile::CopyTo(const Pilvart::UTF16String& inNewPath, const ZNK::Guid& inGuid) {
  Close();
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::CopyTo");
  if (Win::CopyFileW(mPath.c_str(), inNewPath.c_str(), false) != 1)
    return static_cast<ZNK::Result>(0xa00f0001u);
  if (inGuid.IsNull()) return ZNK::kSuccess;
  ZNK::File copy;
  ZNK::Result r =
      copy.Create(inNewPath, ZNK::kFileAccess_ReadWrite, 3,
                  ZNK::kFileCreateDisposition_OpenExisting, ZNK::kFileAttributes_Normal, false);
  if (ZNK::Succeeded(r)) r = WriteGuidText(copy, inGuid);
  copy.Close();
  return ZNK::Failed(r) ? r : ZNK::kSuccess;
}

// Replaces only the GUID text of the file; its entries and complete flag stay as they are, so
// nothing has to be computed again.
ZNK::Result AudioPeakFile::RewriteGuid(const ZNK::Guid& inGuid) {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::RewriteGuid");
  bool opened = false;
  ZNK::Result r = Open(false, opened);
  if (ZNK::Failed(r)) return r;
  r = WriteGuidText(mFile, inGuid);
  RegisterOrTouch(opened);
  return r;
}

// The registration ends together with the file, so the two stay in step. -1 means there was
// nothing to close, which most callers here ignore.
ZNK::Result AudioPeakFile::Close() {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Close");
  if (!mFile.IsOpen()) return -1;
  mFile.Close();
  MF::FileManager::UnregisterOpenFile(this, 0);
  return 0;
}

// Does not wait: a busy lock gives -1 and the file stays open. Other methods call the file manager
// with mLock held, so a caller that waited here while holding something they need could block both
// threads. Index 0 is the only one RegisterOrTouch uses.
int32_t AudioPeakFile::CloseIfIdle(uint32_t inIndex) {
  if (inIndex != 0) return -1;
  ZNK::CriticalSectionTryLock lock(mLock, "AudioPeakFile::CloseIfIdle");
  if (!lock) return -1;
  return Close();
}

void AudioPeakFile::Delete() {
  Close();
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::Delete");
  ZNK::File::Delete(mPath);
  mPeaksInFile = 0;
  mPartialCount = 0;
  for (auto& list : mPeaks) list.clear();
}

// Entries per channel, not the total over the channels.
uint32_t AudioPeakFile::GetPeaksInFile() {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::GetPeaksInFile");
  return mPeaksInFile;
}

size_t AudioPeakFile::GetPeaksInMemory() {
  ZNK::CriticalSectionLock lock(mLock, "AudioPeakFile::GetPeaksInMemory");
  return mPeaks.empty() ? 0 : mPeaks[0].size();
}

}  // namespace ML
