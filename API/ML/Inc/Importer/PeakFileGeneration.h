#pragma once
// The process-wide switch that stops the imported audio sources from looking for and
// making ".pek" peak files: with it set they read as usual and draw no waveform.

namespace ML {

void SuppressPeakFileGeneration(bool inSuppress);
bool GetSuppressPeakFileGeneration();

}  // namespace ML
