/*
 * Builds known audio input for the renderer and takes its output apart again. MakeWav turns a
 * formula into a WavSource, ClipOf wraps that for a sequence track, and RenderableOf and
 * DurationOf fetch from the finished sequence what a rendering needs. Afterwards FileSamples gives
 * the rendered channels in the same planar form, ready to compare with WavSource::Sample.
 * RenderedFixture has to be set up before anything renders, because it redirects the shared cache
 * settings and registers the recorder, and its teardown undoes both.
 */
#pragma once
// What the rendered-source tests share: WAV files written with libsndfile and read back as
// in-memory sources (so every sample is known), sequences built from them, a recorder of
// the rendering messages, and the ".cfa" read back channel by channel.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "AR/IAudioSource.h"
#include "BE/CacheSettings.h"
#include "BE/ProjectModel.h"
#include "Importer/Ostravin.h"
#include "MF/ISource.h"
#include "Source/AudioSourceFileImpl.h"
#include "Source/RenderedAudioSourceFile.h"
#include "SourceTestSupport.h"
#include "Support/AudioFiles.h"
#include "Support/TestEnvironment.h"
#include "ZNK/Listener.h"
#include "ZNK/Object.h"
#include "ZNK/StationRegistry.h"
#include "ZNK/UIThread.h"

namespace RenderedTest {

namespace fs = std::filesystem;
using Planar = std::vector<std::vector<float>>;

constexpr ZNK::FrameRate kRate = ZNK::kFrameRate_Audio48000;
// Frames per channel in one block of a rendered file. FileSamples copies
// ML::kAudioBlockChannelBytes into room for this many floats, 65536 * 4 = 262144 bytes, so the two
// constants must agree.
constexpr uint32_t kBlock = 65536;

inline ZNK::Time Frames(int64_t inFrames, ZNK::FrameRate inRate = kRate) {
  return ZNK::Time(inFrames, inRate);
}

// Writes planar float samples as a 32-bit float WAV.
inline bool WriteWav(const fs::path& inPath, const Planar& inSamples, int inRate) {
  // libsndfile takes the format from this structure when opening for writing, so it has to be
  // complete before sf_open. Float samples are stored without rounding, which lets tests compare
  // them exactly.
  SF_INFO info = {};
  info.channels = int(inSamples.size());
  info.samplerate = inRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(inPath.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // The length comes from the first channel, so the other channels must have at least as many
  // samples. No channels at all count as zero frames.
  const size_t frames = inSamples.empty() ? 0 : inSamples[0].size();
  std::vector<float> interleaved(frames * inSamples.size());
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < inSamples.size(); ++c)
      interleaved[f * inSamples.size() + c] = inSamples[c][f];
  // Both the count passed in and the one returned are in frames, not single samples. In the
  // buffer, frame 3 of channel 1 of a stereo file sits at index 3 * 2 + 1 = 7.
  const bool ok =
      sf_writef_float(file, interleaved.data(), sf_count_t(frames)) == sf_count_t(frames);
  // Closing stands first in the condition so that it happens even after a failed write.
  return sf_close(file) == 0 && ok;
}

// A WAV's samples in memory: silence outside them, reads counted, failures on demand.
class WavSource final : public ZNK::Object<AR::IAudioSource, MF::ISource> {
 public:
  WavSource(Planar inSamples, ZNK::FrameRate inRate)
      : mSamples(std::move(inSamples)), mRate(inRate) {}

