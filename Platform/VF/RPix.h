#pragma once
// Frame buffers as plug-ins see them. A plug-in hands a frame to the host as a
// memory-shell block (ImporterFrameBuffer); the host lends its own frames to a plug-in as
// an RPix handle over the frame's memory, and as a 16-bit pixel world over that handle.
// Every handle made here is disposed of by the caller before its call returns.

#include <cstdint>

#include "VF/IVideoFrame.h"
#include "ZNK/Result.h"

namespace VF {

// A plug-in's frame block as a new host frame (the pixels are copied). Every field is
// checked against the block's size: kVFResult_BadParameter for a null block (or one the
// memory shell does not know), sizes outside the limits, row bytes shorter than a row,
// pixels past the block's end, or a pixel format the host does not know. The block stays
// the caller's.
ZNK::Result GetVideoFrameFromRPix(const void* inBlock, MF::VideoFrameRef& outFrame);
// The same checks and the same frame, but the frame takes the block over where its rows
// allow (ioBlock becomes null), and copies it otherwise (ioBlock stays the caller's).
ZNK::Result TakeVideoFrameFromRPix(void*& ioBlock, MF::VideoFrameRef& outFrame);
// Frees a plug-in's frame block; null is ignored.
void rpixDispose(void* inBlock);

using RPixHandle = void*;
// Null when the frame offers no layout or buffer.
RPixHandle NewRPixFromVideoFrame(const MF::VideoFrameRef& inFrame, bool inFlag, int32_t inValue);
void DisposeRPixFromVideoFrame(RPixHandle inHandle);
uint8_t* rpixGetPixels(RPixHandle inHandle);
int64_t rpixGetRowbytes(RPixHandle inHandle);
// Null for a handle this library did not make (or made and disposed of).
uint8_t* rpixLockPixels(RPixHandle inHandle);

// 0 when no world can be made.
int16_t pwNew(RPixHandle inHandle);
RPixHandle pwGetRPix(int16_t inWorld);
void pwDispose(int16_t inWorld, int32_t inFlags);

// What a handle a plug-in passes back stands for: a handle made here maps to its frame's
// pixels, a plug-in's memory-shell block to a copy of its bytes. The object also answers
// MF::IVideoFrame when the handle is a host frame or the block a valid frame block
// (ImporterFrameBuffer). Null for a null handle or one neither side knows.
VideoFrameMemoryRef GetRPixHandFrameMapping(RPixHandle inHandle);
// A new memory-shell block the receiving plug-in owns and frees with DyDisposePtr: the
// frame as a frame block. Null for a frame without pixels or a format plug-ins lack.
void* NewRPixBlockFromVideoFrame(const MF::VideoFrameRef& inFrame);
// The memory's bytes as a new memory-shell block the receiving plug-in owns; null when
// there are none or too many.
void* NewRPixFromVideoMemoryAccess(const VideoFrameMemoryRef& inMemory, bool inFlag,
                                   int32_t inValue);

// Handles alive now (for leak checks).
int32_t GetLiveRPixCount();

}  // namespace VF
