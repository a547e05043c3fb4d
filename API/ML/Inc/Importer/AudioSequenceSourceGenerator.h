#pragma once
// The audio of a sequence as a generator that can render itself ahead: PreRender renders
// the sequence's audio once into a rendered audio file ("Export to Tape"), and
// CreateStreamRenderer then plays that file. Everything else is the sequence's own audio
// renderable's. The rendered files are deleted with the generator.

#include "BE/ISequence.h"
#include "BE/ProjectModel.h"

namespace ML {

// A null sequence fails the input contract "inSequence != NULL".
BE::AudioRenderableRef CreateAudioSequenceSourceGenerator(BE::SequenceRef inSequence);

}  // namespace ML