  ZNK::FrameRate GetFrameRate() override { return mRate; }
  // Type 0 stands for a single channel; any other number of channels, more than two included, is
  // reported as 1.
  int32_t GetChannelType() override { return mSamples.size() == 1 ? 0 : 1; }
  int32_t GetSampleType() override { return AR::kSampleType_Float32; }
  ZNK::Result Read(const MF::BinaryData&, AR::AudioBuffer& ioBuffer, const ZNK::Time& inStart,
                   bool) override {
    // Counted ahead of the failure check, so failed reads are in the number too.
    ++mReads;
    if (mFail) {
      // The buffer is cleared before the error is returned, so a caller that goes on regardless
      // finds silence and not old samples.
      ioBuffer.Zero();
      return static_cast<ZNK::Result>(0xa00700cau);
    }
    // The division drops a fraction of a frame. The frame is counted at the source's own rate, not
    // at that of the reader. Channels and frames the WAV does not have are filled with zeros
    // through Sample.
    const int64_t first = inStart.GetTicks() / mRate.GetTicksPerFrame();
    for (uint32_t c = 0; c < ioBuffer.GetChannelCount(); ++c)
      for (uint32_t f = 0; f < ioBuffer.GetFrameCount(); ++f)
        ioBuffer.GetChannel(c)[f] = Sample(c, first + f);
    return 0;
  }
  ZNK::Time GetDuration() override { return Frames(Length(), mRate); }
  int32_t GetMediaKind() override { return 0; }
  void GetSelfReference(ZNK::InterfaceRef<ZNKUnknown>& outSelf) override {
    // Uses the same cast as ClipOf, so the source is known by one pointer in both places.
    outSelf = ZNK::InterfaceRef<ZNKUnknown>(static_cast<AR::IAudioSource*>(this));
  }

  float Sample(uint32_t inChannel, int64_t inFrame) const {
    // The frame is checked against the first channel's length, so all channels have to be equally
    // long.
    if (inChannel >= mSamples.size() || inFrame < 0 || inFrame >= Length()) return 0.0f;
    return mSamples[inChannel][size_t(inFrame)];
  }
  int64_t Length() const { return mSamples.empty() ? 0 : int64_t(mSamples[0].size()); }

  bool mFail = false;
  int mReads = 0;

