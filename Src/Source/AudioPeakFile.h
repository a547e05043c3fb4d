#pragma once
// The ".pek" peak file of one audio stream: for every channel and every 256 samples the
// largest and the smallest sample as 16-bit integers (1.0 = 32,767).
//
// Layout, little-endian, no padding:
//   0 magic 0x67235411 | 4 version 5 | 8 channel count | 12 rate (double) | 20 stream index
//   24 content Guid, 36 ASCII characters | 60 complete flag (0 or 1) | 64 data bytes D
//   68 D bytes of entries {int16 max, int16 min}, channel by channel
// A complete file is exactly D + 68 bytes, D = channels x peaks per channel x 4.
//
// Threads: every operation that touches the file or the peaks takes the object's lock;
// the open-file manager's CloseIfIdle only tries it. ReadHeader and the byte parsers use
// no object state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AR/AudioBuffer.h"
#include "AR/AudioWaveformQueue.h"
#include "MF/IOpenFileOwner.h"
#include "Pilvart/Strings.h"
#include "ZNK/CriticalSection.h"
#include "ZNK/File.h"
#include "ZNK/FrameRate.h"
#include "ZNK/Guid.h"
#include "ZNK/Object.h"

namespace ML {

inline constexpr uint32_t kPeakFileMagic = 0x67235411;
inline constexpr uint32_t kPeakFileVersion = 5;
inline constexpr uint32_t kSamplesPerPeak = 256;
inline constexpr size_t kPeakFileHeaderBytes = 68;
// Magic to complete flag: what a header holds before its data byte count is written.
inline constexpr size_t kPeakFileIdentityBytes = 64;

// The fields of a ".pek" header as read.
struct PeakFileHeader {
  uint32_t mMagic = 0;
  uint32_t mVersion = 0;
  uint32_t mChannelCount = 0;
  double mRate = 0;
  uint32_t mStreamIndex = 0;
  ZNK::Guid mContentGuid;
  uint32_t mComplete = 0;
  uint32_t mDataBytes = 0;
};

// The 68 header bytes of a file with these fields.
std::array<uint8_t, kPeakFileHeaderBytes> EncodePeakFileHeader(const PeakFileHeader& inHeader);

// Reads the identity part (the first 64 bytes) of a header: false when it is short, the
// magic or version differ, the channel count is 0, the rate is not a positive finite
// number or the Guid text is not 8-4-4-4-12 hexadecimal digits. With inCheckComplete, the
// complete flag must be 1 and the data byte count (offset 64) must be present and a whole
// number of entries for every channel; inFileSize, when not 0, must then be D + 68.
bool ParsePeakFileHeader(const uint8_t* inBytes, size_t inSize, bool inCheckComplete,
                         uint64_t inFileSize, PeakFileHeader& outHeader);

// For fuzzing the header reader: the bytes as a whole file. 0 when they form a complete
// peak file, 1 when only the identity part is readable, -1 otherwise.
int32_t PeakFileHeaderFromBytes(const uint8_t* inBytes, size_t inSize);

// q(v): v x 32,767 in double, kept as a float, rounded to the nearest integer (ties to
// even); the entry holds the low 16 bits.
int16_t QuantizePeakValue(float inValue);

class AudioPeakFile final : public ZNK::Object<MF::IOpenFileOwner> {
 public:
  static constexpr ZNK::Guid kClassID = ZNK::Guid::Literal("0A8D2EAF-37A3-4BD4-8500-9370BD0209DD");

  static ZNK::InterfaceRef<AudioPeakFile> Create();

  ZNK::Result QueryInterface(const ZNK::Guid& inIID, void** outInterface) override;

  // Keeps the identity; one empty peak list per channel; touches no file.
  void Start(const Pilvart::UTF16String& inPath, uint32_t inChannels, const ZNK::FrameRate& inRate,
             uint32_t inStreamIndex, const ZNK::Guid& inContentGuid);

  // Creates the file with an incomplete header (flag 0, no data count) and reserves
  // GetFileSizeEstimate bytes. Leaves no file behind on failure.
  ZNK::Result Preallocate(int64_t inSamples);

  // Folds the samples into peaks in memory. Channels the buffer lacks count as silence.
  void AddSamples(const AR::AudioBuffer& inBuffer);

  // Writes the header, the peaks and then the complete flag, and keeps the file open for
  // reading. The peaks leave memory only once they are all on disk; when the file cannot
  // be written they stay in memory and GetPeaks serves them from there.
  void Write();

  // The file on disk is complete and of exactly this stream.
  bool Validate(bool inKeepOpen);
  // Reads and checks the header; with inCheckComplete also the flag, the data count and
  // the file's size, and the peaks are then served from the file.
  bool ReadAndCheck(bool inKeepOpen, bool inCheckComplete, uint32_t& outChannels,
                    ZNK::FrameRate& outRate, uint32_t& outStreamIndex, ZNK::Guid& outGuid);
  // The identity part of a header, without an object; the flag and size are not checked.
  static bool ReadHeader(const Pilvart::UTF16String& inPath, uint32_t& outChannels,
                         ZNK::FrameRate& outRate, uint32_t& outStreamIndex, ZNK::Guid& outGuid);

  // inCount entries of every channel from inFirst on; entries past the data are zero.
  ZNK::InterfaceRef<AR::IAudioWaveformBuffer> GetPeaks(uint32_t inFirst, uint32_t inCount);

  static float GetSamplesPerPeak() { return float(kSamplesPerPeak); }
  // 2 x (channels x (samples / 256 + 1) + 34): what Preallocate reserves.
  uint64_t GetFileSizeEstimate(int64_t inSamples) const;

  // Copies the file to inNewPath and writes inGuid (unless null) into the copy.
  ZNK::Result CopyTo(const Pilvart::UTF16String& inNewPath, const ZNK::Guid& inGuid);
  // Writes another Guid into the file's header; the object's Guid stays.
  ZNK::Result RewriteGuid(const ZNK::Guid& inGuid);

  // 0 when it closed the file, -1 when none was open.
  ZNK::Result Close();
  void Delete();

  // MF::IOpenFileOwner: only index 0, and only when the lock is free.
  int32_t CloseIfIdle(uint32_t inIndex) override;

  const Pilvart::UTF16String& GetPath() const { return mPath; }
  uint32_t GetChannelCount() const { return mChannelCount; }
  ZNK::FrameRate GetFrameRate() const { return mFrameRate; }
  uint32_t GetStreamIndex() const { return mStreamIndex; }
  const ZNK::Guid& GetContentGuid() const { return mContentGuid; }
  uint32_t GetPeaksInFile();
  // Entries of channel 0 still in memory.
  size_t GetPeaksInMemory();

 private:
  AudioPeakFile() = default;
  ~AudioPeakFile() override;

  ZNK::Result Open(bool inCreate, bool& outOpened);
  void RegisterOrTouch(bool inOpened);
  ZNK::Result WriteGuidText(ZNK::File& ioFile, const ZNK::Guid& inGuid);

  Pilvart::UTF16String mPath;
  ZNK::File mFile;
  ZNK::FrameRate mFrameRate;
  uint32_t mStreamIndex = 0;
  ZNK::Guid mContentGuid;
  uint32_t mChannelCount = 0;
  uint32_t mPeaksInFile = 0;
  ZNK::CriticalSection mLock;
  std::vector<std::vector<AR::PeakEntry>> mPeaks;
  std::vector<float> mRunningMax;
  std::vector<float> mRunningMin;
  uint32_t mPartialCount = 0;
};

using AudioPeakFileRef = ZNK::InterfaceRef<AudioPeakFile>;

}  // namespace ML