 private:
  const Planar mSamples;
  const ZNK::FrameRate mRate;
};
using WavSourceRef = ZNK::InterfaceRef<WavSource>;

// Generates a WAV from a formula, writes it, and reads it back as a source.
inline WavSourceRef MakeWav(const fs::path& inPath, uint32_t inChannels, int64_t inFrames,
                            int inRate, const std::function<float(uint32_t, int64_t)>& inSample) {
  Planar samples(inChannels, std::vector<float>(size_t(inFrames)));
  for (uint32_t c = 0; c < inChannels; ++c)
    for (int64_t f = 0; f < inFrames; ++f) samples[c][size_t(f)] = inSample(c, f);
  EXPECT_TRUE(WriteWav(inPath, samples, inRate));
  // The samples handed out are those read from the file, not those computed above, so expectations
  // rest on what the WAV really contains.
  Planar read = OstravinTest::ReadPlanar(inPath);
  EXPECT_EQ(read.size(), inChannels);
  return ZNK::MakeObject<WavSource>(std::move(read), ZNK::FrameRate(double(inRate)));
}

inline BE::ClipRef ClipOf(const WavSourceRef& inSource, ZNK::Time inIn, ZNK::Time inOut,
                          float inGain = 1.0f) {
  // The media has the source as the one entry of its first stream list and nothing in the second.
  // The in and out points are times within that source.
  auto media = ZNK::MakeObject<BE::FileMedia>(
      nullptr, u"generated.wav",
      std::vector<ZNK::InterfaceRef<ZNKUnknown>>{
          ZNK::InterfaceRef<ZNKUnknown>(static_cast<AR::IAudioSource*>(inSource.Get()))},
      std::vector<ZNK::InterfaceRef<ZNKUnknown>>{});
  return BE::ClipRef(ZNK::MakeObject<BE::Clip>(
      BE::kMediaType_Audio, ZNK::InterfaceRef<ZNKUnknown>(media.Get()), inIn, inOut, inGain));
}

inline BE::AudioRenderableRef RenderableOf(const BE::SequenceRef& inSequence) {
  ZNK::InterfaceRef<ZNKUnknown> renderable;
  inSequence->GetRenderable(renderable, BE::kMediaType_Audio);
  return BE::AudioRenderableRef::Query(renderable.Get());
}

inline ZNK::Time DurationOf(const BE::SequenceRef& inSequence) {
  ZNK::Time duration;
  inSequence->GetDuration(duration);
  return duration;
}

// The ".cfa" of a source, one vector per channel, block by block.
inline Planar FileSamples(const ML::AudioSourceFileImpl& inSource,
                          const Pilvart::UTF16String& inPath) {
  const auto bytes = SourceTest::ReadBytes(fs::path(Pilvart::UTF16to8(inPath)));
  const uint32_t channels = inSource.GetChannelCount();
  Planar out(channels);
  for (size_t b = 0; b < inSource.GetBlockCount(); ++b)
    for (uint32_t c = 0; c < channels; ++c) {
      // A block holds its channels one after the other, each as an unbroken run. In a stereo file
      // block 1 of channel 0 is therefore run 1 * 2 + 0 = 2, counted from zero.
      const size_t at = (b * channels + c) * ML::kAudioBlockChannelBytes;
      const size_t first = out[c].size();
      // Growing the vector fills it with zeros, and a run that is not completely in the file stays
      // that way. Each channel ends up at the block count times kBlock samples, longer than the
      // audio when the last block is partly used.
      out[c].resize(first + kBlock);
      if (at + ML::kAudioBlockChannelBytes <= bytes.size())
        std::memcpy(out[c].data() + first, bytes.data() + at, ML::kAudioBlockChannelBytes);
    }
  return out;
}

// The rendering messages in the order they came, with the station each came to.
class MessageRecorder : public ZNK::Listener {
 public:
  struct Entry {
    char mKind;  // 'S'tarted, 'P'rogress, 'F'inished, 'E'rror
    float mFraction;
    Pilvart::UTF16String mStation;
  };
  // Keeps the four rendering messages and passes over others. The fraction is filled in for
  // progress and is 0 otherwise.
  void HandleMessage(const Pilvart::UTF16String& inStation,
                     const ZNK::Message& inMessage) override {
    if (ZNK::MessageCast<ML::RenderedAudioSourceProcessingStarted>(inMessage))
      mEntries.push_back({'S', 0, inStation});
    else if (auto* p = ZNK::MessageCast<ML::RenderedAudioSourceProcessingProgress>(inMessage))
      mEntries.push_back({'P', p->mFraction, inStation});
    else if (ZNK::MessageCast<ML::RenderedAudioSourceProcessingFinished>(inMessage))
      mEntries.push_back({'F', 0, inStation});
    else if (ZNK::MessageCast<ML::AudioSourceError>(inMessage))
      mEntries.push_back({'E', 0, inStation});
  }
  // The kinds, pumped first: "SPPF".
  std::string Kinds() {
    // Messages still waiting for the UI thread would be missing from the result. Code that reads
    // mEntries directly has to pump first itself.
    ZNK::UIThread::Pump();
    std::string kinds;
    for (const Entry& e : mEntries) kinds += e.mKind;
    return kinds;
  }
  std::vector<Entry> mEntries;
};

// A temporary media cache folder and the rendering station with a recorder on it.
class RenderedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache,
                                                SourceTest::U16(mCache));
    // The station gets a plain pointer to a member of the fixture, so it has to be disposed of
    // before the fixture goes.
    ZNK::StationRegistry::RegisterStation(ML::kStationRenderedAudioSource, &mRecorder);
  }
  void TearDown() override {
    // Pumping comes first, so that waiting messages arrive while the station and the recorder
    // still exist and do not run into the next test.
    ZNK::UIThread::Pump();
    ZNK::StationRegistry::DisposeStation(ML::kStationRenderedAudioSource);
    BE::GetCacheSettings().SetCacheFolderOfKind(BE::kCacheFolderKind_MediaCache, {});
  }

  std::vector<fs::path> CacheFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(mCache)) files.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the lists comparable.
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path mCache = OstravinTest::MakeTempDir("media-cache");
  // Kept apart from the cache folder so that the input WAVs do not turn up in CacheFiles. Both
  // folders are made during construction and are thus ready when a derived SetUp runs.
  fs::path mMedia = OstravinTest::MakeTempDir("media");
  MessageRecorder mRecorder;
};

}  // namespace RenderedTest
